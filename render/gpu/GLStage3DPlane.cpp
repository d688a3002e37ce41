#include "render/gpu/GLStage3DPlane.h"

#include "render/gpu/VideoFramePlanes.h"

#include <cstring>
#include <sstream>
#include <vector>

namespace render {

GLStage3DPlane::GLStage3DPlane(Stage3DPlaneContext& context, int32_t index) : context_(context), index_(index)
{
    if (index_ == 0) {
        context_.stage3DPlane = this;
        ++context_.stage3DPlaneCount;
    }
}

GLStage3DPlane::~GLStage3DPlane()
{
    context_.stage3DPresents = false;
    if (index_ == 0 && context_.stage3DPlane == this) {
        context_.stage3DPlane = nullptr;
        --context_.stage3DPlaneCount;
    }
}

void GLStage3DPlane::setRect(const SurfaceRect& rect)
{
    rect_ = rect;
    context_.stage3DPresents = !rect.empty();
}

void GLStage3DPlane::attachDevice(Stage3DPlaneDevice* device)
{
    context_.lockForeign(nullptr, Stage3DPlaneContext::kReasonPresent);
    context_.resetGLState();
    context_.prepareScreen();
    context_.unlockForeign();
    device_ = device;
}

void GLStage3DPlane::dispose()
{
    context_.stage3DPresents = false;
    device_ = nullptr;
    disposed_ = true;
}

bool GLStage3DPlane::configureBackBuffer(int32_t, int32_t, int32_t, bool depthAndStencil)
{
    const std::optional<bool> fixed = context_.descriptorDepthAndStencil();
    const bool accepted = !fixed || *fixed == depthAndStencil;
    context_.stage3DPresents = accepted;
    return accepted;
}

bool GLStage3DPlane::clear(bool setDirtyBits)
{
    if (!device_ || disposed_)
        return false;
    if (setDirtyBits)
        context_.setDirtyBits(kAllDirtyBits);
    if (!needsPresent_)
        return true;
    needsPresent_ = false;
    const bool ownsScreen = context_.videoPlaneCount() == 0 && (context_.stage3DPresents || context_.stage3DPlaneCount == 0) &&
                            !context_.hasStageVideoNode();
    if (!ownsScreen) {
        context_.prepareScreen();
        return true;
    }
    // GL rows count from the bottom of the screen.
    const int32_t height = context_.screenHeight();
    const int32_t top = height - rect_.yMin;
    const int32_t bottom = height - rect_.yMax;
    const int32_t wide = 1 << 30;
    const SurfaceRect bands[4] = {
        {0, wide, top, height},
        {0, wide, 0, bottom},
        {0, rect_.xMin, bottom, top},
        {rect_.xMax, wide, bottom, top},
    };
    for (const SurfaceRect& band : bands) {
        if (band.empty())
            continue;
        context_.setScissor(&band);
        context_.clearStage();
    }
    context_.setScissor(nullptr);
    return true;
}

bool GLStage3DPlane::present()
{
    if (!device_ || disposed_)
        return false;
    source_ = {0, device_->backBufferWidth(), 0, device_->backBufferHeight()};
    needsRedraw = true;
    context_.lockForeign(nullptr, Stage3DPlaneContext::kReasonPresent);
    context_.resetGLState();
    if (const uint32_t output = device_->outputTexture()) {
        // The device drew into framebuffers of its own behind the context's caches.
        context_.setDirtyBits(kAllDirtyBits);
        context_.bindScreenTarget(true);
        context_.prepareScreen();
        context_.drawStage3DOutput(output, rect_);
    }
    context_.drawBacking();
    context_.presentDrawable();
    context_.unlockForeign();
    needsPresent_ = true;
    return true;
}

bool GLStage3DPlane::drawToBitmap(uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height, int32_t pixelFormat, bool bottomUp)
{
    if ((pixelFormat != 1 && pixelFormat != 2) || !device_ || !pixels)
        return false;
    if (!device_->beginGPUAccess())
        return false;
    const bool read = device_->readBackBuffer(pixels, rowBytes, width, height, pixelFormat == 1);
    if (read && bottomUp != presentsDirectly()) {
        std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
        for (int32_t y = 0; y < height / 2; ++y) {
            uint8_t* a = pixels + y * rowBytes;
            uint8_t* b = pixels + (height - 1 - y) * rowBytes;
            std::memcpy(row.data(), a, size_t(rowBytes));
            std::memcpy(a, b, size_t(rowBytes));
            std::memcpy(b, row.data(), size_t(rowBytes));
        }
    }
    device_->endGPUAccess();
    return read;
}

bool GLStage3DPlane::hasExtension(const char* name) const
{
    if (disposed_ || !name)
        return false;
    std::istringstream list(context_.extensions());
    std::string word;
    while (list >> word)
        if (word == name)
            return true;
    return false;
}

void GLStage3DPlane::textureScale(float& x, float& y) const
{
    const bool powerOfTwo = context_.powerOfTwoTextures();
    const int32_t width = device_ ? device_->backBufferWidth() : 0;
    const int32_t height = device_ ? device_->backBufferHeight() : 0;
    x = width > 0 ? 1.0f / float(VideoFramePlanes::allocatedSide(width, powerOfTwo)) : 0;
    y = height > 0 ? 1.0f / float(VideoFramePlanes::allocatedSide(height, powerOfTwo)) : 0;
}

void GLStage3DPlane::rebindScreen()
{
    context_.setDirtyBits(kFramebufferDirty);
    context_.bindScreenTarget(false);
}

} // namespace render
