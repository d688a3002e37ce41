#pragma once

#include "display/Geometry.h"

namespace player {
class PlayerToplevel;
}

namespace vm {
class VMObject;
}

namespace api {

// A script Rectangle as the engine's integer rectangle: the edges x, x + width, y and
// y + height, each rounded to the nearest integer (ties to even), without unit scaling. A
// negative width or height is kept, so an edge may lie below its opposite.
display::SRECT rectangleToSRECT(player::PlayerToplevel* toplevel, vm::VMObject* rectangle);

} // namespace api
