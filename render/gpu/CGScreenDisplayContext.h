#pragma once

#include "render/gpu/PlatformSurface.h"

#include <cstdint>
#include <memory>

namespace platform::ca {
class EAGLLayer;
}
namespace platform::cg {
class BitmapContext;
}
namespace platform::eagl {
class Context;
}

namespace render {

class CGScreenDisplayContext;

// A surface whose pixels live in CPU memory, rows 16-byte aligned, in the Core Graphics layout of
// its pixel format (bitmap info 8198 B,G,R,X for formats 1 and 2; 4102 x1R5G5B5 for format 0). The
// screen's backing uploads the locked rows into the screen's texture on the last unlock.
class CGBufferSurface final : public PlatformSurface
{
public:
    static constexpr uint32_t kUploadOnCommit = 0x800;

    CGBufferSurface(int32_t width, int32_t height, int32_t pixelFormat, uint32_t flags, CGScreenDisplayContext* screen);
    ~CGBufferSurface() override;
    // Allocates the pixels and the bitmap context over them; false when either cannot be had.
    bool create();
    // Draws into the pixels (device fonts, plain surfaces); null before create.
    platform::cg::BitmapContext* cgContext() const { return context_.get(); }
    bool hasContent() const override { return buffer_ != nullptr; }
    uint32_t bitmapInfo() const { return bitmapInfo_; }
    int32_t bitsPerComponent() const { return bitsPerComponent_; }

protected:
    bool prepareLock(const SurfaceRect& rect) override;
    void commitUnlock(bool discard) override;

private:
    CGScreenDisplayContext* screen_;
    std::unique_ptr<uint8_t[]> buffer_;
    uint8_t* aligned_ = nullptr;
    std::unique_ptr<platform::cg::BitmapContext> context_;
    uint32_t bitmapInfo_ = 0;
    int32_t bitsPerComponent_ = 0;
};

// The software screen ("cpu" and "auto" modes): the rasterizer draws into a CPU backing surface of
// the stage's size, whose unlocked rows are uploaded into a power-of-two texture; present draws
// that texture over the layer with OpenGL ES 1 and reads the layer back.
class CGScreenDisplayContext
{
public:
    CGScreenDisplayContext(platform::eagl::Context& context, platform::ca::EAGLLayer& layer, int32_t width, int32_t height,
                           int32_t pixelFormat);
    ~CGScreenDisplayContext();
    CGScreenDisplayContext(const CGScreenDisplayContext&) = delete;
    CGScreenDisplayContext& operator=(const CGScreenDisplayContext&) = delete;

    bool create();
    void present();
    // Rows y min to y max of the backing, uploaded into the texture.
    void uploadRows(const uint8_t* firstRow, int32_t yMin, int32_t yMax);

    CGBufferSurface* backing() const { return backing_.get(); }
    int32_t textureWidth() const { return textureWidth_; }
    int32_t textureHeight() const { return textureHeight_; }
    float u() const { return float(width_) / float(textureWidth_); }
    float v() const { return float(height_) / float(textureHeight_); }

private:
    platform::eagl::Context& context_;
    platform::ca::EAGLLayer& layer_;
    int32_t width_;
    int32_t height_;
    int32_t pixelFormat_;
    std::unique_ptr<CGBufferSurface> backing_;
    uint32_t framebuffer_ = 0;
    uint32_t renderbuffer_ = 0;
    uint32_t texture_ = 0;
    int32_t textureWidth_ = 0;
    int32_t textureHeight_ = 0;
};

} // namespace render
