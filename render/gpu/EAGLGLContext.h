#pragma once

#include "render/gpu/GLContext.h"

#include <cstdint>

namespace platform::ca {
class EAGLLayer;
}
namespace platform::eagl {
class Context;
}

namespace render {

class StageSource;

// The GL context of a stage view on iOS: the player's EAGL context, and a colour renderbuffer
// whose storage comes from the view's layer and is presented into it.
class EAGLGLContext final : public GLContext
{
public:
    // The context, the layer and the owner outlive this object.
    EAGLGLContext(platform::eagl::Context& context, platform::ca::EAGLLayer& layer, const StageSource& owner);
    ~EAGLGLContext() override;

    // The 32 rows the layer can be made with.
    const FramebufferConfig* configTable(int32_t& count) const override;
    void setDrawableProperties(int32_t drawable, int32_t row) override;
    bool allocateStorage() override;
    void releaseStorage() override;
    bool makeCurrent() override;
    bool attachScreenRenderbuffer(GLRenderTarget& target) override;
    bool presentDrawable() override;
    bool drawableSize(int32_t& width, int32_t& height) override;
    bool bindDrawable() override;
    bool probeCapabilities() override;
    bool adjustCapabilities() override;
    void* procAddress(const char* name) override;

    uint32_t colourRenderbuffer() const { return renderbuffer_; }
    // The row chosen for a drawable index (0 windowed, 1 full screen, 2 hidden); -1 when none.
    int32_t drawableRow(int32_t drawable) const { return drawable >= 0 && drawable < 3 ? rows_[drawable] : -1; }

protected:
    // The layer's pixel size, then what the owner says of the surface.
    bool describeSurface(DisplayParams& params) override;

private:
    platform::eagl::Context& context_;
    platform::ca::EAGLLayer& layer_;
    const StageSource& owner_;
    int32_t rows_[3] = {-1, -1, -1};
    bool propertiesDirty_ = true;
    uint32_t renderbuffer_ = 0;
    // Storage was taken from the layer and not yet attached to the screen.
    bool storageFresh_ = false;
};

} // namespace render
