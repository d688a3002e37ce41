#pragma once

#include <cstdint>

namespace render {

// What the platform says of the surface a GL display context draws to; the context keeps the
// last one to see what changed.
struct DisplayParams
{
    const void* nativeHandle = nullptr;
    // The platform's view of the surface.
    const void* view = nullptr;
    // The drawable's size in pixels.
    int32_t width = 0;
    int32_t height = 0;
    bool visible = false;
    bool fullScreen = false;
    int32_t redBits = 0;
    int32_t greenBits = 0;
    int32_t blueBits = 0;
    int32_t alphaBits = 0;
    bool depthAndStencil = false;
    bool forceChange = false;
    bool retainedAllowed = false;
    bool colourMultisampleAllowed = false;
    bool coverageMultisampleAllowed = false;
};

} // namespace render
