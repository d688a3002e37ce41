#include "platform/host/uikit/Screen.h"

#include "platform/host/core/DeviceProfile.h"
#include "platform/host/uikit/Application.h"
#include "platform/host/uikit/Device.h"

namespace platform::ui {

const Screen& Screen::main()
{
    static const Screen screen;
    return screen;
}

Size Screen::bounds() const
{
    const host::DeviceProfile& profile = host::DeviceProfile::current();
    Size size{profile.screenWidth, profile.screenHeight};
    int32_t orientation = Application::shared().statusBarOrientation();
    if (Device::current().systemVersionNumber() >= 8 && (orientation == 3 || orientation == 4))
        return {size.height, size.width};
    return size;
}

Size Screen::applicationFrame() const
{
    Size size = bounds();
    if (!Application::shared().isStatusBarHidden())
        size.height -= host::DeviceProfile::current().statusBarHeight;
    return size;
}

double Screen::scale() const
{
    return host::DeviceProfile::current().scale;
}

bool Screen::hasNativeScale() const
{
    return Device::current().systemVersionNumber() >= 8;
}

double Screen::nativeScale() const
{
    return hasNativeScale() ? host::DeviceProfile::current().nativeScale : scale();
}

} // namespace platform::ui
