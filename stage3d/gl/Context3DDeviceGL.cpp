#include "stage3d/gl/Context3DDeviceGL.h"

#include "display/bitmap/LevelReduction.h"
#include "platform/host/eagl/GLFunctions.h"
#include "render/gpu/PixelRows.h"
#include "stage3d/DrawValidation.h"
#include "stage3d/GLProgram.h"
#include "stage3d/PixelHelpers.h"
#include "stage3d/ShaderTranslator.h"
#include "stage3d/TextureFormat.h"
#include "stage3d/shader/NativeShaderEstimator.h"
#include "stage3d/shader/ShaderErrorReporter.h"

#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace stage3d::gl {

namespace {

using platform::eagl::gl;

constexpr int32_t kCompileFailed = 3614;

// Owner tags of the shared context's GPU lock.
constexpr int32_t kTagReadBack = 4;
constexpr int32_t kTagExecute = 5;
constexpr int32_t kTagResource = 6;
constexpr int32_t kTagDestroy = 10;
constexpr int32_t kTagKeepOwner = 21;

// Holds the shared context current, under the GPU lock, for the GL calls of one operation. The
// direct kind always takes the lock's ownership; the others leave it with their partner, so that
// a device's draws and resource operations do not take the context from each other. Releases and
// destructors never raise the background error.
class Scope
{
public:
    enum Kind : uint8_t { kPartnered = 0, kDirect = 1, kQuiet = 2 };

    Scope(const Context3DDeviceGL* device, int32_t tag, uint8_t kind = kPartnered) : device_(device)
    {
        if (!device_)
            return;
        // Only a draw leaves the GL state as the draw after it expects.
        if (tag != kTagExecute)
            device_->noteChange();
        Stage3DPlatform& platform = device_->platform();
        if (!platform.mayUseGPU((kind & kQuiet) == 0))
            return;
        noRelease_ = !platform.isContextUsable();
        platform.lockGPU();
        locked_ = true;
        const GPUOwner previous = platform.gpuOwner();
        const GPUOwner self {tag, device_};
        const int32_t partnerTag = tag == kTagExecute ? kTagResource : kTagExecute;
        const bool partnerHolds = (kind & kDirect) == 0 && previous == GPUOwner {partnerTag, device_};
        if (tag != kTagKeepOwner && !partnerHolds)
            platform.setGPUOwner(self);
        const bool stateChanged = !(previous == self) && !partnerHolds;
        if (stateChanged)
            device_->noteStateChanged();
        failed_ = noRelease_ || !platform.makeCurrent(stateChanged);
    }
    ~Scope()
    {
        if (!device_)
            return;
        Stage3DPlatform& platform = device_->platform();
        if (!failed_)
            platform.releaseCurrent();
        if (locked_)
            platform.unlockGPU();
        if (locked_ && !noRelease_)
            platform.endUse();
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    explicit operator bool() const { return !failed_; }

private:
    const Context3DDeviceGL* device_;
    bool failed_ = true;
    bool noRelease_ = true;
    bool locked_ = false;
};

Context3DDeviceGL* glOwner(const Context3DResource& resource)
{
    return static_cast<Context3DDeviceGL*>(resource.owner());
}

constexpr GLenum kBlendFactors[10] = {GL_ZERO,      GL_ONE,           GL_SRC_COLOR,          GL_SRC_ALPHA,           GL_ONE_MINUS_SRC_ALPHA,
                                      GL_ONE_MINUS_SRC_COLOR, GL_DST_COLOR, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_ONE_MINUS_DST_COLOR};
constexpr GLenum kCompareModes[8] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_LEQUAL, GL_EQUAL, GL_GEQUAL, GL_GREATER, GL_NOTEQUAL};
constexpr GLenum kStencilActions[8] = {GL_KEEP, GL_ZERO, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP, GL_REPLACE};

GLenum blendFactor(int32_t code)
{
    return code >= 0 && code < 10 ? kBlendFactors[code] : GL_ONE;
}

GLenum compareMode(int32_t code)
{
    return code >= 0 && code < 8 ? kCompareModes[code] : GL_ALWAYS;
}

GLenum stencilAction(int32_t code)
{
    return code >= 0 && code < 8 ? kStencilActions[code] : GL_KEEP;
}

bool hasGLExtension(const char* name)
{
    return hasExtension(reinterpret_cast<const char*>(gl().GetString(GL_EXTENSIONS)), name);
}

// A framebuffer: the back buffer's own colour storage, or the textures the core attaches; depth
// and stencil in one packed renderbuffer when asked for.
class RenderTargetGL final : public RenderTarget
{
public:
    RenderTargetGL(Context3DDeviceGL& device, bool forBackBuffer) : device_(device), forBackBuffer_(forBackBuffer) {}
    ~RenderTargetGL() override
    {
        Scope scope(&device_, kTagDestroy, Scope::kDirect | Scope::kQuiet);
        if (!scope)
            return;
        const auto& f = gl();
        f.DeleteFramebuffers(1, &framebuffer_);
        f.DeleteTextures(1, &color_);
        f.DeleteRenderbuffers(1, &depth_);
        f.DeleteRenderbuffers(1, &stencil_);
    }
    bool matches(int32_t width, int32_t height, int32_t antiAlias, bool depth, int32_t, int32_t) const override
    {
        return framebuffer_ != 0 && width == width_ && height == height_ && antiAlias == antiAlias_ && depth == depthOn_;
    }
    bool resizeOrConfigure(int32_t width, int32_t height, int32_t antiAlias, bool depth, int32_t, int32_t, bool) override
    {
        if (forBackBuffer_ && !device_.platform().configureSharedSurface(width, height, antiAlias, depth))
            return false;
        Scope scope(&device_, kTagResource);
        if (!scope)
            return false;
        const auto& f = gl();
        if (!framebuffer_)
            f.GenFramebuffers(1, &framebuffer_);
        device_.cache().invalidateTarget();
        f.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        // The back buffer's colour is a texture, which the platform draws on its screen.
        if (forBackBuffer_) {
            if (!color_)
                f.GenTextures(1, &color_);
            f.BindTexture(GL_TEXTURE_2D, color_);
            f.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            f.BindTexture(GL_TEXTURE_2D, 0);
            f.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_, 0);
        }
        attachDepthAndStencil(depth, width, height);
        // The core clears the back buffer before its first draw; other targets clear their fresh
        // depth and stencil once, at their first bind.
        initialized_ = forBackBuffer_;
        f.BindRenderbuffer(GL_RENDERBUFFER, 0);
        width_ = width;
        height_ = height;
        antiAlias_ = antiAlias;
        depthOn_ = depth;
        return !forBackBuffer_ || f.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    void attachColor(TextureResource* texture, int32_t side) override
    {
        // A texture script cleared brings its own clear: the target needs none of its own.
        if (attach(texture, side, 0) && texture->cleared) {
            texture->cleared = false;
            initialized_ = true;
        }
    }
    void detachColor(TextureResource* texture, int32_t side) override
    {
        if (device_.capabilities().sgx540Quirk)
            copyNothingInto(texture, side);
        attach(nullptr, 0, 0);
    }
    // Outputs 1 to 3, which only the standard profiles (on ES 3) write, are drawn into through the
    // draw-buffer list.
    void attachColorOutput(TextureResource* texture, int32_t side, int32_t output) override { attachOutput(texture, side, output); }
    void detachColorOutput(TextureResource*, int32_t, int32_t output) override { attachOutput(nullptr, 0, output); }

