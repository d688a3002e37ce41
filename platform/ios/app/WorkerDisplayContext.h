#pragma once

#include "platform/ios/shell/VideoPlane.h"
#include "platform/ios/shell/ViewDisplayContext.h"
#include "render/soft/raster/BitmapSurface.h"

#include <cstdint>
#include <memory>

namespace platform {

// The software display context of a worker's player: a backing surface of the view's size in the
// screen's pixel format. Nothing is ever shown, so drawing into it and presenting it do nothing.
class WorkerDisplayContext final : public ViewDisplayContext
{
public:
    WorkerDisplayContext(int32_t pixelFormat, int32_t width, int32_t height);

    // A bitmap surface of that geometry; null when it cannot be made (a side below 1, a row or
    // the whole wider than the surface can address, an unknown format).
    static std::unique_ptr<render::BitmapSurface> createSurface(int32_t format, int32_t width, int32_t height, bool bottomUp);

    bool create() override;
    bool backingSurfaceValid() const override { return surface_ != nullptr; }
    int32_t backingWidth() const override { return surface_ ? surface_->width() : 0; }
    int32_t backingHeight() const override { return surface_ ? surface_->height() : 0; }
    bool resize(int32_t width, int32_t height, int32_t screenWidth, int32_t screenHeight) override;
    void drawRegion(int32_t, int32_t, int32_t, int32_t) override {}
    void present() override {}
    render::BitmapSurface* surface() { return surface_.get(); }

private:
    const int32_t pixelFormat_;
    int32_t width_;
    int32_t height_;
    std::unique_ptr<render::BitmapSurface> surface_;
};

} // namespace platform
