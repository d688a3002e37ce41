#include "fonts/truetype/TrueTypeScalerState.h"

#include "fonts/core/FontFace.h"
#include "fonts/core/FontTable.h"
#include "fonts/core/FontTag.h"

#include <cstring>

namespace fonts {

namespace {

constexpr uint32_t kTableTags[TrueTypeScalerState::kTableCount] = {
    fontTag("loca"), fontTag("maxp"), fontTag("cvt "), fontTag("prep"), fontTag("glyf"), fontTag("fpgm"), fontTag("hdmx"),
};
constexpr FontFace::TableSlot kTableSlots[TrueTypeScalerState::kTableCount] = {
    FontFace::kLoca, FontFace::kMaxp, FontFace::kCvt, FontFace::kPrep, FontFace::kGlyf, FontFace::kFpgm,
    FontFace::kHdmx,
};

uint32_t u16(const uint8_t* p)
{
    return uint32_t(p[0]) << 8 | p[1];
}

int32_t s16(const uint8_t* p)
{
    return int16_t(u16(p));
}

uint32_t u32(const uint8_t* p)
{
    return u16(p) << 16 | u16(p + 2);
}

bool fits(const GlyphDataBlock* block, const uint8_t* at, size_t bytes)
{
    return at <= block->end && size_t(block->end - at) >= bytes;
}

uint32_t faceError(EngineError error)
{
    return error & 0xFF;
}

} // namespace

uint32_t TrueTypeScalerState::collectTableSizes()
{
    for (int32_t i = 0; i < kTableCount; ++i) {
        FontTable* table = face->table(kTableSlots[i]);
        tables[i].length = table ? table->length() : 0;
        tables[i].tag = table ? kTableTags[i] : 0;
    }
    return 0;
}

uint32_t TrueTypeScalerState::readFontHeader(int32_t* unitsPerEm, bool* integerPpem, MaxProfile* record)
{
    const int32_t units = face->unitsPerEmValue;
    if (units < 16 || units > 16384)
        return kTrueTypeBadUnitsPerEm;
    *unitsPerEm = units;
    *integerPpem = face->integerPpemFlag();
    longLoca = face->indexToLocFormat() != 0;
    const LineMetrics line = face->lineMetrics();
    ascender = int16_t(line.ascender);
    descender = int16_t(line.descender);
    hheaDescender = int16_t(face->hheaDescender());
    if (tables[kMaxpTable].length < 32)
        return kTrueTypeMissingTable;
    const uint8_t* bytes = nullptr;
    if (mapTable(0, 32, kMaxpTable, true, &bytes) != 0)
        return kTrueTypeUnmappable;
    uint16_t* fields[] = {&record->numGlyphs, &record->maxPoints, &record->maxContours,
                          &record->maxCompositePoints, &record->maxCompositeContours, &record->maxZones,
                          &record->maxTwilightPoints, &record->maxStorage, &record->maxFunctionDefs,
                          &record->maxInstructionDefs, &record->maxStackElements, &record->maxSizeOfInstructions,
                          &record->maxComponentElements, &record->maxComponentDepth};
    record->version = u32(bytes);
    for (size_t i = 0; i < sizeof fields / sizeof fields[0]; ++i)
        *fields[i] = uint16_t(u16(bytes + 4 + 2 * i));
    unmap(bytes);
    return 0;
}

uint32_t TrueTypeScalerState::mapTable(uint32_t offset, int64_t length, TableIndex index, bool required,
                                       const uint8_t** out)
{
    *out = nullptr;
    if (tables[index].length == 0)
        return required ? uint32_t(kTrueTypeMissingTable) : 0u;
    const uint32_t wanted = length < 0 ? tables[index].length - offset : uint32_t(length);
    *out = mapBlock(tables[index].tag, offset, wanted, client);
    if (*out == nullptr)
        return required ? uint32_t(kTrueTypeUnmappable) : 0u;
    return 0;
}

void TrueTypeScalerState::unmap(const uint8_t* pointer)
{
    if (pointer)
        unmapBlock(pointer, client);
}

uint32_t TrueTypeScalerState::horizontalMetrics(uint32_t glyph, int32_t* advanceWidth, int32_t* leftSideBearing)
{
    EngineError error = 0;
    *advanceWidth = int32_t(face->advanceWidth(&error, glyph));
    *leftSideBearing = face->leftSideBearing(&error, glyph);
    return faceError(error);
}

uint32_t TrueTypeScalerState::verticalMetrics(uint32_t glyph, int32_t* advanceHeight, int32_t* topSideBearing,
                                              uint32_t glyphCount)
{
    EngineError error = 0;
    if (face->hasVerticalMetrics()) {
        *advanceHeight = int32_t(face->advanceHeight(&error, glyph));
        *topSideBearing = face->topSideBearing(&error, glyph);
        return faceError(error);
    }
    GlyphDataBlock block;
    bool composite = false, simple = false;
    int32_t contours = 0;
    GlyphBounds bounds{};
    const uint32_t status = openGlyph(glyph, &block, &composite, &simple, &contours, &bounds, glyphCount);
    closeGlyph(&block);
    if (status != 0)
        return status;
    const int32_t yMax = composite || simple ? bounds.yMax : 0;
    *advanceHeight = ascender - descender;
    *topSideBearing = ascender - yMax;
    return 0;
}

uint32_t TrueTypeScalerState::glyphMetrics(uint32_t glyph, int32_t* advanceWidth, int32_t* leftSideBearing,
                                           int32_t* advanceHeight, int32_t* topSideBearing, uint32_t glyphCount)
{
    if (const uint32_t status = horizontalMetrics(glyph, advanceWidth, leftSideBearing))
        return status;
    return verticalMetrics(glyph, advanceHeight, topSideBearing, glyphCount);
}

uint32_t TrueTypeScalerState::copyPrograms(uint8_t* fontProgram, uint8_t* controlValueProgram)
{
    const struct
    {
        TableIndex index;
        uint8_t* buffer;
    } copies[] = {{kFpgmTable, fontProgram}, {kPrepTable, controlValueProgram}};
    for (const auto& copy : copies) {
        if (tables[copy.index].length == 0 || copy.buffer == nullptr)
            continue;
        const uint8_t* bytes = nullptr;
        if (mapTable(0, -1, copy.index, true, &bytes) != 0)
            return kTrueTypeUnmappable;
        std::memcpy(copy.buffer, bytes, tables[copy.index].length);
        unmap(bytes);
    }
    return 0;
}

uint32_t TrueTypeScalerState::readControlValues(int32_t* values)
{
    const uint32_t count = tables[kCvtTable].length / 2;
    if (count == 0)
        return 0;
    const uint8_t* bytes = nullptr;
    if (mapTable(0, count * 2, kCvtTable, true, &bytes) != 0)
        return kTrueTypeUnmappable;
    for (uint32_t i = 0; i < count; ++i)
        values[i] = s16(bytes + 2 * i);
    unmap(bytes);
    return 0;
}

uint32_t TrueTypeScalerState::locateGlyph(uint32_t glyph, uint32_t* offset, uint32_t* length, uint32_t glyphCount)
{
    const uint8_t* bytes = nullptr;
    if (!longLoca) {
        if (const uint32_t status = mapTable(glyph * 2, 4, kLocaTable, true, &bytes))
            return status;
        *offset = 2 * u16(bytes);
        const uint32_t next = 2 * u16(bytes + 2);
        *length = next - *offset;
        unmap(bytes);
        return 0;
    }
    if (const uint32_t status = mapTable(glyph * 4, 8, kLocaTable, true, &bytes))
        return status;
    const uint32_t start = u32(bytes);
    uint32_t next = u32(bytes + 4);
    unmap(bytes);
    *offset = start;
    if (next < start) {
        // Out-of-order entries: the glyph runs to the first later entry past its start.
        bool found = false;
        uint32_t last = next;
        for (uint32_t index = glyph + 2; index <= glyphCount; ++index) {
            if (mapTable(index * 4, 4, kLocaTable, false, &bytes) != 0 || bytes == nullptr)
                break;
            last = u32(bytes);
            unmap(bytes);
            if (last > start) {
                found = true;
                break;
            }
        }
        if (found) {
            next = last;
        } else if (last < start) {
            next = start < tables[kGlyfTable].length ? tables[kGlyfTable].length : start;
        } else {
            next = start;
        }
    }
    *length = next - start;
    const uint32_t glyfLength = tables[kGlyfTable].length;
    if (start >= glyfLength)
        *length = 0;
    else if (*length > glyfLength - start)
        *length = glyfLength - start;
    return 0;
}

uint32_t TrueTypeScalerState::openGlyph(uint32_t glyph, GlyphDataBlock* block, bool* composite, bool* simple,
                                        int32_t* contourCount, GlyphBounds* bounds, uint32_t glyphCount)
{
    *block = GlyphDataBlock{};
    *composite = *simple = false;
    uint32_t offset = 0, length = 0;
    if (const uint32_t status = locateGlyph(glyph, &offset, &length, glyphCount))
        return status;
    auto empty = [&] {
        *contourCount = 1;
        *bounds = GlyphBounds{0, 0, 0, 0};
        return 0u;
    };
    if (length == 0)
        return empty();
    if (length < 10)
        return kTrueTypeTruncatedGlyph;
    const uint8_t* bytes = nullptr;
    if (const uint32_t status = mapTable(offset, length, kGlyfTable, true, &bytes))
        return status;
    block->mapped = bytes;
    block->end = bytes + length;
    const int32_t contours = s16(bytes);
    if (contours < -1)
        return kTrueTypeBadContourNumber;
    if (contours == 0 && length == 10)
        return empty();
    *composite = contours == -1;
    *simple = contours >= 0;
    *contourCount = contours < 0 ? 0 : contours;
    *bounds = GlyphBounds{int16_t(s16(bytes + 2)), int16_t(s16(bytes + 4)), int16_t(s16(bytes + 6)),
                          int16_t(s16(bytes + 8))};
    if (bounds->xMax < bounds->xMin || bounds->yMax < bounds->yMin)
        return kTrueTypeBadLimits;
    block->cursor = bytes + 10;
    return 0;
}

void TrueTypeScalerState::closeGlyph(GlyphDataBlock* block)
{
    unmap(block->mapped);
    *block = GlyphDataBlock{};
}

uint32_t readSimpleGlyph(HintZone* zone, GlyphDataBlock* block, const MaxProfile& maxp, bool simple,
                         int32_t contourCount, uint32_t* instructionLength, const uint8_t** instructions,
                         int32_t* pointTotal, int32_t* contourTotal)
{
    zone->contourStarts[0] = 0;
    zone->contourEnds[0] = 0;
    zone->onCurve[0] = 1;
    zone->designX[0] = zone->designY[0] = 0;
    zone->contourCount = 1;
    *instructionLength = 0;
    *instructions = nullptr;
    if (!simple)
        return 0;
    if (contourCount < 1 || contourCount > maxp.maxContours)
        return kTrueTypeBadContourCount;
    const uint8_t* p = block->cursor;
    if (!fits(block, p, size_t(contourCount) * 2 + 2))
        return kTrueTypeTruncatedGlyph;
    const uint32_t codeLength = u16(p + contourCount * 2);
    if (!fits(block, p + contourCount * 2 + 2, codeLength))
        return kTrueTypeTruncatedGlyph;
    *contourTotal += contourCount;
    const int32_t contourLimit = maxp.maxContours > maxp.maxCompositeContours ? maxp.maxContours
                                                                              : maxp.maxCompositeContours;
    if (*contourTotal > contourLimit)
        return kTrueTypeBadContourCount;
    int32_t previous = -1;
    for (int32_t c = 0; c < contourCount; ++c) {
        const int32_t end = s16(p + 2 * c);
        const bool lastContour = c == contourCount - 1;
        if (end <= previous || end < 0 || (!lastContour && end >= maxp.maxPoints))
            return kTrueTypeBadContourEnds;
        zone->contourStarts[c] = int16_t(previous + 1);
        zone->contourEnds[c] = int16_t(end);
        previous = end;
    }
    const int32_t n = previous + 1;
    *pointTotal += n;
    const int32_t pointLimit = maxp.maxPoints > maxp.maxCompositePoints ? maxp.maxPoints : maxp.maxCompositePoints;
    if (*pointTotal > pointLimit)
        return kTrueTypeBadContourEnds;
    zone->contourCount = int16_t(contourCount);
    p += contourCount * 2 + 2;
    *instructionLength = codeLength;
    *instructions = p;
    p += codeLength;

    uint8_t* flags = zone->onCurve;
    for (int32_t i = 0; i < n;) {
        if (p >= block->end)
            return kTrueTypeTruncatedGlyph;
        const uint8_t flag = *p++;
        flags[i++] = flag;
        if (flag & 8) {
            if (i == n)
                return kTrueTypeBadContourEnds;
            if (p >= block->end)
                return kTrueTypeTruncatedGlyph;
            const int32_t repeat = *p++;
            if (i + repeat > n)
                return kTrueTypeTruncatedGlyph;
            for (int32_t k = 0; k < repeat; ++k)
                flags[i++] = flag;
        }
    }
    auto readAxis = [&](int32_t* out, uint8_t shortBit, uint8_t sameBit) {
        int16_t value = 0;
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t flag = flags[i];
            if (flag & shortBit) {
                if (p >= block->end)
                    return false;
                const int32_t delta = *p++;
                value = int16_t(value + ((flag & sameBit) ? delta : -delta));
            } else if (!(flag & sameBit)) {
                if (block->end - p < 2)
                    return false;
                value = int16_t(value + s16(p));
                p += 2;
            }
            out[i] = value;
        }
        return true;
    };
    if (!readAxis(zone->designX, 2, 16) || !readAxis(zone->designY, 4, 32))
        return kTrueTypeTruncatedGlyph;
    for (int32_t i = 0; i < n; ++i)
        flags[i] &= 1;
    block->cursor = p;
    return 0;
}

