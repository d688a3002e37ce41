#pragma once

#include "render/soft/raster/BitmapSurface.h"

namespace display {
class IGPURenderInterface;
}

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// The software stage shown the way the device shows it in a render mode: "cpu" through the Core
// Graphics screen and its OpenGL ES 1 presenter, "direct" through the backing texture of the
// direct display context, "gpu" as what the gpu display context's GL renderer drew (the display
// list draws through it instead of the software stage). The frame is what the layer holds after
// the present, read back from GL.
class PresentedStage
{
public:
    virtual ~PresentedStage() = default;

    // Null with a one-line reason (naming the EGL error) when the mode's context cannot be had.
    static std::unique_ptr<PresentedStage> create(const std::string& mode, int32_t width, int32_t height, std::string& error);
    // Whether the name is one of the render modes.
    static bool isMode(const std::string& mode);

    // Hands the stage's pixels to the display context and presents; background is 0xRRGGBB.
    virtual bool present(render::BitmapSurface& stage, uint32_t background) = 0;
    // What the display list draws through in "gpu" mode; none in the other modes.
    virtual display::IGPURenderInterface* gpuRenderer() { return nullptr; }
    // The layer's pixels after the last present, as an opaque surface.
    render::BitmapSurface& frame() { return frame_; }

protected:
    PresentedStage(int32_t width, int32_t height);
    // Copies the layer's contents into the frame.
    bool takeLayerContents(const std::vector<uint8_t>& rgba, int32_t width, int32_t height);

private:
    render::BitmapSurface frame_;
};

} // namespace platform