    // Binds the framebuffer unless the cache says it is bound.
    bool bind(GLStateCache& cache)
    {
        if (framebuffer_ == 0)
            return false;
        if (cache.framebuffer != int64_t(framebuffer_)) {
            gl().BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
            if (gl().CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
                cache.framebuffer = -1;
                return false;
            }
            cache.framebuffer = framebuffer_;
        }
        if (drawBuffersDirty_) {
            gl().DrawBuffers(4, drawBuffers_);
            drawBuffersDirty_ = false;
        }
        if (!initialized_) {
            initialized_ = true;
            if (depth_ && !separateDepth_)
                clearDepthAndStencil(cache);
        }
        return true;
    }
    bool hasDepth() const { return depthOn_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    uint32_t framebuffer() const { return framebuffer_; }
    uint32_t colorTexture() const { return color_; }

private:
    // One packed depth-stencil renderbuffer; where the GPU has no such storage, separate depth
    // (24-bit with GL_OES_depth24, else 16-bit) and stencil ones, the stencil dropped when the
    // framebuffer cannot be completed with it.
    void attachDepthAndStencil(bool wanted, int32_t width, int32_t height)
    {
        const auto& f = gl();
        auto drop = [&f](GLuint& name) {
            if (name)
                f.DeleteRenderbuffers(1, &name);
            name = 0;
        };
        auto storage = [&f, width, height](GLuint& name, GLenum format) {
            if (!name)
                f.GenRenderbuffers(1, &name);
            f.BindRenderbuffer(GL_RENDERBUFFER, name);
            while (f.GetError() != GL_NO_ERROR) {
            }
            f.RenderbufferStorage(GL_RENDERBUFFER, format, width, height);
            return f.GetError() == GL_NO_ERROR;
        };
        f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
        f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        if (!wanted) {
            drop(depth_);
            drop(stencil_);
            return;
        }
        if (!separateDepth_ && storage(depth_, GL_DEPTH24_STENCIL8)) {
            f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
            f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
            return;
        }
        separateDepth_ = true;
        drop(depth_);
        if (!(hasGLExtension("GL_OES_depth24") && storage(depth_, GL_DEPTH_COMPONENT24)))
            storage(depth_, GL_DEPTH_COMPONENT16);
        f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
        storage(stencil_, GL_STENCIL_INDEX8);
        f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil_);
        if (f.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
            drop(stencil_);
        }
    }
    // Depth 0.0 and stencil 0 in the whole packed renderbuffer.
    static void clearDepthAndStencil(GLStateCache& cache)
    {
        const auto& f = gl();
        f.ClearStencil(0);
        f.StencilMask(0xFF);
        f.ClearDepthf(0.0f);
        f.DepthMask(GL_TRUE);
        f.ClearColor(0, 0, 0, 1);
        f.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        f.Disable(GL_SCISSOR_TEST);
        f.Clear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        cache.stencilWriteMask = 0xFF;
        cache.depthWrite = true;
        cache.colorMask = 15;
        cache.scissor[0] = cache.scissor[2] = 0;
    }
    // A 2D or rectangle texture's level 0, or a cube's face; none detaches.
    bool attach(TextureResource* texture, int32_t side, int32_t output)
    {
        Scope scope(&device_, kTagResource);
        if (!scope || !framebuffer_)
            return false;
        const GLTextureRecord* record = glTextureRecord(texture);
        const GLuint name = record ? record->name : 0;
        const GLenum image = record && record->target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(std::clamp(side, 0, 5))
                                                                             : GL_TEXTURE_2D;
        device_.cache().invalidateTarget();
        gl().BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        gl().FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + GLenum(output), image, name, 0);
        return name != 0;
    }
    // The PowerVR SGX 540 loses what was drawn into a cube face unless a copy into the face, even
    // an empty one, comes before the face leaves the framebuffer.
    void copyNothingInto(TextureResource* texture, int32_t side)
    {
        const GLTextureRecord* record = glTextureRecord(texture);
        if (!record || record->target != GL_TEXTURE_CUBE_MAP || !record->name)
            return;
        Scope scope(&device_, kTagResource);
        if (!scope || !framebuffer_)
            return;
        const auto& f = gl();
        device_.cache().invalidateTarget();
        f.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        f.ActiveTexture(GL_TEXTURE0);
        device_.cache().textureUnits[0] = 0;
        f.BindTexture(GL_TEXTURE_CUBE_MAP, record->name);
        f.CopyTexSubImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(std::clamp(side, 0, 5)), 0, 0, 0, 0, 0, 0, 0);
        f.BindTexture(GL_TEXTURE_CUBE_MAP, 0);
    }
    void attachOutput(TextureResource* texture, int32_t side, int32_t output)
    {
        if (output < 1 || output > 3)
            return;
        const GLenum wanted = attach(texture, side, output) ? GL_COLOR_ATTACHMENT0 + GLenum(output) : GL_NONE;
        if (drawBuffers_[output] != wanted) {
            drawBuffers_[output] = wanted;
            drawBuffersDirty_ = true;
        }
    }

    Context3DDeviceGL& device_;
    bool forBackBuffer_;
    GLuint framebuffer_ = 0;
    GLuint color_ = 0;
    GLuint depth_ = 0;
    GLuint stencil_ = 0;
    // The GPU refused packed depth-stencil storage once: depth and stencil are separate.
    bool separateDepth_ = false;
    // The depth and stencil were cleared since they were made, or need not be.
    bool initialized_ = false;
    bool depthOn_ = false;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t antiAlias_ = 0;
    GLenum drawBuffers_[4] = {GL_COLOR_ATTACHMENT0, GL_NONE, GL_NONE, GL_NONE};
    bool drawBuffersDirty_ = false;
};

} // namespace

// --- textures ---

namespace {

constexpr int32_t kFormatBgra = 1;
constexpr int32_t kFormatPacked565 = 9;
constexpr int32_t kFormatPacked4444 = 10;

constexpr GLenum kDxt1 = 0x83F0;
constexpr GLenum kDxt5 = 0x83F3;
constexpr GLenum kPvrtcOpaque = 0x8C00;
constexpr GLenum kPvrtcAlpha = 0x8C02;

// The GL format of one bit of the compressed-format mask, tested in the device's order.
GLenum compressedGLFormat(uint32_t bits, bool srgb)
{
    if (bits & 0x01)
        return kDxt1;
    if (bits & 0x04)
        return kPvrtcOpaque;
    if (bits & 0x10)
        return kDxt5;
    if (bits & 0x40)
        return kPvrtcAlpha;
    if (bits & 0x08)
        return srgb ? GL_COMPRESSED_SRGB8_ETC2 : GL_COMPRESSED_RGB8_ETC2;
    if (bits & 0x80)
        return srgb ? GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC : GL_COMPRESSED_RGBA8_ETC2_EAC;
    return 0;
}

// The bytes of a compressed level: PVRTC takes at least 2 x 2 blocks, the others at least one.
size_t compressedLevelBytes(uint32_t internalFormat, uint32_t width, uint32_t height)
{
    const uint32_t least = internalFormat == kPvrtcOpaque || internalFormat == kPvrtcAlpha ? 2 : 1;
    const bool wide = internalFormat == kDxt5 || internalFormat == GL_COMPRESSED_RGBA8_ETC2_EAC ||
                      internalFormat == GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC;
    return size_t(std::max(least, width / 4)) * std::max(least, height / 4) * (wide ? 16 : 8);
}

bool isBlockFormat(int32_t format)
{
    return textureFormat(format).minimumSize == 4;
}

// A compressed texture without a sub-format yet takes DXT where the GPU has it; otherwise the
// compressed-texture loader chooses.
void chooseSubformat(TextureResource& texture, const GLDeviceCapabilities& capabilities)
{
    if (texture.subformat() != 0)
        return;
    const int32_t base = textureFormat(texture.currentFormat).canonical;
    if (base == 6 && (capabilities.compressedFormats & 0x01))
        texture.setSubformat(0x01);
    else if (base == 8 && (capabilities.compressedFormats & 0x10))
        texture.setSubformat(0x10);
}

// The GL formats of the texture's format from the device table, or of its compressed sub-format;
// false when the device has none.
bool resolveGLFormats(const GLDeviceCapabilities& capabilities, int32_t format, int32_t subformat, GLTextureRecord& record)
{
    const GLFormat& row = capabilities.formats[std::clamp(format, 0, 16)];
    record.internalFormat = row.internalFormat;
    record.format = row.format;
    record.type = row.type;
    record.compressed = isBlockFormat(format);
    if (record.compressed) {
        const int32_t base = textureFormat(format).canonical;
        const uint32_t bits = uint32_t(subformat) & (base == 6 ? 0x0Fu : 0xF0u);
        record.internalFormat = base == 6 || base == 8 ? compressedGLFormat(bits, base != format) : 0;
    }
    return record.internalFormat != 0;
}

// Pixels ready for GL: the caller's when they already are tight, top first and in the texture's
// layout, else a prepared copy.
struct PreparedPixels
{
    const uint8_t* data = nullptr;
    size_t size = 0;
    uint32_t bytesPerTexel = 0;
    bool compressed = false;
    std::vector<uint8_t> storage;

