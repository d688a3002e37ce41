#pragma once

#include "display/Geometry.h"

#include <cstdint>

namespace platform {

// A window surface of the platform's own that the player draws into in the View's windowless and
// transparent render modes: the View hands it the rectangles to draw instead of drawing them.
// The iOS player has none.
class WindowSurface
{
public:
    virtual void invalidateRects(const display::SRECT* rects, int32_t count) = 0;

protected:
    ~WindowSurface() = default;
};

} // namespace platform
