#include "render/gpu/VideoFramePlanes.h"

#include "platform/host/eagl/GLFunctions.h"
#include "render/gpu/TextureSampling.h"

#include <cstring>
#include <new>
#include <vector>

namespace render {

namespace {

using platform::eagl::gl;

// A row of count samples of size bytes, then its last sample once more.
void copyRow(uint8_t* out, const uint8_t* in, int32_t count, int32_t size)
{
    std::memcpy(out, in, size_t(count * size));
    if (count > 0)
        std::memcpy(out + count * size, out + (count - 1) * size, size_t(size));
}

// Two rows as (first, second) byte pairs, then the last pair once more.
void interleaveRow(uint8_t* out, const uint8_t* first, const uint8_t* second, int32_t count)
{
    for (int32_t x = 0; x < count; ++x) {
        out[x * 2] = first[x];
        out[x * 2 + 1] = second[x];
    }
    if (count > 0)
        std::memcpy(out + count * 2, out + (count - 1) * 2, 2);
}

} // namespace

int32_t VideoFramePlanes::allocatedSide(int32_t value, bool powerOfTwo)
{
    int32_t size = value;
    if (powerOfTwo) {
        size = 1;
        while (size < value)
            size <<= 1;
    }
    return (size + 31) & ~31;
}

bool drainGLErrors()
{
    bool clean = true;
    while (gl().GetError() != GL_NO_ERROR)
        clean = false;
    return clean;
}

bool VideoFramePlanes::allocate()
{
    if (count_ > 0)
        return true;
    allocatedWidth_ = allocatedSide(width_, powerOfTwo_);
    allocatedHeight_ = allocatedSide(height_, powerOfTwo_);
    struct Layout
    {
        uint32_t glFormat;
        int32_t bytesPerPixel;
        int32_t divisor;
    };
    std::vector<Layout> layouts;
    if (format_ == kFormatRgba)
        layouts = {{GL_RGBA, 4, 1}};
    else
        layouts = {{hasAlpha_ ? GLenum(GL_LUMINANCE_ALPHA) : GLenum(GL_LUMINANCE), hasAlpha_ ? 2 : 1, 1}, {GL_LUMINANCE_ALPHA, 2, 2}};
    for (const Layout& layout : layouts) {
        Plane& plane = planes_[count_];
        plane.width = allocatedWidth_ / layout.divisor;
        plane.height = allocatedHeight_ / layout.divisor;
        plane.glFormat = layout.glFormat;
        plane.bytesPerPixel = layout.bytesPerPixel;
        plane.rowBytes = layout.bytesPerPixel * plane.width;
        const size_t size = size_t(plane.rowBytes) * size_t(plane.height) + 34;
        plane.buffer.reset(new (std::nothrow) uint8_t[size]);
        if (!plane.buffer) {
            free();
            return false;
        }
        std::memset(plane.buffer.get(), kGrey, size);
        plane.rows = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(plane.buffer.get()) + 31) & ~uintptr_t(31));
        ++count_;
    }
    return true;
}

void VideoFramePlanes::free()
{
    for (Plane& plane : planes_) {
        plane.buffer.reset();
        plane.rows = nullptr;
    }
    count_ = 0;
}

bool VideoFramePlanes::switchToRgba()
{
    if (format_ == kFormatRgba)
        return false;
    free();
    format_ = kFormatRgba;
    return true;
}

void VideoFramePlanes::uploadYuv(const uint8_t* const planes[4], int32_t first, int32_t count, int32_t yRowBytes, int32_t chromaRowBytes,
                                 int32_t alphaRowBytes)
{
    if (count_ < 2 || format_ != kFormatYuv)
        return;
    count = std::min(count, height_ - first);
    if (count <= 0)
        return;
    const bool bottom = first + count == height_;
    Plane& luma = planes_[0];
    if (hasAlpha_) {
        for (int32_t row = first; row < first + count; ++row)
            interleaveRow(luma.rows + row * luma.rowBytes, planes[0] + row * yRowBytes, planes[3] + row * alphaRowBytes, width_);
    } else if ((width_ & 1) || yRowBytes != luma.rowBytes) {
        for (int32_t row = first; row < first + count; ++row)
            copyRow(luma.rows + row * luma.rowBytes, planes[0] + row * yRowBytes, width_, 1);
    } else {
        std::memcpy(luma.rows + first * luma.rowBytes, planes[0] + first * yRowBytes, size_t(count * yRowBytes));
    }
    if (bottom && (height_ & 1) && height_ < luma.height)
        std::memcpy(luma.rows + height_ * luma.rowBytes, luma.rows + (height_ - 1) * luma.rowBytes, size_t(luma.rowBytes));

    Plane& chroma = planes_[1];
    const int32_t pairs = (width_ + 1) / 2;
    // Rounded up: an odd frame's last luma row has a chroma row of its own.
    const int32_t last = (first + count + 1) / 2;
    for (int32_t row = first / 2; row < last; ++row)
        interleaveRow(chroma.rows + row * chroma.rowBytes, planes[1] + row * chromaRowBytes, planes[2] + row * chromaRowBytes, pairs);
    // A frame one row short of its allocation has no row left below.
    if (bottom && (height_ & 1) && last > 0 && last < chroma.height)
        std::memcpy(chroma.rows + last * chroma.rowBytes, chroma.rows + (last - 1) * chroma.rowBytes, size_t(chroma.rowBytes));
    hasFrame = true;
    dirty = true;
}

