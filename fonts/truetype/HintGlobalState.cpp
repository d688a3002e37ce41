#include "fonts/truetype/HintGlobalState.h"

#include "fonts/core/FixedPoint.h"
#include "fonts/truetype/TrueTypeArithmetic.h"

#include <cstdlib>

namespace fonts {

void ScaleParams::choose(int32_t s, int32_t unitsPerEm)
{
    uint32_t units = uint32_t(unitsPerEm) << 16;
    const int32_t k = trailingZeros(uint32_t(s) | units) - 1;
    uint32_t scaleValue = uint32_t(s);
    if (k > 0) {
        scaleValue >>= k;
        units >>= k;
    }
    if (scaleValue < 0x2000000) {
        numerator = int32_t(scaleValue << 6);
        denominator = int32_t(units);
    } else {
        numerator = int32_t(scaleValue);
        denominator = int32_t(units >> 6);
    }
    factor = FixedDiv(numerator, denominator);
    shift = 0;
    if (numerator > 0x7FFF) {
        method = ScaleMethod::byFixedMul;
    } else if (log2Exact(uint32_t(denominator)) >= 0) {
        shift = log2Exact(uint32_t(denominator));
        method = ScaleMethod::byShift;
    } else {
        method = ScaleMethod::byDivision;
    }
}

int32_t ScaleParams::scale(int32_t v) const
{
    switch (method) {
    case ScaleMethod::byShift:
        return int32_t((int64_t{denominator} / 2 + int64_t{numerator} * v) >> shift);
    case ScaleMethod::byDivision:
        if (v >= 0)
            return int32_t((int64_t{numerator} * v + denominator / 2) / denominator);
        return -int32_t((denominator / 2 - int64_t{numerator} * v) / denominator);
    case ScaleMethod::byFixedMul:
        break;
    }
    return FixedMul(v, factor);
}

int32_t ScaleParams::scale64(int32_t v) const
{
    if (method == ScaleMethod::byShift && numerator <= 510)
        return int32_t((int64_t{denominator} / 2 + int64_t{numerator} * v) >> (shift + 6));
    if (method == ScaleMethod::byDivision) {
        const int64_t n = numerator >> 6;
        if (v >= 0)
            return int32_t((n * v + denominator / 2) / denominator);
        return -int32_t((denominator / 2 - n * v) / denominator);
    }
    return FixedMul(v, factor >> 6);
}

int32_t ScaleParams::unscale64(int32_t v) const
{
    return FixedDiv(v, factor >> 6);
}

void HintGlobalState::initialise()
{
    jumpBudget = 10000;
    callDepthBudget = 100;
    instructionBudget = 10000000;
    programs[0] = {nullptr, 0};
    programs[1] = {nullptr, 0};
}

void HintGlobalState::setDefaults(int32_t pixelDiameter)
{
    GraphicsStateParams& d = defaults;
    d = GraphicsStateParams{};
    d.controlValueCutIn = 68;
    d.minimumDistance = 64;
    d.roundState = RoundState::toGrid;
    d.deltaBase = 9;
    d.deltaShift = 3;
    d.autoFlip = 1;
    const int32_t black = (93194 - pixelDiameter) >> 10;
    compensation[0] = 0;
    compensation[1] = black;
    compensation[2] = -black;
    compensation[3] = 0;
}

void HintGlobalState::setTransformation(bool integerPpem, const TrueTypeMatrix& incoming, int32_t unitsPerEm,
                                        int32_t pointSizeValue, int32_t xResolution, int32_t yResolution,
                                        int32_t* yPpem)
{
    TrueTypeMatrix m = incoming;
    const int32_t keptM00 = m.m[0][0], keptM01 = m.m[0][1];
    m.scaleForResolution(pointSizeValue, xResolution, yResolution);
    m.removePerspective();
    xScale = maxMagnitude(m.m[0][0], m.m[0][1]);
    yScale = maxMagnitude(m.m[1][0], m.m[1][1]);
    if (integerPpem) {
        xScale = (xScale + 0x8000) & -0x10000;
        yScale = (yScale + 0x8000) & -0x10000;
    }
    xScaleCopy = xScale;
    yScaleCopy = yScale;
    hintedX.choose(xScale, unitsPerEm);
    hintedY.choose(yScale, unitsPerEm);
    if (xScale < yScale) {
        largerAxis = hintedY;
        xStretch = FixedDiv(xScale, yScale);
        yStretch = 0x10000;
    } else {
        largerAxis = hintedX;
        xStretch = 0x10000;
        yStretch = yScale == 0 ? 0x10000 : FixedDiv(yScale, xScale);
    }
    if (yPpem)
        *yPpem = (yScale + 0x8000) >> 16;
    squareScaling = xScale == yScale;
    const int32_t larger = xScale > yScale ? xScale : yScale;
    ppemValue = uint16_t((larger + 0x8000) >> 16);
    pointSize = int16_t((pointSizeValue + 0x8000) >> 16);
    identityTransform = m.m[0][0] == m.m[1][1] && m.m[0][0] >= 0 && m.m[0][1] == 0 && m.m[1][0] == 0;
    getInfoBits = 0;
    if (keptM00 != 0 && keptM01 != 0)
        getInfoBits |= 1;
    if (!squareScaling)
        getInfoBits |= 2;
}

void HintGlobalState::setUnhintedScale(const TrueTypeMatrix& m, int32_t unitsPerEm)
{
    unhintedX.choose(maxMagnitude(m.m[0][0], m.m[0][1]), unitsPerEm);
    unhintedY.choose(maxMagnitude(m.m[1][0], m.m[1][1]), unitsPerEm);
}

void HintGlobalState::scaleControlValues(const int32_t* fontUnits)
{
    for (uint32_t i = 0; i < cvtCount; ++i)
        cvt[i] = largerAxis.scale(fontUnits[i]);
}

void HintGlobalState::scaleComponentOffset(int32_t dx, int32_t dy, bool round, bool inPixels, bool scaledOffsets,
                                           int32_t mxx, int32_t mxy, int32_t myx, int32_t myy, int32_t* outX,
                                           int32_t* outY) const
{
    const ScaleParams& sx = inPixels ? hintedX : unhintedX;
    const ScaleParams& sy = inPixels ? hintedY : unhintedY;
    int32_t x = sx.scale(dx);
    int32_t y = sy.scale(dy);
    if (scaledOffsets) {
        const int32_t cx = maxMagnitude(mxx, mxy);
        const int32_t cy = maxMagnitude(myx, myy);
        if (cx != 0x10000 || cy != 0x10000) {
            x = FixedMul(x, cx);
            y = FixedMul(y, cy);
        }
    }
    if (round) {
        x = (x + 32) & -64;
        y = (y + 32) & -64;
    }
    if (!inPixels) {
        x = FixedDiv(x, unhintedX.factor >> 6);
        y = FixedDiv(y, unhintedY.factor >> 6);
    }
    *outX = x;
    *outY = y;
}

} // namespace fonts
