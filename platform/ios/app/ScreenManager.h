#pragma once

#include "display/Geometry.h"

#include <cstdint>
#include <vector>

namespace platform {

// A screen as script sees it: pixel bounds mirrored vertically (y grows upwards from the bottom of
// the main screen), the part free of the status bar, and the colour depth.
struct ScreenInfo
{
    display::SRECT bounds;
    display::SRECT visibleBounds;
    int32_t colorDepth = 32;
};

// The device's screens for the Screen class: on this platform the main screen only.
class ScreenManager
{
public:
    // A UIKit rectangle in points.
    struct Rect
    {
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
    };

    // The main screen's bounds and application frame in points, and its scale.
    ScreenManager(const Rect& bounds, const Rect& applicationFrame, double scale);
    // The device's main screen, its status bar shown at the top.
    static ScreenManager forMainScreen();

    std::vector<ScreenInfo> screens() const;
    ScreenInfo mainScreen() const;
    // The screens that meet a rectangle of script's pixels.
    std::vector<ScreenInfo> screensForRectangle(const display::SRECT& pixels) const;

private:
    display::SRECT toPixels(const Rect& points) const;

    Rect bounds_;
    Rect applicationFrame_;
    double scale_;
};

} // namespace platform
