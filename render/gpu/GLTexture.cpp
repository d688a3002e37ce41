#include "render/gpu/GLTexture.h"

#include "platform/host/eagl/GLFunctions.h"
#include "render/gpu/GLCapabilities.h"
#include "render/gpu/SurfaceSizes.h"
#include "render/gpu/TextureOwner.h"
#include "render/gpu/TextureSampling.h"

#include <GLES2/gl2ext.h>

#include <cstring>

namespace render {

namespace {

using platform::eagl::gl;

void drainErrors()
{
    while (gl().GetError() != GL_NO_ERROR) {
    }
}

} // namespace

GLTexture::GLTexture(TextureOwner& owner, int32_t width, int32_t height, uint32_t flags)
    : PlatformSurface(width, height, 2, flags), owner_(owner), glFormat_(GL_RGBA), filter_(GL_NEAREST)
{
    if (GLResourceList* resources = owner_.resources())
        resources->add(registration_);
}

GLTexture::~GLTexture()
{
    if (GLResourceList* resources = owner_.resources())
        resources->remove(registration_);
    releaseGL();
}

void GLTexture::Registration::releaseGL(bool current)
{
    if (current)
        texture_.releaseGL();
    else
        texture_.forgetGL();
}

void GLTexture::Registration::recreateGL()
{
    if (texture_.textureName() == 0)
        texture_.allocate();
}

bool GLTexture::hasContent() const
{
    return texture_ != 0 || (owner_.hasRenderer() && (flags() & kDisplayBacking));
}

int32_t GLTexture::formatFlags() const
{
    return allocatedWidth_ == width() && allocatedHeight_ == height() ? 4 : 4 + 0x40;
}

bool GLTexture::chooseAllocation()
{
    const GLCapabilities& caps = owner_.capabilities();
    if (flags() & kNoCpuPixels) {
        pixelFormat_ = 2;
    } else if (owner_.contextKind() == 1 && caps.appleTextureFormatBGRA8888) {
        glFormat_ = GL_BGRA_EXT;
        pixelFormat_ = 2;
    }
    if (width() > caps.maxSurfaceSize || height() > caps.maxSurfaceSize)
        return false;
    allocatedWidth_ = caps.powerOfTwoTextures ? nextPowerOfTwo(width()) : width();
    allocatedHeight_ = caps.powerOfTwoTextures ? nextPowerOfTwo(height()) : height();
    allocatedWidth_ = roundUpTo32(allocatedWidth_);
    allocatedHeight_ = roundUpTo32(allocatedHeight_);
    return true;
}

bool GLTexture::allocate()
{
    if (width() == 0 || height() == 0)
        return true;
    if (!chooseAllocation())
        return false;
    if (owner_.hasRenderer() && (flags() & kDisplayBacking))
        return true;
    const auto& f = gl();
    drainErrors();
    GLuint name = 0;
    f.GenTextures(1, &name);
    if (name == 0)
        return false;
    texture_ = name;
    f.BindTexture(GL_TEXTURE_2D, name);
    const bool sixteen = (flags() & kSixteenBit) && owner_.hasRenderer();
    if (!owner_.hasRenderer())
        f.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    f.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, allocatedWidth_, allocatedHeight_, 0, sixteen ? GL_RGBA : glFormat_,
                 sixteen ? GL_UNSIGNED_SHORT_4_4_4_4 : GL_UNSIGNED_BYTE, nullptr);
    if (f.GetError() != GL_NO_ERROR)
        return false;
    setClampedSampling(f, filter_);
    return true;
}

void GLTexture::releaseGL()
{
    if (texture_ != 0 && owner_.makeCurrent())
        gl().DeleteTextures(1, &texture_);
    forgetGL();
}

void GLTexture::forgetGL()
{
    texture_ = 0;
    allocatedWidth_ = allocatedHeight_ = 0;
    pixels_ = nullptr;
}

bool GLTexture::bindTexture(int32_t unit, int32_t filterKind)
{
    if (texture_ == 0)
        return false;
    const auto& f = gl();
    f.ActiveTexture(GL_TEXTURE0 + unit);
    f.BindTexture(GL_TEXTURE_2D, texture_);
    const int32_t wanted = filterKind == 2 ? GL_LINEAR : GL_NEAREST;
    if (wanted != filter_) {
        filter_ = wanted;
        f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, wanted);
        f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, wanted);
    }
    return true;
}

void GLTexture::unbindTexture(int32_t unit)
{
    gl().ActiveTexture(GL_TEXTURE0 + unit);
    gl().BindTexture(GL_TEXTURE_2D, 0);
}

bool GLTexture::prepareLock(const SurfaceRect& rect)
{
    if (owner_.hasRenderer() && (flags() & (kDisplayBacking | kNoCpuPixels)))
        return true;
    const int32_t rowBytes = rect.width() * 4;
    uploadBuffer_.reset(new uint8_t[size_t(rowBytes) * rect.height()]);
    uploadRect_ = rect;
    rowBytes_ = rowBytes;
    // The origin lies before the buffer so that pixel (x min, y min) is its first byte.
    pixels_ = uploadBuffer_.get() - std::ptrdiff_t(rect.yMin) * rowBytes - std::ptrdiff_t(rect.xMin) * 4;
    return true;
}

void GLTexture::commitUnlock(bool discard)
{
    if (!uploadBuffer_)
        return;
    if (!discard && texture_ != 0) {
        std::lock_guard<std::recursive_mutex> gpu(owner_.gpuLock());
        if (owner_.makeCurrent()) {
            const auto& f = gl();
            f.BindTexture(GL_TEXTURE_2D, texture_);
            f.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
            f.TexSubImage2D(GL_TEXTURE_2D, 0, uploadRect_.xMin, uploadRect_.yMin, uploadRect_.width(), uploadRect_.height(), glFormat_,
                            GL_UNSIGNED_BYTE, uploadBuffer_.get());
        }
    }
    uploadBuffer_.reset();
    pixels_ = nullptr;
    rowBytes_ = 0;
}

bool GLLockableTexture::allocate()
{
    if (!GLTexture::allocate())
        return false;
    if (width() == 0 || height() == 0)
        return true;
    buffer_.reset(new (std::nothrow) uint8_t[size_t(width()) * height() * 4]);
    rowBytes_ = 0;
    return buffer_ != nullptr;
}

bool GLLockableTexture::prepareLock(const SurfaceRect& rect)
{
    if (!buffer_)
        return false;
    lockedRect_ = rect;
    rowBytes_ = rect.width() * 4;
    pixels_ = buffer_.get() - std::ptrdiff_t(rect.yMin) * rowBytes_ - std::ptrdiff_t(rect.xMin) * 4;
    return true;
}

void GLLockableTexture::commitUnlock(bool discard)
{
    if (!discard && texture_ != 0 && buffer_) {
        // The context switch and the upload run under the display's GPU lock, never the spin lock.
        std::lock_guard<std::recursive_mutex> gpu(owner_.gpuLock());
        if (owner_.makeCurrent()) {
            const auto& f = gl();
            f.BindTexture(GL_TEXTURE_2D, texture_);
            f.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
            f.TexSubImage2D(GL_TEXTURE_2D, 0, lockedRect_.xMin, lockedRect_.yMin, lockedRect_.width(), lockedRect_.height(), glFormat_,
                            GL_UNSIGNED_BYTE, buffer_.get());
        }
    }
    rowBytes_ = 0;
    pixels_ = nullptr;
}

} // namespace render
