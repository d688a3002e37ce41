#include "display/SCharacter.h"
#include "display/ScriptPlayer.h"
#include "text/device/DeviceTextField.h"
#include "text/device/ECharFormat.h"
#include "text/device/EChar.h"
#include "text/device/EDevice.h"
#include "text/device/EFont.h"

// The base device's reading of fonts embedded in the movie: lookup by name, glyphs by code,
// kerning and layout values, all from the font's definition data in the movie buffer.
namespace text {

namespace {

constexpr uint8_t kOutlineLessFont = 91;
constexpr uint8_t kWideCodes = 0x04;
constexpr uint8_t kWideOffsets = 0x08;
constexpr uint8_t kHasLayout = 0x80;
constexpr uint32_t kFontStyle = ECharFormat::kBold | ECharFormat::kItalic | ECharFormat::kJapanese;

// The font's definition data: the offset table, glyph shapes, code table and layout.
struct FontData
{
    const uint8_t* bytes = nullptr;
    int64_t length = 0;

    explicit FontData(const display::SCharacter& font)
    {
        if (font.movie && font.movie->movieBytes() && font.data.present()) {
            bytes = font.movie->movieBytes() + font.data.position;
            length = font.data.length;
        }
    }
    // Little-endian; false beyond the data.
    bool read(int64_t offset, int32_t size, uint32_t& value) const
    {
        if (offset < 0 || offset + size > length)
            return false;
        value = 0;
        for (int32_t i = size - 1; i >= 0; --i)
            value = value << 8 | bytes[offset + i];
        return true;
    }
};

} // namespace

const display::SCharacter* EDevice::findEmbeddedFont(const ECharFormat& format, int32_t* codeTableOffset)
{
    *codeTableOffset = 0;
    display::ScriptPlayer* movie = owner_ ? owner_->movie() : nullptr;
    if (!movie)
        return nullptr;
    const player::SkellanString& name = format.font->nameFor(contentVersion());
    const std::string text(name.text() ? name.text() : "", size_t(name.length()));
    const display::SCharacter* font = movie->findExportIn(text);
    if (!font)
        font = movie->findFont(text, format.flags & kFontStyle, false, false);
    while (font && font->kind == display::SCharacter::ImportAlias)
        font = font->aliasTarget;
    if (!font || font->kind != display::SCharacter::Font || !font->font || font->tagCode == kOutlineLessFont ||
        !(font->font->flags & kHasLayout))
        return nullptr;
    const FontData data(*font);
    const int32_t entrySize = (font->font->flags & kWideOffsets) ? 4 : 2;
    uint32_t offset = 0;
    if (!data.read(int64_t(font->font->glyphCount) * entrySize, entrySize, offset) || offset > data.length) {
        owner_->reportBadContent();
        return nullptr;
    }
    *codeTableOffset = int32_t(offset);
    return font;
}

uint16_t EDevice::glyphIndex(const display::SCharacter* font, int32_t codeTableOffset, uint32_t code)
{
    if (!font || !font->font || font->tagCode == kOutlineLessFont || font->font->glyphCount == 0)
        return kNoGlyph;
    const FontData data(*font);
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

EDevice::EmbeddedRun EDevice::embeddedRun(const display::SCharacter& font)
{
    constexpr uint8_t kDefineFont3 = 75;
    constexpr uint8_t kPixelAligned = 0x20;
    const int32_t version = contentVersion();
    EmbeddedRun run;
    run.em = font.tagCode == kDefineFont3 ? 20480 : 1024;
    run.size = fontSize() < 0 ? -int64_t(fontSize()) : fontSize();
    if (version >= 8) {
        run.kerning = kerningOn() ? kerningPairs() : nullptr;
        run.spacing = letterSpacing();
    }
    run.snap = version >= 7 && (font.font->flags & kPixelAligned);
    return run;
}

uint16_t EDevice::layoutValue(const display::SCharacter& font, int32_t codeTableOffset, int32_t index)
{
    const int32_t codeSize = (font.font->flags & kWideCodes) ? 2 : 1;
    const int64_t layout = codeTableOffset + int64_t(font.font->glyphCount) * codeSize;
    uint32_t value = 0;
    return FontData(font).read(layout + int64_t(index) * 2, 2, value) ? uint16_t(value) : 0;
}

} // namespace text
