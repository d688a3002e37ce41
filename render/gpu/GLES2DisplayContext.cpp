#include "render/gpu/GLES2DisplayContext.h"

#include "platform/host/eagl/Context.h"
#include "platform/host/eagl/GLFunctions.h"
#include "platform/host/quartz/EAGLLayer.h"
#include "render/gpu/CGScreenDisplayContext.h"
#include "render/gpu/EaglInfoSource.h"
#include "render/gpu/GLRenderTexture.h"
#include "render/gpu/GLRenderer.h"
#include "render/gpu/GLTexture.h"
#include "render/gpu/GLVideoPlane.h"
#include "render/gpu/GLVideoTexture.h"
#include "render/gpu/StageSource.h"
#include "render/gpu/TextureSampling.h"
#include "render/gpu/VideoPlaneSet.h"

#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cmath>

namespace render {

namespace {

using platform::eagl::gl;

constexpr uint32_t kDirtyFramebuffer = 0x01, kDirtyViewportScale = 0x02, kDirtyViewport = 0x04, kDirtyScissor = 0x08;
// The direct context's backing: a render target drawn through the screen, pixels kept in CPU memory.
constexpr uint32_t kDirectBackingFlags = 0x4840;
// The gpu context's backing: a render target that draws through the screen once there is a renderer.
constexpr uint32_t kGpuBackingFlags = 0x4800;
constexpr double kSystemVersion = 7.1;

bool sameRect(const SurfaceRect& a, const SurfaceRect& b)
{
    return a.xMin == b.xMin && a.xMax == b.xMax && a.yMin == b.yMin && a.yMax == b.yMax;
}

SurfaceRect intersect(const SurfaceRect& a, const SurfaceRect& b)
{
    return {std::max(a.xMin, b.xMin), std::min(a.xMax, b.xMax), std::max(a.yMin, b.yMin), std::min(a.yMax, b.yMax)};
}

} // namespace

GLES2DisplayContext::GLES2DisplayContext(int32_t kind, platform::eagl::Context& context, platform::ca::EAGLLayer& layer,
                                         const StageSource& stage)
    : kind_(kind), context_(context), layer_(layer), stage_(stage)
{
}

GLES2DisplayContext::~GLES2DisplayContext()
{
    teardown();
}

void GLES2DisplayContext::teardown()
{
    std::lock_guard<std::recursive_mutex> gpu(gpuLock_);
    lockReason_ = kReasonRebuild;
    lockHolder_ = nullptr;
    if (colourRenderbuffer_)
        madeAgain_ = true;
    const bool current = makeCurrent();
    // Without a current context the objects cannot be deleted; they go with the context.
    resources_.releaseAll(current);
    // Without a current context a target's names go with the context.
    auto letGo = [current](std::unique_ptr<GLRenderTarget>& target) {
        if (target && current)
            target->release();
        else if (target)
            target->forgetNames();
        target.reset();
    };
    // Render textures gave their targets back above; the pool goes last first, then the screen.
    while (!pool_.empty()) {
        letGo(pool_.back());
        pool_.pop_back();
    }
    letGo(screenTarget_);
    backing_.reset();
    if (renderer_)
        renderer_->setContextLost(!current);
    renderer_.reset();
    renderBacking_.reset();
    if (current) {
        const auto& f = gl();
        if (scratch_)
            f.DeleteTextures(1, &scratch_);
        blits_.release();
        f.BindFramebuffer(GL_FRAMEBUFFER, 0);
        if (colourRenderbuffer_) {
            f.BindRenderbuffer(GL_RENDERBUFFER, colourRenderbuffer_);
            context_.renderbufferStorage(GL_RENDERBUFFER, nullptr);
            f.BindRenderbuffer(GL_RENDERBUFFER, 0);
            f.DeleteRenderbuffers(1, &colourRenderbuffer_);
        }
    }
    blits_.reset();
    videoUnder_ = false;
    framebuffer_ = colourRenderbuffer_ = scratch_ = 0;
    scratchWidth_ = scratchHeight_ = 0;
    boundFramebuffer_ = 0;
    dirty_ = 0x0F;
    width_ = height_ = 0;
    drawableRow_ = -1;
}

bool GLES2DisplayContext::makeCurrent()
{
    return platform::eagl::Context::current() == &context_ || platform::eagl::Context::setCurrent(&context_);
}

bool GLES2DisplayContext::create()
{
    std::lock_guard<std::recursive_mutex> gpu(gpuLock_);
    if (colourRenderbuffer_)
        teardown();
    lockReason_ = kReasonRebuild;
    lockHolder_ = nullptr;
    if (!makeCurrent())
        return false;
    EaglInfoSource info(context_);
    if (!probeCapabilities(info, caps_))
        return false;
    adjustCapabilities(info, kSystemVersion, caps_);
    tables_ = buildMultisampleTables(caps_);
    ConfigWish wish;
    wish.gpuScreen = kind_ == kGpu;
    drawableRow_ = chooseFramebufferConfig(drawableConfigs(), kDrawableConfigCount, 0, caps_, wish);
    if (drawableRow_ < 0)
        return false;
    const FramebufferConfig& row = drawableConfigs()[drawableRow_];
    layer_.opaque = true;
    layer_.retainedBacking = row.retained != 0;
    layer_.colorFormat = row.red == 5 ? platform::ca::ColorFormat::rgb565 : platform::ca::ColorFormat::rgba8;

    const auto& f = gl();
    f.GenRenderbuffers(1, &colourRenderbuffer_);
    screenTarget_ = std::make_unique<GLRenderTarget>(*this);
    blits_.reset();
    if (!takeLayerStorage())
        return false;
    // A context made again gives its surfaces their GL objects back and tells the player.
    if (madeAgain_) {
        madeAgain_ = false;
        resources_.recreateAll();
        stage_.gpuContextChanged();
    }
    return true;
}

bool GLES2DisplayContext::resize()
{
    std::lock_guard<std::recursive_mutex> gpu(gpuLock_);
    lockReason_ = kReasonRebuild;
    lockHolder_ = nullptr;
    return colourRenderbuffer_ && makeCurrent() && takeLayerStorage();
}

bool GLES2DisplayContext::takeLayerStorage()
{
    const auto& f = gl();
    f.BindRenderbuffer(GL_RENDERBUFFER, colourRenderbuffer_);
    if (!context_.renderbufferStorage(GL_RENDERBUFFER, &layer_))
        return false;
    GLint width = 0, height = 0;
    f.GetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    f.GetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
    if (width <= 0 || height <= 0)
        return false;
    // The direct screen only shows the backing: depth and stencil by the player's wish alone. The
    // gpu screen is where the renderer draws, masks and antialiasing included.
    screenTarget_->setScreenSize(width, height);
    screenTarget_->setScreenLike(kind_ == kDirect);
    screenTarget_->setLevel(kind_ == kGpu ? antialiasLevel_ : 0);
    screenTarget_->setDepthStencil(kind_ == kDirect && stage_.descriptorDepthAndStencil().value_or(false));
    if (!screenTarget_->attachExternalRenderbuffer(colourRenderbuffer_, true))
        return false;
    framebuffer_ = screenTarget_->drawingFramebuffer();
    f.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    boundFramebuffer_ = framebuffer_;
    width_ = width;
    height_ = height;
    projection_[0] = 2.0f / float(width);
    projection_[1] = -2.0f / float(height);
    dirty_ = 0x0F;
    setViewport(0, width_, 0, height_, 1);
    setScissor(nullptr);
    clearStage();
    if (kind_ == kDirect) {
        backing_ = std::make_unique<GLLockableTexture>(*this, width_, height_, kDirectBackingFlags);
        if (!backing_->allocate())
            return false;
    } else if (!renderBacking_ || renderBacking_->PlatformSurface::width() != width_ || renderBacking_->PlatformSurface::height() != height_) {
        auto backing = std::make_unique<GLRenderTexture>(*this, width_, height_, kGpuBackingFlags);
        if (!backing->allocate())
            return false;
        if (renderer_)
            renderer_->setFrameTarget(backing.get(), this);
        renderBacking_ = std::move(backing);
    }
    return true;
}

std::unique_ptr<GLRenderTarget> GLES2DisplayContext::acquireTarget(bool screenLike, int32_t width, int32_t height)
{
    constexpr int64_t kNoCandidate = 0xFFFFFFF;
    int64_t best = kNoCandidate;
    size_t chosen = pool_.size();
    for (size_t i = 0; i < pool_.size(); ++i) {
        const GLRenderTarget& candidate = *pool_[i];
        if (candidate.builtScreenLike() != screenLike)
            continue;
        int64_t cost = 0;
        if (!screenLike) {
            const int64_t w = candidate.requestedWidth(), h = candidate.requestedHeight();
            cost = std::max<int64_t>(width, w) * std::max<int64_t>(height, h) * 3 - int64_t(width) * height - 2 * w * h;
        }
        if (cost < best) {
            best = cost;
            chosen = i;
            if (screenLike)
                break;
        }
    }
    std::unique_ptr<GLRenderTarget> target;
    if (chosen < pool_.size()) {
        target = std::move(pool_[chosen]);
        pool_[chosen] = std::move(pool_.back());
        pool_.pop_back();
    } else {
        target = std::make_unique<GLRenderTarget>(*this);
    }
    target->setOffscreenSize(width, height);
    target->setScreenLike(screenLike);
    target->setLevel(antialiasLevel_);
    target->setDepthStencil(descriptorDepthAndStencil().value_or(false));
    return target;
}

void GLES2DisplayContext::releaseTarget(std::unique_ptr<GLRenderTarget> target)
{
    if (target)
        pool_.push_back(std::move(target));
}

bool GLES2DisplayContext::setVideoPlane(int32_t slot, GLVideoPlane* plane)
{
    if (slot < 0 || slot > 1)
        return false;
    videoPlanes_[slot] = plane;
    usedVideoSlots_ = (videoPlanes_[0] ? 1 : 0) + (videoPlanes_[1] ? 1 : 0);
    return true;
}

bool GLES2DisplayContext::planesNeedRedraw() const
{
    return (videoPlanes_[0] && videoPlanes_[0]->needsRedraw) || (videoPlanes_[1] && videoPlanes_[1]->needsRedraw);
}

bool GLES2DisplayContext::drawVideoPlanes()
{
    GLVideoPlane* plane = videoPlanes_[0];
    if (!plane || !plane->frame || plane->destination.empty())
        return false;
    GLVideoTexture& frame = *plane->frame;
    if (!frame.bindPlanes(0, 2))
        return false;
    const float du = frame.planes().widthScale(), dv = frame.planes().heightScale();
    const SurfaceRect& d = plane->destination;
    const SurfaceRect& s = plane->source;
    const float x0 = float(d.xMin), x1 = float(d.xMax), y0 = float(d.yMin), y1 = float(d.yMax);
    const float u0 = float(s.xMin) * du, u1 = float(s.xMax) * du, v0 = float(s.yMin) * dv, v1 = float(s.yMax) * dv;
    const BlitProgramSet::Vertex corners[4] = {{x0, y0, u0, v0}, {x1, y0, u1, v0}, {x0, y1, u0, v1}, {x1, y1, u1, v1}};
    plane->needsRedraw = false;
    const bool drawn = blits_.draw(projection_, corners, plane->colourMatrix, false, frame.blitKind(), plane->blackLevel);
    frame.unbind(0);
    return drawn;
}

bool GLES2DisplayContext::hasPlanesToDraw() const
{
    return kind_ == kGpu && renderer_ && usedVideoSlots_ > 0;
}

bool GLES2DisplayContext::drawPlanes()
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

std::unique_ptr<DisplayVideoPlaneSet> GLES2DisplayContext::createVideoPlaneSet(VideoPlaneNode& node)
{
    if (kind_ != kGpu)
        return nullptr;
    return std::make_unique<DisplayVideoPlaneSet>(*this, node);
}

GLRenderer* GLES2DisplayContext::glRenderer()
{
    if (renderer_ || kind_ != kGpu || !compiler_ || framebuffer_ == 0 || !renderBacking_)
        return renderer_.get();
    std::lock_guard<std::recursive_mutex> gpu(gpuLock_);
    if (!makeCurrent())
        return nullptr;
    GLint maxTextureSize = 0;
    gl().GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    ProgramFeatures features;
    features.framebufferFetch = caps_.framebufferFetch != 0;
    features.projectiveLookups = caps_.projectiveLookups;
    renderer_ = std::make_unique<GLRenderer>(*compiler_, features);
    renderer_->initialize(caps_, maxTextureSize);
    renderer_->setFrameTarget(renderBacking_.get(), this);
    // From now on the backing draws through the screen: the texture it had until now goes.
    renderBacking_->releaseGL();
    renderBacking_->allocate();
    return renderer_.get();
}

TextureOwner::Scratch GLES2DisplayContext::ensureScratchTexture(int32_t width, int32_t height)
{
    if (kind_ != kGpu || width <= 0 || height <= 0)
        return {};
    if (scratch_ && width <= scratchWidth_ && height <= scratchHeight_)
        return {scratch_, scratchWidth_, scratchHeight_};
    std::lock_guard<std::recursive_mutex> gpu(gpuLock_);
    lockReason_ = kReasonScratch;
    lockHolder_ = nullptr;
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

void GLES2DisplayContext::setAntialiasLevel(int32_t quality)
{
    antialiasLevel_ = antialiasLevelForQuality(quality, caps_.maxMultisampleLevel);
    if (screenTarget_ && kind_ == kGpu)
        screenTarget_->setLevel(antialiasLevel_);
}

std::unique_ptr<PlatformSurface> GLES2DisplayContext::createTextureSurface(int32_t width, int32_t height, int32_t pixelFormat,
                                                                          uint32_t flags)
{
    if (flags & GLTexture::kVideo)
        return nullptr;
    auto plainSurface = [&]() -> std::unique_ptr<PlatformSurface> {
        auto surface = std::make_unique<CGBufferSurface>(width, height, pixelFormat, flags, nullptr);
        return surface->create() ? std::move(surface) : nullptr;
    };
    if (kind_ == kDirect) {
        makeCurrent();
        return (flags & GLTexture::kPlainSurface) ? plainSurface() : nullptr;
    }
    if (flags & GLTexture::kPlainSurface)
        return plainSurface();
    if (width > caps_.maxSurfaceSize || height > caps_.maxSurfaceSize)
        return nullptr;
    std::lock_guard<std::recursive_mutex> gpu(gpuLock_);
    if (!makeCurrent())
        return plainSurface();
    const uint32_t textureFlags = caps_.sixteenBitTextures ? flags | GLTexture::kSixteenBit : flags;
    auto texture = std::make_unique<GLRenderTexture>(*this, width, height, textureFlags);
    if (texture->allocate())
        return texture;
    texture.reset();
    return plainSurface();
}

std::unique_ptr<PlatformSurface> GLES2DisplayContext::copyToCPUSurface(const SurfaceRect* rect)
{
    if (backing_)
        return std::make_unique<SubSurface>(*backing_, rect);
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

std::string GLES2DisplayContext::driverInfo()
{
    std::string info = "OpenGLES2,";
    std::lock_guard<std::recursive_mutex> gpu(gpuLock_);
    lockReason_ = kReasonDriverInfo;
    lockHolder_ = nullptr;
    if (!makeCurrent())
        return info;
    const char* renderer = reinterpret_cast<const char*>(gl().GetString(GL_RENDERER));
    const char* version = reinterpret_cast<const char*>(gl().GetString(GL_VERSION));
    return info + (renderer ? renderer : "") + "," + (version ? version : "");
}

std::vector<std::pair<std::string, std::string>> GLES2DisplayContext::gpuInformation()
{
    std::vector<std::pair<std::string, std::string>> metrics{{".platform.gpu.kind", "opengles2"}};
    if (!makeCurrent())
        return metrics;
    const std::pair<const char*, GLenum> strings[] = {{".platform.gpu.vendor", GL_VENDOR},
                                                      {".platform.gpu.renderer", GL_RENDERER},
                                                      {".platform.gpu.version", GL_VERSION},
                                                      {".platform.gpu.shadinglanguageversion", GL_SHADING_LANGUAGE_VERSION}};
    for (const auto& [name, value] : strings) {
        const char* text = reinterpret_cast<const char*>(gl().GetString(value));
        metrics.emplace_back(name, text ? text : "unknown");
    }
    return metrics;
}

void GLES2DisplayContext::bindFramebuffer(uint32_t name)
{
    if (name == boundFramebuffer_ && !(dirty_ & kDirtyFramebuffer))
        return;
    gl().BindFramebuffer(GL_FRAMEBUFFER, name);
    boundFramebuffer_ = name;
    dirty_ &= ~kDirtyFramebuffer;
}

void GLES2DisplayContext::setViewport(int32_t x0, int32_t x1, int32_t y0, int32_t y1, float scale)
{
    const SurfaceRect rect{x0, x1, y0, y1};
    if (scale != viewportScale_)
        dirty_ |= kDirtyViewportScale;
    if (!sameRect(rect, viewport_))
        dirty_ |= kDirtyViewport;
    viewportScale_ = scale;
    viewport_ = rect;
    gl().Viewport(x0, y0, x1 - x0, y1 - y0);
    dirty_ &= ~kDirtyViewport;
}

void GLES2DisplayContext::setScissor(const SurfaceRect* rect)
{
    if (hasScissor_ != (rect != nullptr) || (rect && !sameRect(*rect, scissor_)))
        dirty_ |= kDirtyScissor;
    if (!(dirty_ & (kDirtyViewportScale | kDirtyScissor)))
        return;
    const auto& f = gl();
    if (rect) {
        scissor_ = *rect;
        hasScissor_ = true;
        const float s = viewportScale_;
        f.Enable(GL_SCISSOR_TEST);
        f.Scissor(GLint(float(rect->xMin) * s), GLint(float(rect->yMin) * s), GLsizei(float(rect->width()) * s),
                  GLsizei(float(rect->height()) * s));
    } else {
        hasScissor_ = false;
        f.Disable(GL_SCISSOR_TEST);
    }
    dirty_ &= ~(kDirtyViewportScale | kDirtyScissor);
}

void GLES2DisplayContext::clearStage()
{
    const bool transparent = stage_.viewRenderMode() == 5;
    const uint32_t colour = stage_.hasDisplayList() && !transparent ? stage_.backgroundColour() : caps_.defaultClearColor;
    const float alpha = transparent ? 0.0f : 1.0f;
    const auto& f = gl();
    f.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    f.ClearColor(float((colour >> 16) & 0xFF) / 255 * alpha, float((colour >> 8) & 0xFF) / 255 * alpha, float(colour & 0xFF) / 255 * alpha,
                 alpha);
    f.Clear(GL_COLOR_BUFFER_BIT);
}

void GLES2DisplayContext::resetGLState()
{
    const auto& f = gl();
    const int32_t units = kind_ == kDirect ? 3 : 16;
    for (int32_t unit = 0; unit < units; ++unit) {
        f.ActiveTexture(GL_TEXTURE0 + unit);
        f.BindTexture(GL_TEXTURE_2D, 0);
        f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, kind_ == kDirect ? GL_NEAREST : GL_LINEAR);
        f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, kind_ == kDirect ? GL_NEAREST : GL_NEAREST_MIPMAP_LINEAR);
    }
    f.UseProgram(0);
    f.Disable(GL_BLEND);
    f.CullFace(GL_BACK);
    f.Disable(GL_CULL_FACE);
    f.DepthFunc(GL_LESS);
    f.DepthMask(GL_FALSE);
    f.Disable(GL_DEPTH_TEST);
    f.StencilMask(0xFFFFFFFF);
    f.Disable(GL_STENCIL_TEST);
    f.Disable(GL_SCISSOR_TEST);
    f.ActiveTexture(GL_TEXTURE0);
    f.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    f.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    f.BindBuffer(GL_ARRAY_BUFFER, 0);
    GLint attributes = 0;
    f.GetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attributes);
    for (GLint i = 0; i < attributes; ++i)
        f.DisableVertexAttribArray(GLuint(i));
    hasScissor_ = false;
}