    void own()
    {
        if (storage.empty())
            storage.assign(data, data + size);
        data = storage.data();
    }
};

// Crops or pads the source to the level's size (zeros), swizzles BGRA to RGBA (the device never
// uploads BGRA natively), converts other source layouts and rotates 4444 texels to GL's order.
// Compressed sources pass through, rowBytes being their length.
bool preparePixels(const TextureResource& texture, const GLTextureRecord& record, const uint8_t* pixels, int32_t rowBytes,
                   int32_t sourceFormat, int32_t sourceWidth, int32_t sourceHeight, bool bottomUp, uint32_t width, uint32_t height,
                   PreparedPixels& out)
{
    const TextureFormatInfo& source = textureFormat(sourceFormat);
    const int32_t base = textureFormat(texture.currentFormat).canonical;
    if (!pixels || width == 0 || height == 0 || source.bytesPerUnit == 0)
        return false;
    if (source.minimumSize == 4) {
        out.size = compressedLevelBytes(record.internalFormat, width, height);
        if (source.canonical != base || !record.compressed || rowBytes < 0 || size_t(rowBytes) < out.size)
            return false;
        out.data = pixels;
        out.compressed = true;
        return true;
    }
    const int32_t bpp = source.bytesPerUnit;
    if (sourceWidth <= 0 || sourceHeight <= 0 || int64_t(rowBytes) < int64_t(sourceWidth) * bpp)
        return false;
    const bool swizzle = source.canonical == kFormatBgra && base == kFormatBgra;
    const size_t tightRow = size_t(width) * size_t(bpp);
    out.data = pixels;
    out.size = tightRow * height;
    out.bytesPerTexel = uint32_t(bpp);
    if (size_t(rowBytes) != tightRow || uint32_t(sourceWidth) != width || uint32_t(sourceHeight) != height || bottomUp || swizzle) {
        out.storage.assign(out.size, 0);
        const int32_t rows = int32_t(std::min<uint32_t>(height, uint32_t(sourceHeight)));
        const int32_t columns = int32_t(std::min<uint32_t>(width, uint32_t(sourceWidth)));
        const uint8_t* first = bottomUp ? pixels + size_t(sourceHeight - 1) * size_t(rowBytes) : pixels;
        copyRows(first, bpp, bottomUp ? -rowBytes : rowBytes, int32_t(tightRow), columns, rows, int32_t(width) - columns,
                 int32_t(height) - rows, out.storage.data(), swizzle);
        out.data = out.storage.data();
    }
    if (source.canonical != base) {
        std::vector<uint8_t> converted;
        int32_t convertedRow = 0;
        if (!convertPixels(texture, out.data, sourceFormat, int32_t(tightRow), int32_t(width), int32_t(height), base, converted,
                           convertedRow))
            return false;
        out.storage = std::move(converted);
        out.data = out.storage.data();
        out.size = out.storage.size();
        out.bytesPerTexel = textureFormat(base).bytesPerUnit;
        out.compressed = record.compressed;
        if (out.compressed) {
            const size_t needed = compressedLevelBytes(record.internalFormat, width, height);
            if (out.size < needed)
                return false;
            out.size = needed;
        }
    }
    if (base == kFormatPacked4444) {
        // The script's texels hold alpha in the top nibble, GL's in the bottom one.
        out.own();
        for (size_t i = 0; i + 1 < out.size; i += 2) {
            uint16_t texel;
            std::memcpy(&texel, &out.storage[i], 2);
            texel = uint16_t(texel << 4 | texel >> 12);
            std::memcpy(&out.storage[i], &texel, 2);
        }
    }
    return true;
}

// Halves a square image of `size` texels `shift` times: 32-bit texels by 2 x 2 box averaging,
// others by keeping the top-left texel of each block.
void reduceImage(PreparedPixels& pixels, uint32_t size, int32_t shift)
{
    const uint32_t count = 1u << shift, reduced = size >> shift, bpp = pixels.bytesPerTexel;
    pixels.own();
    std::vector<uint8_t> out(size_t(reduced) * reduced * bpp);
    for (uint32_t y = 0; y < reduced; ++y) {
        uint8_t* block = pixels.storage.data() + size_t(y) * count * size * bpp;
        if (bpp == 4) {
            display::reduceRowBlock(reinterpret_cast<uint32_t*>(block), int32_t(size), int32_t(count));
            std::memcpy(&out[size_t(y) * reduced * 4], block, size_t(reduced) * 4);
            continue;
        }
        for (uint32_t x = 0; x < reduced; ++x)
            std::memcpy(&out[(size_t(y) * reduced + x) * bpp], block + size_t(x) * count * bpp, bpp);
    }
    pixels.storage = std::move(out);
    pixels.data = pixels.storage.data();
    pixels.size = pixels.storage.size();
}

// Binds the texture on unit 0 for an upload; the next draw binds that unit again.
void bindForUpload(Context3DDeviceGL& device, const GLTextureRecord& record, int32_t format)
{
    const auto& f = gl();
    f.ActiveTexture(GL_TEXTURE0);
    device.cache().textureUnits[0] = 0;
    f.BindTexture(record.target, record.name);
    f.PixelStorei(GL_UNPACK_ALIGNMENT, format == kFormatPacked565 || format == kFormatPacked4444 ? 2 : 4);
}

void sendLevel(const GLTextureRecord& record, GLenum image, int32_t level, uint32_t width, uint32_t height, const PreparedPixels& pixels)
{
    if (pixels.compressed)
        gl().CompressedTexImage2D(image, level, record.internalFormat, GLsizei(width), GLsizei(height), 0, GLsizei(pixels.size), pixels.data);
    else
        gl().TexImage2D(image, level, GLint(record.internalFormat), GLsizei(width), GLsizei(height), 0, record.format, record.type,
                        pixels.data);
}

// Storage for `levels` levels of one image target, compressed ones from zeros.
void allocateLevels(const GLTextureRecord& record, GLenum image, uint32_t width, uint32_t height, int32_t levels)
{
    std::vector<uint8_t> zeros;
    for (int32_t level = 0; level < levels; ++level) {
        const uint32_t w = std::max(1u, width >> level), h = std::max(1u, height >> level);
        if (record.compressed) {
            zeros.assign(compressedLevelBytes(record.internalFormat, w, h), 0);
            gl().CompressedTexImage2D(image, level, record.internalFormat, GLsizei(w), GLsizei(h), 0, GLsizei(zeros.size()), zeros.data());
        } else {
            gl().TexImage2D(image, level, GLint(record.internalFormat), GLsizei(w), GLsizei(h), 0, record.format, record.type, nullptr);
        }
    }
}

void clearGLErrors()
{
    while (gl().GetError() != GL_NO_ERROR) {
    }
}

// Makes the record's name and binds it on unit 0.
void beginAllocation(Context3DDeviceGL& device, GLTextureRecord& record, GLenum target)
{
    record.target = target;
    record.samplerToken = 0;
    const auto& f = gl();
    clearGLErrors();
    f.GenTextures(1, &record.name);
    record.sampling = record.name;
    f.ActiveTexture(GL_TEXTURE0);
    device.cache().textureUnits[0] = 0;
    f.BindTexture(target, record.name);
}

// Unbinds; an allocation GL refused deletes the name again.
bool endAllocation(GLTextureRecord& record)
{
    const auto& f = gl();
    f.BindTexture(record.target, 0);
    if (f.GetError() == GL_NO_ERROR)
        return true;
    f.DeleteTextures(1, &record.name);
    record.name = record.sampling = 0;
    return false;
}

// The bound 2-D texture samples linearly and clamps, until a sampler says otherwise.
void setLinearClamped()
{
    const auto& f = gl();
    f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void deleteTexture(Context3DResource& resource, GLTextureRecord& record, StreamingCopies* copies = nullptr)
{
    if (!record.name && (!copies || copies->empty()))
        return;
    Scope scope(glOwner(resource), kTagDestroy, Scope::kDirect | Scope::kQuiet);
    if (scope) {
        if (record.name)
            gl().DeleteTextures(1, &record.name);
        if (copies)
            copies->deleteAll();
    }
    record.name = record.sampling = 0;
}

} // namespace

GLTextureRecord* glTextureRecord(TextureResource* texture)
{
    if (!texture)
        return nullptr;
    switch (texture->kind()) {
    case kTextureKind:
        return &static_cast<Texture2DGL*>(texture)->record;
    case kCubeTextureKind:
        return &static_cast<CubeTextureGL*>(texture)->record;
    case kRectangleTextureKind:
        return &static_cast<RectangleTextureGL*>(texture)->record;
    case kVideoTextureKind:
        return &static_cast<VideoTextureGL*>(texture)->record;
    default:
        return nullptr;
    }
}

void StreamingCopies::make(size_t count)
{
    names_.assign(count, 0);
    if (count)
        gl().GenTextures(GLsizei(count), names_.data());
}

void StreamingCopies::deleteAll()
{
    if (!names_.empty())
        gl().DeleteTextures(GLsizei(names_.size()), names_.data());
    names_.clear();
}

void StreamingCopies::select(GLTextureRecord& record, int32_t base)
{
    const uint32_t before = record.sampling;
    if (base == 0) {
        deleteAll();
        record.sampling = record.name;
    } else if (base > 0 && size_t(base) <= names_.size()) {
        record.sampling = name(size_t(base));
    }
    // Another name: its filtering and wrapping are set at the next draw.
    if (record.sampling != before)
        record.samplerToken = 0;
}

Texture2DGL::Texture2DGL(Context3DDeviceGL* owner) : Texture2DResource(owner) {}

Texture2DGL::~Texture2DGL()
{
    releaseCharge();
    deleteGL();
}

void Texture2DGL::detach()
{
    deleteGL();
    Texture2DResource::detach();
}

void Texture2DGL::deleteGL()
{
    deleteTexture(*this, record, &levelCopies_);
}

bool Texture2DGL::allocate()
{
    if (record.name)
        return true;
    Context3DDeviceGL* device = glOwner(*this);
    if (!device || !isValid())
        return false;
    chooseSubformat(*this, device->capabilities());
    if (!resolveGLFormats(device->capabilities(), currentFormat, subformat(), record))
        return false;
    Scope scope(device, kTagResource);
    if (!scope)
        return false;
    beginAllocation(*device, record, GL_TEXTURE_2D);
    mipmapsStale = false;
    // A render target without streaming needs level 0 only; its mipmaps are generated when sampled.
    const int32_t levels = streamingLevels == 0 && optimizeForRenderToTexture ? 1 : mipLevelCount(width, height);
    allocateLevels(record, GL_TEXTURE_2D, width, height, levels);
    gl().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    levelCopies_.make(size_t(std::clamp(streamingLevels, 0, levels - 1)));
    for (size_t k = 1; k <= levelCopies_.size(); ++k) {
        gl().BindTexture(GL_TEXTURE_2D, levelCopies_.name(k));
        allocateLevels(record, GL_TEXTURE_2D, std::max(1u, width >> k), std::max(1u, height >> k), levels - int32_t(k));
    }
    if (!endAllocation(record)) {
        levelCopies_.deleteAll();
        return false;
    }
    return true;
}

bool Texture2DGL::uploadBgra(int32_t level, const uint32_t* pixels)
{
    if (level < 0 || level >= mipLevelCount(width, height))
        return false;
    currentLevel = level;
    const int32_t w = int32_t(std::max(1u, width >> level)), h = int32_t(std::max(1u, height >> level));
    return upload(reinterpret_cast<const uint8_t*>(pixels), w * 4, kFormatBgra, w, h, false);
}

bool Texture2DGL::upload(const uint8_t* pixels, int32_t rowBytes, int32_t sourceFormat, int32_t sourceWidth, int32_t sourceHeight,
                         bool bottomUp)
{
    const int32_t level = currentLevel;
    Context3DDeviceGL* device = glOwner(*this);
    if (!device || level < 0 || level >= mipLevelCount(width, height) || !allocate())
        return false;
    const uint32_t w = std::max(1u, width >> level), h = std::max(1u, height >> level);
    PreparedPixels prepared;
    if (!preparePixels(*this, record, pixels, rowBytes, sourceFormat, sourceWidth, sourceHeight, bottomUp, w, h, prepared))
        return false;
    Scope scope(device, kTagResource);
    if (!scope)
        return false;
    bindForUpload(*device, record, currentFormat);
    sendLevel(record, GL_TEXTURE_2D, level, w, h, prepared);
    levelUploaded(level);
    // The copies that start at or below this level hold it too, those up to the streaming base.
    const int32_t base = streamingBase >= 1 && streamingBase < streamingLevels ? streamingBase : streamingLevels;
    const int32_t copies = std::min({level, base, int32_t(levelCopies_.size())});
    for (int32_t i = 1; i <= copies; ++i) {
        gl().BindTexture(GL_TEXTURE_2D, levelCopies_.name(size_t(i)));
        sendLevel(record, GL_TEXTURE_2D, level - i, w, h, prepared);
    }
    gl().BindTexture(GL_TEXTURE_2D, 0);
    levelCopies_.select(record, streamingBase);
    record.samplerToken = 0;
    mipmapsStale = false;
    stampChange();
    return true;
}

CubeTextureGL::CubeTextureGL(Context3DDeviceGL* owner) : CubeTextureResource(owner) {}

CubeTextureGL::~CubeTextureGL()
{
    releaseCharge();
    deleteGL();
}

void CubeTextureGL::detach()
{
    deleteGL();
    CubeTextureResource::detach();
}

void CubeTextureGL::deleteGL()
{
    deleteTexture(*this, record, &levelCopies_);
}

bool CubeTextureGL::allocate()
{
    if (record.name)
        return true;
    Context3DDeviceGL* device = glOwner(*this);
    if (!device || !isValid())
        return false;
    chooseSubformat(*this, device->capabilities());
    // A cube over the GPU's limit is kept at the largest half that fits.
    cubeShift = 0;
    while ((edge >> cubeShift) > std::max(1u, device->capabilities().maxCubeSize))
        ++cubeShift;
    if (!resolveGLFormats(device->capabilities(), currentFormat, subformat(), record))
        return false;
    Scope scope(device, kTagResource);
    if (!scope)
        return false;
    beginAllocation(*device, record, GL_TEXTURE_CUBE_MAP);
    staleFaces = 0;
    const uint32_t size = gpuSize();
    const int32_t levels = streamingLevels == 0 && optimizeForRenderToTexture ? 1 : mipLevelCount(size, size);
    const auto& f = gl();
    auto allocateFaces = [&](uint32_t edge, int32_t count) {
        for (GLenum face = 0; face < 6; ++face)
            allocateLevels(record, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, edge, edge, count);
        f.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        f.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        f.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        f.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    };
    allocateFaces(size, levels);
    levelCopies_.make(size_t(std::clamp(streamingLevels, 0, levels - 1)));
    for (size_t k = 1; k <= levelCopies_.size(); ++k) {
        f.BindTexture(GL_TEXTURE_CUBE_MAP, levelCopies_.name(k));
        allocateFaces(std::max(1u, size >> k), levels - int32_t(k));
    }
    if (!endAllocation(record)) {
        levelCopies_.deleteAll();
        return false;
    }
    return true;
}

bool CubeTextureGL::upload(const uint8_t* pixels, int32_t rowBytes, int32_t sourceFormat, int32_t sourceWidth, int32_t sourceHeight,
                           bool bottomUp)
{
    const int32_t level = currentLevel, side = currentSide;
    Context3DDeviceGL* device = glOwner(*this);
    if (!device || side < 0 || side > 5 || level < 0 || level >= mipLevelCount(edge, edge) || !allocate())
        return false;
    const uint32_t logical = std::max(1u, edge >> level);
    PreparedPixels prepared;
    if (!preparePixels(*this, record, pixels, rowBytes, sourceFormat, sourceWidth, sourceHeight, bottomUp, logical, logical, prepared))
        return false;
    int32_t gpuLevel = level;
    uint32_t size = logical;
    if (cubeShift > 0) {
        // Blocks cannot be reduced: they move down by the shrink, the finest levels dropped. Pixels
        // are reduced to the GPU's level; levels finer than a texel are dropped.
        if (prepared.compressed ? level < cubeShift : (logical >> cubeShift) == 0) {
            levelUploaded(side, level);
            return true;
        }
        if (prepared.compressed) {
            gpuLevel = level - cubeShift;
        } else {
            reduceImage(prepared, logical, cubeShift);
            size = logical >> cubeShift;
        }
    }
    Scope scope(device, kTagResource);
    if (!scope)
        return false;
    bindForUpload(*device, record, currentFormat);
    const auto& f = gl();
    const GLenum image = GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(side);
    auto sendFace = [&](int32_t at) {
        sendLevel(record, image, at, size, size, prepared);
        f.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        f.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    };
    sendFace(gpuLevel);
    levelUploaded(side, level);
    // As for 2D textures: the copies from this GPU level down to the streaming base hold it too.
    const int32_t base = streamingBase >= 1 && streamingBase < streamingLevels ? streamingBase : streamingLevels;
    const int32_t copies = std::min({gpuLevel, base, int32_t(levelCopies_.size())});
    for (int32_t i = 1; i <= copies; ++i) {
        f.BindTexture(GL_TEXTURE_CUBE_MAP, levelCopies_.name(size_t(i)));
        sendFace(gpuLevel - i);
    }
    f.BindTexture(GL_TEXTURE_CUBE_MAP, 0);
    const int32_t lastGPULevel = mipLevelCount(gpuSize(), gpuSize()) - 1;
    levelCopies_.select(record, streamingBase < 0 ? streamingBase : std::min(streamingBase, lastGPULevel));
    record.samplerToken = 0;
    staleFaces = 0;
    stampChange();
    return true;
}

RectangleTextureGL::RectangleTextureGL(Context3DDeviceGL* owner) : RectangleTextureResource(owner) {}

RectangleTextureGL::~RectangleTextureGL()
{
    releaseCharge();
    deleteTexture(*this, record);
}

void RectangleTextureGL::detach()
{
    deleteTexture(*this, record);
    RectangleTextureResource::detach();
}

bool RectangleTextureGL::allocate()
{
    if (record.name)
        return true;
    Context3DDeviceGL* device = glOwner(*this);
    if (!device || !isValid() || !resolveGLFormats(device->capabilities(), currentFormat, 0, record) || record.compressed)
        return false;
    Scope scope(device, kTagResource);
    if (!scope)
        return false;
    beginAllocation(*device, record, GL_TEXTURE_2D);
    allocateLevels(record, GL_TEXTURE_2D, width, height, 1);
    setLinearClamped();
    return endAllocation(record);
}

bool RectangleTextureGL::upload(const uint8_t* pixels, int32_t rowBytes, int32_t sourceFormat, int32_t sourceWidth, int32_t sourceHeight,
                                bool bottomUp)
{
    Context3DDeviceGL* device = glOwner(*this);
    if (!device || isBlockFormat(sourceFormat) || !allocate())
        return false;
    PreparedPixels prepared;
    if (!preparePixels(*this, record, pixels, rowBytes, sourceFormat, sourceWidth, sourceHeight, bottomUp, width, height, prepared))
        return false;
    Scope scope(device, kTagResource);
    if (!scope)
        return false;
    bindForUpload(*device, record, currentFormat);
    sendLevel(record, GL_TEXTURE_2D, 0, width, height, prepared);
    gl().BindTexture(GL_TEXTURE_2D, 0);
    record.samplerToken = 0;
    needsUpload = false;
    stampChange();
    return true;
}

VideoTextureGL::VideoTextureGL(Context3DDeviceGL* owner) : VideoTextureResource(owner) {}

VideoTextureGL::~VideoTextureGL()
{
    releaseCharge();
    deleteTexture(*this, record);
}

void VideoTextureGL::detach()
{
    deleteTexture(*this, record);
    VideoTextureResource::detach();
}

void VideoTextureGL::deliverFrame(const uint8_t* pixels, int32_t width, int32_t height, ptrdiff_t rowBytes)
{
    if (!pixels || width <= 0 || height <= 0 || std::abs(rowBytes) < ptrdiff_t(width) * 4)
        return;
    std::lock_guard<std::mutex> hold(lock_);
    frame_.resize(size_t(width) * size_t(height) * 4);
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(&frame_[size_t(y) * size_t(width) * 4], pixels + ptrdiff_t(y) * rowBytes, size_t(width) * 4);
    frameWidth_ = width;
    frameHeight_ = height;
    frameDirty_ = true;
    setVideoSize(width, height);
    hasFrame_.store(true, std::memory_order_release);
}

void VideoTextureGL::prepareFrame()
{
    Context3DDeviceGL* device = glOwner(*this);
    if (!device)
        return;
    bool sent = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (frameDirty_ && sendFrame(*device)) {
            frameDirty_ = false;
            sent = true;
        }
    }
    const uint32_t sampling = enabled ? record.name : 0;
    if (sent || sampling != record.sampling) {
        record.sampling = sampling;
        stampChange();
    }
}

