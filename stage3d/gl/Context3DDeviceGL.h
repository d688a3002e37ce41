#pragma once

#include "stage3d/Context3DDevice.h"
#include "stage3d/gl/GLDeviceProbe.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace stage3d {
class GLProgram;
}

namespace stage3d::gl {

class Context3DDeviceGL;

// The GL state a device last sent, so that a draw issues only what changed. Reset when another
// user drove the shared context.
struct GLStateCache
{
    struct Stream
    {
        int32_t offset = 0;
        uint32_t serial = 0;
        int32_t format = 0;
    };
    struct Pointer
    {
        uintptr_t offset = 0;
        int32_t components = 0;
        int32_t stride = 0;
        uint32_t type = 0;
        bool normalized = false;
        uint32_t serial = 0;
    };

    uint32_t textureUnits[32] = {};
    uint32_t colorMask = 0xffff;
    int32_t blendSource = 255;
    int32_t blendDestination = 0;
    int32_t culling = 255;
    int32_t stencilMode = 4;
    uint8_t stencilReference = 0;
    uint8_t stencilWriteMask = 0;
    uint8_t stencilReadMask = 0;
    StencilFaceActions backFace;
    StencilFaceActions frontFace;
    int32_t depthCompare = 255;
    bool depthTarget = false;
    bool depthWrite = false;
    uint32_t program = 0;
    Stream streams[16];
    uint32_t elementBuffer = 0;
    uint32_t arrayBuffer = 0;
    int32_t viewportWidth = 0;
    int32_t viewportHeight = 0;
    int64_t framebuffer = 0;
    int32_t scissor[4] = {0x4001, 0, 0x4001, 0};
    bool toTexture = false;
    int8_t attributeEnabled[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    Pointer pointers[16];

    void reset() { *this = GLStateCache(); }
    // Framebuffer, viewport and scissor are sent again by the next draw.
    void invalidateTarget()
    {
        viewportWidth = viewportHeight = 0x4001;
        scissor[0] = scissor[2] = 0x4001;
        framebuffer = -1;
    }
};

// Who drove the shared context's GL state last: the tag of the operation and its object.
struct GPUOwner
{
    int32_t tag = 9;
    const void* pointer = nullptr;
    bool operator==(const GPUOwner& other) const { return tag == other.tag && pointer == other.pointer; }
};

// The platform's side of a GL device: the GL context it shares with the display renderer, the
// GPU lock they take turns under, and the screen its back buffer is shown on.
class Stage3DPlatform
{
public:
    virtual ~Stage3DPlatform() = default;
    virtual void attachDevice(Context3DDeviceGL&) {}
    virtual void detachDevice(Context3DDeviceGL&) {}
    // False while the application may not use the GPU (in the background); with raise, script
    // that is running hears Error 3768.
    virtual bool mayUseGPU(bool raise)
    {
        (void)raise;
        return true;
    }
    virtual bool isContextUsable() const { return true; }
    // The GPU lock shared with the display renderer: recursive, with its current owner.
    virtual void lockGPU() {}
    virtual void unlockGPU() {}
    virtual GPUOwner gpuOwner() const { return owner_; }
    virtual void setGPUOwner(const GPUOwner& owner) { owner_ = owner; }
    // Makes the shared context current; stateChanged tells the display renderer its cached GL
    // state is stale. False when the context cannot be used.
    virtual bool makeCurrent(bool stateChanged) = 0;
    virtual void releaseCurrent() {}
    virtual void endUse() {}
    virtual bool isContextLost() const { return false; }
    // The back buffer's size on the screen; false when the screen refuses it.
    virtual bool configureSharedSurface(int32_t width, int32_t height, int32_t antiAlias, bool depthAndStencil)
    {
        (void)width, (void)height, (void)antiAlias, (void)depthAndStencil;
        return true;
    }
    // Shows the device's back buffer; false when nothing shows it.
    virtual bool present(Context3DDeviceGL&) { return false; }

private:
    GPUOwner owner_;
};

// How GL holds a texture of this device: the name with its levels, the formats they were
// allocated with, the target it binds to, and the sampler token its filtering and wrapping were
// last set from (type byte 0 before any).
struct GLTextureRecord
{
    uint32_t name = 0;
    // The name sampled: the main one, or a streaming texture's copy from its streaming base on.
    uint32_t sampling = 0;
    uint32_t internalFormat = 0;
    uint32_t format = 0;
    uint32_t type = 0;
    uint32_t target = 0;
    bool compressed = false;
    uint64_t samplerToken = 0;
};

// The record of a 2D, cube or rectangle texture of this device; null for other kinds.
GLTextureRecord* glTextureRecord(TextureResource* texture);

// The GL copies of a streaming texture: copy k holds levels k and coarser from GL level 0, so
// that it samples complete while the finer levels are missing (ES 2 has no base level).
class StreamingCopies
{
public:
    bool empty() const { return names_.empty(); }
    size_t size() const { return names_.size(); }
    uint32_t name(size_t k) const { return names_[k - 1]; }
    // Names for copies 1 to count, unallocated.
    void make(size_t count);
    // Deletes the copies under the current context.
    void deleteAll();
    // Samples copy `base`, or the main name, the copies deleted, once base is 0.
    void select(GLTextureRecord& record, int32_t base);

private:
    std::vector<uint32_t> names_;
};

// Uploads take the current level (and side) from pixels of a source format, cropped or padded
// with zeros to the level's size, or compressed blocks of the texture's own base format, rowBytes
// then being their length.
class Texture2DGL final : public Texture2DResource
{
public:
    explicit Texture2DGL(Context3DDeviceGL* owner);
    ~Texture2DGL() override;
    void detach() override;
    bool allocate() override;
    // One mip level from 32-bit BGRA pixels (0xAARRGGBB words), rows top first.
    bool uploadBgra(int32_t level, const uint32_t* pixels);
    bool upload(const uint8_t* pixels, int32_t rowBytes, int32_t sourceFormat, int32_t width, int32_t height, bool bottomUp) override;
    void renderedInto(int32_t) override { mipmapsStale = true; }
    uint32_t glName() const { return record.name; }

