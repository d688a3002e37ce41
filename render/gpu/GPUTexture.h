#pragma once

#include <cstdint>

namespace render {

class GLRenderer;

// A texture the renderer samples: bound on a unit with nearest (mode other than 2) or linear
// (mode 2) filtering, its allocated and content sizes, and its format flags.
class GPUTexture
{
public:
    // Format flags.
    static constexpr uint32_t kSwapRedBlue = 0x01;
    static constexpr uint32_t kHasAlpha = 0x04;
    static constexpr uint32_t kYuvOpaque = 0x08;
    static constexpr uint32_t kYuvWithAlpha = 0x10;
    static constexpr uint32_t kMipmapped = 0x20;
    static constexpr uint32_t kContentSmaller = 0x40;
    // The colour space of YUV textures; none of them: BT.601.
    static constexpr uint32_t kBt709 = 0x80;
    static constexpr uint32_t kSmpte240M = 0x100;
    static constexpr uint32_t kFcc = 0x200;
    static constexpr uint32_t kYuvFullRange = 0x400;

    virtual ~GPUTexture() = default;
    virtual bool bind(int32_t unit, int32_t mode) = 0;
    virtual void unbind(int32_t unit) = 0;
    virtual int32_t width() const = 0;
    virtual int32_t height() const = 0;
    virtual uint32_t formatFlags() const = 0;
    virtual int32_t contentWidth() const { return width(); }
    virtual int32_t contentHeight() const { return height(); }
    // A texture listening to the renderer lets go of the GL objects it made through it (a context
    // loss or the renderer's end: then no renderer is given); keep holds them for reuse.
    virtual void release(GLRenderer*, bool) {}
};

} // namespace render
