#include "render/gpu/VideoPlaneSet.h"

#include "codecs/YuvCoefficients.h"
#include "platform/host/eagl/GLFunctions.h"
#include "player/ScopedLock.h"
#include "render/gpu/GLCapabilities.h"
#include "render/gpu/TextureOwner.h"
#include "render/gpu/TextureSampling.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace render {

namespace {

using platform::eagl::gl;

} // namespace

void yuvColourMatrix(int32_t code, bool fullRange, float matrix[12], int32_t& blackLevel)
{
    const auto [kb, kr] = codecs::yuvCoefficients(code);
    const double kg = 1 - kb - kr;
    const double luma = fullRange ? 1.0 : 255.0 / 219.0;
    const double chroma = fullRange ? 1.0 : 255.0 / 224.0;
    const double rows[3][3] = {
        {luma, 2 * (1 - kr) * chroma, 0},
        {luma, -2 * (1 - kr) * kr / kg * chroma, -2 * (1 - kb) * kb / kg * chroma},
        {luma, 0, 2 * (1 - kb) * chroma},
    };
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
            matrix[row * 4 + column] = float(rows[row][column]);
        matrix[row * 4 + 3] = 0;
    }
    blackLevel = fullRange ? 0 : 16;
}

// ---- Frame slots ----

GLFramePlane::GLFramePlane(VideoPlaneSet& owner, int32_t width, int32_t height, bool powerOfTwo)
    : owner_(owner), powerOfTwo_(powerOfTwo), planes_(width, height, false, powerOfTwo)
{
    lock_.initMutex();
    planes_.allocate();
}

GLFramePlane::~GLFramePlane()
{
    releaseTextures();
    lock_.destroyMutex();
}

bool GLFramePlane::resize(int32_t width, int32_t height)
{
    player::ScopedLock hold(lock_);
    if (width == planes_.width() && height == planes_.height())
        return true;
    const bool rgba = planes_.format() == VideoFramePlanes::kFormatRgba;
    releaseTextures();
    planes_.~VideoFramePlanes();
    new (&planes_) VideoFramePlanes(width, height, false, powerOfTwo_);
    if (rgba)
        planes_.switchToRgba();
    return planes_.allocate();
}

void GLFramePlane::uploadYUV(const uint8_t* const planes[3], int32_t first, int32_t count, int32_t yRowBytes, int32_t chromaRowBytes)
{
    player::ScopedLock hold(lock_);
    const uint8_t* const withoutAlpha[4] = {planes[0], planes[1], planes[2], nullptr};
    planes_.uploadYuv(withoutAlpha, first, count, yRowBytes, chromaRowBytes, 0);
}

void GLFramePlane::uploadRGB(const uint8_t* pixels, int32_t rowBytes, bool is24Bit)
{
    player::ScopedLock hold(lock_);
    if (planes_.format() != VideoFramePlanes::kFormatRgba && !switchToRGBA())
        return;
    planes_.uploadRgb(pixels, rowBytes, is24Bit);
}

bool GLFramePlane::switchToRGBA()
{
    player::ScopedLock hold(lock_);
    if (!planes_.switchToRgba())
        return true;
    releaseTextures();
    return planes_.allocate();
}

bool GLFramePlane::makeTexturesCurrent()
{
    player::ScopedLock hold(lock_);
    if (!planes_.allocated())
        return false;
    if (!planes_.texturesMade) {
        if (!planes_.makeTextures(GL_LINEAR, true))
            return false;
        planes_.dirty = false;
        return true;
    }
    return !planes_.dirty || planes_.uploadTextures();
}

bool GLFramePlane::bind(int32_t unit, int32_t mode)
{
    if (!makeTexturesCurrent())
        return false;
    planes_.bind(unit, mode == 2 ? GL_LINEAR : GL_NEAREST);
    return true;
}

