#include "text/device/CGTextDevice.h"

#include "display/ColorTransform.h"
#include "fonts/core/FontFace.h"
#include "fonts/core/FontKey.h"
#include "fonts/core/LocaleInfo.h"
#include "fonts/core/TextRotation.h"
#include "fonts/core/UnicodeProperties.h"
#include "fonts/layout/FallbackFontIterator.h"
#include "fonts/layout/FontCache.h"
#include "fonts/truetype/SystemFontSource.h"
#include "platform/host/cg/Font.h"
#include "platform/host/cg/TextBitmapContext.h"
#include "platform/host/foundation/Locale.h"
#include "platform/host/uikit/Font.h"
#include "player/CStringFunctions.h"
#include "text/device/ApplyToColor.h"
#include "text/device/CountedText.h"
#include "text/device/DeviceBitmap.h"
#include "text/device/DeviceFont.h"
#include "text/device/DeviceGlyphRun.h"
#include "text/device/DeviceGlyphSink.h"
#include "text/device/DeviceRaster.h"
#include "text/device/DeviceTextField.h"
#include "text/device/DeviceTextPlayer.h"
#include "text/device/EChar.h"
#include "text/device/PlatformFonts.h"
#include "text/natives/TextEngineContext.h"
#include "text/natives/TextEngineLock.h"

#include <cmath>
#include <optional>

