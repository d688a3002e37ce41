#pragma once

#include "display/Geometry.h"
#include "render/soft/geometry/Matrix4.h"
#include "render/soft/geometry/PerspectiveProjection.h"

#include <cstdint>

namespace display {
class Layer3DContent;
class SObject;
struct RenderTransform;
} // namespace display

namespace render {

class GLRenderer;

// An object with a 3-D transform on the GPU: its subtree is rendered flat into a layer of its own,
// which is then drawn over the projected outline of its content through a projective mapping.
// Projection happens in the stage's pixels; the stage layout then places the result.
class Layer3D
{
public:
    // Where the content (local twips) lands in the target (pixels = device units / pixelScale) for
    // an object whose parents' 2-D chain and own 3-D transform are given as one matrix to stage
    // pixels. False when nothing of it lies in front of the near plane or the plane is seen edge on.
    bool project(const Matrix4& toStagePixels, PerspectiveProjection& projection, const display::SRECT& content,
                 const display::MATRIX& stageLayout, int32_t pixelScale);

    // Draws object's 3-D layer; false when the renderer cannot (the content then draws flat).
    static bool draw(GLRenderer& renderer, display::SObject& object, const display::RenderTransform& rt,
                     display::Layer3DContent& content);
    // Object twips to stage pixels (x, y and depth) through its 3-D transform and its parents' 2-D
    // ones, up to the list's root; the stage layout is not in it.
    static Matrix4 toStagePixels(const display::SObject& object);
    // out = a × b for row-major 3 × 3 matrices; out may be either of them.
    static void multiply(const double a[9], const double b[9], double out[9]);

    // The outline after the near-plane and screen cuts, in scaled stage pixels, and its bounds.
    ProjectedQuad quad;
    display::SRECT bounds;
    // The outline in target pixels.
    float polygon[8][2] = {};
    int32_t vertexCount = 0;
    // Local twips to target pixels, homogeneous (row-major 3 x 3), and its inverse.
    double toTarget[9] = {};
    double fromTarget[9] = {};
};

} // namespace render
