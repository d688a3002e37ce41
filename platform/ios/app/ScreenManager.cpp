#include "platform/ios/app/ScreenManager.h"

#include "platform/host/core/DeviceProfile.h"
#include "platform/host/uikit/Screen.h"

namespace platform {

ScreenManager::ScreenManager(const Rect& bounds, const Rect& applicationFrame, double scale)
    : bounds_(bounds), applicationFrame_(applicationFrame), scale_(scale)
{
}

ScreenManager ScreenManager::forMainScreen()
{
    const ui::Screen& screen = ui::Screen::main();
    const ui::Size size = screen.bounds();
    const double statusBar = host::DeviceProfile::current().statusBarHeight;
    return ScreenManager({0, 0, size.width, size.height}, {0, statusBar, size.width, size.height - statusBar},
                         screen.scale());
}

display::SRECT ScreenManager::toPixels(const Rect& points) const
{
    const double height = (bounds_.y + bounds_.height) * scale_;
    display::SRECT pixels;
    pixels.xmin = int32_t(points.x * scale_);
    pixels.xmax = int32_t((points.x + points.width) * scale_);
    pixels.ymin = int32_t(height - (points.y + points.height) * scale_);
    pixels.ymax = int32_t(height - points.y * scale_);
    return pixels;
}

ScreenInfo ScreenManager::mainScreen() const
{
    return {toPixels(bounds_), toPixels(applicationFrame_), 32};
}

std::vector<ScreenInfo> ScreenManager::screens() const
{
    return {mainScreen()};
}

std::vector<ScreenInfo> ScreenManager::screensForRectangle(const display::SRECT& pixels) const
{
    // The edges come back as points against the main screen's height in points, unscaled.
    const Rect asked {double(pixels.xmin), bounds_.height - pixels.ymax, double(pixels.xmax - pixels.xmin),
                      double(pixels.ymax - pixels.ymin)};
    const bool meets = asked.x < bounds_.x + bounds_.width && bounds_.x < asked.x + asked.width &&
                       asked.y < bounds_.y + bounds_.height && bounds_.y < asked.y + asked.height;
    if (!meets)
        return {};
    return {mainScreen()};
}

} // namespace platform
