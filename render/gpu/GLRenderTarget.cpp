#include "render/gpu/GLRenderTarget.h"

#include "platform/host/eagl/GLFunctions.h"
#include "render/gpu/FramebufferConfig.h"
#include "render/gpu/GLCapabilities.h"
#include "render/gpu/SurfaceSizes.h"
#include "render/gpu/TextureSampling.h"

#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cmath>

namespace render {

namespace {

using platform::eagl::gl;

constexpr GLenum kReadFramebuffer = 0x8CA8, kDrawFramebuffer = 0x8CA9;
constexpr GLenum kCoverageComponentNV = 0x8ED0, kCoverageAttachmentNV = 0x8ED2;
constexpr uint32_t kDirtyAll = 0x0F;

using MultisampleStorage = void (*)(GLenum, GLsizei, GLenum, GLsizei, GLsizei);
using CoverageStorage = void (*)(GLenum, GLsizei, GLsizei, GLenum, GLsizei, GLsizei);
using BlitFramebuffer = void (*)(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum);
using AppleResolve = void (*)();
using DiscardFramebuffer = void (*)(GLenum, GLsizei, const GLenum*);


bool hasGLError()
{
    bool any = false;
    while (gl().GetError() != GL_NO_ERROR)
        any = true;
    return any;
}

} // namespace

void GLRenderTarget::setScreenSize(int32_t width, int32_t height)
{
    screen_ = true;
    texture_ = 0;
    width_ = width;
    height_ = height;
}

void GLRenderTarget::setOffscreenSize(int32_t width, int32_t height)
{
    screen_ = false;
    texture_ = 0;
    width_ = width;
    height_ = height;
}

void GLRenderTarget::setTextureTarget(uint32_t texture, int32_t width, int32_t height, bool drawStraight)
{
    screen_ = false;
    texture_ = texture;
    width_ = width;
    height_ = height;
    drawStraight_ = drawStraight;
}

bool GLRenderTarget::needsRebuild() const
{
    return rebuild_ || screen_ != built_.screen || (texture_ != 0) != built_.texture || width_ != built_.width ||
           height_ != built_.height || drawStraight_ != built_.drawStraight || level_ != built_.level || screenLike_ != built_.screenLike ||
           (!screenLike_ || depthStencil_) != built_.depthStencil;
}

bool GLRenderTarget::attachExternalRenderbuffer(uint32_t renderbuffer, bool force)
{
    if (force || renderbuffer != renderbuffers_[kExternal].name)
        rebuild_ = true;
    renderbuffers_[kExternal].name = renderbuffer;
    return !needsRebuild() || build();
}

bool GLRenderTarget::ensureRenderbuffer(int32_t slot, const uint32_t* formats, int32_t formatCount, int32_t width, int32_t height,
                                        int32_t samples, int32_t coverage, bool exact)
{
    Renderbuffer& buffer = renderbuffers_[slot];
    const bool fits = exact ? buffer.width == width && buffer.height == height : buffer.width >= width && buffer.height >= height;
    if (buffer.name && fits && buffer.samples == samples)
        return true;
    if (!exact) {
        width = std::max(width, buffer.width);
        height = std::max(height, buffer.height);
    }
    deleteRenderbuffer(slot);
    const GLCapabilities& caps = host_.capabilities();
    const auto& f = gl();
    f.GenRenderbuffers(1, &buffer.name);
    f.BindRenderbuffer(GL_RENDERBUFFER, buffer.name);
    hasGLError();
    for (int32_t i = 0; i < formatCount; ++i) {
        if (coverage > 1 && caps.coverageStorage)
            reinterpret_cast<CoverageStorage>(caps.coverageStorage)(GL_RENDERBUFFER, coverage, samples, formats[i], width, height);
        else if (samples > 1 && caps.multisampleStorage)
            reinterpret_cast<MultisampleStorage>(caps.multisampleStorage)(GL_RENDERBUFFER, samples, formats[i], width, height);
        else if (samples > 1)
            break;
        else
            f.RenderbufferStorage(GL_RENDERBUFFER, formats[i], width, height);
        if (!hasGLError()) {
            buffer.width = width;
            buffer.height = height;
            buffer.samples = samples;
            return true;
        }
    }
    deleteRenderbuffer(slot);
    return false;
}

void GLRenderTarget::deleteRenderbuffer(int32_t slot)
{
    Renderbuffer& buffer = renderbuffers_[slot];
    if (buffer.name && slot != kExternal)
        gl().DeleteRenderbuffers(1, &buffer.name);
    if (slot != kExternal)
        buffer = Renderbuffer {};
}

bool GLRenderTarget::build()
{
    if (width_ <= 0 || height_ <= 0)
        return false;
    const GLCapabilities& caps = host_.capabilities();
    const MultisampleMode mode = host_.multisampleTables().levels[screen_ ? 1 : 0][screenLike_ ? 0 : std::clamp(level_, 0, 3)];
    const bool multisampled = mode.colorSamples >= 2 || mode.coverageSamples > 1;
    const uint32_t external = renderbuffers_[kExternal].name;

    // Supersampling draws at twice the size (less when that would pass the surface limit).
    float factor = 1;
    if (mode.supersampleFactor > 1) {
        const int32_t side = std::max(width_, height_);
        factor = 2 * side <= caps.maxSurfaceSize || caps.maxSurfaceSize <= 0 ? 2.0f : float(caps.maxSurfaceSize) / float(side);
    }
    int32_t width = int32_t(std::lround(float(width_) * factor)), height = int32_t(std::lround(float(height_) * factor));
    const bool ownColour = multisampled || factor > 1 || (!screen_ && !texture_ && !drawStraight_);
    if (!screen_ && caps.powerOfTwoTextures) {
        width = nextPowerOfTwo(width);
        height = nextPowerOfTwo(height);
    }
    // Attachments beside a texture or the layer's renderbuffer take its size: OpenGL ES 2 wants
    // every attachment of a framebuffer equally large.
    const bool drawsIntoFinal = !ownColour;
    const bool exact = drawsIntoFinal && (texture_ || screen_);
    if (screen_ && !external)
        return false;
    if (!exact && !screen_) {
        width = roundUpTo32(width);
        height = roundUpTo32(height);
    }
    const int32_t samples = multisampled ? mode.colorSamples : 0;
    const auto& f = gl();

    if (ownColour) {
        uint32_t formats[] = {GL_RGBA8_OES, GL_RGBA4, GL_RGBA};
        if (caps.sixteenBitColorBuffers)
            std::swap(formats[0], formats[1]);
        if (!ensureRenderbuffer(kColour, formats, 3, width, height, samples, mode.coverage ? mode.coverageSamples : 0, false)) {
            release();
            return false;
        }
    } else {
        deleteRenderbuffer(kColour);
    }
    const bool wantsDepth = !screenLike_ || depthStencil_;
    if (wantsDepth) {
        const uint32_t packed[] = {GL_DEPTH24_STENCIL8_OES};
        const uint32_t depth[] = {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT};
        const uint32_t stencil[] = {GL_STENCIL_INDEX8};
        const bool made = caps.packedDepthStencil
                              ? ensureRenderbuffer(kDepthStencil, packed, 1, width, height, samples, 0, exact)
                              : ensureRenderbuffer(kDepth, depth, 2, width, height, samples, 0, exact) &&
                                    ensureRenderbuffer(kStencil, stencil, 1, width, height, samples, 0, exact);
        if (!made) {
            release();
            return false;
        }
    } else {
        deleteRenderbuffer(kDepthStencil);
        deleteRenderbuffer(kDepth);
        deleteRenderbuffer(kStencil);
    }
    if (mode.coverage && caps.coverageStorage) {
        const uint32_t coverage[] = {kCoverageComponentNV};
        if (!ensureRenderbuffer(kCoverage, coverage, 1, width, height, samples, mode.coverageSamples, false)) {
            release();
            return false;
        }
    }

    // One framebuffer draws; a second takes the resolved result when the drawing one is not final.
    const bool hasFinal = screen_ || texture_;
    const int32_t count = ownColour && hasFinal ? 2 : 1;
    for (int32_t i = count; i < framebufferCount_; ++i) {
        host_.setDirtyBits(0x01);
        f.DeleteFramebuffers(1, &framebuffers_[i]);
        framebuffers_[i] = 0;
    }
    for (int32_t i = framebufferCount_; i < count; ++i)
        f.GenFramebuffers(1, &framebuffers_[i]);
    framebufferCount_ = count;
    steps_.clear();
    hasGLError();
    for (int32_t i = 0; i < count; ++i) {
        f.BindFramebuffer(GL_FRAMEBUFFER, framebuffers_[i]);
        f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
        f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
        f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        const bool drawing = i == 0;
        if (drawing && ownColour)
            f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers_[kColour].name);
        else if (screen_)
            f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, external);
        else
            f.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
        if (drawing && wantsDepth) {
            const uint32_t depth = caps.packedDepthStencil ? renderbuffers_[kDepthStencil].name : renderbuffers_[kDepth].name;
            const uint32_t stencil = caps.packedDepthStencil ? renderbuffers_[kDepthStencil].name : renderbuffers_[kStencil].name;
            f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
            f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil);
        }
        if (drawing && renderbuffers_[kCoverage].name)
            f.FramebufferRenderbuffer(GL_FRAMEBUFFER, kCoverageAttachmentNV, GL_RENDERBUFFER, renderbuffers_[kCoverage].name);
        if (f.GetError() == GL_OUT_OF_MEMORY || f.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            release();
            return false;
        }
    }
    host_.setDirtyBits(0x01);
    if (count == 2) {
        if (caps.blitFramebuffer)
            steps_.push_back({0, 0, 1});
        else if (caps.appleResolve && multisampled)
            steps_.push_back({1, 0, 1});
        else if (!multisampled && texture_)
            steps_.push_back({2, 0, 1});
        else {
            release();
            return false;
        }
    }
    drawsIntoRenderbuffer_ = ownColour;
    factor_ = factor;
    allocatedWidth_ = width;
    allocatedHeight_ = height;
    drawingWidth_ = int32_t(float(width) / factor);
    drawingHeight_ = int32_t(float(height) / factor);
    if (screen_ || exact) {
        drawingWidth_ = width_;
        drawingHeight_ = height_;
    }
    built_ = {screen_, texture_ != 0, drawStraight_, width_, height_, level_, screenLike_, wantsDepth};
    rebuild_ = false;
    return true;
}

