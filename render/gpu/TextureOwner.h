#pragma once

#include <cstdint>
#include <mutex>

namespace render {

struct GLCapabilities;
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

protected:
    ~TextureOwner() = default;
};

} // namespace render
