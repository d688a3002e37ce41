#include "render/gpu/RendererTexture.h"

#include "platform/host/eagl/GLFunctions.h"
#include "render/gpu/GLRenderer.h"
#include "render/gpu/OffscreenTarget.h"
#include "render/gpu/TexturePixelFormat.h"
#include "render/gpu/PixelRowAccess.h"
#include "render/gpu/TextureSampling.h"

#include <memory>
#include <vector>

namespace render {

namespace {

using platform::eagl::gl;

// The largest of 8, 4, 2, 1 dividing both the row bytes and the address.
GLint unpackAlignment(int32_t rowBytes, const void* data)
{
    static constexpr GLint kByLowBits[8] = {8, 1, 2, 1, 4, 1, 2, 1};
    return kByLowBits[(uintptr_t(rowBytes) | reinterpret_cast<uintptr_t>(data)) & 7];
}

// Formats with a spare fourth byte always pass through a conversion that makes it opaque.
bool uploadsUnchanged(int32_t format)
{
    return format != 10 && format != 13;
}

} // namespace

RendererTexture::RendererTexture(GLRenderer& renderer, uint32_t formatFlags)
    : renderer_(renderer), formatFlags_(formatFlags), filter_(GL_NEAREST)
{
}

RendererTexture::~RendererTexture()
{
    release(false);
}

void RendererTexture::release(bool contextGone)
{
    if (name_ != 0 && !contextGone && !renderer_.contextLost())
        gl().DeleteTextures(1, &name_);
    name_ = 0;
    lost_ = false;
    formatIndex_ = kNoFormat;
    allocWidth_ = allocHeight_ = requestedWidth_ = requestedHeight_ = 0;
    filter_ = GL_NEAREST;
}

bool RendererTexture::allocate(int32_t width, int32_t height, int32_t formatIndex)
{
    if (formatIndex < 0 || formatIndex >= kNoFormat || width <= 0 || height <= 0 || renderer_.exceedsSurfaceSize(width, height)) {
        release(false);
        return false;
    }
    const TexturePixelFormatTable& formats = renderer_.pixelFormats();
    const int32_t entry = formats[size_t(formatIndex)].uploadEntry;
    if (name_ != 0 && entry == formatIndex_ && width == requestedWidth_ && height == requestedHeight_) {
        lost_ = false;
        return true;
    }
    const auto& f = gl();
    if (name_ == 0)
        f.GenTextures(1, &name_);
    if (name_ == 0)
        return false;
    formatIndex_ = entry;
    requestedWidth_ = width;
    requestedHeight_ = height;
    allocWidth_ = width;
    allocHeight_ = height;
    renderer_.clampTextureSize(allocWidth_, allocHeight_);
    const TexturePixelFormat& format = formats[size_t(entry)];
    f.BindTexture(GL_TEXTURE_2D, name_);
    f.TexImage2D(GL_TEXTURE_2D, 0, GLint(format.internalFormat), allocWidth_, allocHeight_, 0, format.format, format.type, nullptr);
    setClampedSampling(f, filter_);
    f.BindTexture(GL_TEXTURE_2D, 0);
    lost_ = false;
    return true;
}

bool RendererTexture::bind(int32_t unit, int32_t mode)
{
    if (name_ == 0)
        return false;
    const auto& f = gl();
    f.ActiveTexture(GL_TEXTURE0 + GLenum(unit));
    f.BindTexture(GL_TEXTURE_2D, name_);
    const int32_t wanted = mode == 2 ? GL_LINEAR : GL_NEAREST;
    if (wanted != filter_) {
        f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, wanted);
        f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, wanted);
        filter_ = wanted;
    }
    return true;
}

void RendererTexture::unbind(int32_t unit)
{
    const auto& f = gl();
    f.ActiveTexture(GL_TEXTURE0 + GLenum(unit));
    f.BindTexture(GL_TEXTURE_2D, 0);
}

