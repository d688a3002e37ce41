#include "render/gpu/EAGLGLContext.h"

#include "platform/host/eagl/Context.h"
#include "platform/host/eagl/GLFunctions.h"
#include "platform/host/quartz/EAGLLayer.h"
#include "platform/host/uikit/Device.h"
#include "render/gpu/EaglInfoSource.h"
#include "render/gpu/GLRenderTarget.h"
#include "render/gpu/StageSource.h"

#include <GLES2/gl2ext.h>

namespace render {

namespace {

using platform::eagl::gl;
using DiscardFramebuffer = void (*)(GLenum, GLsizei, const GLenum*);

} // namespace

EAGLGLContext::EAGLGLContext(platform::eagl::Context& context, platform::ca::EAGLLayer& layer, const StageSource& owner)
    : context_(context), layer_(layer), owner_(owner)
{
}

EAGLGLContext::~EAGLGLContext()
{
    releaseStorage();
}

bool EAGLGLContext::describeSurface(DisplayParams& params)
{
    params.view = &layer_;
    params.width = layer_.pixelWidth();
    params.height = layer_.pixelHeight();
    return owner_.describeSurface(params);
}

const FramebufferConfig* EAGLGLContext::configTable(int32_t& count) const
{
    count = kDrawableConfigCount;
    return drawableConfigs();
}

void EAGLGLContext::setDrawableProperties(int32_t drawable, int32_t row)
{
    if (drawable < 0 || drawable > 2 || row < 0 || row >= kDrawableConfigCount)
        return;
    rows_[drawable] = row;
    const FramebufferConfig& config = drawableConfigs()[row];
    layer_.retainedBacking = config.retained != 0;
    layer_.colorFormat = config.red == 5 ? platform::ca::ColorFormat::rgb565 : platform::ca::ColorFormat::rgba8;
    propertiesDirty_ = true;
}

bool EAGLGLContext::allocateStorage()
{
    const auto& f = gl();
    if (!renderbuffer_) {
        while (f.GetError() != GL_NO_ERROR) {
        }
        f.GenRenderbuffers(1, &renderbuffer_);
        if (!renderbuffer_ || f.GetError() != GL_NO_ERROR) {
            failed_ = true;
            return false;
        }
    } else if (propertiesDirty_) {
        // The layer gives storage in its new properties only once the old storage is let go.
        f.Flush();
        f.BindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
        context_.renderbufferStorage(GL_RENDERBUFFER, nullptr);
    }
    if (propertiesDirty_) {
        propertiesDirty_ = false;
        f.BindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
        if (!context_.renderbufferStorage(GL_RENDERBUFFER, &layer_)) {
            propertiesDirty_ = true;
            return false;
        }
        storageFresh_ = true;
    }
    pending_ = 0;
    return true;
}

void EAGLGLContext::releaseStorage()
{
    if (renderbuffer_ && makeCurrent()) {
        const auto& f = gl();
        f.BindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
        context_.renderbufferStorage(GL_RENDERBUFFER, nullptr);
        f.BindRenderbuffer(GL_RENDERBUFFER, 0);
        f.DeleteRenderbuffers(1, &renderbuffer_);
    }
    // A renderbuffer made again takes its storage from the layer again.
    renderbuffer_ = 0;
    propertiesDirty_ = true;
    storageFresh_ = false;
}

bool EAGLGLContext::makeCurrent()
{
    return platform::eagl::Context::current() == &context_ || platform::eagl::Context::setCurrent(&context_);
}

bool EAGLGLContext::attachScreenRenderbuffer(GLRenderTarget& target)
{
    const bool force = storageFresh_;
    storageFresh_ = false;
    return renderbuffer_ && target.attachExternalRenderbuffer(renderbuffer_, force);
}

bool EAGLGLContext::presentDrawable()
{
    gl().BindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
    if (caps_.discardOnPresent && caps_.discardFramebuffer) {
        const GLenum attachments[2] = {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
        reinterpret_cast<DiscardFramebuffer>(caps_.discardFramebuffer)(GL_FRAMEBUFFER, 2, attachments);
    }
    return context_.presentRenderbuffer(GL_RENDERBUFFER);
}

bool EAGLGLContext::drawableSize(int32_t& width, int32_t& height)
{
    if (!renderbuffer_)
        return false;
    const auto& f = gl();
    GLint w = 0, h = 0;
    f.BindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
    f.GetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &w);
    f.GetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &h);
    f.BindRenderbuffer(GL_RENDERBUFFER, 0);
    width = w;
    height = h;
    return true;
}

bool EAGLGLContext::bindDrawable()
{
    layer_.opaque = true;
    propertiesDirty_ = true;
    return true;
}

bool EAGLGLContext::probeCapabilities()
{
    if (!makeCurrent())
        return false;
    EaglInfoSource info(context_);
    return render::probeCapabilities(info, caps_);
}

bool EAGLGLContext::adjustCapabilities()
{
    EaglInfoSource info(context_);
    render::adjustCapabilities(info, platform::ui::Device::current().systemVersionNumber(), caps_);
    return true;
}

void* EAGLGLContext::procAddress(const char* name)
{
    return context_.procAddress(name);
}

} // namespace render
