#pragma once

#include "fonts/truetype/HintGlobalState.h"
#include "fonts/truetype/HintZone.h"
#include "fonts/truetype/TrueTypeArithmetic.h"

#include <cstdint>

namespace fonts {

struct FontFace;

// Error codes of the TrueType table readers (0 = success).
enum TrueTypeReadError : uint32_t {
    kTrueTypeBadLimits = 0x1400, // also: glyph bounds inverted
    kTrueTypeBadContourEnds = 0x1401,
    kTrueTypeBadContourCount = 0x1403,
    kTrueTypeBadContourNumber = 0x1407,
    kTrueTypeUnmappable = 0x1408,
    kTrueTypeMissingTable = 0x1409,
    kTrueTypeTruncatedGlyph = 0x140D,
    kTrueTypeBadUnitsPerEm = 0x140E,
};

// Returns a pointer to `length` bytes at `offset` of the table, or null.
using TableMapFunction = const uint8_t* (*)(uint32_t tag, uint32_t offset, uint32_t length, void* client);
using TableUnmapFunction = void (*)(const uint8_t* pointer, void* client);

struct GlyphDataBlock
{
    const uint8_t* mapped = nullptr;
    const uint8_t* cursor = nullptr;
    const uint8_t* end = nullptr;
};

struct ComponentRecord
{
    bool xyArgs, roundXY, useMyMetrics, hasInstructions, hasTransform, last;
    uint16_t glyph;
    int32_t xOffset, yOffset;
    int32_t point1, point2;
    ComponentMatrix transform;
};

// Reads a TrueType face's tables for the glyph driver through the map and unmap functions.
struct TrueTypeScalerState
{
    enum TableIndex : int32_t {
        kLocaTable,
        kMaxpTable,
        kCvtTable,
        kPrepTable,
        kGlyfTable,
        kFpgmTable,
        kHdmxTable,
        kTableCount,
    };

    FontFace* face;
    TableMapFunction mapBlock;
    TableUnmapFunction unmapBlock;
    void* client;
    uint32_t longLoca;
    struct
    {
        uint32_t length, tag;
    } tables[kTableCount];
    int16_t ascender, descender, hheaDescender;
    MaxProfile maxp;

    uint32_t collectTableSizes();
    uint32_t readFontHeader(int32_t* unitsPerEm, bool* integerPpem, MaxProfile* record);
    // length -1 maps the whole table. An absent or unmappable table is an error only when required.
    uint32_t mapTable(uint32_t offset, int64_t length, TableIndex index, bool required, const uint8_t** out);
    void unmap(const uint8_t* pointer);
    uint32_t horizontalMetrics(uint32_t glyph, int32_t* advanceWidth, int32_t* leftSideBearing);
    uint32_t verticalMetrics(uint32_t glyph, int32_t* advanceHeight, int32_t* topSideBearing, uint32_t glyphCount);
    uint32_t glyphMetrics(uint32_t glyph, int32_t* advanceWidth, int32_t* leftSideBearing, int32_t* advanceHeight,
                          int32_t* topSideBearing, uint32_t glyphCount);
    uint32_t copyPrograms(uint8_t* fontProgram, uint8_t* controlValueProgram);
    uint32_t readControlValues(int32_t* values);
    uint32_t locateGlyph(uint32_t glyph, uint32_t* offset, uint32_t* length, uint32_t glyphCount);
    uint32_t openGlyph(uint32_t glyph, GlyphDataBlock* block, bool* composite, bool* simple, int32_t* contourCount,
                       GlyphBounds* bounds, uint32_t glyphCount);
    void closeGlyph(GlyphDataBlock* block);
};

// Reads a simple glyph's contours, flags and design coordinates into `zone` (or the single point at
// the origin that stands for an empty glyph).
uint32_t readSimpleGlyph(HintZone* zone, GlyphDataBlock* block, const MaxProfile& maxp, bool simple,
                         int32_t contourCount, uint32_t* instructionLength, const uint8_t** instructions,
                         int32_t* pointTotal, int32_t* contourTotal);
// `scaledOffsets` is kept unless the record says otherwise.
uint32_t readComponent(GlyphDataBlock* block, bool* scaledOffsets, ComponentRecord* out);
uint32_t readCompositeInstructions(GlyphDataBlock* block, const uint8_t** instructions, uint32_t* length);

} // namespace fonts
