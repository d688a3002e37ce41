#include "render/gpu/GLES2GPUDisplayContext.h"

#include "platform/host/eagl/GLFunctions.h"
#include "render/gpu/CGScreenDisplayContext.h"
#include "render/gpu/GLRenderTexture.h"
#include "render/gpu/GLRenderer.h"
#include "render/gpu/GLTexture.h"
#include "render/gpu/TextureSampling.h"
#include "render/gpu/VideoPlaneSet.h"

#include <GLES2/gl2ext.h>

#include <algorithm>

namespace render {

namespace {

using platform::eagl::gl;

// A render target that draws through the screen once there is a renderer.
constexpr uint32_t kGpuBackingFlags = 0x4800;

} // namespace

GLES2GPUDisplayContext::GLES2GPUDisplayContext(platform::eagl::Context& context, platform::ca::EAGLLayer& layer, const StageSource& stage)
    : GLES2DisplayContext(context, layer, stage)
{
}

GLES2GPUDisplayContext::~GLES2GPUDisplayContext()
{
    teardown();
}

bool GLES2GPUDisplayContext::makeBacking()
{
    if (renderBacking_ && renderBacking_->PlatformSurface::width() == width_ && renderBacking_->PlatformSurface::height() == height_)
        return true;
    auto backing = std::make_unique<GLRenderTexture>(*this, width_, height_, kGpuBackingFlags);
    if (!backing->allocate())
        return false;
    if (renderer_)
        renderer_->setFrameTarget(backing.get(), this);
    renderBacking_ = std::move(backing);
    return true;
}

void GLES2GPUDisplayContext::releaseKindObjects(bool current)
{
    if (current && scratch_)
        gl().DeleteTextures(1, &scratch_);
    scratch_ = 0;
    scratchWidth_ = scratchHeight_ = 0;
    if (renderer_)
        renderer_->setContextLost(!current);
    renderer_.reset();
    renderBacking_.reset();
}

GLRenderer* GLES2GPUDisplayContext::glRenderer()
{
    if (renderer_ || !compiler_ || framebuffer_ == 0 || !renderBacking_)
        return renderer_.get();
    std::lock_guard<std::recursive_mutex> gpu(gpuLock_);
    if (!makeCurrent())
        return nullptr;
    GLint maxTextureSize = 0;
    gl().GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    const GLCapabilities& caps = capabilities();
    ProgramFeatures features;
    features.framebufferFetch = caps.framebufferFetch != 0;
    features.projectiveLookups = caps.projectiveLookups;
    renderer_ = std::make_unique<GLRenderer>(*compiler_, features);
    renderer_->initialize(caps, maxTextureSize);
    renderer_->setFrameTarget(renderBacking_.get(), this);
    // From now on the backing draws through the screen: the texture it had until now goes.
    renderBacking_->releaseGL();
    renderBacking_->allocate();
    return renderer_.get();
}

TextureOwner::Scratch GLES2GPUDisplayContext::ensureScratchTexture(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return {};
    if (scratch_ && width <= scratchWidth_ && height <= scratchHeight_)
        return {scratch_, scratchWidth_, scratchHeight_};
    std::lock_guard<std::recursive_mutex> gpu(gpuLock_);
    noteLockHolder(kReasonScratch, nullptr);
    if (!makeCurrent())
        return {};
    const auto& f = gl();
    const int32_t w = std::max(width, scratchWidth_);
    const int32_t h = std::max(height, scratchHeight_);
    if (scratch_)
        f.DeleteTextures(1, &scratch_);
    scratch_ = 0;
    scratchWidth_ = scratchHeight_ = 0;
    drainGLErrors();
    f.GenTextures(1, &scratch_);
    f.BindTexture(GL_TEXTURE_2D, scratch_);
    f.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    setClampedSampling(f, GL_LINEAR);
    f.BindTexture(GL_TEXTURE_2D, 0);
    if (scratch_ == 0 || drainGLErrors()) {
        if (scratch_)
            f.DeleteTextures(1, &scratch_);
        scratch_ = 0;
        return {};
    }
    scratchWidth_ = w;
    scratchHeight_ = h;
    return {scratch_, w, h};
}

std::unique_ptr<DisplayVideoPlaneSet> GLES2GPUDisplayContext::createVideoPlaneSet(VideoPlaneNode& node)
{
    return std::make_unique<DisplayVideoPlaneSet>(*this, node);
}

bool GLES2GPUDisplayContext::hasPlanesToDraw() const
{
    return renderer_ && videoPlaneCount() > 0;
}

bool GLES2GPUDisplayContext::drawPlanes()
{
    if (!hasPlanesToDraw())
        return false;
    // The plane is a picture, not a layer: the renderer's depth-layered drawing must not see it.
    GLint depthWrites = GL_FALSE;
    gl().GetIntegerv(GL_DEPTH_WRITEMASK, &depthWrites);
    gl().DepthMask(GL_FALSE);
    videoUnder_ = drawVideoPlanes();
    gl().DepthMask(depthWrites ? GL_TRUE : GL_FALSE);
    return videoUnder_;
}

void GLES2GPUDisplayContext::prepareScreen()
{
    // With a renderer the screen holds what it drew, planes included.
    if (renderer_)
        return;
    setViewport(0, width_, 0, height_, 1);
    clearStage();
    videoUnder_ = drawVideoPlanes();
}

std::unique_ptr<PlatformSurface> GLES2GPUDisplayContext::createTextureSurface(int32_t width, int32_t height, int32_t pixelFormat,
                                                                             uint32_t flags)
{
    if (flags & GLTexture::kVideo)
        return nullptr;
    if (flags & GLTexture::kPlainSurface)
        return CGBufferSurface::make(width, height, pixelFormat, flags);
    const GLCapabilities& caps = capabilities();
    if (width > caps.maxSurfaceSize || height > caps.maxSurfaceSize)
        return nullptr;
    std::lock_guard<std::recursive_mutex> gpu(gpuLock_);
    if (!makeCurrent())
        return CGBufferSurface::make(width, height, pixelFormat, flags);
    const uint32_t textureFlags = caps.sixteenBitTextures ? flags | GLTexture::kSixteenBit : flags;
    auto texture = std::make_unique<GLRenderTexture>(*this, width, height, textureFlags);
    if (texture->allocate())
        return texture;
    texture.reset();
    return CGBufferSurface::make(width, height, pixelFormat, flags);
}

std::unique_ptr<PlatformSurface> GLES2GPUDisplayContext::copyToCPUSurface(const SurfaceRect*)
{
    if (!renderBacking_ || !renderBacking_->lockPixels(nullptr, 0))
        return nullptr;
    // What the renderer drew lives in GL only: the whole surface is read into pixels of its own.
    const int32_t width = renderBacking_->PlatformSurface::width(), height = renderBacking_->PlatformSurface::height();
    auto copy = std::make_unique<CGBufferSurface>(width, height, 2, GLTexture::kPlainSurface, nullptr);
    bool read = false;
    if (copy->create() && copy->lockPixels(nullptr, 0)) {
        std::lock_guard<std::recursive_mutex> gpu(gpuLock_);
        read = makeCurrent() && renderBacking_->readPixels(copy->pixels(), copy->rowBytes(), 0, 0, width, height);
        copy->unlockPixels(false);
    }
    renderBacking_->unlockPixels(false);
    return read ? std::move(copy) : nullptr;
}

} // namespace render