// Each frame replaces the whole image, at the frame's own size.
bool VideoTextureGL::sendFrame(Context3DDeviceGL& device)
{
    if (!resolveGLFormats(device.capabilities(), kFormatBgra, 0, record))
        return false;
    PreparedPixels prepared;
    if (!preparePixels(*this, record, frame_.data(), frameWidth_ * 4, kFormatBgra, frameWidth_, frameHeight_, false, uint32_t(frameWidth_),
                       uint32_t(frameHeight_), prepared))
        return false;
    Scope scope(&device, kTagResource);
    if (!scope)
        return false;
    if (!record.name) {
        beginAllocation(device, record, GL_TEXTURE_2D);
        setLinearClamped();
        if (!endAllocation(record))
            return false;
    }
    bindForUpload(device, record, kFormatBgra);
    sendLevel(record, GL_TEXTURE_2D, 0, uint32_t(frameWidth_), uint32_t(frameHeight_), prepared);
    gl().BindTexture(GL_TEXTURE_2D, 0);
    record.samplerToken = 0;
    return true;
}

void Context3DDeviceGL::generateMipmaps(GLTextureRecord& record)
{
    const auto& f = gl();
    f.ActiveTexture(GL_TEXTURE0);
    f.BindTexture(record.target, record.name);
    f.GenerateMipmap(record.target);
    f.BindTexture(record.target, 0);
    cache_.textureUnits[0] = 0;
}