void GLES2DisplayContext::lockForeign(const void* holder, int32_t reason)
{
    gpuLock_.lock();
    lockReason_ = reason;
    lockHolder_ = holder;
}

void GLES2DisplayContext::unlockForeign()
{
    gpuLock_.unlock();
}

void GLES2DisplayContext::present()
{
    if (!stage_.visible())
        return;
    ++layer_.presentSpans;
    // A showing Stage3D plane presents the screen itself.
    if (stage3DPresents)
        return;
    std::lock_guard<std::recursive_mutex> gpu(gpuLock_);
    const bool foreign = lockReason_ != kReasonPresent || lockHolder_ != this;
    lockReason_ = kReasonPresent;
    lockHolder_ = this;
    if (!makeCurrent() || framebuffer_ == 0 || !bindScreen())
        return;
    setViewport(0, width_, 0, height_, 1);
    if (foreign)
        resetGLState();
    // Without a GL renderer the gpu screen shows the stage's clear; with one, what it drew. Video
    // planes go under the stage.
    if (!renderer_) {
        clearStage();
        videoUnder_ = drawVideoPlanes();
    }
    if (kind_ == kDirect)
        drawBacking();
    screenTarget_->resolve(nullptr);
    drainGLErrors();
    presentDrawable();
}

bool GLES2DisplayContext::bindScreen()
{
    if (!screenTarget_)
        return false;
    // A new antialias level builds the screen's framebuffers again.
    if (screenTarget_->needsRebuild()) {
        dirty_ |= kDirtyFramebuffer;
        if (!screenTarget_->bind(nullptr, false))
            return false;
        framebuffer_ = screenTarget_->drawingFramebuffer();
    }
    bindFramebuffer(framebuffer_);
    return true;
}

