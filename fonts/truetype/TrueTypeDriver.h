#pragma once

#include "fonts/truetype/HintGlobalState.h"
#include "fonts/truetype/HintZone.h"
#include "fonts/truetype/TrueTypeArithmetic.h"
#include "fonts/truetype/TrueTypeScalerState.h"

#include <cstdint>

namespace fonts {

struct EngineAllocator;
struct FontFace;
struct GlyphElement;
struct OutlineSink;

// Codes of the glyph driver besides those of the readers and the interpreter.
enum TrueTypeDriverCode : int32_t {
    kDriverNoState = 0x1001,
    kDriverMemoryMissing = 0x1003,
    kDriverOutOfSequence = 0x1005,
    kDriverNoMapFunction = 0x1008,
    kDriverBadGlyph = 0x100A,
    kDriverNoUnmapFunction = 0x100D,
    kDriverCompositeTooDeep = 0x140B,
    kDriverNoFreeElement = 0x140C,
    kDriverNoControlValueResults = -1,
    kDriverCacheAllocationFailed = -4,
    kDriverRenderDoubleResolution = -19,
    kDriverRenderUnhinted = -20,
};

// Request options of a glyph.
enum TrueTypeRequestOption : uint32_t {
    kRequestDensityLimitMask = 0xFF,
    kRequestDensityCheck = 0x100,
    kRequestHinting = 0x200,
};

// What the scaler hands the driver.
struct TrueTypeDriverInput
{
    EngineAllocator* allocator = nullptr;
    FontFace* face = nullptr;
    TableMapFunction map = nullptr;
    TableUnmapFunction unmap = nullptr;
    void* client = nullptr;
    uint8_t* glyphWork = nullptr;
    uint8_t* fontInstance = nullptr;
    TrueTypeMatrix transform = TrueTypeMatrix::identity(); // hinting matrix, 16.16 pixels per em
    int32_t outer[4] = {0x10000, 0, 0, 0x10000};          // maps hinted points to the device
    int32_t translateX = 0, translateY = 0;                // 16.16 device pixels
    int32_t pixelDiameter = 92682;
    int32_t pointSize = 72 << 16;
    int32_t xResolution = 1, yResolution = 1;
    int32_t resolutionFactor = 1; // 2 after a double-resolution request
    uint16_t glyph = 0;
    bool hinting = false;
    uint32_t requestOptions = 0;
    int32_t resultFlags = 0;
    int32_t renderingMode = 0;
    int16_t overscale = 1, xFactor = 1, yFactor = 1, largestFactor = 1;
    // Darkening amounts in 16.16 pixels (x kept negated); none when x is 0.
    int32_t darkenX = 0, darkenYHinted = 0, darkenYOther = 0;
};

struct TrueTypeGlyphResult
{
    int32_t advanceX, advanceY;               // 16.16 device pixels, origin to advance point
    int32_t verticalAdvanceX, verticalAdvanceY;
    int32_t scanType;
    bool gridFitted;
    bool hadInstructions;
    int64_t windingSum; // of the darkened contours: positive when they run counter-clockwise
    const HintZone* zone; // final points in 16.16 device pixels
};

// Turns one glyph of a "glyf" font into grid-fitted points at a transformation. Call order:
// openFont once, newTransformation on every change of transform or mode, newGlyph and contours per
// glyph; a call out of order returns 0x1005 and changes nothing.
struct TrueTypeDriver
{
    enum Sequence : uint32_t {
        kFontOpened = 2,
        kTransformationSet = 4,
        kGlyphSet = 8,
        kContoursDone = 16,
    };

    TrueTypeScalerState font;
    uint32_t sequence;
    TrueTypeDriverInput* input;
    bool hintingUsable;
    bool programsCopied;
    bool fontProgramRun;
    bool controlValuePending[2];
    bool budgetSpent; // a glyph once ran out of its instruction budget: later glyphs run unhinted
    int32_t unitsPerEm;
    bool integerPpem;
    uint32_t glyphWorkSize;
    uint32_t fontInstanceSize;
    uint32_t cvtCount;
    bool instanceTooLarge;
    uint8_t* laidOutGlyphWork;
    uint8_t* laidOutFontInstance;
    HintGlobalState global;
    HintZone twilight;
    HintZone glyphZone;
    GlyphElement* elements;
    uint8_t* elementFree;
    int32_t elementCount;
    int32_t glyphCapacityPoints;
    int32_t glyphCapacityContours;
    uint8_t* fontProgram;
    uint8_t* controlValueProgram;
    uint32_t transformFlags; // low byte pixel size; 0x400 rotated, 0x1000 stretched, 0x2000 not upright
    bool has45Degrees;
    int32_t* controlValueCache[2];
    uint32_t glyphIndex;
    bool hintingRequested;

    static uint32_t stateSize() { return sizeof(TrueTypeDriver); }

    int32_t openFont(TrueTypeDriverInput* in, FontFace* face, uint32_t* glyphWorkBytes, uint32_t* fontInstanceBytes);
    int32_t newTransformation(TrueTypeDriverInput* in);
    int32_t newGlyph(TrueTypeDriverInput* in);
    int32_t contours(TrueTypeDriverInput* in, bool gridFit, TrueTypeGlyphResult* result);
    // Sends the contours of the last glyph to `sink`.
    void deliverOutline(OutlineSink* sink) const;
    // Frees the cached control-value results.
    void release(EngineAllocator* allocator);

private:
    void layOutMemory();
    int32_t runControlValueProgram();
    void copySnapshot(int32_t* block, bool save);
    int32_t runGlyph(bool gridFit, TrueTypeGlyphResult* result);
    int32_t postProcess(bool gridFit, bool hadInstructions, TrueTypeGlyphResult* result);
    int64_t darkenContours(int32_t amountX, int32_t amountY, bool wholePixelsY);
    HintRasterInput rasterInput() const;
};

} // namespace fonts