// --- programs ---

ProgramResourceGL::ProgramResourceGL(Context3DDeviceGL* owner) : ProgramResource(owner) {}

ProgramResourceGL::~ProgramResourceGL()
{
    releaseCharge();
    Scope scope(glOwner(*this), kTagDestroy, Scope::kDirect | Scope::kQuiet);
    program_.reset();
}

void ProgramResourceGL::detach()
{
    {
        Scope scope(glOwner(*this), kTagDestroy, Scope::kDirect | Scope::kQuiet);
        program_.reset();
    }
    ProgramResource::detach();
}

bool ProgramResourceGL::uploadNative(const uint8_t* vertex, size_t vertexLength, const uint8_t* fragment, size_t fragmentLength,
                                     shader::ShaderErrorReporter& reporter)
{
    Context3DDeviceGL* device = glOwner(*this);
    Scope scope(device, kTagResource);
    if (!scope)
        return false;
    // A failed upload leaves the previous program in force, with the register reads it was linked with.
    const shader::ProgramInfo keptVertex = vertexInfo, keptFragment = fragmentInfo;
    auto keepPrevious = [&] {
        vertexInfo = keptVertex;
        fragmentInfo = keptFragment;
        return false;
    };
    if (!validatePair(fragment, fragmentLength, vertex, vertexLength, device->shaderLevel(), reporter))
        return keepPrevious();
    // The baseline profiles take only what their native shader models can run.
    const int32_t chosen = device->profile();
    shader::PairEstimate estimate;
    if ((chosen == 0 || chosen == 1) &&
        !shader::estimatePair(vertex, vertexLength, fragment, fragmentLength, vertexInfo, fragmentInfo, chosen == 0, true, reporter, estimate))
        return keepPrevious();
    shader::ProgramInfo linkedVertex = vertexInfo, linkedFragment = fragmentInfo;
    const auto text = [](GLenum name) { return reinterpret_cast<const char*>(gl().GetString(name)); };
    const int32_t glsl = device->capabilities().esVersion >= 3 ? 3 : 2;
    const bool splitAlpha = (device->capabilities().compressedFormats & 0x20) != 0;
    ShaderTranslator translator;
    translator.reset();
    if (!translator.translate(ShaderTranslator::kVertex, vertex, vertexLength, linkedVertex, text(GL_VENDOR), text(GL_RENDERER), splitAlpha,
                              glsl) ||
        !translator.translate(ShaderTranslator::kFragment, fragment, fragmentLength, linkedFragment, text(GL_VENDOR), text(GL_RENDERER),
                              splitAlpha, glsl))
        return keepPrevious();
    std::unique_ptr<GLProgram> linked = translator.compileAndLinkProgram();
    if (!linked) {
        reporter.setCompileFailure(kCompileFailed, "");
        return keepPrevious();
    }
    program_ = std::move(linked);
    linkedVertex_ = linkedVertex;
    linkedFragment_ = linkedFragment;
    device->forgetProgram();
    return true;
}

// --- buffers ---

namespace {

// Shadow copies are kept for buffers below these sizes.
constexpr uint64_t kShadowVertexWords = 8192;
constexpr uint64_t kShadowIndices = 16384;

GLenum bufferUsage(int32_t usage)
{
    return usage == 1 ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
}

} // namespace

void BufferShadow::store(size_t offset, const void* data, size_t size)
{
    std::memcpy(bytes_.data() + offset, data, size);
    pending_ = std::max(pending_, offset + size);
}

void BufferShadow::flush(uint32_t target, uint32_t usage)
{
    if (pending_ == 0)
        return;
    if (pending_ == bytes_.size())
        gl().BufferData(target, GLsizeiptr(bytes_.size()), bytes_.data(), usage);
    else
        gl().BufferSubData(target, 0, GLsizeiptr(pending_), bytes_.data());
    pending_ = 0;
}

IndexBufferGL::IndexBufferGL(Context3DDeviceGL* owner, uint32_t count, int32_t usageCode) : IndexBufferResource(owner)
{
    indexCount = count;
    usage = usageCode;
    missing.reset(count);
    // Adreno GPUs draw from client memory.
    if (!owner->capabilities().useBufferObjects) {
        memory_.assign(size_t(count) * 2, 0);
        return;
    }
    Scope scope(owner, kTagResource);
    if (!scope)
        return;
    gl().GenBuffers(1, &name_);
    owner->cache().elementBuffer = 0;
    gl().BindBuffer(GL_ELEMENT_ARRAY_BUFFER, name_);
    gl().BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(count) * 2, nullptr, bufferUsage(usage));
    if (owner->capabilities().shadowCopyQuirk && count < kShadowIndices)
        shadow_.allocate(size_t(count) * 2);
}

IndexBufferGL::~IndexBufferGL()
{
    deleteGL();
}

void IndexBufferGL::detach()
{
    deleteGL();
    IndexBufferResource::detach();
}

void IndexBufferGL::deleteGL()
{
    memory_.clear();
    if (!name_)
        return;
    Scope scope(glOwner(*this), kTagDestroy, Scope::kDirect | Scope::kQuiet);
    if (scope)
        gl().DeleteBuffers(1, &name_);
    name_ = 0;
}

bool IndexBufferGL::upload16(const uint16_t* values, uint32_t start, uint32_t count)
{
    if (!IndexBufferResource::upload16(values, start, count))
        return false;
    return send(values, start, count);
}

bool IndexBufferGL::upload32(const uint32_t* values, uint32_t start, uint32_t count)
{
    std::vector<uint16_t> narrowed(count);
    if (!values || uint64_t(start) + count > indexCount || !trackIndices32(values, narrowed.data(), count))
        return false;
    return send(narrowed.data(), start, count);
}

bool IndexBufferGL::send(const uint16_t* values, uint32_t start, uint32_t count)
{
    markChanged();
    if (!owner() || !isReady() || count == 0)
        return owner() != nullptr && isReady();
    if (!memory_.empty()) {
        std::memcpy(memory_.data() + size_t(start) * 2, values, size_t(count) * 2);
        return true;
    }
    if (shadow_.active()) {
        shadow_.store(size_t(start) * 2, values, size_t(count) * 2);
        return true;
    }
    Scope scope(glOwner(*this), kTagResource);
    if (!scope)
        return false;
    const auto& f = gl();
    glOwner(*this)->cache().elementBuffer = 0;
    f.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, name_);
    if (start == 0 && count == indexCount)
        f.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(count) * 2, values, bufferUsage(usage));
    else
        f.BufferSubData(GL_ELEMENT_ARRAY_BUFFER, GLintptr(start) * 2, GLsizeiptr(count) * 2, values);
    return true;
}

