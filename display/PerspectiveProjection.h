#pragma once

#include "display/Geometry.h"
#include "display/Matrix4.h"

#include <cstdint>

namespace display {

// The perspective every 3-D object finds up its parent chain: field of view, projection centre and
// the matrix that takes a layer's points (scaled pixels, the eye at z = 0 looking along +z) to
// scaled stage pixels.
class PerspectiveProjection
{
public:
    static constexpr double kDefaultFieldOfView = 0.9599310885968813;

    // 55 degrees, raster scale 4, centre (250, 250) on a stage of 10000 x 10000 twips.
    PerspectiveProjection();
    // The stage rectangle in twips; the field of view in degrees.
    PerspectiveProjection(const Matrix4& matrix, float scale, const SRECT& stage, double fieldOfViewDegrees);
    // The default centred on a stage of the given rectangle (twips).
    explicit PerspectiveProjection(const SRECT& stage);
    // A copy recomputed for the source's stage size.
    explicit PerspectiveProjection(const PerspectiveProjection& source);
    // The same centred on another point (pixels).
    PerspectiveProjection(const PerspectiveProjection& source, const float (&centre)[2]);
    PerspectiveProjection& operator=(const PerspectiveProjection&) = delete;

    // Nothing while valid; the stage size in twips.
    void update(int32_t width, int32_t height, float scale, const Matrix4& matrix);
    void invalidate() { valid = false; }
    // After a change of the field of view or the centre: computed again for the same stage.
    void recompute();
    // Centred on a stage of the given rectangle (twips) and computed again for its size.
    void centreOn(const SRECT& stage);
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
    // The stage (twips) the projection was made or last centred for.
    SRECT stage {0, 10000, 0, 10000};
    float minDepth = 0;
    float maxDepth = 0;
    bool valid = false;
};

} // namespace display