uint32_t GLFramePlane::firstPlaneTexture(int32_t unit)
{
    if (!makeTexturesCurrent())
        return 0;
    gl().ActiveTexture(GLenum(GL_TEXTURE0 + unit));
    gl().BindTexture(GL_TEXTURE_2D, planes_.plane(0).name);
    return planes_.plane(0).name;
}

int32_t GLFramePlane::drawOverlay(float originX, float originY, BlitProgramSet& blits, const float projection[4])
{
    return owner_.overlayBuffer().draw(originX, originY, blits, projection);
}

// ---- Overlay ----

GLOverlayBuffer::GLOverlayBuffer()
{
    lock_.initMutex();
}

GLOverlayBuffer::~GLOverlayBuffer()
{
    for (Buffer& buffer : buffers_)
        if (buffer.name)
            gl().DeleteTextures(1, &buffer.name);
    lock_.destroyMutex();
}

void GLOverlayBuffer::setSize(int32_t width, int32_t height)
{
    player::ScopedLock hold(lock_);
    wantedWidth_ = width;
    wantedHeight_ = height;
}

uint8_t* GLOverlayBuffer::backBuffer(const Rect& rect, int32_t& rowBytes)
{
    player::ScopedLock hold(lock_);
    Buffer& back = buffers_[size_t(1 - front_)];
    const size_t needed = size_t(wantedWidth_) * 4 * size_t(wantedHeight_);
    if (back.capacity < needed) {
        back.pixels.reset(new (std::nothrow) uint8_t[needed]());
        back.capacity = back.pixels ? needed : 0;
        back.remake = true;
    }
    if (back.width != wantedWidth_ || back.height != wantedHeight_) {
        back.width = wantedWidth_;
        back.height = wantedHeight_;
        back.rowBytes = wantedWidth_ * 4;
        back.remake = true;
    }
    rowBytes = back.rowBytes;
    return back.pixels ? back.pixels.get() + rect.y * back.rowBytes + rect.x * 4 : nullptr;
}

void GLOverlayBuffer::publish(const Rect* destinations, const Rect* sources, int32_t count)
{
    player::ScopedLock hold(lock_);
    count_ = std::clamp(count, 0, 2);
    front_ = 1 - front_;
    buffers_[size_t(front_)].dirty = true;
    for (int32_t i = 0; i < count_; ++i) {
        destinations_[size_t(i)] = destinations[i];
        sources_[size_t(i)] = sources[i];
    }
}

void GLOverlayBuffer::reset()
{
    player::ScopedLock hold(lock_);
    for (Buffer& buffer : buffers_) {
        buffer.remake = true;
        buffer.dirty = true;
        buffer.name = 0;
        buffer.pixels.reset();
        buffer.capacity = 0;
    }
    count_ = 0;
    front_ = 0;
}

int32_t GLOverlayBuffer::draw(float originX, float originY, BlitProgramSet& blits, const float projection[4])
{
    player::ScopedLock hold(lock_);
    Buffer& front = buffers_[size_t(front_)];
    if (count_ == 0 || !front.pixels || front.width <= 0 || front.height <= 0)
        return 0;
    const auto& f = gl();
    f.ActiveTexture(GL_TEXTURE0);
    if (front.remake || !front.name) {
        if (front.name)
            f.DeleteTextures(1, &front.name);
        f.GenTextures(1, &front.name);
        f.BindTexture(GL_TEXTURE_2D, front.name);
        setClampedSampling(f, GL_LINEAR);
        f.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, front.width, front.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, front.pixels.get());
        front.remake = false;
        front.dirty = false;
    } else {
        f.BindTexture(GL_TEXTURE_2D, front.name);
        if (front.dirty) {
            f.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, front.width, front.height, GL_RGBA, GL_UNSIGNED_BYTE, front.pixels.get());
            front.dirty = false;
        }
    }
    int32_t drawn = 0;
    for (int32_t i = 0; i < count_; ++i) {
        const Rect& d = destinations_[size_t(i)];
        const Rect& s = sources_[size_t(i)];
        const float x0 = float(d.x) + originX;
        const float y0 = float(d.y) + originY;
        const float x1 = x0 + float(d.width);
        const float y1 = y0 + float(d.height);
        const float u0 = float(s.x) / float(front.width);
        const float v0 = float(s.y) / float(front.height);
        const float u1 = float(s.x + s.width) / float(front.width);
        const float v1 = float(s.y + s.height) / float(front.height);
        const BlitProgramSet::Vertex corners[4] = {{x0, y0, u0, v0}, {x1, y0, u1, v0}, {x0, y1, u0, v1}, {x1, y1, u1, v1}};
        if (blits.draw(projection, corners, nullptr, true, 1, 0))
            ++drawn;
    }
    f.BindTexture(GL_TEXTURE_2D, 0);
    return drawn;
}