    GLTextureRecord record;
    // Level 0 was rendered into: the coarser levels are rebuilt before mipmapped sampling.
    bool mipmapsStale = false;

private:
    void deleteGL();
    StreamingCopies levelCopies_;
};

class CubeTextureGL final : public CubeTextureResource
{
public:
    explicit CubeTextureGL(Context3DDeviceGL* owner);
    ~CubeTextureGL() override;
    void detach() override;
    // A cube over the GPU's cube limit is halved until it fits (cubeShift).
    bool allocate() override;
    // A shrunk cube takes logical levels of pixels reduced to the GPU's size at the same level;
    // compressed levels move down by the shrink, the finest ones dropped.
    bool upload(const uint8_t* pixels, int32_t rowBytes, int32_t sourceFormat, int32_t width, int32_t height, bool bottomUp) override;
    void renderedInto(int32_t side) override { staleFaces |= 1u << (side & 31); }
    uint32_t gpuSize() const { return edge >> cubeShift; }

    GLTextureRecord record;
    int32_t cubeShift = 0;
    // Faces rendered into since the mipmaps were last built.
    uint32_t staleFaces = 0;

private:
    void deleteGL();
    StreamingCopies levelCopies_;
};

class RectangleTextureGL final : public RectangleTextureResource
{
public:
    explicit RectangleTextureGL(Context3DDeviceGL* owner);
    ~RectangleTextureGL() override;
    void detach() override;
    bool allocate() override;
    bool upload(const uint8_t* pixels, int32_t rowBytes, int32_t sourceFormat, int32_t width, int32_t height, bool bottomUp) override;

    GLTextureRecord record;
};

// A video texture: the newest frame delivered is sent to GL by the next draw that samples it.
// Detached from its source it samples as no texture.
class VideoTextureGL final : public VideoTextureResource
{
public:
    explicit VideoTextureGL(Context3DDeviceGL* owner);
    ~VideoTextureGL() override;
    void detach() override;
    // Ready once a frame came.
    bool isReady() const override { return hasFrame_.load(std::memory_order_acquire); }
    void deliverFrame(const uint8_t* pixels, int32_t width, int32_t height, ptrdiff_t rowBytes) override;
    void prepareFrame() override;

