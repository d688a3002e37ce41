#include "platform/ios/app/WorkerWindow.h"

namespace platform {

WorkerWindow::WorkerWindow() : CTWindow(nullptr, nullptr) {}

void WorkerWindow::setSize(int32_t width, int32_t height)
{
    width_ = width;
    height_ = height;
}

void WorkerWindow::setClientBounds(const display::SRECT& bounds)
{
    width_ = bounds.xmax - bounds.xmin;
    height_ = bounds.ymax - bounds.ymin;
}

std::unique_ptr<coreplayer::ViewClient> WorkerWindow::createViewClient(coreplayer::View* view)
{
    return std::make_unique<coreplayer::WorkerViewClient>(view);
}

} // namespace platform