// ---- Converter ----

VideoFrameConverter::~VideoFrameConverter()
{
    release();
}

void VideoFrameConverter::release(bool deleteNames)
{
    if (deleteNames) {
        if (texture_)
            gl().DeleteTextures(1, &texture_);
        if (framebuffer_)
            gl().DeleteFramebuffers(1, &framebuffer_);
        blits_.release();
    } else {
        blits_.reset();
    }
    texture_ = 0;
    framebuffer_ = 0;
    // The frame is drawn again into the new texture.
    dirty_ = true;
}

bool VideoFrameConverter::convert(GLFramePlane& frame, const float matrix[12], int32_t blitKind, int32_t blackLevel, float scaleX,
                                  float scaleY)
{
    if (!dirty_)
        return true;
    dirty_ = false;
    const int32_t width = frame.frameWidth();
    const int32_t height = frame.frameHeight();
    if (width <= 0 || height <= 0)
        return false;
    const auto& f = gl();
    if (width != width_ || height != height_) {
        if (texture_)
            f.DeleteTextures(1, &texture_);
        texture_ = 0;
        width_ = width;
        height_ = height;
        allocatedWidth_ = VideoFramePlanes::allocatedSide(width, false);
        allocatedHeight_ = VideoFramePlanes::allocatedSide(height, false);
    }
    if (!texture_) {
        f.GenTextures(1, &texture_);
        f.BindTexture(GL_TEXTURE_2D, texture_);
        setClampedSampling(f, GL_LINEAR);
        f.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        f.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, allocatedWidth_, allocatedHeight_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        if (framebuffer_) {
            f.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
            f.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
        }
    }
    GLint previous = 0;
    f.GetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    if (!framebuffer_) {
        f.GenFramebuffers(1, &framebuffer_);
        f.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        f.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    } else {
        f.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    }
    const bool complete = f.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
        f.Disable(GL_SCISSOR_TEST);
        f.Disable(GL_BLEND);
        f.Disable(GL_DEPTH_TEST);
        f.Disable(GL_STENCIL_TEST);
        f.Disable(GL_CULL_FACE);
        f.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        f.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        f.BindBuffer(GL_ARRAY_BUFFER, 0);
        f.Viewport(0, 0, allocatedWidth_, allocatedHeight_);
        if (scaleX == 1 && scaleY == 1) {
            scaleX = 1.0f / float(allocatedWidth_);
            scaleY = 1.0f / float(allocatedHeight_);
        }
        const float projection[4] = {2.0f / float(allocatedWidth_), -2.0f / float(allocatedHeight_), -1, 1};
        const auto w = float(allocatedWidth_);
        const auto h = float(allocatedHeight_);
        const float u = w * scaleX;
        const float v = h * scaleY;
        const BlitProgramSet::Vertex corners[4] = {{0, 0, 0, 0}, {w, 0, u, 0}, {0, h, 0, v}, {w, h, u, v}};
        // Drawn texel for texel: nearest sampling keeps each chroma sample on its 2×2 block.
        if (frame.bind(0, 0)) {
            blits_.draw(projection, corners, matrix, false, blitKind, blackLevel);
            frame.unbind(0);
        }
    }
    f.BindFramebuffer(GL_FRAMEBUFFER, 0);
    f.BindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    return complete;
}

