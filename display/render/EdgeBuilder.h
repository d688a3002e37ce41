#pragma once

#include "display/Geometry.h"

#include <cstdint>

namespace display {

class DisplayList;
class DisplayTree;
struct CurveSegment;
struct RColor;
struct REdge;

// Turns segments in device units into rasterizer edges: monotonic in y, short enough for the
// rasterizer's curve stepping, inside its coordinate range, tagged with fills, rule and direction.
class EdgeBuilder {
public:
    enum BoundsFlags : int32_t {
        BoundsOnly = 0x1,
        PaintBoundsSecond = 0x2,
        PaintBoundsFirst = 0x4,
        AllFillsBoundsFirst = 0x8,
    };
    static constexpr int maxDepth = 16;

    EdgeBuilder(DisplayTree* player, DisplayList* displayList, REdge** edgeList);
    virtual ~EdgeBuilder() = default;

    void addCurve(const CurveSegment& segment);
    // The closed outline of straight sides through the points.
    void addPolygon(const SPOINT* points, int32_t count);

    int32_t version;
    int32_t boundsFlags = 0;
    MATRIX matrix;
    bool transformPoints = false;
    DisplayTree* player;
    DisplayList* displayList;
    RColor* fill0 = nullptr;
    RColor* fill1 = nullptr;
    uint8_t fillRule = 0;
    REdge** edgeList;
    int32_t depth = 0;

private:
    // Graphics read back and native lines take segments as drawn: not oriented, split or pinned.
    bool keepsSegmentsAsDrawn() const;
    void addHalves(const CurveSegment& first, const CurveSegment& second);
    void addSplitHalf(const CurveSegment& segment);
    void uniteBounds(const CurveSegment& segment);
    void emit(const CurveSegment& segment, int8_t direction);
};

} // namespace display
