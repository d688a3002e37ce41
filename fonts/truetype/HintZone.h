#pragma once

#include <cstdint>

namespace fonts {

struct HintGlobalState;
struct ScaleParams;
struct TrueTypeMatrix;

// The engine's eight phantom points follow a glyph's own points in every array of its zone.
constexpr int32_t kPhantomPointCount = 8;

struct GlyphBounds
{
    int16_t xMin, yMin, xMax, yMax;
};

// One set of points the interpreter works on: the twilight zone or a glyph zone. The arrays live in
// memory the driver lays out; a zone record is only a view of them.
struct HintZone
{
    int32_t* x;
    int32_t* y;
    int32_t* originalX;
    int32_t* originalY;
    int32_t* designX;
    int32_t* designY;
    uint8_t* onCurve;
    int16_t* contourStarts;
    int16_t* contourEnds;
    uint8_t* touch;
    int16_t contourCount;
    uint16_t pointCount;

    // Points of the outline proper (the last contour end + 1), without the phantom points.
    int32_t outlinePoints() const { return contourCount > 0 ? contourEnds[contourCount - 1] + 1 : 0; }

    void clear(int32_t points, int32_t contours);
    void setSingleContour(int32_t points, int16_t contours);
    void clearTouchFlags();
    // The arrays just after this zone's points and contours, for loading a component.
    void makeSubZone(HintZone* sub) const;
    // Renumbers the component's contours after this zone's and adopts them; 0x1401 or 0x1403.
    uint32_t appendComponentContours(const HintZone& component, int32_t maxCompositePoints,
                                     int32_t maxCompositeContours);

    void setPhantomPoints(const GlyphBounds& bounds, int32_t lsb, int32_t tsb, int32_t advanceWidth,
                          int32_t advanceHeight);
    void scaleOriginals(const HintGlobalState& global, bool hinted);
    void scalePhantomOriginals(const HintGlobalState& global, bool hinted);
    void restoreCurrentFromOriginal();
    void restorePhantomsFromOriginal();
    void alignOriginToGrid();
    void roundPhantomOrigin();
    void roundAdvancePoints(const HintGlobalState& global, int32_t unitsPerEm, int32_t renderingMode,
                            int32_t xFactor, int32_t yFactor);
    void offsetPoints(int32_t count, int32_t dx, int32_t dy);
    // (x(n+1) − x(n), y(n) − y(n+1)) of the current coordinates.
    void advanceWidth(int32_t* dx, int32_t* dy) const;
    void advanceHeight(int32_t* dx, int32_t* dy) const;
};

} // namespace fonts
