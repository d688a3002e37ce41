#pragma once

#include <cstdint>

namespace render {

// The stroke parameters of a line style; the fill that paints the stroke is passed beside it.
struct GPULineStyle
{
    // Twips.
    float width = 0;
    float miterLimit = 4.0f;
    // 2 no vertical scaling, 4 no horizontal scaling, 6 none; others scale normally.
    int32_t scaleMode = 0;
};

} // namespace render
