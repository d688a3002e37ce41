#include "render/gpu/CGScreenDisplayContext.h"

#include "platform/host/cg/BitmapContext.h"
#include "platform/host/eagl/Context.h"
#include "platform/host/eagl/GLFunctions.h"
#include "platform/host/quartz/EAGLLayer.h"
#include "render/gpu/PixelRows.h"

#include <GLES/gl.h>
#include <GLES/glext.h>

#include <algorithm>
#include <new>

namespace render {

namespace {

using platform::eagl::gl;
using platform::eagl::gles1;

// Skip-first alpha, 32-bit little endian; skip-first alpha, 16-bit little endian.
constexpr uint32_t kBitmapInfoBGRX = 8198;
constexpr uint32_t kBitmapInfoX555 = 4102;
constexpr uint32_t kScreenBackingFlags = 0x4900;

int32_t powerOfTwoAtLeast(int32_t value)
{
    int32_t power = 1;
    while (power < value)
        power <<= 1;
    return power;
}

} // namespace

CGBufferSurface::CGBufferSurface(int32_t width, int32_t height, int32_t pixelFormat, uint32_t flags, CGScreenDisplayContext* screen)
    : PlatformSurface(width, height, pixelFormat, flags), screen_(screen)
{
}

bool CGBufferSurface::create()
{
    const int32_t bits = pixelFormatBitDepth(pixelFormat_);
    if (bits == 16) {
        pixelFormat_ = 0;
        bitmapInfo_ = kBitmapInfoX555;
        bitsPerComponent_ = 5;
    } else {
        bitmapInfo_ = pixelFormat_ == 1 || pixelFormat_ == 2 ? kBitmapInfoBGRX : kBitmapInfoX555;
        bitsPerComponent_ = 8;
    }
    if (flags() & kExternalPixels)
        return true;
    rowBytes_ = width() * bits / 8;
    const size_t bytes = size_t(rowBytes_) * size_t(height()) + 15;
    buffer_.reset(new (std::nothrow) uint8_t[bytes]());
    if (!buffer_)
        return false;
    aligned_ = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(buffer_.get()) + 15) & ~uintptr_t(15));
    context_ = platform::cg::BitmapContext::create(aligned_, width(), height(), bitsPerComponent_, rowBytes_, bitmapInfo_);
    return context_ != nullptr;
}

CGBufferSurface::~CGBufferSurface() = default;

std::unique_ptr<CGBufferSurface> CGBufferSurface::make(int32_t width, int32_t height, int32_t pixelFormat, uint32_t flags)
{
    auto surface = std::make_unique<CGBufferSurface>(width, height, pixelFormat, flags, nullptr);
    return surface->create() ? std::move(surface) : nullptr;
}

platform::cg::BitmapContext* CGBufferSurface::cgContext()
{
    if (context_ || !(flags() & kExternalPixels) || !external_)
        return context_.get();
    const SurfaceRect rect = lockRect();
    const int32_t rowBytes = rowBytes_ > 0 ? rowBytes_ : rect.width() * pixelFormatBitDepth(pixelFormat_) / 8;
    context_ = platform::cg::BitmapContext::create(external_, rect.width(), rect.height(), bitsPerComponent_, rowBytes, bitmapInfo_);
    return context_.get();
}

bool CGBufferSurface::setExternalPixels(uint8_t* pixels)
{
    external_ = pixels;
    return true;
}

void CGBufferSurface::releaseExternalContext()
{
    if (flags() & kExternalPixels)
        context_.reset();
    external_ = nullptr;
}

void CGBufferSurface::releaseContext()
{
    context_.reset();
}

bool CGBufferSurface::prepareLock(const SurfaceRect& rect)
{
    if (!aligned_ && external_) {
        // External pixels hold the lock's rectangle alone, rows packed.
        const int32_t bytesPerPixel = pixelFormatBitDepth(pixelFormat_) / 8;
        rowBytes_ = rect.width() * bytesPerPixel;
        pixels_ = external_ - std::ptrdiff_t(rect.yMin) * rowBytes_ - std::ptrdiff_t(rect.xMin) * bytesPerPixel;
        return true;
    }
    pixels_ = aligned_;
    return pixels_ != nullptr;
}

