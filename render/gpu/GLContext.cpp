#include "render/gpu/GLContext.h"

namespace render {

bool GLContext::takeFailure()
{
    const bool failed = failed_;
    failed_ = false;
    return failed;
}

bool GLContext::create(DisplayParams& params)
{
    params = {};
    if (!describeSurface(params))
        return false;
    params_ = params;
    pending_ = 0;
    caps_ = GLCapabilities{};
    caps_.colorMultisampleScreen = params.colourMultisampleAllowed;
    caps_.coverageMultisampleScreen = params.coverageMultisampleAllowed;
    caps_.retainedBacking = params.retainedAllowed;
    if (!bindDrawable() || !probeCapabilities() || !adjustCapabilities()) {
        releaseStorage();
        return false;
    }
    tables_ = buildMultisampleTables(caps_);
    return true;
}

uint32_t GLContext::updateParams(DisplayParams& params)
{
    params = {};
    if (!describeSurface(params)) {
        pending_ |= kUnavailable;
        releaseStorage();
        return pending_;
    }
    // The storage released while the parameters were unavailable is taken again as for a new size.
    const uint32_t regained = (pending_ & kUnavailable) ? kChangeSize : 0;
    pending_ = (pending_ & ~kUnavailable) | regained | changesBetween(params_, params);
    params_ = params;
    return pending_;
}

uint32_t GLContext::changesBetween(const DisplayParams& kept, const DisplayParams& fresh)
{
    uint32_t changes = 0;
    if (kept.nativeHandle != fresh.nativeHandle)
        changes |= kChangeNativeHandle;
    if (kept.view != fresh.view || fresh.forceChange)
        changes |= kChangeView;
    if (kept.visible != fresh.visible)
        changes |= kChangeVisible;
    if (kept.redBits != fresh.redBits || kept.greenBits != fresh.greenBits || kept.blueBits != fresh.blueBits ||
        kept.alphaBits != fresh.alphaBits || kept.depthAndStencil != fresh.depthAndStencil || kept.retainedAllowed != fresh.retainedAllowed ||
        kept.colourMultisampleAllowed != fresh.colourMultisampleAllowed || kept.coverageMultisampleAllowed != fresh.coverageMultisampleAllowed)
        changes |= kChangeFormat;
    if (kept.fullScreen != fresh.fullScreen)
        changes |= kChangeFullScreen;
    if (kept.width != fresh.width || kept.height != fresh.height)
        changes |= kChangeSize;
    return changes;
}

} // namespace render
