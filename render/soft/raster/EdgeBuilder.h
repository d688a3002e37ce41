#pragma once

#include "display/CurveSegment.h"
#include "render/soft/raster/REdge.h"

#include <cstdint>
#include <deque>

namespace render {

struct RColor;

// Turns outline curves into the top-down edges of one fill. It serves the stroker and the tools
// until the display side's shape builder takes the place of it.
class EdgeBuilder {
 public:
    explicit EdgeBuilder(RColor* fill = nullptr, uint8_t rule = ruleNonZero);

    void setFill(RColor* fill) { fill_ = fill; }
    // Curves that turn back vertically are split at their extreme so every edge is monotonic in y.
    void addCurve(const display::CurveSegment& curve, bool isLine);
    void addLine(display::SPOINT from, display::SPOINT to);
    // The edges made so far, linked in order; valid while the builder lives and gets no more curves.
    REdge* edges();
    std::size_t edgeCount() const { return edges_.size(); }
    int32_t curvesAdded() const { return curvesAdded_; }
    void clear();

    // Nesting of curve subdivision by the stroker.
    int32_t depth = 0;

 private:
    void addMonotonic(const display::CurveSegment& curve, bool isLine);

    RColor* fill_;
    uint8_t rule_;
    int32_t curvesAdded_ = 0;
    std::deque<REdge> edges_;
};

} // namespace render