uint32_t readComponent(GlyphDataBlock* block, bool* scaledOffsets, ComponentRecord* out)
{
    *out = ComponentRecord{};
    const uint8_t* p = block->cursor;
    if (!fits(block, p, 4))
        return kTrueTypeTruncatedGlyph;
    const uint32_t flags = u16(p);
    out->glyph = uint16_t(u16(p + 2));
    p += 4;
    out->hasInstructions = flags & 0x100;
    out->useMyMetrics = flags & 0x200;
    out->roundXY = flags & 0x4;
    out->xyArgs = flags & 0x2;
    if (flags & 0x800)
        *scaledOffsets = true;
    if (flags & 0x1000)
        *scaledOffsets = false;
    const size_t argumentBytes = (flags & 1) ? 4 : 2;
    if (!fits(block, p, argumentBytes))
        return kTrueTypeTruncatedGlyph;
    int32_t a, b;
    if (flags & 1) {
        a = s16(p);
        b = s16(p + 2);
    } else if (out->xyArgs) {
        a = int8_t(p[0]);
        b = int8_t(p[1]);
    } else {
        a = p[0];
        b = p[1];
    }
    p += argumentBytes;
    if (out->xyArgs) {
        out->xOffset = a;
        out->yOffset = b;
    } else {
        out->point1 = a;
        out->point2 = b;
    }
    auto f2dot14 = [](const uint8_t* q) { return int32_t(int16_t(u16(q))) * 4; };
    if (flags & 0x80) {
        if (!fits(block, p, 8))
            return kTrueTypeTruncatedGlyph;
        out->transform.xx = f2dot14(p);
        out->transform.xy = f2dot14(p + 2);
        out->transform.yx = f2dot14(p + 4);
        out->transform.yy = f2dot14(p + 6);
        p += 8;
    } else if (flags & 0x40) {
        if (!fits(block, p, 4))
            return kTrueTypeTruncatedGlyph;
        out->transform.xx = f2dot14(p);
        out->transform.yy = f2dot14(p + 2);
        p += 4;
    } else if (flags & 0x8) {
        if (!fits(block, p, 2))
            return kTrueTypeTruncatedGlyph;
        out->transform.xx = out->transform.yy = f2dot14(p);
        p += 2;
    }
    out->hasTransform = flags & (0x8 | 0x40 | 0x80);
    out->last = !(flags & 0x20);
    block->cursor = p;
    return 0;
}

uint32_t readCompositeInstructions(GlyphDataBlock* block, const uint8_t** instructions, uint32_t* length)
{
    const uint8_t* p = block->cursor;
    if (!fits(block, p, 2))
        return kTrueTypeTruncatedGlyph;
    *length = u16(p);
    p += 2;
    if (!fits(block, p, *length))
        return kTrueTypeTruncatedGlyph;
    *instructions = p;
    block->cursor = p + *length;
    return 0;
}

} // namespace fonts
