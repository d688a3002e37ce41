#pragma once

#include <cstdint>

namespace platform::ui {

class Window;

// Turns the device, and the interface with it as the system does: the window's root controller
// is asked (from iOS 6 shouldAutorotate and its supported mask, before that
// shouldAutorotateToInterfaceOrientation), then told will-rotate; the status bar turns, the root
// view takes the new application frame (below iOS 8 the window stays portrait and the root view
// is turned by a transform; from iOS 8 the window's bounds follow the interface), and the
// controller hears will-animate and did-rotate. The animation ends at once.
class RotationSimulator
{
public:
    static constexpr double kDurationSeconds = 0.4;

    // False when there is no root controller, the interface already has the orientation or the
    // controller refuses it.
    static bool rotate(Window& window, int64_t orientation);
};

} // namespace platform::ui