VertexBufferGL::VertexBufferGL(Context3DDeviceGL* owner, uint32_t count, uint32_t words, int32_t usageCode)
    : VertexBufferResource(owner)
{
    vertexCount = count;
    data32PerVertex = words;
    usage = usageCode;
    missing.reset(count);
    if (!owner->capabilities().useBufferObjects) {
        memory_.assign(size_t(count) * words * 4, 0);
        return;
    }
    Scope scope(owner, kTagResource);
    if (!scope)
        return;
    gl().GenBuffers(1, &name_);
    owner->cache().arrayBuffer = 0;
    gl().BindBuffer(GL_ARRAY_BUFFER, name_);
    gl().BufferData(GL_ARRAY_BUFFER, GLsizeiptr(count) * words * 4, nullptr, bufferUsage(usage));
    if (owner->capabilities().shadowCopyQuirk && uint64_t(count) * words < kShadowVertexWords)
        shadow_.allocate(size_t(count) * words * 4);
}

VertexBufferGL::~VertexBufferGL()
{
    deleteGL();
}

void VertexBufferGL::detach()
{
    deleteGL();
    VertexBufferResource::detach();
}

void VertexBufferGL::deleteGL()
{
    memory_.clear();
    if (!name_)
        return;
    Scope scope(glOwner(*this), kTagDestroy, Scope::kDirect | Scope::kQuiet);
    if (scope)
        gl().DeleteBuffers(1, &name_);
    name_ = 0;
}

bool VertexBufferGL::uploadBytes(const uint8_t* source, uint32_t stride, uint32_t start, uint32_t count)
{
    if (!VertexBufferResource::uploadBytes(source, stride, start, count))
        return false;
    const uint32_t size = data32PerVertex * 4;
    if (stride == size)
        return send(source, start, count);
    std::vector<uint8_t> packed(size_t(size) * count);
    for (uint32_t v = 0; v < count; ++v)
        std::memcpy(packed.data() + size_t(v) * size, source + size_t(v) * stride, size);
    return send(packed.data(), start, count);
}

bool VertexBufferGL::uploadDoubles(const double* values, uint32_t start, uint32_t count)
{
    if (!VertexBufferResource::uploadDoubles(values, start, count))
        return false;
    std::vector<float> narrowed(size_t(count) * data32PerVertex);
    for (size_t i = 0; i < narrowed.size(); ++i)
        narrowed[i] = float(values[i]);
    return send(narrowed.data(), start, count);
}

bool VertexBufferGL::send(const void* vertices, uint32_t start, uint32_t count)
{
    // Client memory and shadow copies change without GL: the next draw must still send them.
    markChanged();
    if (!owner() || !isReady())
        return false;
    const GLsizeiptr size = GLsizeiptr(data32PerVertex) * 4;
    if (!memory_.empty()) {
        std::memcpy(memory_.data() + size_t(start) * size_t(size), vertices, size_t(count) * size_t(size));
        return true;
    }
    if (shadow_.active()) {
        shadow_.store(size_t(start) * size_t(size), vertices, size_t(count) * size_t(size));
        return true;
    }
    Scope scope(glOwner(*this), kTagResource);
    if (!scope)
        return false;
    const auto& f = gl();
    glOwner(*this)->cache().arrayBuffer = 0;
    f.BindBuffer(GL_ARRAY_BUFFER, name_);
    if (start == 0 && count == vertexCount)
        f.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(count) * size, vertices, bufferUsage(usage));
    else
        f.BufferSubData(GL_ARRAY_BUFFER, GLintptr(start) * size, GLsizeiptr(count) * size, vertices);
    f.BindBuffer(GL_ARRAY_BUFFER, 0);
    return true;
}

// --- the device ---

Context3DDeviceGL::Context3DDeviceGL(Stage3DPlatform& platform, int32_t profile) : Context3DDevice(profile), platform_(platform)
{
    platform_.attachDevice(*this);
}

Context3DDeviceGL::~Context3DDeviceGL()
{
    teardown();
    deleteRenderTargets();
    platform_.detachDevice(*this);
}

bool Context3DDeviceGL::initialize()
{
    Scope scope(this, kTagResource, Scope::kDirect);
    if (!scope || !probeGLDevice(profile(), capabilities_))
        return false;
    GLint attributes = 16;
    gl().GetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attributes);
    maxAttributes_ = std::clamp(int32_t(attributes), 0, 16);
    readsBgra_ = hasGLExtension("GL_EXT_read_format_bgra");
    setProfile(capabilities_.profile);
    return true;
}

void Context3DDeviceGL::driverInfo(std::string& text) const
{
    text = "OpenGL";
    Scope scope(this, kTagResource);
    if (!scope)
        text += " (Context Failed)";
}

uint32_t Context3DDeviceGL::backBufferTexture() const
{
    const auto* back = static_cast<const RenderTargetGL*>(backBufferTarget);
    return back ? back->colorTexture() : 0;
}

bool Context3DDeviceGL::compositeToStage(void*)
{
    noteChange();
    return backBufferTexture() != 0 && platform_.present(*this);
}

RenderTarget* Context3DDeviceGL::createRenderTarget(bool forBackBuffer)
{
    return new RenderTargetGL(*this, forBackBuffer);
}

Texture2DResource* Context3DDeviceGL::createTexture(int32_t width, int32_t height, int32_t format, bool optimize, int32_t streaming)
{
    auto* texture = new Texture2DGL(this);
    texture->width = uint32_t(width);
    texture->height = uint32_t(height);
    texture->currentFormat = texture->requestedFormat = format;
    texture->optimizeForRenderToTexture = optimize;
    texture->streamingLevels = streaming;
    texture->initializeLevels();
    registerResource(texture);
    return texture;
}

CubeTextureResource* Context3DDeviceGL::createCubeTexture(int32_t size, int32_t format, bool optimize, int32_t streaming)
{
    auto* texture = new CubeTextureGL(this);
    texture->edge = uint32_t(size);
    texture->currentFormat = texture->requestedFormat = format;
    texture->optimizeForRenderToTexture = optimize;
    texture->streamingLevels = streaming;
    texture->initializeLevels();
    registerResource(texture);
    return texture;
}

RectangleTextureResource* Context3DDeviceGL::createRectangleTexture(int32_t width, int32_t height, int32_t format, bool optimize)
{
    auto* texture = new RectangleTextureGL(this);
    texture->width = uint32_t(width);
    texture->height = uint32_t(height);
    texture->currentFormat = texture->requestedFormat = format;
    texture->optimizeForRenderToTexture = optimize;
    registerResource(texture);
    return texture;
}

VideoTextureResource* Context3DDeviceGL::createVideoTexture()
{
    auto* texture = new VideoTextureGL(this);
    registerResource(texture);
    return texture;
}

ProgramResource* Context3DDeviceGL::createProgram()
{
    auto* program = new ProgramResourceGL(this);
    registerResource(program);
    return program;
}

IndexBufferResource* Context3DDeviceGL::createIndexBuffer(int32_t numIndices, int32_t bufferUsage)
{
    auto* buffer = new IndexBufferGL(this, uint32_t(numIndices), bufferUsage);
    registerResource(buffer);
    return buffer;
}

VertexBufferResource* Context3DDeviceGL::createVertexBuffer(int32_t numVertices, int32_t data32PerVertex, int32_t bufferUsage)
{
    auto* buffer = new VertexBufferGL(this, uint32_t(numVertices), uint32_t(data32PerVertex), bufferUsage);
    registerResource(buffer);
    return buffer;
}

bool Context3DDeviceGL::execute()
{
    DeviceRenderState& state = *executingState();
    // What the last draw validated and sent still holds: only its elements go again, or the whole
    // state when another user drove the context meanwhile.
    const bool repeat = repeatsLastDraw(state);
    lastDraw_ = {};
    if (!repeat) {
        prepareVideoTextures(*this);
        if (!validateDraw(*this, state, nullptr))
            return false;
        if (isNoOpCommand(state))
            return true;
    }
    Scope scope(this, kTagExecute);
    if (!scope)
        return false;
    const bool reset = takeStateChanged();
    if (reset)
        cache_.reset();
    if (repeat && !reset) {
        drawElements(state, *static_cast<const IndexBufferGL*>(state.indexBuffer));
        lastDraw_ = {changeCount(), state.indexBuffer, state.firstIndex, state.numTriangles};
        return true;
    }
    // The viewport: the target is bound every time, its size sent when it changed.
    bool changed = false;
    auto* target = static_cast<RenderTargetGL*>(selectRenderTarget(*this, changed));
    if (!target || !target->bind(cache_))
        return false;
    const TargetDescription& size = state.currentTarget;
    if (size.width != cache_.viewportWidth || size.height != cache_.viewportHeight) {
        cache_.viewportWidth = size.width;
        cache_.viewportHeight = size.height;
        gl().Viewport(0, 0, size.width, size.height);
    }
    if (state.command == 1)
        return clearTarget(state);
    if (!draw(state, reset))
        return false;
    // Video textures take frames from other threads, so a draw sampling one is never repeated.
    const bool video = std::any_of(std::begin(state.samplerTextures), std::end(state.samplerTextures),
                                   [](const TextureResource* texture) { return texture && texture->kind() == kVideoTextureKind; });
    if (!video)
        lastDraw_ = {changeCount(), state.indexBuffer, state.firstIndex, state.numTriangles};
    return true;
}

