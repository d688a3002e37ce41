#pragma once

#include "render/gpu/DisplayParams.h"
#include "render/gpu/FramebufferConfig.h"
#include "render/gpu/GLCapabilities.h"

#include <cstdint>

namespace render {

class GLRenderTarget;

// A display context's GL context, whatever the platform: the display parameters it was made for
// and what changed since, the capabilities of the GL behind it, the multisample tables, and the
// drawable whose colour renderbuffer the screen resolves into.
class GLContext
{
public:
    // Change bits of updateParams, pending until allocateStorage.
    static constexpr uint32_t kChangeNativeHandle = 0x01;
    // The view, or a forced change.
    static constexpr uint32_t kChangeView = 0x02;
    static constexpr uint32_t kChangeVisible = 0x04;
    // Colour bits, the depth-and-stencil wish, the retained and multisample permissions.
    static constexpr uint32_t kChangeFormat = 0x08;
    static constexpr uint32_t kChangeFullScreen = 0x10;
    static constexpr uint32_t kChangeSize = 0x20;
    static constexpr uint32_t kUnavailable = 0x80;

    virtual ~GLContext() = default;
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    // Whether the context failed since the last question; the answer clears it.
    bool takeFailure();
    // Takes the owner's parameters into params and keeps them, binds the drawable, probes and
    // adjusts the capabilities and builds the multisample tables; false when any of it fails.
    bool create(DisplayParams& params);
    // The owner's fresh parameters into params; answers the pending change bits (kUnavailable,
    // and the drawable's storage released, when there are none; parameters that come back count
    // as a new size, so that the storage is taken again).
    uint32_t updateParams(DisplayParams& params);
    const DisplayParams& params() const { return params_; }
    uint32_t pendingChanges() const { return pending_; }

    virtual const FramebufferConfig* configTable(int32_t& count) const = 0;
    // The row the drawable of that index is to be made with.
    virtual void setDrawableProperties(int32_t drawable, int32_t row) = 0;
    // Gives the colour renderbuffer storage from the drawable when its properties changed; clears
    // the pending changes.
    virtual bool allocateStorage() = 0;
    virtual void releaseStorage() = 0;
    virtual bool makeCurrent() = 0;
    virtual bool screenNeedsFramebuffer() const { return true; }
    // The colour renderbuffer as the target's colour, forced when its storage is fresh.
    virtual bool attachScreenRenderbuffer(GLRenderTarget& target) = 0;
    virtual bool presentDrawable() = 0;
    // The colour renderbuffer's size; false without one.
    virtual bool drawableSize(int32_t& width, int32_t& height) = 0;
    // Whether the drawable keeps its pixels between presents, when the platform says.
    virtual bool drawableKeepsContent(bool&) const { return false; }
    virtual bool bindDrawable() = 0;
    virtual bool probeCapabilities() = 0;
    virtual bool adjustCapabilities() = 0;
    virtual void* procAddress(const char* name) = 0;

    const GLCapabilities& capabilities() const { return caps_; }
    const MultisampleTables& multisampleTables() const { return tables_; }
    void setUserValue(void* value) { userValue_ = value; }
    void* userValue() const { return userValue_; }

protected:
    GLContext() = default;
    // The owner's description of the surface; false when it has none to give.
    virtual bool describeSurface(DisplayParams& params) = 0;
    // The change bits between two descriptions.
    static uint32_t changesBetween(const DisplayParams& kept, const DisplayParams& fresh);

    bool failed_ = false;
    DisplayParams params_;
    uint32_t pending_ = 0;
    GLCapabilities caps_;
    MultisampleTables tables_{};

private:
    void* userValue_ = nullptr;
};

} // namespace render
