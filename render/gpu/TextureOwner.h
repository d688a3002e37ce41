#pragma once

#include "render/gpu/GLRenderTarget.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace display {
class VideoUploadTarget;
}

namespace render {

struct GLCapabilities;
class GPUTexture;
class GLRenderer;
class GLResourceList;

// What a texture surface needs of the display context that made it.
class TextureOwner
{
public:
    // 0 Core Graphics screen, 1 direct, 2 gpu.
    virtual int32_t contextKind() const = 0;
    virtual bool hasRenderer() const = 0;
    virtual const GLCapabilities& capabilities() const = 0;
    virtual bool makeCurrent() = 0;
    // Binds the display's screen, with its viewport, as the current GL target: the display's own
    // backing surface draws through it.
    virtual void bindDisplayTarget() = 0;
    // Serialises use of the shared GL context (uploads run under it).
    virtual std::recursive_mutex& gpuLock() = 0;
    // Where GL users register to hear that the context let go of its objects; none when the
    // owner never does.
    virtual GLResourceList* resources() { return nullptr; }
    // The GL renderer that draws into the owner's targets; none when there is none.
    virtual GLRenderer* glRenderer() { return nullptr; }
    // A shared texture grown (never shrunk) to at least the size; name 0 when it cannot be made.
    struct Scratch {
        uint32_t name = 0;
        int32_t width = 0;
        int32_t height = 0;
    };
    virtual Scratch ensureScratchTexture(int32_t, int32_t) { return {}; }
    // An offscreen render target of the owner's pool set for the size, or a new one; none when the
    // owner keeps no render targets. A render texture holds one only while it is drawn into.
    virtual std::unique_ptr<GLRenderTarget> acquireTarget(bool, int32_t, int32_t) { return nullptr; }
    virtual void releaseTarget(std::unique_ptr<GLRenderTarget>) {}
    // Video planes shown under the frames the owner's renderer draws on its display, and their
    // drawing over the bound display target; true when one was drawn.
    virtual bool hasPlanesToDraw() const { return false; }
    // The texture to draw a decoder's upload target with: only targets the owner made.
    virtual GPUTexture* videoTargetTexture(const display::VideoUploadTarget*) { return nullptr; }
    virtual bool drawPlanes() { return false; }

protected:
    ~TextureOwner() = default;
};

} // namespace render