    GLTextureRecord record;

private:
    bool sendFrame(Context3DDeviceGL& device);

    // Guards the frame against the video pipeline's threads.
    std::mutex lock_;
    std::vector<uint8_t> frame_;
    int32_t frameWidth_ = 0;
    int32_t frameHeight_ = 0;
    bool frameDirty_ = false;
    std::atomic<bool> hasFrame_ {false};
};

class ProgramResourceGL final : public ProgramResource
{
public:
    explicit ProgramResourceGL(Context3DDeviceGL* owner);
    ~ProgramResourceGL() override;
    void detach() override;
    bool isReady() const override { return program_ != nullptr; }
    GLProgram* program() const { return program_.get(); }
    // The register reads of the linked pair, after translation.
    const shader::ProgramInfo& linkedVertex() const { return linkedVertex_; }
    const shader::ProgramInfo& linkedFragment() const { return linkedFragment_; }

protected:
    bool uploadNative(const uint8_t* vertex, size_t vertexLength, const uint8_t* fragment, size_t fragmentLength,
                      shader::ShaderErrorReporter& reporter) override;

private:
    std::unique_ptr<GLProgram> program_;
    shader::ProgramInfo linkedVertex_ {};
    shader::ProgramInfo linkedFragment_ {};
};

// The CPU copy of a small buffer on GPUs that take uploads best once per draw: uploads land here
// and the next draw sends the bytes from offset 0 up to the last one written.
class BufferShadow
{
public:
    bool active() const { return !bytes_.empty(); }
    void allocate(size_t size)
    {
        bytes_.assign(size, 0);
        pending_ = 0;
    }
    void store(size_t offset, const void* data, size_t size);
    size_t pending() const { return pending_; }
    // Sends the pending bytes to the buffer bound on the target; all of them respecify its storage.
    void flush(uint32_t target, uint32_t usage);

private:
    std::vector<uint8_t> bytes_;
    size_t pending_ = 0;
};

class IndexBufferGL final : public IndexBufferResource
{
public:
    IndexBufferGL(Context3DDeviceGL* owner, uint32_t count, int32_t usage);
    ~IndexBufferGL() override;
    void detach() override;
    // Storage exists: a GL buffer, or client memory where the GPU takes none.
    bool isReady() const override { return name_ != 0 || !memory_.empty(); }
    bool upload16(const uint16_t* values, uint32_t start, uint32_t count) override;
    bool upload32(const uint32_t* values, uint32_t start, uint32_t count) override;
    uint32_t glName() const { return name_; }
    // The indices themselves when they live in client memory; null in a GL buffer.
    const uint8_t* clientMemory() const { return memory_.empty() ? nullptr : memory_.data(); }
    BufferShadow& shadow() { return shadow_; }

private:
    bool send(const uint16_t* values, uint32_t start, uint32_t count);
    void deleteGL();
    uint32_t name_ = 0;
    BufferShadow shadow_;
    std::vector<uint8_t> memory_;
};

class VertexBufferGL final : public VertexBufferResource
{
public:
    VertexBufferGL(Context3DDeviceGL* owner, uint32_t count, uint32_t data32PerVertex, int32_t usage);
    ~VertexBufferGL() override;
    void detach() override;
    bool uploadBytes(const uint8_t* source, uint32_t stride, uint32_t start, uint32_t count) override;
    bool uploadDoubles(const double* values, uint32_t start, uint32_t count) override;
    bool isReady() const override { return name_ != 0 || !memory_.empty(); }
    uint32_t glName() const { return name_; }
    const uint8_t* clientMemory() const { return memory_.empty() ? nullptr : memory_.data(); }
    BufferShadow& shadow() { return shadow_; }

private:
    // Tightly packed vertices; a whole-buffer upload respecifies the storage.
    bool send(const void* vertices, uint32_t start, uint32_t count);
    void deleteGL();
    uint32_t name_ = 0;
    BufferShadow shadow_;
    std::vector<uint8_t> memory_;
};

// The hardware back end of a context over OpenGL ES 2 or 3: resources are GL objects, commands
// run on the platform's shared context, the back buffer is a framebuffer of its own.
class Context3DDeviceGL : public Context3DDevice
{
public:
    Context3DDeviceGL(Stage3DPlatform& platform, int32_t profile);
    ~Context3DDeviceGL() override;

