#include "display/FontLayout.h"

#include "display/SCharacter.h"
#include "display/ScriptPlayer.h"

namespace display {

namespace {

constexpr uint8_t thirdFormTagCode = 75;
constexpr uint8_t hasLayoutFlag = 0x80;
constexpr uint8_t wideOffsetsFlag = 0x08;
constexpr uint8_t wideCodesFlag = 0x04;

// Where a font's code table, ascent and advance table start, relative to its data.
struct LayoutTables {
    const uint8_t* data = nullptr;
    int64_t count = 0;
    int64_t codes = 0;
    int64_t codeSize = 1;
    int64_t metrics = 0;
    int64_t advances = 0;

    uint16_t u16(int64_t at) const { return uint16_t(data[at] | data[at + 1] << 8); }
};

bool locate(const SCharacter& font, LayoutTables& tables)
{
    const SCharacter::FontFields* fields = font.font.get();
    const uint8_t* bytes = font.movie ? font.movie->movieBytes() : nullptr;
    if (!fields || !bytes || fields->isFont4 || !(fields->flags & hasLayoutFlag) || !font.data.present())
        return false;
    tables.data = bytes + font.data.position;
    tables.count = fields->glyphCount;
    const int64_t length = font.data.length;
    const int64_t entrySize = (fields->flags & wideOffsetsFlag) ? 4 : 2;
    const int64_t codeEntry = tables.count * entrySize;
    if (codeEntry + entrySize > length)
        return false;
    tables.codes = tables.u16(codeEntry);
    if (entrySize == 4)
        tables.codes |= int64_t(tables.u16(codeEntry + 2)) << 16;
    tables.codeSize = (fields->flags & wideCodesFlag) ? 2 : 1;
    tables.metrics = tables.codes + tables.count * tables.codeSize;
    tables.advances = tables.metrics + 6;
    return tables.advances + tables.count * 2 <= length;
}

} // namespace

FontLayout FontLayout::read(const SCharacter& font)
{
    FontLayout made;
    LayoutTables tables;
    if (!locate(font, tables))
        return made;
    made.unitsPerEm = font.tagCode == thirdFormTagCode ? 20480 : 1024;
    for (int64_t i = 0; i < tables.count; ++i)
        made.glyphOfCode.emplace(tables.codeSize == 2 ? tables.u16(tables.codes + 2 * i) : tables.data[tables.codes + i],
                                 uint16_t(i));
    made.ascent = tables.u16(tables.metrics);
    made.descent = tables.u16(tables.metrics + 2);
    made.advances.reserve(size_t(tables.count));
    for (int64_t i = 0; i < tables.count; ++i)
        made.advances.push_back(int16_t(tables.u16(tables.advances + 2 * i)));
    return made;
}

bool FontLayout::glyphBox(const SCharacter& font, int32_t glyph, SRECT& out)
{
    LayoutTables tables;
    if (!locate(font, tables) || glyph < 0 || glyph >= tables.count)
        return false;
    out = {0, int16_t(tables.u16(tables.advances + 2 * int64_t(glyph))), -int32_t(tables.u16(tables.metrics)),
           int32_t(tables.u16(tables.metrics + 2))};
    return true;
}

} // namespace display