// ---- Plane sets ----

VideoPlaneSet::VideoPlaneSet(TextureOwner& owner, VideoPlaneNode& node) : owner_(owner), node_(node) {}

VideoPlaneSet::~VideoPlaneSet()
{
    releaseTextures();
}

GLFramePlane* VideoPlaneSet::createFrame(int32_t index, int32_t width, int32_t height)
{
    if (index < 0 || index >= kSlots)
        return nullptr;
    frames_[size_t(index)] = std::make_unique<GLFramePlane>(*this, width, height, owner_.capabilities().powerOfTwoTextures);
    return frames_[size_t(index)].get();
}

void VideoPlaneSet::deleteFrame(int32_t index)
{
    if (index < 0 || index >= kSlots)
        return;
    if (node_.current == index)
        node_.current = -1;
    frames_[size_t(index)].reset();
}

bool VideoPlaneSet::selectFrame(GLFramePlane* frame)
{
    needsConversion_ = true;
    converter_.markDirty();
    for (int32_t slot = 0; slot < kSlots; ++slot) {
        if (!frame || frames_[size_t(slot)].get() != frame)
            continue;
        node_.current = slot;
        node_.needsRedraw = true;
        if (frame->frameWidth() != node_.frameWidth || frame->frameHeight() != node_.frameHeight) {
            node_.frameWidth = frame->frameWidth();
            node_.frameHeight = frame->frameHeight();
            node_.update(false);
        }
        return true;
    }
    return false;
}

GLFramePlane* VideoPlaneSet::currentFrame() const
{
    return node_.current >= 0 && node_.current < kSlots ? frames_[size_t(node_.current)].get() : nullptr;
}

uint32_t VideoPlaneSet::textureName(int32_t unit)
{
    GLFramePlane* frame = currentFrame();
    if (!frame)
        return 0;
    if (converter_.texture())
        return converter_.texture();
    return frame->firstPlaneTexture(unit);
}

uint32_t VideoPlaneSet::textureTarget() const
{
    return currentFrame() ? GL_TEXTURE_2D : 0;
}

bool VideoPlaneSet::convertCurrentFrame(int32_t formatCode, bool fullRange, bool& drawn)
{
    GLFramePlane* frame = currentFrame();
    if (!frame || !needsConversion_)
        return true;
    drawn = true;
    needsConversion_ = false;
    float matrix[12];
    int32_t blackLevel = 0;
    yuvColourMatrix(formatCode, fullRange, matrix, blackLevel);
    return converter_.convert(*frame, matrix, frame->planes().blitKind(), blackLevel, frame->planes().widthScale(),
                              frame->planes().heightScale());
}

void VideoPlaneSet::releaseTextures(bool deleteNames)
{
    for (auto& frame : frames_)
        if (frame)
            frame->releaseTextures(!deleteNames);
    converter_.release(deleteNames);
    needsConversion_ = true;
}

DisplayVideoPlaneSet::DisplayVideoPlaneSet(TextureOwner& owner, VideoPlaneNode& node) : VideoPlaneSet(owner, node)
{
    if (GLResourceList* resources = owner.resources())
        resources->add(*this);
}

DisplayVideoPlaneSet::~DisplayVideoPlaneSet()
{
    if (GLResourceList* resources = owner().resources())
        resources->remove(*this);
}

bool DisplayVideoPlaneSet::selectFrame(GLFramePlane* frame)
{
    VideoPlaneSet::selectFrame(frame);
    return false;
}

void DisplayVideoPlaneSet::lockCurrentFrame()
{
    if (GLFramePlane* frame = currentFrame())
        frame->lockFrame();
}

void DisplayVideoPlaneSet::unlockCurrentFrame()
{
    if (GLFramePlane* frame = currentFrame())
        frame->unlockFrame();
}

} // namespace render