void CGBufferSurface::commitUnlock(bool discard)
{
    if (discard || !(flags() & kUploadOnCommit) || !screen_)
        return;
    const SurfaceRect rect = lockRect();
    screen_->uploadRows(aligned_ + std::ptrdiff_t(rect.yMin) * rowBytes_, rect.yMin, rect.yMax);
}

CGScreenDisplayContext::CGScreenDisplayContext(platform::eagl::Context& context, platform::ca::EAGLLayer& layer, int32_t width,
                                               int32_t height, int32_t pixelFormat)
    : context_(context), layer_(layer), width_(width), height_(height), pixelFormat_(pixelFormat)
{
}

CGScreenDisplayContext::~CGScreenDisplayContext()
{
    backing_.reset();
    if (releaseGL())
        platform::eagl::Context::setCurrent(nullptr);
}

bool CGScreenDisplayContext::releaseGL()
{
    if (platform::eagl::Context::current() != &context_ && !platform::eagl::Context::setCurrent(&context_))
        return false;
    const auto& es1 = gles1();
    gl().BindTexture(GL_TEXTURE_2D, 0);
    gl().DeleteTextures(1, &texture_);
    es1.BindFramebufferOES(GL_FRAMEBUFFER_OES, 0);
    es1.DeleteFramebuffersOES(1, &framebuffer_);
    es1.BindRenderbufferOES(GL_RENDERBUFFER_OES, renderbuffer_);
    context_.renderbufferStorage(GL_RENDERBUFFER_OES, nullptr);
    es1.BindRenderbufferOES(GL_RENDERBUFFER_OES, 0);
    es1.DeleteRenderbuffersOES(1, &renderbuffer_);
    texture_ = framebuffer_ = renderbuffer_ = 0;
    return true;
}

bool CGScreenDisplayContext::resize(int32_t width, int32_t height)
{
    if (backing_)
        pixelFormat_ = backing_->pixelFormat();
    backing_.reset();
    releaseGL();
    width_ = width;
    height_ = height;
    return create();
}

std::unique_ptr<PlatformSurface> CGScreenDisplayContext::createTextureSurface(int32_t width, int32_t height, int32_t pixelFormat,
                                                                             uint32_t flags)
{
    constexpr uint32_t kPlainSurface = 0x100;
    if (!(flags & kPlainSurface))
        return nullptr;
    return CGBufferSurface::make(width, height, pixelFormat, flags);
}

void CGScreenDisplayContext::releaseSurfaceContext()
{
    if (backing_)
        backing_->releaseContext();
}

bool CGScreenDisplayContext::create()
{
    backing_ = std::make_unique<CGBufferSurface>(width_, height_, pixelFormat_, kScreenBackingFlags, this);
    if (!backing_->create())
        return false;
    if (!platform::eagl::Context::setCurrent(&context_))
        return false;
    layer_.opaque = true;
    layer_.retainedBacking = false;
    layer_.colorFormat = platform::ca::ColorFormat::rgba8;
    const auto& f = gl();
    const auto& es1 = gles1();
    es1.GenFramebuffersOES(1, &framebuffer_);
    es1.GenRenderbuffersOES(1, &renderbuffer_);
    es1.BindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer_);
    es1.BindRenderbufferOES(GL_RENDERBUFFER_OES, renderbuffer_);
    es1.FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, renderbuffer_);
    if (!context_.renderbufferStorage(GL_RENDERBUFFER_OES, &layer_))
        return false;
    GLint layerWidth = 0, layerHeight = 0;
    es1.GetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_WIDTH_OES, &layerWidth);
    es1.GetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_HEIGHT_OES, &layerHeight);
    f.Disable(GL_BLEND);
    f.GenTextures(1, &texture_);
    f.BindTexture(GL_TEXTURE_2D, texture_);
    f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    textureWidth_ = powerOfTwoAtLeast(width_);
    textureHeight_ = powerOfTwoAtLeast(height_);
    while (f.GetError() != GL_NO_ERROR) {
    }
    f.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, textureWidth_, textureHeight_, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, nullptr);
    if (f.GetError() != GL_NO_ERROR) {
        // The EXT form of BGRA textures wants the internal format to match the data's.
        f.TexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, textureWidth_, textureHeight_, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, nullptr);
        if (f.GetError() != GL_NO_ERROR)
            return false;
    }
    f.Viewport(0, 0, layerWidth, layerHeight);
    return true;
}

