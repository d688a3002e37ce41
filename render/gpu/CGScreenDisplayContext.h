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
    static constexpr uint32_t kExternalPixels = 0x40;
    static constexpr uint32_t kUploadOnCommit = 0x800;

    CGBufferSurface(int32_t width, int32_t height, int32_t pixelFormat, uint32_t flags, CGScreenDisplayContext* screen);
    ~CGBufferSurface() override;
    // A created surface of no screen; none when create fails.
    static std::unique_ptr<CGBufferSurface> make(int32_t width, int32_t height, int32_t pixelFormat, uint32_t flags);
    // Allocates the pixels and the bitmap context over them; false when either cannot be had. A
    // surface of external pixels (0x40) allocates nothing: its pixels are handed in at lock time.
    bool create();
    // Draws into the pixels (device fonts, plain surfaces); null before create. An external-pixel
    // surface makes it over the external pixels at the lock rectangle's size on first request, and
    // has none before they are handed in.
    platform::cg::BitmapContext* cgContext();
    bool setExternalPixels(uint8_t* pixels);
    // The context made over external pixels goes; the external pixels are forgotten.
    void releaseExternalContext();
    // The bitmap context goes; the pixels stay.
    void releaseContext();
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
    uint8_t* external_ = nullptr;
    std::unique_ptr<platform::cg::BitmapContext> context_;
    uint32_t bitmapInfo_ = 0;
    int32_t bitsPerComponent_ = 0;
};

// The software screen ("cpu" and "auto" modes): the rasterizer draws into a CPU backing surface of
// the stage's size, whose unlocked rows are uploaded into a power-of-two texture; present draws
// that texture over the layer with OpenGL ES 1 and reads the layer back. A layer read in software
// of the backing's size gets the rows changed since the last present copied in instead, the same
// bytes without the GL round trip.
class CGScreenDisplayContext
{
public:
    CGScreenDisplayContext(platform::eagl::Context& context, platform::ca::EAGLLayer& layer, int32_t width, int32_t height,
                           int32_t pixelFormat);
    ~CGScreenDisplayContext();
    CGScreenDisplayContext(const CGScreenDisplayContext&) = delete;
    CGScreenDisplayContext& operator=(const CGScreenDisplayContext&) = delete;

    static constexpr int32_t kContextKind = 0;

    bool create();
    // The backing and the GL objects made again at the new size, in the backing's pixel format;
    // false when the new backing cannot be made.
    bool resize(int32_t width, int32_t height);
    void present();
    // Only with flag 0x100: a plain surface of its own (no screen); else none.
    std::unique_ptr<PlatformSurface> createTextureSurface(int32_t width, int32_t height, int32_t pixelFormat, uint32_t flags);
    // The backing's bitmap context goes.
    void releaseSurfaceContext();
    // Rows y min to y max of the backing, uploaded into the texture.
    void uploadRows(const uint8_t* firstRow, int32_t yMin, int32_t yMax);

    CGBufferSurface* backing() const { return backing_.get(); }
    int32_t textureWidth() const { return textureWidth_; }
    int32_t textureHeight() const { return textureHeight_; }
    float u() const { return float(width_) / float(textureWidth_); }
    float v() const { return float(height_) / float(textureHeight_); }

private:
    // Deletes the texture, framebuffer and renderbuffer; false when the context cannot be made current.
    bool releaseGL();
    bool presentsInSoftware() const;
    void presentInSoftware();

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
    // The backing rows unlocked since the last present in software.
    int32_t changedFrom_ = 0;
    int32_t changedTo_ = 0;
};

} // namespace render
