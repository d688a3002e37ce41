#pragma once

#include "platform/host/cg/AffineTransform.h"

#include <cstdint>
#include <vector>

namespace platform::ui {

class View;
class Window;
class Touch;
using TouchSet = std::vector<Touch*>;

// UITouch: one finger, from down to up. Locations are kept in window points.
class Touch
{
public:
    enum Phase : int32_t { began = 0, moved = 1, stationary = 2, ended = 3, cancelled = 4 };

    int64_t identity = 0;
    cg::Point windowLocation;
    cg::Point previousWindowLocation;
    Phase phase = began;
    // Seconds of the host clock.
    double timestamp = 0;
    int32_t tapCount = 1;
    // The view hit when the finger went down; it gets every phase of the finger.
    View* view = nullptr;
    Window* window = nullptr;

    // In the view's bounds coordinates; null: the window's.
    cg::Point locationInView(const View* in) const;
    cg::Point previousLocationInView(const View* in) const;
};

// UIEvent of touches: every finger on the screen, changed or not.
class Event
{
public:
    double timestamp = 0;
    TouchSet allTouches;

    TouchSet touchesForView(const View* view) const;
};

} // namespace platform::ui