bool GLRenderTarget::bind(const SurfaceRect* viewport, bool setViewport)
{
    if (needsRebuild() && !build())
        return false;
    if (framebufferCount_ == 0)
        return false;
    const auto& f = gl();
    // The texture of this borrower may differ from the last one's.
    if (texture_ && !screen_) {
        const int32_t target = drawsIntoRenderbuffer_ ? 1 : 0;
        f.BindFramebuffer(GL_FRAMEBUFFER, framebuffers_[target]);
        f.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
        host_.setDirtyBits(0x01);
        if (f.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            return false;
    }
    host_.bindFramebuffer(framebuffers_[0]);
    if (setViewport) {
        const SurfaceRect all{0, drawingWidth_, 0, drawingHeight_};
        const SurfaceRect& r = viewport ? *viewport : all;
        host_.setViewport(r.xMin, r.xMax, r.yMin, r.yMax, factor_);
    }
    return true;
}

void GLRenderTarget::detachTexture()
{
    if (!texture_ || screen_)
        return;
    const auto& f = gl();
    const int32_t target = drawsIntoRenderbuffer_ ? 1 : 0;
    if (target < framebufferCount_) {
        f.BindFramebuffer(GL_FRAMEBUFFER, framebuffers_[target]);
        f.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        host_.setDirtyBits(0x01);
    }
    texture_ = 0;
}

bool GLRenderTarget::bindResultTexture(int32_t unit, int32_t filter)
{
    if (needsRebuild() && !build())
        return false;
    if (!texture_)
        return false;
    bindFilteredTexture(gl(), unit, texture_, filter);
    return true;
}

void GLRenderTarget::resolve(const SurfaceRect* rect)
{
    if (needsRebuild() || steps_.empty())
        return;
    const SurfaceRect all{0, drawingWidth_, 0, drawingHeight_};
    const SurfaceRect cut = rect ? rect->intersect(all) : all;
    if (cut.empty())
        return;
    const SurfaceRect scaled{int32_t(std::floor(float(cut.xMin) * factor_)), int32_t(std::ceil(float(cut.xMax) * factor_)),
                             int32_t(std::floor(float(cut.yMin) * factor_)), int32_t(std::ceil(float(cut.yMax) * factor_))};
    const GLCapabilities& caps = host_.capabilities();
    const auto& f = gl();
    for (const Step& step : steps_) {
        GLenum bound = GL_FRAMEBUFFER;
        if (step.mode == 0) {
            f.BindFramebuffer(kReadFramebuffer, framebuffers_[step.source]);
            f.BindFramebuffer(kDrawFramebuffer, framebuffers_[step.destination]);
            reinterpret_cast<BlitFramebuffer>(caps.blitFramebuffer)(scaled.xMin, scaled.yMin, scaled.xMax, scaled.yMax, cut.xMin, cut.yMin,
                                                                     cut.xMax, cut.yMax, GL_COLOR_BUFFER_BIT,
                                                                     factor_ == 1 ? GL_NEAREST : GL_LINEAR);
            bound = kReadFramebuffer;
        } else if (step.mode == 1) {
            f.BindFramebuffer(kReadFramebuffer, framebuffers_[step.source]);
            f.BindFramebuffer(kDrawFramebuffer, framebuffers_[step.destination]);
            f.Enable(GL_SCISSOR_TEST);
            f.Scissor(cut.xMin, cut.yMin, cut.width(), cut.height());
            reinterpret_cast<AppleResolve>(caps.appleResolve)();
            bound = kReadFramebuffer;
        } else {
            f.BindFramebuffer(GL_FRAMEBUFFER, framebuffers_[step.source]);
            f.ActiveTexture(GL_TEXTURE0);
            f.BindTexture(GL_TEXTURE_2D, texture_);
            f.CopyTexSubImage2D(GL_TEXTURE_2D, 0, cut.xMin, cut.yMin, scaled.xMin, scaled.yMin, cut.width(), cut.height());
            f.BindTexture(GL_TEXTURE_2D, 0);
        }
        // What only served the drawing need not be kept once the screen has its pixels.
        if (screen_ && caps.discardFramebuffer && caps.discard) {
            GLenum attachments[3];
            GLsizei count = 0;
            if (built_.depthStencil) {
                attachments[count++] = GL_DEPTH_ATTACHMENT;
                attachments[count++] = GL_STENCIL_ATTACHMENT;
            }
            if (renderbuffers_[kColour].samples > 1)
                attachments[count++] = GL_COLOR_ATTACHMENT0;
            if (count)
                reinterpret_cast<DiscardFramebuffer>(caps.discardFramebuffer)(bound, count, attachments);
        }
    }
    f.BindFramebuffer(GL_FRAMEBUFFER, framebuffers_[0]);
    host_.setDirtyBits(kDirtyAll);
}

void GLRenderTarget::release()
{
    const auto& f = gl();
    for (int32_t i = 0; i < framebufferCount_; ++i) {
        if (framebuffers_[i])
            f.DeleteFramebuffers(1, &framebuffers_[i]);
        framebuffers_[i] = 0;
    }
    if (framebufferCount_)
        host_.setDirtyBits(0x01);
    framebufferCount_ = 0;
    for (int32_t slot = 0; slot < kSlots; ++slot)
        deleteRenderbuffer(slot);
    steps_.clear();
    rebuild_ = true;
}

void GLRenderTarget::forgetNames()
{
    for (uint32_t& framebuffer : framebuffers_)
        framebuffer = 0;
    framebufferCount_ = 0;
    for (int32_t slot = 0; slot < kSlots; ++slot)
        if (slot != kExternal)
            renderbuffers_[slot] = Renderbuffer {};
    steps_.clear();
    rebuild_ = true;
}

} // namespace render
