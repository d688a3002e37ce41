#pragma once

#include "display/Geometry.h"
#include "display/Matrix4.h"
#include "display/PerspectiveProjection.h"
#include "render/soft/geometry/ProjectedQuad.h"

#include <cstdint>

namespace display {
class SObject;
struct DrawSpace;
}

namespace render {

// Where a 3-D layer lands and how its flat rendering maps onto it, shared by both renderers: the
// content's outline projected into a target and the homography between the content and the target.
// Projection happens in the stage's pixels; the stage layout then places the result.
class ProjectedLayer
{
public:
    // Where the content (local twips) lands in the target (pixels = device units / pixelScale) for
    // an object whose 3-D matrix into the projection's eye space is given (SObject::get3DMatrix). False
    // when nothing of it lies in front of the near plane or the plane is seen edge on.
    bool project(const display::Matrix4& eyeSpace, display::PerspectiveProjection& projection, const display::SRECT& content,
                 const display::MATRIX& stageLayout, int32_t pixelScale);
    // The layer's own pixels for content drawn flat through renderMatrix (twips to device units of
    // pixelScale per pixel), as large as that but no larger than the limits: the matrix the content
    // is drawn into the layer with, the layer's size and layerFromTarget (target pixels to layer
    // pixels). False when the layer would be empty.
    bool place(const display::SRECT& content, const display::MATRIX& renderMatrix, int32_t pixelScale, int32_t maxWidth,
               int32_t maxHeight);

    // The device rectangle the object's 3-D layer covers with content (local twips), projected through
    // the stage layout or into a draw's target; empty when nothing of it is in front of the near plane.
    static display::SRECT deviceBounds(const display::SObject& object, const display::SRECT& content,
                                       const display::DrawSpace* draw = nullptr);
    // The point (object twips) of the object's plane that shows at a device point; false when the
    // plane is seen edge on.
    static bool localPoint(const display::SObject& object, display::SPOINT device, double local[2]);
    // The device point where a point of the object's plane (local twips) shows, through the stage layout or
    // in a draw's target; false when it lies behind the near plane.
    static bool devicePoint(const display::SObject& object, const double local[2], double device[2],
                            const display::DrawSpace* draw = nullptr);
    // out = a × b for row-major 3 × 3 matrices; out may be either of them.
    static void multiply(const double a[9], const double b[9], double out[9]);
    // False when m cannot be inverted.
    static bool invert(const double m[9], double out[9]);

    // The outline after the near-plane and screen cuts, in scaled stage pixels, and its bounds.
    ProjectedQuad quad;
    display::SRECT bounds;
    // The outline in target pixels.
    float polygon[8][2] = {};
    int32_t vertexCount = 0;
    // Local twips to target pixels, homogeneous (row-major 3 x 3), and its inverse.
    double toTarget[9] = {};
    double fromTarget[9] = {};

    // From place: content to the layer's device units, the layer's pixels (from 0, 0), target
    // pixels to layer pixels, and the layer's resolution as a part of the parents' (below 1 where
    // the limits cut it).
    display::MATRIX contentMatrix;
    display::SRECT layerPixels;
    double layerFromTarget[9] = {};
    double resolution = 1;
};

} // namespace render