bool Context3DDeviceGL::repeatsLastDraw(const DeviceRenderState& state) const
{
    return state.command == 0 && lastDraw_.indices && lastDraw_.changes == changeCount() && lastDraw_.indices == state.indexBuffer &&
           lastDraw_.firstIndex == state.firstIndex && lastDraw_.numTriangles == state.numTriangles;
}

void Context3DDeviceGL::drawElements(const DeviceRenderState& state, const IndexBufferGL& indices)
{
    gl().DrawElements(GL_TRIANGLES, state.numTriangles * 3, GL_UNSIGNED_SHORT,
                      reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(indices.clientMemory()) + uintptr_t(state.firstIndex) * 2));
}

bool Context3DDeviceGL::clearTarget(const DeviceRenderState& state)
{
    const auto& f = gl();
    GLbitfield bits = 0;
    if ((state.clearMask & 2) && state.currentTarget.depthAndStencil) {
        bits |= GL_DEPTH_BUFFER_BIT;
        f.ClearDepthf(state.clearDepth);
        f.DepthMask(GL_TRUE);
        cache_.depthWrite = true;
    }
    if ((state.clearMask & 4) && state.currentTarget.depthAndStencil) {
        bits |= GL_STENCIL_BUFFER_BIT;
        f.ClearStencil(state.clearStencil);
        f.StencilMask(0xFF);
        cache_.stencilWriteMask = 0xFF;
    }
    if (state.clearMask & 1) {
        bits |= GL_COLOR_BUFFER_BIT;
        f.ClearColor(state.clearRed, state.clearGreen, state.clearBlue, state.clearAlpha);
        f.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        cache_.colorMask = 15;
    }
    // The scissor test is off after a clear, as for a rectangle of width 0.
    cache_.scissor[0] = cache_.scissor[2] = 0;
    cache_.program = 0;
    f.UseProgram(0);
    f.Disable(GL_SCISSOR_TEST);
    f.Clear(bits);
    noteCleared(state);
    return true;
}

