#include "display/FontDefinitionData.h"
#include "display/SCharacter.h"
#include "display/ScriptPlayer.h"
#include "display/render/ShapeParser.h"
#include "display/render/StaticTextDraw.h"
#include "text/device/DeviceRaster.h"
#include "text/device/DeviceTextField.h"
#include "text/device/DeviceTextPlayer.h"
#include "text/device/ECharFormat.h"
#include "text/device/EChar.h"
#include "text/device/EDevice.h"
#include "text/device/EFont.h"
#include "text/device/GlyphSettings.h"

#include <cmath>
#include <cstdlib>

// The base device's use of fonts embedded in the movie: lookup by name, glyphs by code, kerning
// and layout values from the font's definition data in the movie buffer, and runs drawn as glyph
// outlines into the field's edges.
namespace text {

namespace {

constexpr uint8_t kOutlineLessFont = 91;
constexpr uint8_t kWideCodes = 0x04;
constexpr uint8_t kWideOffsets = 0x08;
constexpr uint8_t kHasLayout = 0x80;
constexpr uint32_t kFontStyle = ECharFormat::kBold | ECharFormat::kItalic | ECharFormat::kJapanese;

// A start position (twips) on a whole pixel: a remainder below half a pixel is dropped (negative
// positions move toward zero), a larger one rounds up.
int32_t snapToPixel(int32_t value)
{
    const int32_t remainder = value % 20;
    return remainder < 10 ? value - remainder : (value + 10) / 20 * 20;
}

constexpr int32_t kTwipsPerPixel = 20;

// Characters whose advance the anti-aliasing engine never fits.
bool isSpaceLike(uint32_t code)
{
    return code == 0x20 || code == 0xA0 || (code >= 0x2000 && code <= 0x200B) || code == 0x202F || code == 0x205F ||
           code == 0x3000 || code == 0xFEFF;
}

// A device coordinate on a multiple of the raster scale.
int32_t snapToScale(int32_t value, int32_t scale)
{
    const int32_t remainder = value % scale;
    return remainder < scale / 2 ? value - remainder : value + (scale - remainder);
}

} // namespace

EDevice::EmbeddedFontMatch EDevice::matchEmbeddedFont(display::ScriptPlayer& movie, const std::string& name,
                                                       uint32_t style, bool fallback)
{
    EmbeddedFontMatch match;
    const display::SCharacter* font = movie.findExportIn(name);
    if (!font)
        font = movie.findFont(name, style, false, fallback);
    if (!font)
        font = movie.findFontInOtherMovies(name, style, false, fallback);
    while (font && font->kind == display::SCharacter::ImportAlias)
        font = font->aliasTarget;
    if (!font || font->kind != display::SCharacter::Font || !font->font || font->tagCode == kOutlineLessFont ||
        !(font->font->flags & kHasLayout))
        return match;
    match.malformed = !codeTableOffsetOf(*font, &match.codeTableOffset);
    if (!match.malformed)
        match.font = font;
    return match;
}

const display::SCharacter* EDevice::findEmbeddedFont(const ECharFormat& format, int32_t* codeTableOffset)
{
    *codeTableOffset = 0;
    display::ScriptPlayer* movie = owner_ ? owner_->movie() : nullptr;
    if (!movie)
        return nullptr;
    const player::SkellanString& name = format.font->nameFor(contentVersion());
    const EmbeddedFontMatch match =
        matchEmbeddedFont(*movie, std::string(name.text() ? name.text() : "", size_t(name.length())), format.flags & kFontStyle, false);
    if (match.malformed)
        owner_->reportBadContent();
    *codeTableOffset = match.codeTableOffset;
    return match.font;
}

bool EDevice::codeTableOffsetOf(const display::SCharacter& font, int32_t* codeTableOffset)
{
    *codeTableOffset = 0;
    if (font.kind != display::SCharacter::Font || !font.font || font.tagCode == kOutlineLessFont ||
        !(font.font->flags & kHasLayout))
        return false;
    const display::FontDefinitionData data(font);
    const int32_t entrySize = (font.font->flags & kWideOffsets) ? 4 : 2;
    uint32_t offset = 0;
    if (!data.read(int64_t(font.font->glyphCount) * entrySize, entrySize, offset) || offset > data.length)
        return false;
    *codeTableOffset = int32_t(offset);
    return true;
}

uint16_t EDevice::glyphIndex(const display::SCharacter* font, int32_t codeTableOffset, uint32_t code)
{
    if (!font || !font->font || font->tagCode == kOutlineLessFont || font->font->glyphCount == 0)
        return kNoGlyph;
    const display::FontDefinitionData data(*font);
    const int32_t codeSize = (font->font->flags & kWideCodes) ? 2 : 1;
    int32_t lo = 0, hi = font->font->glyphCount - 1;
    while (lo <= hi) {
        const int32_t mid = (lo + hi) / 2;
        uint32_t found = 0;
        if (!data.read(codeTableOffset + int64_t(mid) * codeSize, codeSize, found))
            return kNoGlyph;
        if (found == code)
            return uint16_t(mid);
        if (code < found) {
            hi = mid - 1;
        } else {
            if (mid >= hi)
                break;
            lo = mid + 1;
        }
    }
    return kNoGlyph;
}

std::vector<uint16_t> EDevice::glyphIndices(const ECharFormat& format, const EChar* chars, int32_t count)
{
    int32_t tableOffset = 0;
    const display::SCharacter* font = count > 0 ? findEmbeddedFont(format, &tableOffset) : nullptr;
    if (!font)
        return {};
    std::vector<uint16_t> glyphs(size_t(count), kNoGlyph);
    for (int32_t i = 0; i < count; ++i)
        glyphs[size_t(i)] = glyphIndex(font, tableOffset, chars[i].code);
    return glyphs;
}

const EDevice::EmbeddedKerning* EDevice::kerningTable(const ECharFormat& format)
{
    int32_t tableOffset = 0;
    const display::SCharacter* font = findEmbeddedFont(format, &tableOffset);
    return font && !font->font->kerning.empty() ? &font->font->kerning : nullptr;
}

EDevice::EmbeddedRun EDevice::embeddedRun(const EChar* chars, int32_t count, uint32_t nextChar)
{
    constexpr uint8_t kPixelAligned = 0x20;
    EmbeddedRun run;
    run.font = embeddedFont(&run.tableOffset);
    if (run.font)
        run.glyphs = mapGlyphs(chars, count);
    if (run.glyphs.empty()) {
        run.font = nullptr;
        return run;
    }
    run.chars = chars;
    run.count = count;
    run.nextChar = nextChar;
    const int32_t version = contentVersion();
    run.em = emUnits(*run.font);
    run.size = std::abs(int64_t(fontSize()));
    if (version >= 8) {
        run.kerning = kerningOn() ? kerningPairs() : nullptr;
        run.spacing = letterSpacing();
    }
    run.snap = version >= 7 && (run.font->font->flags & kPixelAligned);
    return run;
}

int32_t EDevice::EmbeddedRun::adjustment(int32_t i) const
{
    if (!kerning)
        return 0;
    const uint32_t next = i + 1 < count ? chars[i + 1].code : nextChar;
    const auto found = kerning->find(uint32_t(chars[i].code) << 16 | next);
    return found == kerning->end() ? 0 : found->second;
}

int64_t EDevice::EmbeddedRun::advance(int32_t i) const
{
    return int16_t(layoutValue(*font, tableOffset, kLayoutAdvances + glyphs[size_t(i)])) + adjustment(i);
}

int64_t EDevice::EmbeddedRun::step(int32_t i) const
{
    if (glyphs[size_t(i)] == kNoGlyph)
        return 0;
    const int64_t twips = size * advance(i) / em + spacing;
    return snap ? (twips + 19) - (twips + 19) % 20 : twips;
}

double EDevice::antiAliasedWidth(const EmbeddedRun& run, GlyphSettings& settings, display::GlyphCoverageEngine& engine,
                                 int32_t x, std::vector<double>* steps)
{
    const bool fitted = settings.resolvedMode() == 1;
    const display::MATRIX scale = display::glyphScale(int32_t(run.size), int32_t(run.em), true);
    double width = 0;
    for (int32_t i = 0; i < run.count; ++i) {
        const uint16_t glyph = run.glyphs[size_t(i)];
        if (steps)
            steps->push_back(0);
        if (glyph == kNoGlyph)
            continue;
        double w = double(run.size) * double(run.advance(i)) / double(run.em);
        if (fitted && glyph != 0 && !isSpaceLike(run.chars[i].code)) {
            display::CoverageGlyph measured;
            measured.font = run.font;
            measured.glyph = glyph;
            measured.code = run.chars[i].code;
            measured.unitsPerEm = int32_t(run.em);
            measured.matrix = scale;
            measured.matrix.tx = int32_t(std::lround(x + width));
            engine.measureGlyph(measured, kTwipsPerPixel, settings.fitting, settings.advance);
            const display::CoverageAdvance& fit = settings.advance;
            if (fit.ratio[1] != 0)
                w = w * fit.ratio[0] / fit.ratio[1];
            w += double(fit.pixelAddend) * kTwipsPerPixel;
        }
        const double step = run.spacing + w;
        if (steps)
            steps->back() = step;
        width += run.snap ? std::ceil(step / kTwipsPerPixel) * kTwipsPerPixel : step;
    }
    return width;
}

std::vector<double> EDevice::antiAliasedSteps(const EChar* chars, int32_t count, uint32_t nextChar,
                                              GlyphSettings& settings, display::GlyphCoverageEngine& engine, int32_t x)
{
    std::vector<double> steps;
    const EmbeddedRun run = embeddedRun(chars, count, nextChar);
    if (run.font && engine.analysisState(*run.font) != 0)
        antiAliasedWidth(run, settings, engine, x, &steps);
    return steps;
}

void EDevice::drawEmbeddedRun(const EChar* chars, int32_t count, uint32_t color, int32_t x, int32_t y)
{
    const EmbeddedRun run = embeddedRun(chars, count, 0);
    if (!run.font)
        return;
    ensureMetrics(contentVersion());
    // Only the software rasterizer's path: glyphs for the GPU renderer are its glyph cache's.
    DeviceRaster* target = raster();
    if (!target || gpuRenderer())
        return;
    display::RColor* fill = solidFillFor(color, target->fills());
    if (!fill)
        return;
    if (run.snap) {
        x = snapToPixel(x);
        y = snapToPixel(y);
    }
    const DeviceTextPlayer* player = textPlayer();
    display::MATRIX scale = display::glyphScale(int32_t(run.size), int32_t(run.em),
                                                player ? player->isSwf8OrLater() : contentVersion() >= 8);
    display::MATRIX field = target->deviceMatrix();
    const display::MATRIX glyphScale = display::MATRIX::concat(scale, field);
    const int32_t rasterScale = owner_->rasterScale();
    const display::SCharacter::Range& data = run.font->data;
    int64_t pen = x;
    for (int32_t i = 0; i < count; ++i) {
        const uint16_t glyph = run.glyphs[size_t(i)];
        if (glyph == kNoGlyph)
            continue;
        display::SPOINT origin = target->deviceMatrix().transformPoint({int32_t(pen), y});
        if (rasterScale > 1 && run.snap) {
            origin.x = snapToScale(origin.x, rasterScale);
            origin.y = snapToScale(origin.y, rasterScale);
        }
        display::MATRIX glyphMatrix = glyphScale;
        glyphMatrix.tx = origin.x;
        glyphMatrix.ty = origin.y;
        const int32_t shapeStart = display::glyphShapeStart(*run.font, glyph);
        if (shapeStart < 0) {
            owner_->reportBadContent();
            return;
        }
        display::ShapeParser parser(target->displayList(), run.font->movie, run.font->movie->movieBytes(), shapeStart,
                                    data.position + data.length, glyphMatrix);
        parser.rasterizer = &target->rasterizer();
        display::buildGlyphEdges(target->fieldEdges(), parser, fill);
        if (parser.error()) {
            owner_->reportBadContent();
            return;
        }
        pen += run.step(i);
    }
}

int64_t EDevice::emUnits(const display::SCharacter& font)
{
    constexpr uint8_t kDefineFont3 = 75;
    return font.tagCode == kDefineFont3 ? 20480 : 1024;
}

uint16_t EDevice::layoutValue(const display::SCharacter& font, int32_t codeTableOffset, int32_t index)
{
    const int32_t codeSize = (font.font->flags & kWideCodes) ? 2 : 1;
    const int64_t layout = codeTableOffset + int64_t(font.font->glyphCount) * codeSize;
    uint32_t value = 0;
    return display::FontDefinitionData(font).read(layout + int64_t(index) * 2, 2, value) ? uint16_t(value) : 0;
}

} // namespace text
