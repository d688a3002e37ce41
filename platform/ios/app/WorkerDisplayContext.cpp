#include "platform/ios/app/WorkerDisplayContext.h"

#include <limits>

namespace platform {

WorkerDisplayContext::WorkerDisplayContext(int32_t pixelFormat, int32_t width, int32_t height)
    : pixelFormat_(pixelFormat), width_(width), height_(height)
{
}

std::unique_ptr<render::BitmapSurface> WorkerDisplayContext::createSurface(int32_t format, int32_t width, int32_t height, bool bottomUp)
{
    // The surface keeps its row and total sizes in 32 bits; four bytes a pixel is the widest format.
    constexpr int64_t limit = std::numeric_limits<int32_t>::max();
    if (width < 1 || height < 1 || int64_t(width) * 4 * int64_t(height) > limit)
        return nullptr;
    auto surface = std::make_unique<render::BitmapSurface>(format, width, height, bottomUp);
    if (!surface->isValid())
        return nullptr;
    return surface;
}

bool WorkerDisplayContext::create()
{
    surface_ = createSurface(pixelFormat_, width_, height_, false);
    return surface_ != nullptr;
}

bool WorkerDisplayContext::resize(int32_t width, int32_t height, int32_t, int32_t)
{
    width_ = width;
    height_ = height;
    return create();
}

} // namespace platform