bool GLES2DisplayContext::presentDrawable()
{
    gl().BindRenderbuffer(GL_RENDERBUFFER, colourRenderbuffer_);
    return context_.presentRenderbuffer(GL_RENDERBUFFER);
}

void GLES2DisplayContext::prepareScreen()
{
    setViewport(0, width_, 0, height_, 1);
    clearStage();
    videoUnder_ = drawVideoPlanes();
}

void GLES2DisplayContext::bindDisplayTarget()
{
    // The renderer's offscreen targets change the framebuffer and viewport behind the caches.
    dirty_ |= kDirtyFramebuffer | kDirtyViewport | kDirtyScissor;
    bindScreen();
    setViewport(0, width_, 0, height_, 1);
    // The renderer owns the scissor from here on.
    hasScissor_ = true;
}

void GLES2DisplayContext::bindScreenTarget(bool setsViewport)
{
    bindScreen();
    if (setsViewport)
        setViewport(0, width_, 0, height_, 1);
}

int32_t GLES2DisplayContext::backingHeight() const
{
    return backing_ ? backing_->height() : renderBacking_ ? renderBacking_->PlatformSurface::height() : height_;
}

std::optional<bool> GLES2DisplayContext::descriptorDepthAndStencil() const
{
    return stage_.descriptorDepthAndStencil();
}

