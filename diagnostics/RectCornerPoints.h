#pragma once

namespace display {
struct SRECT;
}

namespace diag {

// A 3-D point record of the renderer; the fourth float is the caller's.
struct CornerPoint {
    float x;
    float y;
    float z;
    float w;
};

// The corners (xmin, ymax), (xmax, ymax), (xmax, ymin), (xmin, ymin) with z = 0, each edge
// shared with the corner before it; w is left as it was.
void rectCornerPoints(const display::SRECT& rect, CornerPoint (&points)[4]);

}  // namespace diag
