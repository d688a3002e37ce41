#include "stage3d/gl/Context3DDeviceGL.h"

#include "platform/host/eagl/GLFunctions.h"
#include "render/gpu/ShaderProgram.h"
#include "stage3d/DrawValidation.h"
#include "stage3d/ShaderTranslator.h"
#include "stage3d/shader/ShaderErrorReporter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace stage3d::gl {

namespace {

using platform::eagl::gl;

constexpr int32_t kCompileFailed = 3614;

// Holds the shared context current for the GL calls of one operation.
class Scope
{
public:
    explicit Scope(const Context3DDeviceGL* device) : device_(device), ok_(device && device->enter()) {}
    ~Scope()
    {
        if (ok_)
            device_->leave();
    }
    explicit operator bool() const { return ok_; }

private:
    const Context3DDeviceGL* device_;
    bool ok_;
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

// A framebuffer: the back buffer's own colour storage, or the textures the core attaches; depth
// and stencil in one packed renderbuffer when asked for.
class RenderTargetGL final : public RenderTarget
{
public:
    RenderTargetGL(Context3DDeviceGL& device, bool forBackBuffer) : device_(device), forBackBuffer_(forBackBuffer) {}
    ~RenderTargetGL() override
    {
        Scope scope(&device_);
        if (!scope)
            return;
        const auto& f = gl();
        f.DeleteFramebuffers(1, &framebuffer_);
        f.DeleteRenderbuffers(1, &color_);
        f.DeleteRenderbuffers(1, &depth_);
    }
    bool matches(int32_t width, int32_t height, int32_t antiAlias, bool depth, int32_t, int32_t) const override
    {
        return framebuffer_ != 0 && width == width_ && height == height_ && antiAlias == antiAlias_ && depth == depth_;
    }
    bool resizeOrConfigure(int32_t width, int32_t height, int32_t antiAlias, bool depth, int32_t, int32_t, bool) override
    {
        Scope scope(&device_);
        if (!scope)
            return false;
        const auto& f = gl();
        if (!framebuffer_)
            f.GenFramebuffers(1, &framebuffer_);
        f.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        if (forBackBuffer_) {
            if (!color_)
                f.GenRenderbuffers(1, &color_);
            f.BindRenderbuffer(GL_RENDERBUFFER, color_);
            f.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
            f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
        }
        if (depth) {
            if (!depth_)
                f.GenRenderbuffers(1, &depth_);
            f.BindRenderbuffer(GL_RENDERBUFFER, depth_);
            f.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
        }
        f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth ? depth_ : 0);
        f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth ? depth_ : 0);
        f.BindRenderbuffer(GL_RENDERBUFFER, 0);
        width_ = width;
        height_ = height;
        antiAlias_ = antiAlias;
        depthOn_ = depth;
        return !forBackBuffer_ || f.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    void attachColor(TextureResource* texture, int32_t) override { attach(texture); }
    void detachColor(TextureResource*, int32_t) override { attach(nullptr); }
    // A single colour output on this device.
    void attachColorOutput(TextureResource*, int32_t, int32_t) override {}
    void detachColorOutput(TextureResource*, int32_t, int32_t) override {}