void Context3DDeviceGL::applySamplers(const DeviceRenderState& state, const ProgramResourceGL& program)
{
    const auto& f = gl();
    // Mipmaps of textures rendered into are rebuilt first: that works on unit 0.
    for (int s = 0; s < 16; ++s) {
        TextureResource* texture = state.samplerTextures[s];
        GLTextureRecord* record = glTextureRecord(texture);
        if (!record || !record->name || samplerIsPlain(state.samplers[s]))
            continue;
        if (texture->kind() == kTextureKind && static_cast<Texture2DGL*>(texture)->mipmapsStale) {
            generateMipmaps(*record);
            static_cast<Texture2DGL*>(texture)->mipmapsStale = false;
        } else if (texture->kind() == kCubeTextureKind && static_cast<CubeTextureGL*>(texture)->staleFaces) {
            generateMipmaps(*record);
            static_cast<CubeTextureGL*>(texture)->staleFaces = 0;
        }
    }
    int32_t active = -1;
    for (int s = 0; s < 16; ++s) {
        TextureResource* texture = state.samplerTextures[s];
        GLTextureRecord* record = glTextureRecord(texture);
        if (!record || !record->name || sampler::registerType(program.linkedFragment().samplers[s]) != 5)
            continue;
        const GLenum target = record->target;
        const bool cube = target == GL_TEXTURE_CUBE_MAP;
        uint64_t token = state.samplers[s];
        if (cube && capabilities_.cubeMipQuirk && sampler::mipmap(token) == 0)
            token |= uint64_t(1) << 56;
        if (cache_.textureUnits[s] != texture->serial()) {
            cache_.textureUnits[s] = texture->serial();
            if (active != s)
                f.ActiveTexture(GL_TEXTURE0 + GLenum(active = s));
            f.BindTexture(target, record->sampling);
        }
        const uint64_t last = record->samplerToken;
        const bool typed = sampler::registerType(last) == 5;
        const bool filtering = !typed || sampler::filter(last) != sampler::filter(token) || sampler::mipmap(last) != sampler::mipmap(token);
        const bool wrapping = !cube && (!typed || sampler::wrap(last) != sampler::wrap(token));
        if (filtering || wrapping) {
            if (active != s)
                f.ActiveTexture(GL_TEXTURE0 + GLenum(active = s));
            // Parameters belong to the texture bound on the unit, which may be another's name.
            f.BindTexture(target, record->sampling);
        }
        if (filtering) {
            // The anisotropic modes sample as linear: this device never switches anisotropy on.
            const bool linear = sampler::filter(token) != 0;
            const uint32_t mip = sampler::mipmap(token);
            const GLenum minFilter = mip == 0   ? (linear ? GL_LINEAR : GL_NEAREST)
                                     : mip == 1 ? (linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST)
                                                : (linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR);
            f.TexParameteri(target, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
            f.TexParameteri(target, GL_TEXTURE_MIN_FILTER, GLint(minFilter));
        }
        if (wrapping) {
            const uint32_t wrap = sampler::wrap(token);
            f.TexParameteri(target, GL_TEXTURE_WRAP_S, (wrap == 1 || wrap == 3) ? GL_REPEAT : GL_CLAMP_TO_EDGE);
            f.TexParameteri(target, GL_TEXTURE_WRAP_T, (wrap == 1 || wrap == 2) ? GL_REPEAT : GL_CLAMP_TO_EDGE);
        }
        record->samplerToken = token;
    }
}

bool Context3DDeviceGL::applyVertexStreams(const DeviceRenderState& state, bool reset, bool programChanged)
{
    const auto& f = gl();
    const int32_t limit = std::min(maxAttributes_, 16);
    if (reset)
        for (int32_t a = 0; a < limit; ++a)
            f.VertexAttrib4f(GLuint(a), 0, 0, 0, 1);
    const bool respecify = capabilities_.adrenoQuirk && programChanged;
    int32_t location = 0;
    for (int slot = 0; slot < 16; ++slot) {
        const VertexStreamBinding& stream = state.streams[slot];
        auto* buffer = static_cast<VertexBufferGL*>(stream.buffer);
        if (stream.format == 0 || !buffer)
            continue;
        if (!buffer->isReady())
            return false;
        GLStateCache::Stream& cached = cache_.streams[location];
        const bool same = cached.format == stream.format && cached.serial == buffer->serial() && cached.offset == stream.byteOffset;
        const bool pending = buffer->shadow().pending() != 0;
        if (!reset && same && !respecify && !pending) {
            ++location;
            continue;
        }
        cached = {stream.byteOffset, buffer->serial(), stream.format};
        const uint8_t* memory = buffer->clientMemory();
        if (memory) {
            // Client pointers are read with no array buffer bound; 0 is known bound only since
            // the last reset.
            if (reset || cache_.arrayBuffer != 0)
                f.BindBuffer(GL_ARRAY_BUFFER, 0);
            cache_.arrayBuffer = 0;
            cache_.pointers[location] = {};
        } else {
            if (cache_.arrayBuffer != buffer->serial() || respecify) {
                cache_.arrayBuffer = buffer->serial();
                f.BindBuffer(GL_ARRAY_BUFFER, buffer->glName());
            }
            buffer->shadow().flush(GL_ARRAY_BUFFER, bufferUsage(buffer->usage));
        }
        if (cache_.attributeEnabled[location] != 1) {
            cache_.attributeEnabled[location] = 1;
            cache_.pointers[location] = {};
            if (location < limit)
                f.EnableVertexAttribArray(GLuint(location));
        }
        const bool bytes = stream.format == 65;
        const GLStateCache::Pointer pointer {reinterpret_cast<uintptr_t>(memory) + uintptr_t(stream.byteOffset), bytes ? 4 : std::clamp(stream.format / 16, 1, 4),
                                             int32_t(buffer->data32PerVertex * 4), bytes ? GLenum(GL_UNSIGNED_BYTE) : GLenum(GL_FLOAT), bytes,
                                             buffer->serial()};
        GLStateCache::Pointer& last = cache_.pointers[location];
        if (respecify || last.offset != pointer.offset || last.components != pointer.components || last.stride != pointer.stride ||
            last.type != pointer.type || last.normalized != pointer.normalized || last.serial != pointer.serial) {
            last = pointer;
            if (location < limit)
                f.VertexAttribPointer(GLuint(location), pointer.components, pointer.type, GLboolean(pointer.normalized), pointer.stride,
                                      reinterpret_cast<const void*>(pointer.offset));
        }
        ++location;
    }
    for (int32_t a = location; a < 16; ++a) {
        if (cache_.attributeEnabled[a] == 0 && cache_.streams[a].serial == 0)
            continue;
        cache_.streams[a] = {};
        cache_.attributeEnabled[a] = 0;
        cache_.pointers[a] = {};
        if (a < limit)
            f.DisableVertexAttribArray(GLuint(a));
    }
    return true;
}

void Context3DDeviceGL::applyStencil(const DeviceRenderState& state, bool toTexture)
{
    const auto& f = gl();
    const int32_t mode = stencilUsage(state);
    if (mode == 0) {
        if (cache_.stencilMode != 0)
            f.Disable(GL_STENCIL_TEST);
        cache_.stencilMode = 0;
        return;
    }
    if (mode == cache_.stencilMode && state.stencilWriteMask == cache_.stencilWriteMask && state.stencilReadMask == cache_.stencilReadMask &&
        state.stencilReference == cache_.stencilReference && state.backFace == cache_.backFace && state.frontFace == cache_.frontFace)
        return;
    cache_.stencilMode = mode;
    cache_.stencilWriteMask = state.stencilWriteMask;
    cache_.stencilReadMask = state.stencilReadMask;
    cache_.stencilReference = state.stencilReference;
    cache_.backFace = state.backFace;
    cache_.frontFace = state.frontFace;
    f.Enable(GL_STENCIL_TEST);
    f.StencilMask(state.stencilWriteMask);
    auto faceCalls = [&](GLenum face, const StencilFaceActions& actions) {
        f.StencilFuncSeparate(face, compareMode(actions.compareMode), state.stencilReference, state.stencilReadMask);
        f.StencilOpSeparate(face, stencilAction(actions.depthPassStencilFail), stencilAction(actions.depthFail), stencilAction(actions.bothPass));
    };
    if (mode == 3) {
        // A front face is clockwise on screen; rendering into a texture flips the winding.
        const GLenum backFace = toTexture ? GL_BACK : GL_FRONT;
        faceCalls(backFace, state.backFace);
        faceCalls(backFace == GL_BACK ? GL_FRONT : GL_BACK, state.frontFace);
        return;
    }
    const StencilFaceActions& actions = mode == 1 ? state.backFace : state.frontFace;
    f.StencilFunc(compareMode(actions.compareMode), state.stencilReference, state.stencilReadMask);
    f.StencilOp(stencilAction(actions.depthPassStencilFail), stencilAction(actions.depthFail), stencilAction(actions.bothPass));
}

void Context3DDeviceGL::applyScissor(const DeviceRenderState& state, bool toTexture)
{
    const int32_t wanted[4] = {state.scissorX, state.scissorY, state.scissorWidth, state.scissorHeight};
    if (std::equal(wanted, wanted + 4, cache_.scissor))
        return;
    std::copy(wanted, wanted + 4, cache_.scissor);
    const auto& f = gl();
    if (state.scissorWidth < 1 || state.scissorHeight < 1) {
        f.Disable(GL_SCISSOR_TEST);
        return;
    }
    const TargetDescription& target = state.currentTarget;
    const double sx = target.scale0 > 0 ? target.scale0 : 1, sy = target.scale1 > 0 ? target.scale1 : 1;
    const int32_t left = std::clamp(int32_t(std::lround(state.scissorX * sx)), 0, target.width);
    const int32_t top = std::clamp(int32_t(std::lround(state.scissorY * sy)), 0, target.height);
    const int32_t right = std::clamp(int32_t(std::lround((state.scissorX + state.scissorWidth) * sx)), left, target.width);
    const int32_t bottom = std::clamp(int32_t(std::lround((state.scissorY + state.scissorHeight) * sy)), top, target.height);
    f.Enable(GL_SCISSOR_TEST);
    f.Scissor(left, toTexture ? top : target.height - bottom, right - left, bottom - top);
}

bool Context3DDeviceGL::draw(const DeviceRenderState& state, bool reset)
{
    auto* program = static_cast<ProgramResourceGL*>(state.program);
    auto* indices = static_cast<IndexBufferGL*>(state.indexBuffer);
    if (!program || !program->program() || !indices || !indices->isReady())
        return false;
    const auto& f = gl();
    applySamplers(state, *program);
    const bool programChanged = cache_.program != program->serial();
    // Rendering into a texture stores the image top row first, as textures are sampled.
    const bool toTexture = state.renderToTexture[0].texture != nullptr;
    if (toTexture != cache_.toTexture) {
        cache_.toTexture = toTexture;
        cache_.culling = 255;
        cache_.stencilMode = 4;
        cache_.scissor[0] = cache_.scissor[2] = 0x4001;
    }
    if (state.blendSource != cache_.blendSource || state.blendDestination != cache_.blendDestination) {
        cache_.blendSource = state.blendSource;
        cache_.blendDestination = state.blendDestination;
        if (state.blendSource == 1 && state.blendDestination == 0) {
            f.Disable(GL_BLEND);
        } else {
            f.Enable(GL_BLEND);
            f.BlendFunc(blendFactor(state.blendSource), blendFactor(state.blendDestination));
        }
    }
    if (state.culling != cache_.culling) {
        cache_.culling = state.culling;
        // A front face is clockwise on screen; rendering into a texture flips the winding.
        if (state.culling == 0) {
            f.Disable(GL_CULL_FACE);
        } else {
            f.Enable(GL_CULL_FACE);
            const GLenum front = toTexture ? GL_FRONT : GL_BACK;
            const GLenum back = toTexture ? GL_BACK : GL_FRONT;
            f.CullFace(state.culling == 3 ? GL_FRONT_AND_BACK : state.culling == 1 ? front : back);
        }
    }
    const bool depthTarget = state.currentTarget.depthAndStencil;
    const bool depthWrite = ((state.writeMask >> 4) & 1) != 0;
    if (state.depthCompare != cache_.depthCompare || depthTarget != cache_.depthTarget || depthWrite != cache_.depthWrite) {
        cache_.depthCompare = state.depthCompare;
        cache_.depthTarget = depthTarget;
        cache_.depthWrite = depthWrite;
        if (depthTarget && (state.depthCompare != 0 || depthWrite)) {
            f.Enable(GL_DEPTH_TEST);
            f.DepthFunc(compareMode(state.depthCompare));
            f.DepthMask(GLboolean(depthWrite));
        } else {
            f.Disable(GL_DEPTH_TEST);
        }
    }
    applyStencil(state, toTexture);
    const uint32_t colorMask = state.writeMask & 15;
    if (colorMask != cache_.colorMask) {
        cache_.colorMask = colorMask;
        f.ColorMask(GLboolean(colorMask & 1), GLboolean((colorMask >> 1) & 1), GLboolean((colorMask >> 2) & 1), GLboolean((colorMask >> 3) & 1));
    }
    if (!applyVertexStreams(state, reset, programChanged))
        return false;
    GLProgram& linked = *program->program();
    if (programChanged) {
        cache_.program = program->serial();
        linked.use();
    }
    linked.sendVertexConstants(state.vertexConstants);
    linked.sendFragmentConstants(state.fragmentConstants);
    linked.sendYFlip(toTexture ? -1.0f : 1.0f);
    applyScissor(state, toTexture);
    const uint8_t* clientIndices = indices->clientMemory();
    if (clientIndices) {
        if (reset || cache_.elementBuffer != 0)
            f.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        cache_.elementBuffer = 0;
    } else {
        if (cache_.elementBuffer != indices->serial()) {
            cache_.elementBuffer = indices->serial();
            f.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices->glName());
        }
        indices->shadow().flush(GL_ELEMENT_ARRAY_BUFFER, bufferUsage(indices->usage));
    }
    drawElements(state, *indices);
    return true;
}

bool Context3DDeviceGL::drawToBitmap(uint32_t* pixels, int32_t width, int32_t height, int32_t rowBytes)
{
    auto* back = static_cast<RenderTargetGL*>(backBufferTarget);
    if (!pixels || !back || !back->framebuffer())
        return false;
    Scope scope(this, kTagReadBack, Scope::kDirect);
    if (!scope)
        return false;
    const int32_t columns = std::min(width, back->width());
    const int32_t rows = std::min(height, back->height());
    if (columns <= 0 || rows <= 0)
        return true;
    std::vector<uint8_t>& bytes = readBack_;
    bytes.resize(size_t(columns) * size_t(rows) * 4);
    const auto& f = gl();
    cache_.invalidateTarget();
    f.BindFramebuffer(GL_FRAMEBUFFER, back->framebuffer());
    f.PixelStorei(GL_PACK_ALIGNMENT, 4);
    // BGRA bytes are the bitmap's words already, but only the read format the implementation
    // names for this framebuffer is its fast one: another is converted pixel by pixel inside GL,
    // slower than reading RGBA and swapping here.
    GLint readFormat = 0, readType = 0;
    if (readsBgra_) {
        f.GetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &readFormat);
        f.GetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &readType);
    }
    const bool bgra = readFormat == GL_BGRA_EXT && readType == GL_UNSIGNED_BYTE;
    // The top rows of the back buffer, bottom first as GL reads them.
    f.ReadPixels(0, back->height() - rows, columns, rows, bgra ? GL_BGRA_EXT : GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    for (int32_t y = 0; y < rows; ++y) {
        uint8_t* out = reinterpret_cast<uint8_t*>(pixels) + size_t(y) * size_t(rowBytes);
        const uint8_t* in = bytes.data() + size_t(rows - 1 - y) * size_t(columns) * 4;
        if (bgra)
            std::memcpy(out, in, size_t(columns) * 4);
        else
            render::copyRowSwappingRedBlue(in, out, columns);
    }
    return true;
}

} // namespace stage3d::gl
