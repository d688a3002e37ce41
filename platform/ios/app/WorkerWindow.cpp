#include "platform/ios/app/WorkerWindow.h"

#include "platform/ios/app/WorkerDisplayContext.h"
#include "platform/ios/shell/CTPlayerConfiguration.h"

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

namespace coreplayer {

ViewDisplayContext* WorkerViewClient::createDisplayContext(bool, uint32_t, const display::SRECT& size, const display::SRECT&)
{
    const int32_t engine = CTPlayerConfiguration::renderingEngineType();
    if (engine == CTPlayerConfiguration::kEngineGpu || engine == CTPlayerConfiguration::kEngineDirect || size.isEmpty())
        return nullptr;
    auto context = std::make_unique<WorkerDisplayContext>(CTPlayerConfiguration::pixelFormat(), size.xmax - size.xmin, size.ymax - size.ymin);
    if (!context->create())
        return nullptr;
    return context.release();
}

std::unique_ptr<render::BitmapSurface> WorkerViewClient::createOffscreenSurface(int32_t format, int32_t width, int32_t height, int32_t bottomUp)
{
    return WorkerDisplayContext::createSurface(format, width, height, bottomUp != 0);
}

} // namespace coreplayer
} // namespace platform