    bool bind() const
    {
        gl().BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        return framebuffer_ != 0 && gl().CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    bool hasDepth() const { return depthOn_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    uint32_t framebuffer() const { return framebuffer_; }

private:
    void attach(TextureResource* texture)
    {
        Scope scope(&device_);
        if (!scope || !framebuffer_)
            return;
        const GLuint name = texture && texture->kind() == kTextureKind ? static_cast<Texture2DGL*>(texture)->glName() : 0;
        gl().BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        gl().FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
    }

    Context3DDeviceGL& device_;
    bool forBackBuffer_;
    GLuint framebuffer_ = 0;
    GLuint color_ = 0;
    GLuint depth_ = 0;
    bool depthOn_ = false;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t antiAlias_ = 0;
};

} // namespace

// --- textures ---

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
    if (!name_)
        return;
    Scope scope(glOwner(*this));
    if (scope)
        gl().DeleteTextures(1, &name_);
    name_ = 0;
}

bool Texture2DGL::allocate()
{
    if (name_)
        return true;
    Context3DDeviceGL* device = glOwner(*this);
    Scope scope(device);
    if (!scope)
        return false;
    const GLFormat& row = device->capabilities().formats[std::clamp(currentFormat, 0, 16)];
    if (row.internalFormat == 0)
        return false;
    const auto& f = gl();
    f.GenTextures(1, &name_);
    f.BindTexture(GL_TEXTURE_2D, name_);
    const int32_t levels = streamingLevels == 0 && optimizeForRenderToTexture ? 1 : mipLevelCount(width, height);
    for (int32_t level = 0; level < levels; ++level)
        f.TexImage2D(GL_TEXTURE_2D, level, GLint(row.internalFormat), GLsizei(std::max(1u, width >> level)),
                     GLsizei(std::max(1u, height >> level)), 0, row.format, row.type, nullptr);
    f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return true;
}

bool Texture2DGL::uploadBgra(int32_t level, const uint32_t* pixels)
{
    if (level < 0 || level >= mipLevelCount(width, height))
        return false;
    currentLevel = level;
    const int32_t w = int32_t(std::max(1u, width >> level)), h = int32_t(std::max(1u, height >> level));
    return upload(reinterpret_cast<const uint8_t*>(pixels), w * 4, 1, w, h, false);
}

bool Texture2DGL::upload(const uint8_t* pixels, int32_t rowBytes, int32_t sourceFormat, int32_t sourceWidth, int32_t sourceHeight,
                         bool bottomUp)
{
    const int32_t level = currentLevel;
    // Only 32-bit BGRA sources into "bgra" textures on this device so far.
    if (!pixels || !owner() || currentFormat != 1 || sourceFormat != 1 || level < 0 || level >= mipLevelCount(width, height) ||
        !allocate())
        return false;
    const uint32_t w = std::max(1u, width >> level), h = std::max(1u, height >> level);
    if (sourceWidth < int32_t(w) || sourceHeight < int32_t(h) || rowBytes < int32_t(w * 4))
        return false;
    Scope scope(glOwner(*this));
    if (!scope)
        return false;
    // BGRA words are swizzled to RGBA bytes on the CPU: the device never uploads BGRA natively.
    std::vector<uint8_t> bytes(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y) {
        const uint32_t row = bottomUp ? uint32_t(sourceHeight) - 1 - y : y;
        const auto* words = reinterpret_cast<const uint32_t*>(pixels + size_t(row) * size_t(rowBytes));
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t p = words[x];
            uint8_t* out = &bytes[(size_t(y) * w + x) * 4];
            out[0] = uint8_t(p >> 16);
            out[1] = uint8_t(p >> 8);
            out[2] = uint8_t(p);
            out[3] = uint8_t(p >> 24);
        }
    }
    const auto& f = gl();
    f.BindTexture(GL_TEXTURE_2D, name_);
    f.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    f.TexSubImage2D(GL_TEXTURE_2D, level, 0, 0, GLsizei(w), GLsizei(h), GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    levelUploaded(level);
    stampChange();
    return true;
}

// --- programs ---

ProgramResourceGL::ProgramResourceGL(Context3DDeviceGL* owner) : ProgramResource(owner) {}

ProgramResourceGL::~ProgramResourceGL()
{
    releaseCharge();
    Scope scope(glOwner(*this));
    program_.reset();
}

void ProgramResourceGL::detach()
{
    {
        Scope scope(glOwner(*this));
        program_.reset();
    }
    ProgramResource::detach();
}

bool ProgramResourceGL::uploadNative(const uint8_t* vertex, size_t vertexLength, const uint8_t* fragment, size_t fragmentLength,
                                     shader::ShaderErrorReporter& reporter)
{
    Context3DDeviceGL* device = glOwner(*this);
    Scope scope(device);
    if (!scope)
        return false;
    program_.reset();
    if (!validatePair(fragment, fragmentLength, vertex, vertexLength, device->shaderLevel(), reporter))
        return false;
    linkedVertex_ = vertexInfo;
    linkedFragment_ = fragmentInfo;
    const auto text = [](GLenum name) { return reinterpret_cast<const char*>(gl().GetString(name)); };
    const int32_t glsl = device->capabilities().esVersion >= 3 ? 3 : 2;
    const bool splitAlpha = (device->capabilities().compressedFormats & 0x20) != 0;
    ShaderTranslator translator;
    translator.reset();
    if (!translator.translate(ShaderTranslator::kVertex, vertex, vertexLength, linkedVertex_, text(GL_VENDOR), text(GL_RENDERER),
                              splitAlpha, glsl) ||
        !translator.translate(ShaderTranslator::kFragment, fragment, fragmentLength, linkedFragment_, text(GL_VENDOR),
                              text(GL_RENDERER), splitAlpha, glsl))
        return false;
    program_ = translator.compileAndLink();
    if (!program_)
        reporter.setCompileFailure(kCompileFailed, "");
    return program_ != nullptr;
}

// --- buffers ---

IndexBufferGL::IndexBufferGL(Context3DDeviceGL* owner, uint32_t count, int32_t bufferUsage) : IndexBufferResource(owner)
{
    indexCount = count;
    usage = bufferUsage;
    missing.reset(count);
    Scope scope(owner);
    if (!scope)
        return;
    gl().GenBuffers(1, &name_);
    gl().BindBuffer(GL_ELEMENT_ARRAY_BUFFER, name_);
    gl().BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(count) * 2, nullptr, bufferUsage == 1 ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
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
    if (!name_)
        return;
    Scope scope(glOwner(*this));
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
    if (!owner() || !name_ || count == 0)
        return owner() != nullptr && name_ != 0;
    Scope scope(glOwner(*this));
    if (!scope)
        return false;
    const auto& f = gl();
    f.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, name_);
    if (start == 0 && count == indexCount)
        f.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(count) * 2, values, usage == 1 ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    else
        f.BufferSubData(GL_ELEMENT_ARRAY_BUFFER, GLintptr(start) * 2, GLsizeiptr(count) * 2, values);
    return true;
}