std::string GLES2DisplayContext::extensions() const
{
    const auto* text = reinterpret_cast<const char*>(gl().GetString(GL_EXTENSIONS));
    return text ? text : "";
}

uint32_t GLES2DisplayContext::drainGLErrors()
{
    uint32_t last = GL_NO_ERROR;
    for (GLenum error; (error = gl().GetError()) != GL_NO_ERROR;) {
        last = error;
        if (error == GL_OUT_OF_MEMORY && !gpuFailureReported_) {
            gpuFailureReported_ = true;
            stage_.gpuFailed();
        }
    }
    return last;
}

void GLES2DisplayContext::drawBacking()
{
    if (!backing_ || backing_->textureName() == 0)
        return;
    const SurfaceRect destination{0, width_, 0, height_};
    const std::vector<SurfaceRect> dirty = stage_.dirtyRects();
    std::vector<SurfaceRect> parts;
    if (dirty.empty()) {
        parts.push_back(destination);
    } else {
        for (const SurfaceRect& rect : dirty) {
            const SurfaceRect part = intersect(rect, destination);
            if (!part.empty())
                parts.push_back(part);
        }
    }
    if (parts.empty())
        return;
    backing_->bindTexture(0, 0);
    const int32_t kind = backing_->glFormat() == GL_BGRA_EXT || backing_->pixelFormat() == 0 ? 0 : 1;
    const float du = 1.0f / float(backing_->allocatedWidth()), dv = 1.0f / float(backing_->allocatedHeight());
    for (const SurfaceRect& r : parts) {
        const float x0 = float(r.xMin), x1 = float(r.xMax), y0 = float(r.yMin), y1 = float(r.yMax);
        const BlitProgramSet::Vertex corners[4] = {
            {x0, y0, x0 * du, y0 * dv}, {x1, y0, x1 * du, y0 * dv}, {x0, y1, x0 * du, y1 * dv}, {x1, y1, x1 * du, y1 * dv}};
        blits_.draw(projection_, corners, nullptr, videoUnder_, kind, 0);
    }
}

} // namespace render
