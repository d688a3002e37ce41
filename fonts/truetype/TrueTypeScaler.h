#pragma once

#include "fonts/core/EngineError.h"
#include "fonts/truetype/HintGlobalState.h"
#include "fonts/truetype/TrueTypeArithmetic.h"

#include <cstdint>

namespace fonts {

struct EngineAllocator;
struct FontFace;
struct FontTable;
struct OutlineSink;
struct TrueTypeDriver;
struct TrueTypeDriverInput;
struct TrueTypeGlyphResult;

// One glyph request of the glyph scaler, after its transform was split into an upright hinting
// matrix and an outer transform.
struct TrueTypeGlyphRequest
{
    int32_t xx, xy, yx, yy;  // hinting matrix, 16.16 pixels per em
    int32_t outer[4];        // maps hinted points to the device: x = a·x′ + c·y′, y = b·x′ + d·y′
    int32_t translateX, translateY; // 16.16 device pixels
};

// The TrueType side of the glyph scaler: owns the driver's memory blocks, sets the instance up for a
// render mode and renders glyphs with the retries the driver asks for.
struct TrueTypeScaler
{
    EngineAllocator* allocator;
    FontFace* face;
    EngineError errorCell;
    MaxProfile maxp;
    int32_t defaultStemWidth; // per 1000 units, 16.16
    int32_t renderMode;       // 0 monochrome, 1 grey, 2 horizontal subpixel
    bool hintingSwitch;
    bool darkeningEnabled;
    bool cacheDirty;
    int16_t overscale, baseX, baseY;
    int32_t renderingMode;
    int16_t xFactor, yFactor, fullXRatio, fullYRatio, largestFactor;
    int32_t resultFlags;
    uint32_t requestOptions;
    TrueTypeMatrix baseMatrix;
    bool transformationPending;
    uint32_t stateSize, glyphWorkSize, fontInstanceSize;
    TrueTypeDriver* driver;
    uint8_t* glyphWork;
    uint8_t* fontInstance;
    TrueTypeDriverInput* input;
    struct BlockNode* blocks;
    int32_t lastHinting[4];
    int32_t resolutionFactor;
    bool unhintedRetry; // the driver asked for this glyph without hinting
    // Darkening amounts in pixels (16.16); x kept negated.
    int32_t darkenX, darkenYHinted, darkenYOther;
    int32_t monochromeThreshold;

    // Reads "maxp" (exactly 32 bytes of version 1.0); null with the error in the cell otherwise.
    static TrueTypeScaler* open(EngineAllocator* allocator, EngineError* error, FontFace* face);
    void release();
    uint32_t glyphCount() const { return maxp.numGlyphs; }
    // Flags bit 0 hinting, bit 1 stem darkening.
    void setRenderMode(int32_t mode);
    void setFlags(uint32_t flags);

    int32_t setUpInstance();
    int32_t renderGlyph(uint32_t glyph, TrueTypeGlyphResult* result);
    // Renders the glyph into `sink`; the advance is in device pixels (16.16) plus the translation.
    EngineError runGlyph(uint32_t glyph, const TrueTypeGlyphRequest& request, OutlineSink* sink, int32_t* advanceX,
                         int32_t* advanceY);

    static const uint8_t* mapTableBlock(uint32_t tag, uint32_t offset, uint32_t length, void* client);
    static void unmapTableBlock(const uint8_t* pointer, void* client);

private:
    void prepareDarkening(int32_t pixelsPerEm);
};

// The stem darkening of a size, in pixels per 1000 units (16.16).
int32_t trueTypeDarkening(int32_t pixelsPerEm, int32_t stemWidth);

} // namespace fonts