    bool initialize() override;
    bool execute() override;
    Texture2DResource* createTexture(int32_t width, int32_t height, int32_t format, bool optimizeForRenderToTexture,
                                     int32_t streamingLevels) override;
    CubeTextureResource* createCubeTexture(int32_t size, int32_t format, bool optimizeForRenderToTexture, int32_t streamingLevels) override;
    RectangleTextureResource* createRectangleTexture(int32_t width, int32_t height, int32_t format, bool optimizeForRenderToTexture) override;
    VideoTextureResource* createVideoTexture() override;
    ProgramResource* createProgram() override;
    IndexBufferResource* createIndexBuffer(int32_t numIndices, int32_t bufferUsage) override;
    VertexBufferResource* createVertexBuffer(int32_t numVertices, int32_t data32PerVertex, int32_t bufferUsage) override;
    // The platform shows the back buffer on its screen; false when it does not.
    bool compositeToStage(void*) override;
    bool drawToBitmap(uint32_t* pixels, int32_t width, int32_t height, int32_t rowBytes) override;
    int32_t rendererKind() const override { return 2; }
    void driverInfo(std::string& text) const override;
    bool isContextLost() const override { return platform_.isContextLost(); }
    int32_t maxBackBufferSize() const override { return int32_t(capabilities_.maxRenderSize ? capabilities_.maxRenderSize : 2048); }
    int32_t supportedCompressedFormats() const override { return int32_t(capabilities_.compressedFormats); }
    RenderTarget* createRenderTarget(bool forBackBuffer) override;

    const GLDeviceCapabilities& capabilities() const { return capabilities_; }
    Stage3DPlatform& platform() const { return platform_; }
    // The back buffer's colour texture, its size and allocated size; 0 before it is configured.
    uint32_t backBufferTexture() const;
    // Set when another user drove the shared context since this device last did.
    bool takeStateChanged() const
    {
        const bool changed = stateChanged_;
        stateChanged_ = false;
        return changed;
    }
    void noteStateChanged() const { stateChanged_ = true; }
    // Whoever changes the GL state behind the cache also changes what the next draw must send.
    GLStateCache& cache()
    {
        noteChange();
        return cache_;
    }
    // The program in use is made current again by the next draw.
    void forgetProgram()
    {
        noteChange();
        cache_.program = 0;
    }
    // Rebuilds the coarser levels of a texture from level 0, on unit 0.
    void generateMipmaps(GLTextureRecord& record);

private:
    bool clearTarget(const DeviceRenderState& state);
    bool draw(const DeviceRenderState& state, bool reset);
    bool repeatsLastDraw(const DeviceRenderState& state) const;
    void drawElements(const DeviceRenderState& state, const IndexBufferGL& indices);
    void applySamplers(const DeviceRenderState& state, const ProgramResourceGL& program);
    bool applyVertexStreams(const DeviceRenderState& state, bool reset, bool programChanged);
    void applyStencil(const DeviceRenderState& state, bool toTexture);
    void applyScissor(const DeviceRenderState& state, bool toTexture);

    Stage3DPlatform& platform_;
    GLDeviceCapabilities capabilities_;
    mutable bool stateChanged_ = true;
    GLStateCache cache_;
    // The last command when it was a draw that reached the GPU with nothing changed since but the
    // state it sent; a draw like it sends only its elements again.
    struct LastDraw
    {
        uint64_t changes = 0;
        const IndexBufferResource* indices = nullptr;
        int32_t firstIndex = 0;
        int32_t numTriangles = 0;
    } lastDraw_;
    int32_t maxAttributes_ = 16;
    // The GPU reads back BGRA bytes, the bitmap's own order.
    bool readsBgra_ = false;
    std::vector<uint8_t> readBack_;
};

} // namespace stage3d::gl