bool RendererTexture::upload(int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* pixels, int32_t rowBytes, int32_t sourceFormat,
                             const uint8_t* palette)
{
    if (name_ == 0 || !pixels || width <= 0 || height <= 0)
        return false;
    const bool scaled = allocWidth_ != requestedWidth_ || allocHeight_ != requestedHeight_;
    if (scaled) {
        x = int32_t(int64_t(x) * allocWidth_ / requestedWidth_);
        y = int32_t(int64_t(y) * allocHeight_ / requestedHeight_);
        width = int32_t(int64_t(width) * allocWidth_ / requestedWidth_);
        height = int32_t(int64_t(height) * allocHeight_ / requestedHeight_);
        if (width <= 0 || height <= 0)
            return true;
    }
    const TexturePixelFormat& format = renderer_.pixelFormats()[size_t(formatIndex_)];
    const int64_t rowBits = int64_t(format.bits) * width;
    const auto& f = gl();
    const uint8_t* data = pixels;
    int32_t dataRowBytes = rowBytes;
    bool rowLength = false;
    std::vector<uint8_t> converted;
    if (sourceFormat == formatIndex_ && uploadsUnchanged(sourceFormat) && !scaled &&
        (int64_t(rowBytes) * 8 == rowBits || renderer_.unpackSubimage())) {
        if (int64_t(rowBytes) * 8 != rowBits) {
            f.PixelStorei(GL_UNPACK_ROW_LENGTH, GLint(int64_t(rowBytes) * 8 / format.bits));
            rowLength = true;
        }
    } else {
        dataRowBytes = int32_t(rowBits / 8);
        converted.resize(size_t(dataRowBytes) * size_t(height));
        const int32_t sourceWidth = scaled ? int32_t(int64_t(width) * requestedWidth_ / allocWidth_) : width;
        const int32_t sourceHeight = scaled ? int32_t(int64_t(height) * requestedHeight_ / allocHeight_) : height;
        auto source = PixelRowAccess::make(sourceFormat, const_cast<uint8_t*>(pixels), rowBytes, sourceWidth, sourceHeight, palette);
        auto destination = PixelRowAccess::make(formatIndex_, converted.data(), dataRowBytes, width, height);
        if (!source || !destination)
            return false;
        copyPixelRows(*source, *destination);
        data = converted.data();
    }
    f.PixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment(dataRowBytes, data));
    // Errors of earlier calls are not this upload's.
    while (f.GetError() != GL_NO_ERROR)
        continue;
    f.BindTexture(GL_TEXTURE_2D, name_);
    if (x != 0 || y != 0 || width != allocWidth_ || height != allocHeight_)
        f.TexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, format.format, format.type, data);
    else
        f.TexImage2D(GL_TEXTURE_2D, 0, GLint(format.internalFormat), allocWidth_, allocHeight_, 0, format.format, format.type, data);
    if (rowLength)
        f.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    bool failed = false;
    while (f.GetError() != GL_NO_ERROR)
        failed = true;
    f.BindTexture(GL_TEXTURE_2D, 0);
    return !failed;
}

template <typename Draw>
bool RendererTexture::drawInto(Draw draw)
{
    if (!isValid())
        return false;
    std::unique_ptr<OffscreenTarget> target = renderer_.takeTextureTarget(allocWidth_, allocHeight_);
    if (!target)
        return false;
    bool drawn = false;
    if (target->attachTexture(name_)) {
        target->prepare();
        if (renderer_.pushTarget(*target)) {
            target->usedBuffers |= RenderTargetNode::kColor;
            drawn = draw();
            renderer_.flushClears();
            renderer_.popTarget();
        }
    }
    renderer_.returnTextureTarget(std::move(target));
    return drawn;
}

bool RendererTexture::clear(const display::SRECT* rect, uint32_t argb)
{
    // Textures that hold swapped bytes take the colour swapped where GL cannot swap for them.
    if ((formatFlags_ & kSwapRedBlue) && !renderer_.bgraTextures())
        argb = (argb & 0xFF00FF00) | ((argb >> 16) & 0xFF) | ((argb & 0xFF) << 16);
    return drawInto([&] {
        renderer_.clear(rect, argb);
        return true;
    });
}

bool RendererTexture::copyFrom(GPUTexture& source, const display::SRECT& sourceRect, const display::SRECT& destination,
                               int32_t blendMode)
{
    return drawInto([&] {
        if (!renderer_.setupTextureProgram(source, sourceRect, destination, nullptr, blendMode))
            return false;
        renderer_.drawUnitQuad();
        return true;
    });
}

} // namespace render
