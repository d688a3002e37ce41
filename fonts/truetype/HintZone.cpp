#include "fonts/truetype/HintZone.h"

#include "fonts/core/FixedPoint.h"
#include "fonts/truetype/HintGlobalState.h"
#include "fonts/truetype/TrueTypeArithmetic.h"

#include <cstring>
#include <initializer_list>

namespace fonts {

void HintZone::clear(int32_t points, int32_t contours)
{
    const size_t n = size_t(points);
    for (int32_t* a : {x, y, originalX, originalY, designX, designY})
        std::memset(a, 0, n * sizeof(int32_t));
    std::memset(onCurve, 0, n);
    std::memset(touch, 0, n);
    std::memset(contourStarts, 0, size_t(contours) * sizeof(int16_t));
    std::memset(contourEnds, 0, size_t(contours) * sizeof(int16_t));
}

void HintZone::setSingleContour(int32_t points, int16_t contours)
{
    contourStarts[0] = 0;
    contourEnds[0] = int16_t(points - 1);
    contourCount = contours;
    pointCount = uint16_t(points);
}

void HintZone::clearTouchFlags()
{
    std::memset(touch, 0, size_t(outlinePoints() + kPhantomPointCount));
}

void HintZone::makeSubZone(HintZone* sub) const
{
    *sub = *this;
    if (contourCount <= 0)
        return;
    const int32_t n = outlinePoints();
    for (int32_t** a : {&sub->x, &sub->y, &sub->originalX, &sub->originalY, &sub->designX, &sub->designY})
        *a += n;
    sub->onCurve += n;
    sub->touch += n;
    sub->contourStarts += contourCount;
    sub->contourEnds += contourCount;
    sub->contourCount = 0;
    sub->pointCount = uint16_t(pointCount > n ? pointCount - n : 0);
}

uint32_t HintZone::appendComponentContours(const HintZone& component, int32_t maxCompositePoints,
                                           int32_t maxCompositeContours)
{
    if (component.contourCount <= 0)
        return 0;
    const int32_t base = contourCount > 0 ? contourEnds[contourCount - 1] + 1 : 0;
    for (int32_t c = 0; c < component.contourCount; ++c) {
        const int32_t end = component.contourEnds[c] + base;
        if (end < 0 || end > maxCompositePoints)
            return 0x1401;
        component.contourStarts[c] = int16_t(component.contourStarts[c] + base);
        component.contourEnds[c] = int16_t(end);
    }
    const int32_t total = contourCount + component.contourCount;
    if (total > maxCompositeContours)
        return 0x1403;
    contourCount = int16_t(total);
    return 0;
}

void HintZone::setPhantomPoints(const GlyphBounds& b, int32_t lsb, int32_t tsb, int32_t advanceWidth,
                                int32_t advanceHeight)
{
    const int32_t n = outlinePoints();
    int32_t* dx = designX + n;
    int32_t* dy = designY + n;
    for (int32_t k = 0; k < kPhantomPointCount; ++k)
        dx[k] = dy[k] = 0;
    const int32_t origin = b.xMin - lsb;
    const int32_t top = b.yMax + tsb;
    dx[0] = origin;
    dx[1] = origin + advanceWidth;
    dy[2] = top;
    dy[3] = top - advanceHeight;
    dx[4] = origin;
    dx[5] = b.xMin;
    dy[6] = top;
    dy[7] = b.yMax;
}

namespace {

void scaleRange(const HintGlobalState& g, bool hinted, const int32_t* dx, const int32_t* dy, int32_t* ox,
                int32_t* oy, int32_t count)
{
    const ScaleParams& sx = hinted ? g.hintedX : g.unhintedX;
    const ScaleParams& sy = hinted ? g.hintedY : g.unhintedY;
    for (int32_t i = 0; i < count; ++i) {
        ox[i] = sx.scale(dx[i]);
        oy[i] = sy.scale(dy[i]);
    }
}

} // namespace

void HintZone::scaleOriginals(const HintGlobalState& g, bool hinted)
{
    scaleRange(g, hinted, designX, designY, originalX, originalY, outlinePoints());
}

void HintZone::scalePhantomOriginals(const HintGlobalState& g, bool hinted)
{
    const int32_t n = outlinePoints();
    scaleRange(g, hinted, designX + n, designY + n, originalX + n, originalY + n, kPhantomPointCount);
}

void HintZone::restoreCurrentFromOriginal()
{
    const size_t n = size_t(outlinePoints());
    std::memcpy(x, originalX, n * sizeof(int32_t));
    std::memcpy(y, originalY, n * sizeof(int32_t));
}

void HintZone::restorePhantomsFromOriginal()
{
    const int32_t n = outlinePoints();
    std::memcpy(x + n, originalX + n, kPhantomPointCount * sizeof(int32_t));
    std::memcpy(y + n, originalY + n, kPhantomPointCount * sizeof(int32_t));
}

void HintZone::alignOriginToGrid()
{
    const int32_t n = outlinePoints();
    const int32_t d = ((originalX[n] + 32) & -64) - originalX[n];
    if (d == 0)
        return;
    for (int32_t i = 0; i < n + kPhantomPointCount; ++i)
        originalX[i] += d;
}

void HintZone::roundPhantomOrigin()
{
    const int32_t n = outlinePoints();
    const int32_t rounded = (originalX[n] + 32) & -64;
    originalX[n + 1] += rounded - originalX[n];
    originalX[n] = rounded;
}

void HintZone::roundAdvancePoints(const HintGlobalState& g, int32_t unitsPerEm, int32_t renderingMode,
                                  int32_t xFactor, int32_t yFactor)
{
    const int32_t n = outlinePoints();
    const bool compatibility = renderingMode == 7;
    int32_t w = (mulDiv(g.xScale, int16_t(designX[n + 1] - designX[n]), unitsPerEm) + 512) >> 10;
    w = compatibility ? ((w * xFactor + 32) & -64) / xFactor : (w + 32) & -64;
    x[n + 1] = x[n] + w;
    int32_t top = y[n + 2];
    int32_t h = (mulDiv(g.yScale, int16_t(designY[n + 3] - designY[n + 2]), unitsPerEm) + 512) >> 10;
    if (compatibility) {
        top *= yFactor;
        h *= yFactor;
    }
    top = (top + 32) & -64;
    h = (h + 32) & -64;
    if (compatibility) {
        top /= yFactor;
        h /= yFactor;
    }
    y[n + 2] = top;
    y[n + 3] = top + h;
}

void HintZone::offsetPoints(int32_t count, int32_t dx, int32_t dy)
{
    for (int32_t i = 0; i < count; ++i) {
        x[i] += dx;
        y[i] += dy;
    }
}

void HintZone::advanceWidth(int32_t* dx, int32_t* dy) const
{
    const int32_t n = outlinePoints();
    *dx = x[n + 1] - x[n];
    *dy = y[n] - y[n + 1];
}

void HintZone::advanceHeight(int32_t* dx, int32_t* dy) const
{
    const int32_t n = outlinePoints();
    *dx = x[n + 2] - x[n + 3];
    *dy = y[n + 2] - y[n + 3];
}

} // namespace fonts
