#pragma once

#include <cstdint>

namespace display {

class SObject;
struct SRECT;

// Where the renderer tells which display objects it redrew, each in a span of its own, for a
// profiling session; the display tree has none unless one listens.
class RegionReporter
{
public:
    // The begin time of a span that starts now.
    virtual uint64_t regionSpanBegin() = 0;
    // bounds are in the stage's device units; divisor turns them into pixels.
    virtual void sendRegion(const char* metric, SObject* object, const SRECT& bounds, uint64_t begin, int32_t divisor) = 0;
    // Around one frame's rendering of the display tree.
    virtual void resetRegions() = 0;
    virtual void endRegionFrame() = 0;

protected:
    ~RegionReporter() = default;
};

} // namespace display
