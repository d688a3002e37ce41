#pragma once

#include "display/Geometry.h"
#include "display/ProjectionRecord.h"
#include "render/soft/geometry/Matrix4.h"

#include <cstdint>

namespace render {

// The perspective every 3-D object finds up its parent chain: field of view, projection centre and
// the matrix that takes a layer's points (scaled pixels, the eye at z = 0 looking along +z) to
// scaled stage pixels.
class PerspectiveProjection : public display::ProjectionRecord
{
public:
    static constexpr double kDefaultFieldOfView = 0.9599310885968813;

    // 55 degrees, raster scale 4, centre (250, 250) on a stage of 10000 x 10000 twips.
    PerspectiveProjection();
    // The stage rectangle in twips; the field of view in degrees.
    PerspectiveProjection(const Matrix4& matrix, float scale, const display::SRECT& stage, double fieldOfViewDegrees);
    // A copy recomputed for the source's stage size.
    explicit PerspectiveProjection(const PerspectiveProjection& source);
    PerspectiveProjection& operator=(const PerspectiveProjection&) = delete;
    ~PerspectiveProjection() override = default;

    // Nothing while valid; the stage size in twips.
    void update(int32_t width, int32_t height, float scale, const Matrix4& matrix);
    void invalidate() { valid = false; }
    // After a change of the field of view or the centre: computed again for the same stage.
    void recompute();
    // Where a point given in stage pixels with a depth (z) lands on the stage, in pixels: the
    // plane z = 0 is seen as it is, deeper points closer to the projection centre.
    void project(const float point[3], float out[2]) const;
    // The eye in the same space: in front of the projection centre at the focal length.
    void eye(float out[3]) const;

    double fieldOfView = kDefaultFieldOfView;
    float focalLength = 0;
    float scale = 4;
    int32_t halfWidth = 1000;
    int32_t halfHeight = 1000;
    float centre[2] = {250, 250};
    float scaledCentre[2] = {1000, 1000};
    Matrix4 matrix {};
    Matrix4 baseMatrix {};
    float minDepth = 0;
    float maxDepth = 0;
    bool valid = false;
};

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
    bool project(PerspectiveProjection& projection, const Matrix4& layerMatrix, const display::SRECT& rect, display::SRECT& bounds);
};

// Keeps the side of the plane coordinate[axis] = c that is at least c (or at most c): every start
// vertex inside is kept, every crossing edge adds its crossing. Returns the vertex count.
int32_t clipPolygon(const float (*in)[4], int32_t count, int32_t axis, float c, bool keepAbove, float (*out)[4]);

} // namespace render
