#pragma once

#include "display/Geometry.h"
#include "display/Matrix4.h"
#include "display/PerspectiveProjection.h"

#include <cstdint>

namespace render {

// A 3-D layer's rectangle as the screen sees it: transformed by the layer's matrix, cut at the near
// plane (z at a twentieth of the focal length), projected, and cut at the screen limits.
struct ProjectedQuad
{
    static constexpr float kScreenLimit = 16382;

    // Up to 8 vertices (x, y, z, w) after both cuts; none when the layer lies behind the near plane.
    float vertices[8][4] = {};
    int32_t vertexCount = 0;

    // False for an empty rectangle (bounds empty) or empty bounds; bounds are the projected box in
    // scaled pixels rounded outwards to multiples of the raster scale, zero when nothing is left.
    bool project(display::PerspectiveProjection& projection, const display::Matrix4& layerMatrix, const display::SRECT& rect, display::SRECT& bounds);
};

// Keeps the side of the plane coordinate[axis] = c that is at least c (or at most c): every start
// vertex inside is kept, every crossing edge adds its crossing. Returns the vertex count.
int32_t clipPolygon(const float (*in)[4], int32_t count, int32_t axis, float c, bool keepAbove, float (*out)[4]);

} // namespace render
