#pragma once

#include "render/gpu/PlatformSurface.h"

#include <cstdint>

namespace render {

class GLVideoTexture;

// A video plane the display context draws itself, under the stage: the frame's source rectangle
// shown over the destination rectangle of the screen (pixels, y down) through the blit programs,
// with the frame's colour matrix and black level.
struct GLVideoPlane
{
    GLVideoTexture* frame = nullptr;
    SurfaceRect destination;
    SurfaceRect source;
    // 12 floats, row-major 3 x 4; none for frames already in RGB.
    const float* colourMatrix = nullptr;
    int32_t blackLevel = 0;
    // Cleared once the plane is drawn; the owner sets it for a new frame.
    bool needsRedraw = true;
};

} // namespace render
