#include "render/soft/geometry/StageLayer3DProjector.h"

#include "render/soft/geometry/ProjectedLayer.h"

#include <cmath>

namespace render {

const StageLayer3DProjector& StageLayer3DProjector::instance()
{
    static const StageLayer3DProjector projector;
    return projector;
}

display::SRECT StageLayer3DProjector::deviceBounds(const display::SObject& object, const display::SRECT& content,
                                                   const display::DrawSpace* draw) const
{
    return ProjectedLayer::deviceBounds(object, content, draw);
}

namespace {

// Points further out than coordinates reach lie outside any content.
bool toPoint(const double (&point)[2], display::SPOINT& out)
{
    constexpr double kReach = 1e9;
    if (std::fabs(point[0]) > kReach || std::fabs(point[1]) > kReach)
        return false;
    out = display::SPOINT{int32_t(std::lround(point[0])), int32_t(std::lround(point[1]))};
    return true;
}

} // namespace

bool StageLayer3DProjector::localPoint(const display::SObject& object, display::SPOINT device, display::SPOINT& local) const
{
    double point[2];
    return ProjectedLayer::localPoint(object, device, point) && toPoint(point, local);
}

bool StageLayer3DProjector::devicePoint(const display::SObject& object, display::SPOINT local, display::SPOINT& device,
                                        const display::DrawSpace* draw) const
{
    const double point[2] = {double(local.x), double(local.y)};
    double out[2];
    return ProjectedLayer::devicePoint(object, point, out, draw) && toPoint(out, device);
}

} // namespace render
