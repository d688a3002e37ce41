#pragma once

#include "render/gpu/GLES2DisplayContext.h"

namespace render {

// The "direct" display context: the software rasterizer draws into a lockable backing texture,
// whose dirty rectangles present draws over the screen.
class GLES2DirectDisplayContext final : public GLES2DisplayContext
{
public:
    GLES2DirectDisplayContext(platform::eagl::Context& context, platform::ca::EAGLLayer& layer, const StageSource& stage);
    ~GLES2DirectDisplayContext() override;

    int32_t contextKind() const override { return kDirect; }
    bool hasRenderer() const override { return false; }
    GLLockableTexture* backing() const override { return backing_.get(); }
    // Only dirty rectangles are drawn into the backing: it holds the last frame.
    bool keepsContent() const override { return true; }
    // Only a plain Core Graphics surface, with 0x100.
    std::unique_ptr<PlatformSurface> createTextureSurface(int32_t width, int32_t height, int32_t pixelFormat, uint32_t flags) override;
    // A view of the backing's pixels of the rectangle (the backing stays locked while it lives).
    std::unique_ptr<PlatformSurface> copyToCPUSurface(const SurfaceRect* rect) override;

    // The full screen cleared with the video planes drawn under the stage.
    void prepareScreen() override;
    // The backing's dirty rectangles (all of it without any) over the screen.
    void drawBacking() override;

private:
    bool makeBacking() override;
    void releaseKindObjects(bool current) override;

    std::unique_ptr<GLLockableTexture> backing_;
};

} // namespace render