VertexBufferGL::VertexBufferGL(Context3DDeviceGL* owner, uint32_t count, uint32_t words, int32_t bufferUsage)
    : VertexBufferResource(owner)
{
    vertexCount = count;
    data32PerVertex = words;
    usage = bufferUsage;
    missing.reset(count);
    Scope scope(owner);
    if (!scope)
        return;
    gl().GenBuffers(1, &name_);
    gl().BindBuffer(GL_ARRAY_BUFFER, name_);
    gl().BufferData(GL_ARRAY_BUFFER, GLsizeiptr(count) * words * 4, nullptr, bufferUsage == 1 ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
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
    if (!name_)
        return;
    Scope scope(glOwner(*this));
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
    if (!owner() || !name_)
        return false;
    Scope scope(glOwner(*this));
    if (!scope)
        return false;
    const GLsizeiptr size = GLsizeiptr(data32PerVertex) * 4;
    const auto& f = gl();
    f.BindBuffer(GL_ARRAY_BUFFER, name_);
    if (start == 0 && count == vertexCount)
        f.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(count) * size, vertices, usage == 1 ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    else
        f.BufferSubData(GL_ARRAY_BUFFER, GLintptr(start) * size, GLsizeiptr(count) * size, vertices);
    f.BindBuffer(GL_ARRAY_BUFFER, 0);
    return true;
}

// --- the device ---

Context3DDeviceGL::Context3DDeviceGL(Stage3DPlatform& platform, int32_t profile) : Context3DDevice(profile), platform_(platform) {}

Context3DDeviceGL::~Context3DDeviceGL()
{
    teardown();
    deleteRenderTargets();
}

bool Context3DDeviceGL::initialize()
{
    Scope scope(this);
    if (!scope || !probeGLDevice(profile(), capabilities_))
        return false;
    setProfile(capabilities_.profile);
    return true;
}

void Context3DDeviceGL::driverInfo(std::string& text) const
{
    text = "OpenGL";
    Scope scope(this);
    if (!scope)
        text += " (Context Failed)";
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
    if (!validateDraw(*this, state, nullptr))
        return false;
    Scope scope(this);
    if (!scope)
        return false;
    bool changed = false;
    auto* target = static_cast<RenderTargetGL*>(selectRenderTarget(*this, changed));
    if (!target || !target->bind())
        return false;
    const TargetDescription& size = state.currentTarget;
    gl().Viewport(0, 0, size.width, size.height);
    if (state.command == 1)
        return clearTarget(state);
    return draw(state, state.renderToTexture[0].texture != nullptr, size.height);
}

bool Context3DDeviceGL::clearTarget(const DeviceRenderState& state)
{
    const auto& f = gl();
    GLbitfield bits = 0;
    if (state.clearMask & 1) {
        bits |= GL_COLOR_BUFFER_BIT;
        f.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        f.ClearColor(state.clearRed, state.clearGreen, state.clearBlue, state.clearAlpha);
    }
    if (state.clearMask & 2) {
        bits |= GL_DEPTH_BUFFER_BIT;
        f.DepthMask(GL_TRUE);
        f.ClearDepthf(state.clearDepth);
    }
    if (state.clearMask & 4) {
        bits |= GL_STENCIL_BUFFER_BIT;
        f.StencilMask(0xFF);
        f.ClearStencil(state.clearStencil);
    }
    f.Disable(GL_SCISSOR_TEST);
    f.Clear(bits);
    noteCleared(state);
    return true;
}

bool Context3DDeviceGL::draw(const DeviceRenderState& state, bool intoTexture, int32_t targetHeight)
{
    auto* program = static_cast<ProgramResourceGL*>(state.program);
    auto* indices = static_cast<IndexBufferGL*>(state.indexBuffer);
    if (!program || !program->program() || !indices || !indices->glName())
        return false;
    const auto& f = gl();
    render::ShaderProgram& linked = *program->program();
    linked.use();
    // Rendering into a texture stores the image top row first, as textures are sampled.
    linked.setUniform1f("yflip", intoTexture ? -1.0f : 1.0f);
    char name[16];
    const shader::ProgramInfo* infos[2] = {&program->linkedVertex(), &program->linkedFragment()};
    const float(*constants[2])[4] = {state.vertexConstants, state.fragmentConstants};
    const int32_t limits[2] = {250, 200};
    for (int stage = 0; stage < 2; ++stage) {
        const char* prefix = stage == 0 ? "vc" : "fc";
        if (infos[stage]->indirect) {
            std::snprintf(name, sizeof name, "%sarrr", prefix);
            linked.setUniform4fv(name, constants[stage][0], limits[stage]);
            continue;
        }
        for (int32_t r = 0; r < limits[stage]; ++r)
            if (infos[stage]->constantMasks[r]) {
                std::snprintf(name, sizeof name, "%s%d", prefix, r);
                linked.setUniform4fv(name, constants[stage][r], 1);
            }
    }

    // Streams feed the attributes the program reads, at their compacted locations.
    GLuint location = 0;
    for (int a = 0; a < 16; ++a) {
        if (!program->linkedVertex().attributeMasks[a])
            continue;
        const VertexStreamBinding& stream = state.streams[a];
        auto* buffer = static_cast<VertexBufferGL*>(stream.buffer);
        if (!buffer || !buffer->glName())
            return false;
        f.BindBuffer(GL_ARRAY_BUFFER, buffer->glName());
        const GLsizei stride = GLsizei(buffer->data32PerVertex * 4);
        const void* offset = reinterpret_cast<const void*>(uintptr_t(stream.byteOffset));
        if (stream.format == 65)
            f.VertexAttribPointer(location, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, offset);
        else
            f.VertexAttribPointer(location, std::clamp(stream.format / 16, 1, 4), GL_FLOAT, GL_FALSE, stride, offset);
        f.EnableVertexAttribArray(location);
        ++location;
    }

    for (int s = 0; s < 16; ++s) {
        if (sampler::registerType(program->linkedFragment().samplers[s]) != 5)
            continue;
        TextureResource* texture = state.samplerTextures[s];
        if (!texture || texture->kind() != kTextureKind)
            return false;
        const uint64_t record = state.samplers[s];
        const bool mip = sampler::mipmap(record) != 0;
        const bool linear = sampler::filter(record) != 0;
        const GLenum minFilter = !mip ? (linear ? GL_LINEAR : GL_NEAREST)
                                 : sampler::mipmap(record) == 1 ? (linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST)
                                                                : (linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR);
        const uint32_t wrap = sampler::wrap(record);
        f.ActiveTexture(GL_TEXTURE0 + GLenum(s));
        f.BindTexture(GL_TEXTURE_2D, static_cast<Texture2DGL*>(texture)->glName());
        f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(minFilter));
        f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
        f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (wrap == 1 || wrap == 3) ? GL_REPEAT : GL_CLAMP_TO_EDGE);
        f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (wrap == 1 || wrap == 2) ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    }
    f.ActiveTexture(GL_TEXTURE0);

    if (state.blendSource == 1 && state.blendDestination == 0) {
        f.Disable(GL_BLEND);
    } else {
        f.Enable(GL_BLEND);
        f.BlendFunc(blendFactor(state.blendSource), blendFactor(state.blendDestination));
    }
    f.ColorMask(GLboolean(state.writeMask & 1), GLboolean((state.writeMask >> 1) & 1), GLboolean((state.writeMask >> 2) & 1),
                GLboolean((state.writeMask >> 3) & 1));
    if (state.currentTarget.depthAndStencil) {
        f.Enable(GL_DEPTH_TEST);
        f.DepthFunc(compareMode(state.depthCompare));
        f.DepthMask(GLboolean((state.writeMask >> 4) & 1));
    } else {
        f.Disable(GL_DEPTH_TEST);
    }
    // A front face is clockwise on screen; rendering into a texture flips the winding.
    if (state.culling == 0) {
        f.Disable(GL_CULL_FACE);
    } else {
        f.Enable(GL_CULL_FACE);
        const GLenum front = intoTexture ? GL_FRONT : GL_BACK;
        const GLenum back = intoTexture ? GL_BACK : GL_FRONT;
        f.CullFace(state.culling == 3 ? GL_FRONT_AND_BACK : state.culling == 1 ? front : back);
    }
    const int32_t stencil = stencilUsage(state);
    if (stencil != 0 && state.currentTarget.depthAndStencil) {
        f.Enable(GL_STENCIL_TEST);
        const StencilFaceActions& faces = (stencil & 2) ? state.frontFace : state.backFace;
        f.StencilFunc(compareMode(faces.compareMode), state.stencilReference, state.stencilReadMask);
        f.StencilMask(state.stencilWriteMask);
        const GLenum glFront = intoTexture ? GL_BACK : GL_FRONT;
        const GLenum glBack = intoTexture ? GL_FRONT : GL_BACK;
        f.StencilOpSeparate(glFront, stencilAction(state.frontFace.depthPassStencilFail), stencilAction(state.frontFace.depthFail),
                            stencilAction(state.frontFace.bothPass));
        f.StencilOpSeparate(glBack, stencilAction(state.backFace.depthPassStencilFail), stencilAction(state.backFace.depthFail),
                            stencilAction(state.backFace.bothPass));
    } else {
        f.Disable(GL_STENCIL_TEST);
    }
    if (state.scissorWidth > 0 && state.scissorHeight > 0) {
        f.Enable(GL_SCISSOR_TEST);
        const int32_t y = intoTexture ? state.scissorY : targetHeight - state.scissorY - state.scissorHeight;
        f.Scissor(state.scissorX, y, state.scissorWidth, state.scissorHeight);
    } else {
        f.Disable(GL_SCISSOR_TEST);
    }

    f.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices->glName());
    f.DrawElements(GL_TRIANGLES, state.numTriangles * 3, GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(uintptr_t(state.firstIndex) * 2));
    for (GLuint i = 0; i < location; ++i)
        f.DisableVertexAttribArray(i);
    f.BindBuffer(GL_ARRAY_BUFFER, 0);
    linked.unuse();
    return true;
}

