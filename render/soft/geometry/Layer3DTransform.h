#pragma once

#include <cstdint>

namespace render {

// The renderer's 3-D transform record of an object drawn as its own 3-D layer, as far as placing
// the layer needs it: the projected outline, its x and y in device units after the perspective
// division, z and w as the projection left them.
struct Layer3DTransform {
    struct Vertex {
        float x = 0, y = 0, z = 0, w = 0;
    };
    static constexpr int kOutlineCapacity = 10;

    Vertex outline[kOutlineCapacity];
    uint8_t outlineCount = 0;

    // The layer moved by whole device units: the outline's vertices in use move with it.
    void translateOutline(int32_t dx, int32_t dy)
    {
        for (int i = 0; i < outlineCount && i < kOutlineCapacity; ++i) {
            outline[i].x += float(dx);
            outline[i].y += float(dy);
        }
    }
};

} // namespace render
