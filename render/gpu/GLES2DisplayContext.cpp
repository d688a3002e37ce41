#include "render/gpu/GLES2DisplayContext.h"

#include "platform/host/eagl/GLFunctions.h"
#include "platform/host/quartz/EAGLLayer.h"
#include "render/gpu/EAGLGLContext.h"
#include "render/gpu/GLES2DirectDisplayContext.h"
#include "render/gpu/GLES2GPUDisplayContext.h"
#include "render/gpu/GLRenderTexture.h"
#include "render/gpu/GLTexture.h"
#include "render/gpu/GLVideoPlane.h"
#include "render/gpu/GLVideoTexture.h"
#include "render/gpu/StageSource.h"
#include "render/gpu/VideoPlaneSet.h"

#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cmath>

namespace render {

namespace {

using platform::eagl::gl;

constexpr uint32_t kDirtyFramebuffer = 0x01, kDirtyViewportScale = 0x02, kDirtyViewport = 0x04, kDirtyScissor = 0x08;
constexpr uint32_t kAllDirtyBits = 0x0F;
// What a display context without a GL context answers.
const GLCapabilities kNoCapabilities{};
const MultisampleTables kNoTables{};

bool sameRect(const SurfaceRect& a, const SurfaceRect& b)
{
    return a.xMin == b.xMin && a.xMax == b.xMax && a.yMin == b.yMin && a.yMax == b.yMax;
}

} // namespace

std::unique_ptr<GLES2DisplayContext> GLES2DisplayContext::make(int32_t kind, platform::eagl::Context& context, platform::ca::EAGLLayer& layer,
                                                               const StageSource& stage)
{
    if (kind == kDirect)
        return std::make_unique<GLES2DirectDisplayContext>(context, layer, stage);
    return std::make_unique<GLES2GPUDisplayContext>(context, layer, stage);
}

GLES2DisplayContext::GLES2DisplayContext(platform::eagl::Context& context, platform::ca::EAGLLayer& layer, const StageSource& stage)
    : layer_(layer), stage_(stage), glContext_(std::make_unique<EAGLGLContext>(context, layer, stage))
{
    std::lock_guard<std::recursive_mutex> gpu(gpuLock_);
    if (!glContext_->create(params_))
        glContext_.reset();
}

// Each kind tears down in its own destructor, while its objects still exist.
GLES2DisplayContext::~GLES2DisplayContext() = default;

void GLES2DisplayContext::noteLockHolder(int32_t reason, const void* holder)
{
    lockReason_ = reason;
    lockHolder_ = holder;
}

const GLCapabilities& GLES2DisplayContext::capabilities() const
{
    return glContext_ ? glContext_->capabilities() : kNoCapabilities;
}

const MultisampleTables& GLES2DisplayContext::multisampleTables() const
{
    return glContext_ ? glContext_->multisampleTables() : kNoTables;
}

bool GLES2DisplayContext::powerOfTwoTextures() const
{
    return capabilities().powerOfTwoTextures;
}

int32_t GLES2DisplayContext::drawableRow() const
{
    return drawableIndex_ >= 0 ? plainRow_ : -1;
}

PlatformSurface* GLES2DisplayContext::backingSurface() const
{
    if (PlatformSurface* surface = backing())
        return surface;
    return renderBacking();
}

bool GLES2DisplayContext::makeCurrent()
{
    return glContext_ && glContext_->makeCurrent();
}

void GLES2DisplayContext::teardown()
{
    {
        std::lock_guard<std::recursive_mutex> gpu(gpuLock_);
        releaseGL();
    }
    // Stage3D lets go of its own GL objects once the screen's are gone; it presents no more.
    stage_.stage3DContextLost();
    stage3DPresents = false;
}

void GLES2DisplayContext::releaseGL()
{
    noteLockHolder(kReasonRebuild, nullptr);
    if (screenTarget_)
        madeAgain_ = true;
    const bool current = makeCurrent();
    // Without a current context the objects cannot be deleted; they go with the context.
    resources_.releaseAll(current);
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
    releaseKindObjects(current);
    if (current) {
        blits_.release();
        gl().BindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    blits_.reset();
    if (glContext_)
        glContext_->releaseStorage();
    videoUnder_ = false;
    screenUsesTarget_ = false;
    framebuffer_ = boundFramebuffer_ = 0;
    dirty_ = kAllDirtyBits;
    width_ = height_ = 0;
    drawableIndex_ = -1;
}

bool GLES2DisplayContext::create()
{
    std::lock_guard<std::recursive_mutex> gpu(gpuLock_);
    if (!glContext_)
        return false;
    if (const std::optional<int32_t> quality = stage_.stageQuality())
        antialiasLevel_ = antialiasLevelForQuality(*quality, capabilities().maxMultisampleLevel);
    if (glContext_->updateParams(params_) & GLContext::kUnavailable)
        return false;
    if (!rebuildSurfaces(true, true) || !readDrawableSize() || !bindScreen(true, nullptr, true))
        return false;
    dirty_ = kAllDirtyBits;
    setScissor(nullptr);
    clearStage();
    blits_.reset();
    if (!makeBacking())
        return false;
    // A context made again gives its surfaces their GL objects back and tells the player.
    if (madeAgain_) {
        madeAgain_ = false;
        resources_.recreateAll();
        stage_.gpuContextChanged();
    }
    return true;
}

bool GLES2DisplayContext::needsResize()
{
    if (!glContext_)
        return false;
    DisplayParams fresh;
    const uint32_t changes = glContext_->updateParams(fresh);
    return !(changes & GLContext::kUnavailable) && changes != 0;
}

bool GLES2DisplayContext::resize()
{
    std::lock_guard<std::recursive_mutex> gpu(gpuLock_);
    if (!glContext_)
        return false;
    const uint32_t changes = glContext_->updateParams(params_);
    if (changes & GLContext::kUnavailable)
        return false;
    const bool beyondSize = (changes & ~GLContext::kChangeSize) != 0;
    const bool beyondFormat = (changes & ~(GLContext::kChangeSize | GLContext::kChangeFormat)) != 0;
    if (changes) {
        if (!rebuildSurfaces(beyondSize, beyondFormat))
            return false;
        if (beyondFormat) {
            madeAgain_ = false;
            resources_.recreateAll();
            stage_.gpuContextChanged();
        }
    }
    if (params_.width > 0 && params_.height > 0) {
        width_ = params_.width;
        height_ = params_.height;
        if (!bindScreen(true, nullptr, true))
            return false;
        dirty_ = kAllDirtyBits;
        setScissor(nullptr);
    }
    clearStage();
    return readDrawableSize() && makeBacking();
}

bool GLES2DisplayContext::rebuildSurfaces(bool choose, bool tearDown)
{
    if (tearDown)
        teardown();
    std::lock_guard<std::recursive_mutex> gpu(gpuLock_);
    noteLockHolder(kReasonRebuild, nullptr);
    if (!glContext_ || !glContext_->makeCurrent() || (choose && !chooseConfigs()) || !setupScreenTarget())
        return false;
    if (!glContext_->allocateStorage()) {
        if (glContext_->takeFailure())
            reportGPUFailure();
        return false;
    }
    bool keeps = false;
    if (glContext_->drawableKeepsContent(keeps))
        keepsContent_ = keeps;
    return makeCurrent();
}

bool GLES2DisplayContext::chooseConfigs()
{
    const int32_t drawable = params_.fullScreen ? 1 : params_.visible ? 0 : 2;
    int32_t count = 0;
    const FramebufferConfig* rows = glContext_->configTable(count);
    if (!rows || count <= 0) {
        if (glContext_->takeFailure())
            reportGPUFailure();
        return false;
    }
    ConfigWish wish;
    wish.red = params_.redBits;
    wish.green = params_.greenBits;
    wish.blue = params_.blueBits;
    wish.alpha = params_.alphaBits;
    wish.depthAndStencil = params_.depthAndStencil;
    wish.gpuScreen = contextKind() == kGpu;
    const GLCapabilities& caps = glContext_->capabilities();
    for (int32_t level = 0; level < 4; ++level)
        levelRows_[level] = level <= caps.maxMultisampleLevel ? chooseFramebufferConfig(rows, count, level, caps, wish) : -1;
    plainRow_ = chooseFramebufferConfig(rows, count, 0, caps, wish);
    if (glContext_->screenNeedsFramebuffer() && plainRow_ < 0)
        return false;
    drawableIndex_ = drawable;
    return true;
}

bool GLES2DisplayContext::setupScreenTarget()
{
    if (drawableIndex_ < 0)
        return true;
    int32_t count = 0;
    const FramebufferConfig* rows = glContext_->configTable(count);
    if (!glContext_->screenNeedsFramebuffer()) {
        int32_t level = antialiasLevel_;
        while (level > 0 && levelRows_[level] < 0)
            --level;
        if (levelRows_[level] < 0)
            return false;
        if (screenTarget_ && makeCurrent())
            screenTarget_->release();
        keepsContent_ = rows[levelRows_[level]].retained != 0;
        screenUsesTarget_ = false;
        levelInUse_ = level;
        glContext_->setDrawableProperties(drawableIndex_, levelRows_[level]);
        return true;
    }
    // The layer is never multisampled: multisampling lives in the target, which resolves into it.
    const MultisampleTables& tables = glContext_->multisampleTables();
    int32_t level = antialiasLevel_;
    while (level > 0 && tables.levels[1][level].level != level)
        --level;
    if (!screenTarget_)
        screenTarget_ = std::make_unique<GLRenderTarget>(*this);
    keepsContent_ = rows[plainRow_].retained != 0;
    // The direct screen only shows the backing: depth and stencil by the player's wish alone. The
    // gpu screen is where the renderer draws, masks and antialiasing included.
    screenTarget_->setScreenLike(contextKind() == kDirect);
    screenTarget_->setLevel(level);
    screenTarget_->setDepthStencil(contextKind() == kDirect && params_.depthAndStencil);
    screenUsesTarget_ = true;
    levelInUse_ = level;
    glContext_->setDrawableProperties(drawableIndex_, plainRow_);
    return true;
}

bool GLES2DisplayContext::readDrawableSize()
{
    int32_t width = 0, height = 0;
    if (!glContext_ || !glContext_->drawableSize(width, height) || width <= 0 || height <= 0)
        return false;
    width_ = width;
    height_ = height;
    projection_[0] = 2.0f / float(width);
    projection_[1] = -2.0f / float(height);
    return true;
}

bool GLES2DisplayContext::bindScreen(bool resize, const SurfaceRect* viewport, bool setsViewport)
{
    if (!glContext_)
        return false;
    if (!screenUsesTarget_) {
        if (glContext_->screenNeedsFramebuffer() || drawableIndex_ < 0)
            return false;
        bindFramebuffer(0);
    } else {
        if (!screenTarget_)
            return false;
        if (resize) {
            screenTarget_->setScreenSize(width_, height_);
            // Building the target binds behind the cache.
            dirty_ |= kDirtyFramebuffer;
            if (glContext_->screenNeedsFramebuffer() && !glContext_->attachScreenRenderbuffer(*screenTarget_))
                return false;
        }
        // A new antialias level builds the screen's framebuffers again.
        if (screenTarget_->needsRebuild()) {
            dirty_ |= kDirtyFramebuffer;
            if (!screenTarget_->bind(nullptr, false))
                return false;
        }
        framebuffer_ = screenTarget_->drawingFramebuffer();
        if (framebuffer_ == 0)
            return false;
        bindFramebuffer(framebuffer_);
    }
    if (setsViewport) {
        if (viewport)
            setViewport(viewport->xMin, viewport->xMax, viewport->yMin, viewport->yMax, 1);
        else
            setViewport(0, width_, 0, height_, 1);
    }
    return true;
}

void GLES2DisplayContext::bindScreenTarget(bool setsViewport)
{
    bindScreen(false, nullptr, setsViewport);
}

void GLES2DisplayContext::bindDisplayTarget()
{
    // The renderer's offscreen targets change the framebuffer and viewport behind the caches.
    dirty_ |= kDirtyFramebuffer | kDirtyViewport | kDirtyScissor;
    bindScreen(false, nullptr, true);
    // The renderer owns the scissor from here on.
    hasScissor_ = true;
}

void GLES2DisplayContext::reportGPUFailure()
{
    if (gpuFailureReported_)
        return;
    gpuFailureReported_ = true;
    stage_.gpuFailed();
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

std::unique_ptr<DisplayVideoPlaneSet> GLES2DisplayContext::createVideoPlaneSet(VideoPlaneNode&)
{
    return nullptr;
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

void GLES2DisplayContext::invalidatePlanes()
{
    if (!hasRenderer())
        return;
    if (videoPlanes_[0] && !videoPlanes_[0]->destination.empty())
        stage_.invalidate(videoPlanes_[0]->destination);
    if (stage3DPlane && !stage3DPlane->disposed() && !stage3DPlane->rect().empty())
        stage_.invalidate(stage3DPlane->rect());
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

bool GLES2DisplayContext::setAntialiasLevel(int32_t quality, bool rebuildNow)
{
    const int32_t level = antialiasLevelForQuality(quality, capabilities().maxMultisampleLevel);
    if (level == antialiasLevel_)
        return true;
    antialiasLevel_ = level;
    if (!screenTarget_)
        return true;
    std::lock_guard<std::recursive_mutex> gpu(gpuLock_);
    if (rebuildNow)
        return rebuildSurfaces(false, false) && bindScreen(true, nullptr, true);
    // The screen target builds at the new level when it is next bound.
    return setupScreenTarget();
}

std::unique_ptr<GLVideoTexture> GLES2DisplayContext::createVideoTexture(int32_t width, int32_t height, uint32_t flags)
{
    if (!(flags & GLTexture::kVideo) || width <= 0 || height <= 0)
        return nullptr;
    auto texture = std::make_unique<GLVideoTexture>(*this, width, height, flags);
    return texture->allocate() ? std::move(texture) : nullptr;
}

std::string GLES2DisplayContext::driverInfo()
{
    std::string info = "OpenGLES2,";
    std::lock_guard<std::recursive_mutex> gpu(gpuLock_);
    noteLockHolder(kReasonDriverInfo, nullptr);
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
        SurfaceRect r = *rect;
        if (!r.empty() && scaleScissor_ && logicalWidth_ > 0 && logicalHeight_ > 0) {
            const double sx = double(width_) / logicalWidth_, sy = double(height_) / logicalHeight_;
            r = {int32_t(std::lround(r.xMin * sx)), int32_t(std::lround(r.xMax * sx)), int32_t(std::lround(r.yMin * sy)),
                 int32_t(std::lround(r.yMax * sy))};
        }
        const float s = viewportScale_;
        f.Enable(GL_SCISSOR_TEST);
        f.Scissor(GLint(float(r.xMin) * s), GLint(float(r.yMin) * s), GLsizei(float(r.width()) * s), GLsizei(float(r.height()) * s));
    } else {
        hasScissor_ = false;
        f.Disable(GL_SCISSOR_TEST);
    }
    dirty_ &= ~(kDirtyViewportScale | kDirtyScissor);
}

void GLES2DisplayContext::setLogicalSize(int32_t width, int32_t height, bool scaleScissor)
{
    logicalWidth_ = width;
    logicalHeight_ = height;
    scaleScissor_ = scaleScissor;
}

void GLES2DisplayContext::clearStage()
{
    const bool transparent = stage_.viewRenderMode() == 5;
    const uint32_t colour = stage_.hasDisplayList() && !transparent ? stage_.backgroundColour() : capabilities().defaultClearColor;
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
    const bool direct = contextKind() == kDirect;
    const int32_t units = direct ? 3 : 16;
    for (int32_t unit = 0; unit < units; ++unit) {
        f.ActiveTexture(GL_TEXTURE0 + unit);
        f.BindTexture(GL_TEXTURE_2D, 0);
        f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, direct ? GL_NEAREST : GL_LINEAR);
        f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, direct ? GL_NEAREST : GL_NEAREST_MIPMAP_LINEAR);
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
    noteLockHolder(reason, holder);
}

void GLES2DisplayContext::unlockForeign()
{
    gpuLock_.unlock();
}

void GLES2DisplayContext::present()
{
    if (!params_.visible)
        return;
    ++layer_.presentSpans;
    // A showing Stage3D plane presents the screen itself.
    if (stage3DPresents)
        return;
    std::lock_guard<std::recursive_mutex> gpu(gpuLock_);
    const bool foreign = lockReason_ != kReasonPresent || lockHolder_ != this;
    noteLockHolder(kReasonPresent, this);
    if (!makeCurrent() || !bindScreen(false, nullptr, true))
        return;
    if (foreign)
        resetGLState();
    prepareScreen();
    drawBacking();
    // Resolved once this frame's pixels are all in the drawing buffer.
    if (screenUsesTarget_)
        screenTarget_->resolve(nullptr);
    drainGLErrors();
    presentDrawable();
}

void GLES2DisplayContext::drawStage3DOutput(uint32_t texture, const SurfaceRect& destination)
{
    if (destination.empty())
        return;
    const auto& f = gl();
    f.ActiveTexture(GL_TEXTURE0);
    f.BindTexture(GL_TEXTURE_2D, texture);
    // The texture's bottom row is the destination's last.
    const float x0 = float(destination.xMin), x1 = float(destination.xMax), y0 = float(destination.yMin), y1 = float(destination.yMax);
    const BlitProgramSet::Vertex corners[4] = {{x0, y0, 0, 1}, {x1, y0, 1, 1}, {x0, y1, 0, 0}, {x1, y1, 1, 0}};
    blits_.draw(projection_, corners, nullptr, false, 0, 0);
    f.BindTexture(GL_TEXTURE_2D, 0);
}

bool GLES2DisplayContext::presentDrawable()
{
    return glContext_ && glContext_->presentDrawable();
}

int32_t GLES2DisplayContext::backingHeight() const
{
    const PlatformSurface* surface = backingSurface();
    return surface ? surface->height() : height_;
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
        if (error == GL_OUT_OF_MEMORY)
            reportGPUFailure();
    }
    return last;
}

} // namespace render