bool Context3DDeviceGL::drawToBitmap(uint32_t* pixels, int32_t width, int32_t height, int32_t rowBytes)
{
    auto* back = static_cast<RenderTargetGL*>(backBufferTarget);
    if (!pixels || !back || !back->framebuffer())
        return false;
    Scope scope(this);
    if (!scope)
        return false;
    const int32_t columns = std::min(width, back->width());
    const int32_t rows = std::min(height, back->height());
    if (columns <= 0 || rows <= 0)
        return true;
    std::vector<uint8_t> bytes(size_t(columns) * size_t(rows) * 4);
    const auto& f = gl();
    f.BindFramebuffer(GL_FRAMEBUFFER, back->framebuffer());
    f.PixelStorei(GL_PACK_ALIGNMENT, 4);
    // The top rows of the back buffer, bottom first as GL reads them.
    f.ReadPixels(0, back->height() - rows, columns, rows, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    for (int32_t y = 0; y < rows; ++y) {
        uint32_t* out = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + size_t(y) * size_t(rowBytes));
        const uint8_t* in = bytes.data() + size_t(rows - 1 - y) * size_t(columns) * 4;
        for (int32_t x = 0; x < columns; ++x, in += 4)
            out[x] = uint32_t(in[3]) << 24 | uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2];
    }
    return true;
}

} // namespace stage3d::gl
