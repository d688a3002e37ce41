#include "platform/ios/app/IosNativeWindow.h"

#include "api/natives/display/NativeWindowObject.h"

namespace platform {

IosNativeWindow::IosNativeWindow(CTWindow& window, api::NativeWindowObject& script) : window_(&window), script_(script)
{
    window_->setWindowObject(this);
}

IosNativeWindow::~IosNativeWindow()
{
    if (window_)
        window_->setWindowObject(nullptr);
}

void IosNativeWindow::activate()
{
    if (window_)
        window_->activate();
}

bool IosNativeWindow::dispatch(const std::string& type, bool cancelable)
{
    return script_.dispatchWindowEvent(type, cancelable);
}

} // namespace platform