void CGScreenDisplayContext::uploadRows(const uint8_t* firstRow, int32_t yMin, int32_t yMax)
{
    if (texture_ == 0 || yMax <= yMin || pixelFormatBitDepth(backing_->pixelFormat()) != 32)
        return;
    if (presentsInSoftware()) {
        changedFrom_ = changedFrom_ < changedTo_ ? std::min(changedFrom_, yMin) : yMin;
        changedTo_ = std::max(changedTo_, yMax);
        return;
    }
    if (platform::eagl::Context::current() != &context_ && !platform::eagl::Context::setCurrent(&context_))
        return;
    const auto& f = gl();
    f.BindTexture(GL_TEXTURE_2D, texture_);
    f.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    f.TexSubImage2D(GL_TEXTURE_2D, 0, 0, yMin, width_, yMax - yMin, GL_BGRA_EXT, GL_UNSIGNED_BYTE, firstRow);
}

bool CGScreenDisplayContext::presentsInSoftware() const
{
    return layer_.readInSoftware && backing_ && pixelFormatBitDepth(backing_->pixelFormat()) == 32 && layer_.pixelWidth() == width_ &&
           layer_.pixelHeight() == height_;
}

// As the texture's draw and the read-back give them: B, G, R, X become R, G, B, X, top row first.
void CGScreenDisplayContext::presentInSoftware()
{
    const size_t rowBytes = size_t(width_) * 4;
    if (layer_.contentsWidth != width_ || layer_.contentsHeight != height_) {
        layer_.contents.assign(rowBytes * size_t(height_), 0);
        layer_.contentsWidth = width_;
        layer_.contentsHeight = height_;
        changedFrom_ = 0;
        changedTo_ = height_;
    }
    if (backing_->lockPixels(nullptr, 0)) {
        for (int32_t y = changedFrom_; y < std::min(changedTo_, height_); ++y) {
            const uint8_t* from = backing_->pixels() + std::ptrdiff_t(y) * backing_->rowBytes();
            uint8_t* to = layer_.contents.data() + size_t(y) * rowBytes;
            copyRowSwappingRedBlue(from, to, width_);
        }
        backing_->unlockPixels(true);
    }
    changedFrom_ = changedTo_ = 0;
    ++layer_.presentCount;
}

void CGScreenDisplayContext::present()
{
    ++layer_.presentSpans;
    if (presentsInSoftware()) {
        presentInSoftware();
        return;
    }
    if (!platform::eagl::Context::setCurrent(&context_))
        return;
    const auto& f = gl();
    const auto& es1 = gles1();
    es1.BindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer_);
    f.ClearColor(0, 0, 0, 1);
    f.Clear(GL_COLOR_BUFFER_BIT);
    static const GLfloat vertices[] = {-1, 1, 0, 1, 1, 0, -1, -1, 0, 1, -1, 0};
    const GLfloat u = this->u(), v = this->v();
    const GLfloat coordinates[] = {0, 0, u, 0, 0, v, u, v};
    es1.MatrixMode(GL_MODELVIEW);
    es1.LoadIdentity();
    es1.MatrixMode(GL_PROJECTION);
    es1.LoadIdentity();
    f.Enable(GL_TEXTURE_2D);
    f.BindTexture(GL_TEXTURE_2D, texture_);
    es1.EnableClientState(GL_VERTEX_ARRAY);
    es1.EnableClientState(GL_TEXTURE_COORD_ARRAY);
    es1.VertexPointer(3, GL_FLOAT, 0, vertices);
    es1.TexCoordPointer(2, GL_FLOAT, 0, coordinates);
    f.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    es1.DisableClientState(GL_VERTEX_ARRAY);
    es1.DisableClientState(GL_TEXTURE_COORD_ARRAY);
    es1.BindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer_);
    es1.BindRenderbufferOES(GL_RENDERBUFFER_OES, renderbuffer_);
    context_.presentRenderbuffer(GL_RENDERBUFFER_OES);
    es1.BindRenderbufferOES(GL_RENDERBUFFER_OES, 0);
    es1.BindFramebufferOES(GL_FRAMEBUFFER_OES, 0);
}

} // namespace render