namespace text {

namespace {

bool isSpaceCharacter(uint32_t c)
{
    return c == 0x0009 || c == 0x0020 || c == 0x00A0 || c == 0x1680 || c == 0x180E || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

std::u16string utf16Of(const std::string& utf8)
{
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = uint8_t(utf8[i]);
        const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        uint32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra && i + size_t(k) < utf8.size(); ++k)
            code = (code << 6) | (uint8_t(utf8[i + size_t(k)]) & 0x3F);
        i += size_t(extra) + 1;
        if (code >= 0x10000) {
            out += char16_t(0xD800 + ((code - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            out += char16_t(code);
        }
    }
    return out;
}

// The process-wide locale of the character fallback, computed once (main thread only).
const std::string& fallbackLocale()
{
    static const std::string locale = fallbackLocaleFor(platform::ns::Locale::preferredLanguages());
    return locale;
}

void setFill(platform::cg::TextBitmapContext& context, uint32_t argb, bool opaque)
{
    context.setFillColor(((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                         opaque ? 1.0 : (argb >> 24) / 255.0);
}

// Holds the player's font engine for a scope (none without an engine): the memory listener may
// purge font tables meanwhile otherwise. Taken once per device operation, never nested.
class EngineScope
{
public:
    explicit EngineScope(DeviceTextPlayer* player)
    {
        if (TextEngineContext* context = player ? player->textEngineContext() : nullptr)
            guard_.emplace(context->lock());
    }

private:
    std::optional<TextEngineGuard> guard_;
};

} // namespace

std::string fallbackLocaleFor(const std::vector<std::string>& preferredLanguages)
{
    if (preferredLanguages.empty())
        return {};
    const std::string& first = preferredLanguages.front();
    if (player::equalsNoCase(first.c_str(), "zh-Hans"))
        return "zh-CN";
    if (player::equalsNoCase(first.c_str(), "zh-Hant"))
        return "zh-TW";
    return first;
}

bool enumerateDeviceFonts(std::vector<std::string>* destination)
{
    constexpr int32_t kMaxNameLength = 256;
    for (const std::string& family : platform::ui::Font::familyNames()) {
        if (destination && !family.empty() && family[0] != '.')
            destination->push_back(
                family.substr(0, size_t(utf8PrefixLength(family.data(), int32_t(family.size()), kMaxNameLength))));
    }
    return true;
}

CGTextDevice::CGTextDevice(DeviceTextField* owner, DeviceTextPlayer* player) : EDevice(owner), player_(player)
{
}

CGTextDevice::~CGTextDevice() = default;

platform::cg::TextBitmapContext* CGTextDevice::targetContext() const
{
    return target_ ? target_->cgContext() : nullptr;
}

void CGTextDevice::selectFormat(const ECharFormat& format, int32_t contentVersion)
{
    if (formatSelected_ && format == currentFormat_)
        return;
    currentFormat_ = format;
    formatSelected_ = true;
    auto& font = static_cast<DeviceFont&>(*currentFormat_.font);
    pointSize_ = font.pointSize(player_, owner_, contentVersion);
    if (player_ && !(player_->lastFormat() && player_->lastFormat()->rendersLike(format)))
        player_->setLastFormat(format);
    if (mode_ != kDeviceFonts)
        return;
    EngineScope engine(player_);
    platformFont_ = font.resolve(player_, owner_, contentVersion);
    engineFont_ = findEngineFont();
}

fonts::FontFace* CGTextDevice::findEngineFont()
{
    if (!platformFont_)
        return nullptr;
    const uint32_t style = platformStyleOf(currentFormat_.flags);
    const float size = float(pointSize_);
    if (player_) {
        if (fonts::FontFace* cached = player_->findEngineFont(platformFont_.get(), style, size))
            return cached;
    }
    TextEngineContext* context = player_ ? player_->textEngineContext() : nullptr;
    if (!context)
        return nullptr;
    const int bold = (currentFormat_.flags & ECharFormat::kBold) ? 1 : 0;
    const int italic = (currentFormat_.flags & ECharFormat::kItalic) ? 1 : 0;
    fonts::FontFace* face = nullptr;
    for (const std::u16string& family : {utf16Of(platformFont_->familyName()), std::u16string(u"Helvetica")}) {
        fonts::EngineError error = 0;
        const fonts::FontKey key{reinterpret_cast<const uint16_t*>(family.data()), int32_t(family.size()), bold,
                                 italic};
        face = fonts::FontCache::findFont(&error, context->fontCache(), key);
        if (face)
            break;
    }
    player_->setEngineFont(platformFont_.get(), style, size, face);
    return face;
}

const platform::cg::Font* CGTextDevice::cgFontOf(fonts::FontFace* face)
{
    for (const auto& entry : cgFonts_) {
        if (entry.first == face)
            return entry.second.get();
    }
    std::unique_ptr<platform::cg::Font> font;
    fonts::platformFontOf(face, &font);
    cgFonts_.emplace_back(face, std::move(font));
    return cgFonts_.back().second.get();
}

int32_t CGTextDevice::showGlyphs(const EChar* chars, int32_t count, int32_t contentVersion,
                                 platform::cg::TextBitmapContext* context, DeviceGlyphSink* sink)
{
    if (count <= 0 || !engineFont_)
        return 0;
    EngineScope engine(player_);
    fonts::EngineError error = 0;
    fonts::FontFace* const primary = engineFont_;
    fonts::FontFace* current = primary;
    double scale = 0;
    double spacing = 0;
    // Spacing is kept in font units of the face it applies to.
    auto measureWith = [&](fonts::FontFace* face) {
        const int32_t unitsPerEm = fonts::FontFace::unitsPerEm(&error, face);
        scale = unitsPerEm > 0 ? pointSize_ / unitsPerEm : 0;
        spacing = 0;
        if (contentVersion >= 8 && scale != 0) {
            const double deviceSpacing =
                owner_ ? owner_->toDeviceLength(currentFormat_.letterSpacing) : currentFormat_.letterSpacing / 20.0;
            spacing = deviceSpacing / scale;
        }
    };
    measureWith(primary);

    std::vector<uint16_t> glyphs;
    std::vector<platform::cg::Point> advances;
    double x = 0; // start of the current piece
    double w = 0; // width of the current piece
    auto drawPiece = [&]() {
        if (context && !glyphs.empty()) {
            context->setFont(cgFontOf(current));
            context->setTextPosition(int32_t(x), 0);
            context->showGlyphsWithAdvances(glyphs.data(), advances.data(), int32_t(glyphs.size()));
        }
        double pen = x;
        for (size_t i = 0; sink && i < glyphs.size(); ++i) {
            sink->placeGlyph(current, glyphs[i], pen);
            pen += advances[i].x;
        }
        x += w;
        w = 0;
        glyphs.clear();
        advances.clear();
    };

    const int bold = (currentFormat_.flags & ECharFormat::kBold) ? 1 : 0;
    const int italic = (currentFormat_.flags & ECharFormat::kItalic) ? 1 : 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t c = chars[i].code;
        uint32_t glyph = primary->glyphForChar(&error, c);
        fonts::FontFace* face = primary;
        TextEngineContext* engine = glyph == 0 && player_ ? player_->textEngineContext() : nullptr;
        if (engine) {
            const std::string& locale = fallbackLocale();
            fonts::EngineError fallbackError = 0;
            fonts::FallbackFontIterator* fallback = fonts::FallbackFontIterator::create(
                engine->fallbackRegistry(), fonts::scriptCode(c), c,
                fonts::findLocaleInfo(locale.c_str(), uint32_t(locale.size())), bold, italic, &fallbackError);
            while (fallback && fallbackError == 0 && fallback->hasMore()) {
                fonts::FontFace* candidate = fallback->next();
                const uint32_t candidateGlyph = candidate ? candidate->glyphForChar(&fallbackError, c) : 0;
                if (candidateGlyph != 0) {
                    face = candidate;
                    glyph = candidateGlyph;
                    break;
                }
            }
            if (fallback)
                fonts::FallbackFontIterator::release(fallback);
        }
        if (face != current) {
            drawPiece();
            current = face;
            measureWith(face);
        }
        double advance = scale * (current->advanceWidth(&error, glyph) + spacing);
        if (isSpaceCharacter(c)) {
            // The piece ends on a whole point after a space.
            const double rounded = std::round(advance);
            advance = std::ceil(rounded + w) - w;
        }
        glyphs.push_back(uint16_t(glyph));
        advances.push_back({advance, 0});
        w += advance;
    }
    drawPiece();
    return int32_t(x);
}

int32_t CGTextDevice::measureText(const EChar* chars, int32_t count, int32_t contentVersion, float* lineHeight)
{
    if (!platformFont_) {
        if (lineHeight)
            *lineHeight = 0;
        return 0;
    }
    if (lineHeight)
        *lineHeight = float(platformFont_->ascender() + std::fabs(platformFont_->descender()));
    return showGlyphs(chars, count, contentVersion, nullptr);
}

void CGTextDevice::drawText(const EChar* chars, int32_t count, uint32_t color, int32_t contentVersion, int32_t x,
                            int32_t y)
{
    if (glyphSink_) {
        glyphSink_->beginRun(x, y, pointSize_, color);
        showGlyphs(chars, count, contentVersion, nullptr, glyphSink_);
        return;
    }
    platform::cg::TextBitmapContext* context = targetContext();
    if (!context)
        return;
    context->saveGState();
    context->setTextDrawingMode(platform::cg::TextBitmapContext::kTextFill);
    context->translateCTM(target_->toContextX(x), target_->flipY(y));
    context->setTextMatrix({});
    context->setFontSize(pointSize_);
    const bool gpu = player_ && player_->rendersWithGpu();
    setFill(*context, gpu || !owner_ ? color : applyToColor(owner_->colorTransform(), color), false);
    showGlyphs(chars, count, contentVersion, context);
    context->restoreGState();
}

void CGTextDevice::drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color, bool alternate)
{
    if (mode_ != kDeviceFonts) {
        if (display::Stroker* stroker = alternate ? outlineStroker() : borderStroker()) {
            const display::SPOINT ends[2] = {{x1, y1}, {x2, y2}};
            strokeOutline(*stroker, ends, 2, false, color);
        }
        return;
    }
    platform::cg::TextBitmapContext* context = targetContext();
    if (!context)
        return;
    const uint32_t stroke = owner_ ? applyToColor(owner_->colorTransform(), color) : color;
    context->setStrokeColor(((stroke >> 16) & 0xFF) / 255.0, ((stroke >> 8) & 0xFF) / 255.0, (stroke & 0xFF) / 255.0,
                            (stroke >> 24) / 255.0);
    const platform::cg::Point segment[2] = {{target_->toContextX(x1) + 0.5, target_->flipY(y1) - 0.5},
                                            {target_->toContextX(x2) + 0.5, target_->flipY(y2) - 0.5}};
    context->strokeLineSegments(segment, 2);
}

void CGTextDevice::fillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t color)
{
    platform::cg::TextBitmapContext* context = targetContext();
    if (!context)
        return;
    setFill(*context, color, true);
    const int32_t x = int32_t(target_->toContextX(left));
    const int32_t flippedTop = int32_t(target_->flipY(top));
    const int32_t flippedBottom = int32_t(target_->flipY(bottom));
    context->fillRect(x, flippedTop, right - left, flippedBottom - flippedTop);
}

void CGTextDevice::clipRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (mode_ != kDeviceFonts) {
        if (DeviceRaster* target = raster()) {
            display::SRECT rect;
            rect.xmin = left;
            rect.xmax = right;
            rect.ymin = top;
            rect.ymax = bottom;
            target->clipTo(target->deviceMatrix().transformRect(rect));
        }
        return;
    }
    platform::cg::TextBitmapContext* context = targetContext();
    if (!context)
        return;
    const int32_t x1 = int32_t(target_->toContextX(left)), y1 = int32_t(target_->flipY(top));
    const int32_t x2 = int32_t(target_->toContextX(right)), y2 = int32_t(target_->flipY(bottom));
    context->clipToRect(x1, y1, x2 - x1, y2 - y1);
}

void CGTextDevice::drawGlyphRun(int32_t rasterScale, const DeviceGlyphRunMatrix& matrix, int32_t closeArgument,
                                const DeviceGlyphRunFont& font, uint32_t lineRotation, int32_t count,
                                const DeviceGlyph* glyphs, SurfaceUpdateBracket* bracket)
{
    platform::cg::TextBitmapContext* context = targetContext();
    if (!context || count <= 0 || rasterScale <= 0)
        return;
    const bool bracketed = bracket && !targetClip_.isEmpty();
    if (bracketed)
        bracket->open();
    context->saveGState();
    context->setTextDrawingMode(platform::cg::TextBitmapContext::kTextFill);
    context->setTextMatrix({});
    context->setCharacterSpacing(0);
    // In floating point: whole division would make the run vanish above a scale of 20.
    const double k = 20.0 / rasterScale;
    context->concatCTM({matrix.a * k, -matrix.b * k, -matrix.c * k, matrix.d * k,
                        target_->toContextX(matrix.tx / rasterScale), target_->flipY(matrix.ty / rasterScale)});
    EngineScope engine(player_);
    const platform::cg::Font* cgFont = font.face ? cgFontOf(font.face) : nullptr;
    if (cgFont) {
        context->setFont(cgFont);
        context->setFontSize(font.size / 2048.0);
        setFill(*context, applyToColor(matrix.colorTransform, font.color), false);
        const uint32_t rotation = fonts::combineTextRotation(lineRotation, font.rotation);
        // Quarter turns as their transforms; each position is turned back so the glyph lands on it.
        constexpr platform::cg::AffineTransform kTurns[4] = {
            {1, 0, 0, 1, 0, 0}, {0, 1, -1, 0, 0, 0}, {-1, 0, 0, -1, 0, 0}, {0, -1, 1, 0, 0, 0}};
        if (rotation != 0)
            context->concatCTM(kTurns[rotation]);
        std::vector<uint16_t> ids(static_cast<size_t>(count));
        std::vector<platform::cg::Point> positions(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            const double x = glyphs[i].x / 2048.0, y = glyphs[i].y / 2048.0;
            const platform::cg::Point turned[4] = {{x, y}, {y, -x}, {-x, -y}, {-y, x}};
            ids[size_t(i)] = uint16_t(glyphs[i].glyph);
            positions[size_t(i)] = turned[rotation];
        }
        context->showGlyphsAtPositions(ids.data(), positions.data(), count);
    }
    context->restoreGState();
    if (bracketed)
        bracket->close(closeArgument);
}

void CGTextDevice::deviceFontMetrics(int32_t* ascent, int32_t* descent, int32_t* size)
{
    // The platform's family list is loaded once, on the first measurement of the process.
    static const bool familiesListed = enumerateDeviceFonts(nullptr);
    (void)familiesListed;
    if (!platformFont_)
        return;
    *ascent = int32_t(platformFont_->ascender());
    *descent = int32_t(std::fabs(platformFont_->descender()));
    *size = int32_t(platformFont_->pointSize());
}

void CGTextDevice::beginDevicePass(DeviceBitmap* surface)
{
    if (mode_ != kDeviceFonts)
        return;
    if (!target_)
        target_ = surface;
    if (platform::cg::TextBitmapContext* context = targetContext())
        context->saveGState();
}

void CGTextDevice::endDraw()
{
    if (!endPass())
        return;
    if (mode_ == kDeviceFonts) {
        if (platform::cg::TextBitmapContext* context = targetContext()) {
            context->flush();
            context->restoreGState();
        }
    }
    resetPass();
}

} // namespace text
