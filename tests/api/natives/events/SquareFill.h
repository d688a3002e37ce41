#pragma once

#include "display/SObject.h"
#include "display/render/ShapeBuilder.h"

#include <cstdint>

namespace api::testing {

// Fills the node's first side × side pixels with one colour: something the pointer can hit.
inline void fillSquare(display::SObject* node, int32_t side, uint32_t color)
{
    const int32_t twips = side * 20;
    display::ShapeBuilder& graphics = node->graphics();
    graphics.beginFill(node, color, false, 100);
    graphics.moveTo(node, 0, 0);
    graphics.lineTo(node, twips, 0);
    graphics.lineTo(node, twips, twips);
    graphics.lineTo(node, 0, twips);
    graphics.lineTo(node, 0, 0);
    graphics.endFill(node);
}

} // namespace api::testing
