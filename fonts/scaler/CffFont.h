#pragma once

#include "fonts/core/EngineError.h"
#include "fonts/scaler/CffOperandStack.h"
#include "fonts/scaler/FontDataReader.h"

#include <cstdint>

namespace fonts {

struct EngineAllocator;
struct FontTable;

// An INDEX: object k starts at dataBase + offset[k] (offsets count from 1).
struct CffIndex
{
    uint32_t count;
    uint32_t offsetSize;
    uint64_t offsetArray;
    uint64_t dataBase;
};

// Six 2.30 terms: x' = a·x + c·y + tx, y' = b·x + d·y + ty.
struct CffFontMatrix
{
    int32_t a, b, c, d, tx, ty;
};

// A linear map in 16.16 with the same convention, and its translation.
struct FixedMatrix
{
    int32_t a, b, c, d, tx, ty;
};

// Values of the active Private DICT; zones are absolute 16.16 character-space values.
struct CffPrivate
{
    int32_t defaultWidthX, nominalWidthX;
    int32_t blueValueCount, blueValues[14];
    int32_t otherBlueCount, otherBlues[10];
    int32_t familyBlueCount, familyBlues[14];
    int32_t familyOtherBlueCount, familyOtherBlues[10];
    int32_t stemSnapHCount, stemSnapH[12];
    int32_t stemSnapVCount, stemSnapV[12];
    int32_t blueScale, blueShift, blueFuzz;
    int32_t stdHW, stdVW; // -1 when absent
    int32_t languageGroup;
};

// Top DICT values kept for callers that describe the font.
struct CffTopValues
{
    int32_t versionSid, noticeSid, fullNameSid, familyNameSid, weightSid;
    int32_t copyrightSid, postScriptSid, baseFontNameSid, fontNameSid;
    int32_t isFixedPitch, italicAngle, underlinePosition, underlineThickness, paintType, strokeWidth;
    int32_t uniqueId;
    int32_t fontBBox[4];
    int32_t registrySid, orderingSid, supplement;
    int32_t cidFontVersion, cidFontRevision, cidCount, uidBase;
};

// The outline data of one CFF font: what the charstring interpreter and the hinter need, and no
// more. Positions are absolute in the table.
struct CffFont
{
    EngineAllocator* allocator;
    EngineError* error;
    FontDataReader reader;
    uint64_t dataStart;
    bool cidKeyed;
    uint32_t majorVersion, minorVersion, headerSize, offsetSize;
    CffIndex nameIndex, topDictIndex, stringIndex, globalSubrs, charStrings, fdArray, localSubrs;
    CffTopValues top;
    uint64_t charStringsPosition, fdSelectPosition, fdArrayPosition;
    uint64_t privatePosition, privateSize, localSubrsOffset;
    bool hasCharStrings, hasPrivate, hasLocalSubrs;
    CffFontMatrix matrix;
    CffFontMatrix topMatrix;
    int32_t currentFD;
    CffPrivate privateValues;
    CffOperandStack stack;

    // Null on any error (recorded in the cell).
    static CffFont* open(EngineAllocator* allocator, EngineError* error, FontTable* table, uint64_t start);
    static void close(CffFont* font);

    // The position just behind the INDEX.
    uint64_t readIndex(uint64_t position, CffIndex* index);
    // Position and length of object i; a bad index is `badFontData` and (0, 0).
    void indexEntry(const CffIndex& index, uint32_t i, uint64_t* position, uint32_t* length);
    void parseDict(uint64_t position, uint64_t length);
    void loadPrivate();
    uint32_t fdForGlyph(uint32_t glyph);
    // True when the glyph's FD became current, with its Private DICT loaded.
    bool selectFD(uint32_t glyph);
    uint32_t glyphCount() const { return charStrings.count; }
    FontTable* table() const { return reader.table; }

private:
    void resetPrivate();
    void readReal();
    void runOperator(uint32_t op);
    void popDeltaArray(int32_t* values, int32_t* count, int32_t capacity);
};

// The glyph-to-device matrix: the font matrix taken through the device's linear part.
FixedMatrix composeFontMatrix(const CffFontMatrix& font, const FixedMatrix& device);

} // namespace fonts
