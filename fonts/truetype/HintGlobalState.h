#pragma once

#include "fonts/truetype/HintZone.h"

#include <cstdint>

namespace fonts {

struct HintRasterInput;
struct TrueTypeMatrix;

enum class RoundState : uint8_t {
    toGrid,
    toHalfGrid,
    toDoubleGrid,
    downToGrid,
    upToGrid,
    off,
    super,
    super45,
};

enum class ScaleMethod : uint8_t {
    byShift,
    byDivision,
    byFixedMul,
};

// One way of turning font units into 26.6 pixels, exact for its scale.
struct ScaleParams
{
    int32_t factor;      // 16.16: 26.6 pixels per font unit
    int32_t denominator;
    int32_t numerator;
    int32_t shift;
    ScaleMethod method;

    void choose(int32_t scale, int32_t unitsPerEm);
    int32_t scale(int32_t fontUnits) const;
    // Source in 26.6 font units.
    int32_t scale64(int32_t value) const;
    int32_t unscale64(int32_t value) const;
};

// The settings that persist between instructions.
struct GraphicsStateParams
{
    int32_t controlValueCutIn;
    int32_t singleWidthCutIn;
    int32_t singleWidthValue;
    uint32_t scanWord; // low 16 bits scan control, high 16 bits scan type
    int32_t instructControl;
    int32_t minimumDistance;
    RoundState roundState;
    int32_t periodMask;
    int16_t period45;
    int16_t period;
    int16_t phase;
    int16_t threshold;
    int16_t deltaBase;
    int16_t deltaShift;
    int16_t singleWidthFontUnits;
    uint8_t autoFlip;
};

struct HintFunctionDef
{
    int32_t offset;
    uint16_t length;
    uint16_t program; // 0 control-value program, 1 font program, 2 undefined
};

struct HintInstructionDef
{
    int32_t offset;
    uint16_t length;
    uint8_t program;
    uint8_t opcode;
};

// The "maxp" values, in table order.
struct MaxProfile
{
    uint32_t version;
    uint16_t numGlyphs, maxPoints, maxContours, maxCompositePoints, maxCompositeContours, maxZones,
        maxTwilightPoints, maxStorage, maxFunctionDefs, maxInstructionDefs, maxStackElements,
        maxSizeOfInstructions, maxComponentElements, maxComponentDepth;
};

enum HintProgramKind : uint8_t {
    kControlValueProgram = 0,
    kFontProgram = 1,
    kGlyphProgram = 2,
};

// Result flags of a run, OR'ed into the caller's flags word.
enum HintResultFlag : int32_t {
    kGridFittingOff = 0x400,
    kNonOversampledAxisHinted = 0x800,
    kGlobalProgramFailed = 0x1000,
    kGlyphProgramFailed = 0x2000,
};

// What a run learns of the rasterizer it works for.
struct HintRasterInput
{
    int32_t renderingMode = 0; // 7: subpixel compatibility rules
    int32_t* flags = nullptr;  // result flags word
    int16_t overscale = 1, xFactor = 1, yFactor = 1, largestFactor = 1;
};

// The interpreter's per-instance state; the driver lays out its arrays.
struct HintGlobalState
{
    int32_t* stack;
    int32_t stackSize;
    int32_t* storage;
    int32_t* cvt;
    uint16_t ppemValue;
    int16_t pointSize;
    int32_t compensation[4];
    GraphicsStateParams defaults;
    GraphicsStateParams working;
    HintFunctionDef* functions;
    HintInstructionDef* instructions;
    ScaleParams hintedX, hintedY, largerAxis, unhintedX, unhintedY;
    int32_t xScale, yScale, xScaleCopy, yScaleCopy;
    int32_t xStretch, yStretch;
    struct Program
    {
        const uint8_t* base;
        uint32_t length;
    } programs[2];
    uint8_t getInfoBits;
    uint8_t initFlag;
    uint8_t programKind;
    int32_t instructionDefCount;
    uint8_t squareScaling;
    uint8_t measurementSwitch;
    uint8_t hinting; // chooses the hinted or unhinted scale slots for zones
    uint8_t identityTransform;
    MaxProfile limits;
    uint16_t cvtCount;
    uint32_t grayscale;
    uint32_t jumpBudget;
    uint32_t callDepthBudget;
    uint32_t instructionBudget;

    void initialise(); // budgets and an undefined program table
    void setDefaults(int32_t pixelDiameter);
    uint32_t runFontProgram(HintZone* twilight, HintZone* glyph, const HintRasterInput& raster);
    uint32_t runControlValueProgram(HintZone* twilight, HintZone* glyph, const HintRasterInput& raster);
    uint32_t runGlyphProgram(HintZone* twilight, HintZone* glyph, const uint8_t* instructions, const uint8_t* end,
                             uint16_t* scanType, uint16_t* scanControl, bool* scanChanged,
                             const HintRasterInput& raster);

    // Scales, ppem and stretch from the transformation.
    void setTransformation(bool integerPpem, const TrueTypeMatrix& matrix, int32_t unitsPerEm, int32_t pointSize,
                           int32_t xResolution, int32_t yResolution, int32_t* yPpem);
    void setUnhintedScale(const TrueTypeMatrix& matrix, int32_t unitsPerEm);
    void setGrayscale(uint32_t flag) { grayscale = flag; }
    void scaleControlValues(const int32_t* fontUnits);
    void scaleComponentOffset(int32_t dx, int32_t dy, bool round, bool inPixels, bool scaledOffsets,
                              int32_t mxx, int32_t mxy, int32_t myx, int32_t myy, int32_t* outX,
                              int32_t* outY) const;
    uint16_t ppem() const { return ppemValue; }
};

// One run of a program over [start, end); returns the error code (0 when none).
uint32_t executeHintProgram(HintZone* twilight, HintZone* glyph, const uint8_t* start, const uint8_t* end,
                            HintGlobalState* global, const HintRasterInput& raster);

} // namespace fonts
