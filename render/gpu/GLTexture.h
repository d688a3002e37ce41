#pragma once

#include "render/gpu/GLResource.h"
#include "render/gpu/PlatformSurface.h"

#include <cstdint>
#include <memory>

namespace render {

class TextureOwner;

// A pixel surface that also owns an OpenGL ES texture: pixels reach it by lock and unlock (the
// locked rectangle is packed into a temporary buffer and uploaded as a sub-image).
class GLTexture : public PlatformSurface
{
public:
    enum Flags : uint32_t {
        kSixteenBit = 0x8,
        kNoCpuPixels = 0x10,
        kExternalPixels = 0x40,
        kPlainSurface = 0x100,
        kDisplayBacking = 0x800,
        kVideo = 0x1000,
        kRendersIntoSampled = 0x2000,
        kRenderTarget = 0x4000,
    };

    GLTexture(TextureOwner& owner, int32_t width, int32_t height, uint32_t flags);
    ~GLTexture() override;

    // Makes the texture; a surface of width or height 0 succeeds without one.
    virtual bool allocate();
    // Deletes the texture when the context can be made current; always forgets it.
    virtual void releaseGL();
    // The context that made the names is gone: they are dropped without a GL call.
    virtual void forgetGL();
    // Binds to a texture unit; filter kind 2 is linear, others nearest (set only on change).
    bool bindTexture(int32_t unit, int32_t filterKind);
    void unbindTexture(int32_t unit);

    uint32_t textureName() const { return texture_; }
    int32_t allocatedWidth() const { return allocatedWidth_; }
    int32_t allocatedHeight() const { return allocatedHeight_; }
    // GL_RGBA, or GL_BGRA when uploads go in BGRA order.
    uint32_t glFormat() const { return glFormat_; }
    // 4 when the allocation is the surface's size, 68 when the content is smaller.
    int32_t formatFlags() const;
    bool hasContent() const override;

protected:
    bool prepareLock(const SurfaceRect& rect) override;
    void commitUnlock(bool discard) override;
    // Sizes and format of the allocation; false when the surface exceeds the GPU's limit.
    bool chooseAllocation();

    TextureOwner& owner_;
    uint32_t texture_ = 0;
    int32_t allocatedWidth_ = 0;
    int32_t allocatedHeight_ = 0;
    uint32_t glFormat_;
    int32_t filter_;
    std::unique_ptr<uint8_t[]> uploadBuffer_;
    SurfaceRect uploadRect_;

private:
    // Registered with the owner's resources: a teardown of the context releases the texture and
    // a rebuild makes it again (its pixels are the owner's to upload again).
    class Registration final : public GLResource
    {
    public:
        explicit Registration(GLTexture& texture) : texture_(texture) {}
        void releaseGL(bool current) override;
        void recreateGL() override;

    private:
        GLTexture& texture_;
    };
    Registration registration_ {*this};
};

// The direct display context's backing: the software rasterizer's pixels in a CPU buffer of the
// surface's size, the locked rectangle uploaded on unlock.
class GLLockableTexture final : public GLTexture
{
public:
    GLLockableTexture(TextureOwner& owner, int32_t width, int32_t height, uint32_t flags) : GLTexture(owner, width, height, flags) {}

    bool allocate() override;
    int64_t byteSize() const override { return int64_t(width()) * height() * 4; }

protected:
    bool prepareLock(const SurfaceRect& rect) override;
    void commitUnlock(bool discard) override;

private:
    std::unique_ptr<uint8_t[]> buffer_;
    SurfaceRect lockedRect_;
};

} // namespace render
