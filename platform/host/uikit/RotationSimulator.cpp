#include "platform/host/uikit/RotationSimulator.h"

#include "platform/host/core/DeviceProfile.h"
#include "platform/host/uikit/Application.h"
#include "platform/host/uikit/Device.h"
#include "platform/host/uikit/Screen.h"
#include "platform/host/uikit/ViewController.h"
#include "platform/host/uikit/Window.h"

#include <numbers>

namespace platform::ui {

namespace {

bool isLandscape(int64_t orientation)
{
    return orientation == 3 || orientation == 4;
}

// The turn of the interface against the portrait device: landscape right puts its top at the
// device's left edge.
double radiansOf(int64_t orientation)
{
    switch (orientation) {
    case 2: return std::numbers::pi;
    case 3: return std::numbers::pi / 2;
    case 4: return -std::numbers::pi / 2;
    default: return 0;
    }
}

// The root view's place for the interface orientation now set.
void placeRootView(Window& window, View& root, int64_t orientation)
{
    const Size screen = Screen::main().bounds();
    const double bar = Application::shared().isStatusBarHidden() ? 0 : host::DeviceProfile::current().statusBarHeight;
    if (Device::current().systemVersionNumber() >= 8) {
        window.setFrame({0, 0, screen.width, screen.height});
        root.setTransform(cg::AffineTransform());
        root.setFrame({0, bar, screen.width, screen.height - bar});
        return;
    }
    // The window stays portrait: the application frame is the screen less the bar along the
    // interface's top edge, and the root view is turned into it.
    cg::Rect frame {0, 0, screen.width, screen.height};
    switch (orientation) {
    case 2: frame.height -= bar; break;
    case 3: frame.x = bar; frame.width -= bar; break;
    case 4: frame.width -= bar; break;
    default: frame.y = bar; frame.height -= bar; break;
    }
    const double width = isLandscape(orientation) ? frame.height : frame.width;
    const double height = isLandscape(orientation) ? frame.width : frame.height;
    root.setTransform(cg::AffineTransform::rotation(radiansOf(orientation)));
    root.setBounds({0, 0, width, height});
    root.setCenter({frame.x + frame.width / 2, frame.y + frame.height / 2});
}

} // namespace

bool RotationSimulator::rotate(Window& window, int64_t orientation)
{
    if (orientation < 1 || orientation > 4)
        return false;
    // The device turns whether or not the interface follows it.
    Device::setOrientation(int32_t(orientation));
    ViewController* controller = window.rootViewController();
    Application& application = Application::shared();
    const int64_t from = application.statusBarOrientation();
    if (!controller || orientation == from)
        return false;
    const bool allowed = Device::current().systemVersionNumber() >= 6
                             ? controller->shouldAutorotate() && (controller->supportedInterfaceOrientations() & (int64_t(1) << orientation))
                             : controller->shouldAutorotateToInterfaceOrientation(orientation);
    if (!allowed)
        return false;
    controller->willRotateToInterfaceOrientation(orientation, kDurationSeconds);
    application.setStatusBarOrientation(int32_t(orientation));
    if (View* root = controller->view())
        placeRootView(window, *root, orientation);
    controller->willAnimateRotationToInterfaceOrientation(orientation, kDurationSeconds);
    controller->didRotateFromInterfaceOrientation(from);
    return true;
}

} // namespace platform::ui
