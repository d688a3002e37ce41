#include "diagnostics/RectCornerPoints.h"

#include "display/Geometry.h"

namespace diag {

void rectCornerPoints(const display::SRECT& rect, CornerPoint (&points)[4])
{
    for (int i = 0; i < 4; ++i) {
        display::SPOINT corner = display::rectPointAt(rect, i);
        points[i].x = static_cast<float>(corner.x);
        points[i].y = static_cast<float>(corner.y);
        points[i].z = 0.0f;
    }
}

}  // namespace diag