void VideoFramePlanes::uploadRgb(const uint8_t* pixels, int32_t rowBytes, bool is24Bit)
{
    if (count_ < 1 || format_ != kFormatRgba)
        return;
    Plane& plane = planes_[0];
    for (int32_t row = 0; row < height_; ++row) {
        const uint8_t* in = pixels + row * rowBytes;
        uint8_t* out = plane.rows + row * plane.rowBytes;
        if (!is24Bit) {
            std::memcpy(out, in, size_t(width_) * 4);
            continue;
        }
        for (int32_t x = 0; x < width_; ++x) {
            std::memcpy(out + x * 4, in + x * 3, 3);
            out[x * 4 + 3] = 255;
        }
    }
    hasFrame = true;
    dirty = true;
}

bool VideoFramePlanes::makeTextures(uint32_t filter, bool fromRows)
{
    const auto& f = gl();
    for (int32_t i = 0; i < count_; ++i) {
        Plane& plane = planes_[i];
        f.GenTextures(1, &plane.name);
        if (plane.name == 0)
            return false;
        f.BindTexture(GL_TEXTURE_2D, plane.name);
        setClampedSampling(f, GLint(filter));
        f.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        f.TexImage2D(GL_TEXTURE_2D, 0, GLint(plane.glFormat), plane.width, plane.height, 0, plane.glFormat, GL_UNSIGNED_BYTE,
                     fromRows ? plane.rows : nullptr);
        if (!fromRows) {
            const std::vector<uint8_t> grey(size_t(plane.width * plane.bytesPerPixel), kGrey);
            for (int32_t row = 0; row < plane.height; ++row)
                f.TexSubImage2D(GL_TEXTURE_2D, 0, 0, row, plane.width, 1, plane.glFormat, GL_UNSIGNED_BYTE, grey.data());
        }
        if (!drainGLErrors()) {
            f.BindTexture(GL_TEXTURE_2D, 0);
            return false;
        }
    }
    f.BindTexture(GL_TEXTURE_2D, 0);
    texturesMade = true;
    return true;
}

bool VideoFramePlanes::uploadTextures()
{
    const auto& f = gl();
    for (int32_t i = 0; i < count_; ++i) {
        const Plane& plane = planes_[i];
        f.ActiveTexture(GLenum(GL_TEXTURE0 + i));
        f.BindTexture(GL_TEXTURE_2D, plane.name);
        f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        f.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        f.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, plane.width, plane.height, plane.glFormat, GL_UNSIGNED_BYTE, plane.rows);
        if (!drainGLErrors())
            return false;
    }
    dirty = false;
    return true;
}

void VideoFramePlanes::deleteTextures(bool keepNames)
{
    for (Plane& plane : planes_) {
        if (plane.name && !keepNames)
            gl().DeleteTextures(1, &plane.name);
        plane.name = 0;
    }
    texturesMade = false;
}

void VideoFramePlanes::bind(int32_t firstUnit, uint32_t filter) const
{
    const auto& f = gl();
    for (int32_t i = 0; i < count_; ++i) {
        f.ActiveTexture(GLenum(GL_TEXTURE0 + firstUnit + i));
        f.BindTexture(GL_TEXTURE_2D, planes_[i].name);
        f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(filter));
        f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(filter));
    }
    f.ActiveTexture(GL_TEXTURE0);
}

void VideoFramePlanes::unbind(int32_t firstUnit) const
{
    const auto& f = gl();
    for (int32_t i = 0; i < count_; ++i) {
        f.ActiveTexture(GLenum(GL_TEXTURE0 + firstUnit + i));
        f.BindTexture(GL_TEXTURE_2D, 0);
    }
    f.ActiveTexture(GL_TEXTURE0);
}

} // namespace render
