#pragma once

#include <cstdint>

namespace display {

struct CurveSegment;
struct RColor;

// The rasterizer's stroker as shape building drives it: one stroked path at a time, its centre
// line in device units, turned into edges of the stroke's fill on the builder it was made for.
class Stroker {
public:
    virtual ~Stroker() = default;
    virtual void begin(int32_t width, RColor* fill) = 0;
    virtual void addSegment(const CurveSegment& segment) = 0;
    virtual void end() = 0;
};

} // namespace display
