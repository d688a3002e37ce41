#pragma once

#include "stage3d/Context3DResource.h"

#include <cstdint>
#include <string>
#include <vector>

namespace stage3d {

enum class DeviceErrorClass { kError, kRangeError, kArgumentError };

// The script side of a device call: it builds and throws the error of the id with %1-%3 from the
// arguments. Without one, the device operations only answer false.
class DeviceErrorContext
{
public:
    virtual ~DeviceErrorContext() = default;
    virtual void throwDeviceError(DeviceErrorClass errorClass, int32_t id, const std::vector<std::string>& arguments) = 0;
    // The content version of the calling code, for the texts that depend on it.
    virtual int32_t contentVersion() const = 0;
};

struct TargetDescription
{
    int32_t width = 0;
    int32_t height = 0;
    bool depthAndStencil = false;
    uint8_t antiAlias = 0;
    float scale0 = 0.0f;
    float scale1 = 0.0f;
    bool operator==(const TargetDescription&) const = default;
};

struct RenderToTextureSlot
{
    TextureResource* texture = nullptr;
    int32_t surfaceSelector = 0;
    TargetDescription target {0, 0, false, 0, 1.0f, 1.0f};
};

struct VertexStreamBinding
{
    int32_t byteOffset = 0;
    VertexBufferResource* buffer = nullptr;
    int32_t format = 0; // 16 float1, 32 float2, 48 float3, 64 float4, 65 bytes4
};

struct StencilFaceActions
{
    int32_t compareMode = 0;
    int32_t depthFail = 0;
    int32_t depthPassStencilFail = 0;
    int32_t bothPass = 0;
    bool operator==(const StencilFaceActions&) const = default;
};

// Sampler records share the byte code's sampler operand layout, so a program's declaration drops in.
namespace sampler {
inline uint32_t number(uint64_t r) { return uint32_t(r & 0xFFFF); }
inline int8_t lodBias(uint64_t r) { return int8_t(r >> 16); }
inline uint32_t registerType(uint64_t r) { return uint32_t(r >> 32) & 0xFF; }
inline uint32_t readFormat(uint64_t r) { return uint32_t(r >> 40) & 0xF; }
inline uint32_t dimension(uint64_t r) { return uint32_t(r >> 44) & 0xF; }
inline uint32_t special(uint64_t r) { return uint32_t(r >> 48) & 0xF; }
inline uint32_t wrap(uint64_t r) { return uint32_t(r >> 52) & 0xF; }
inline uint32_t mipmap(uint64_t r) { return uint32_t(r >> 56) & 0xF; }
inline uint32_t filter(uint64_t r) { return uint32_t(r >> 60) & 0xF; }
} // namespace sampler

struct DeviceRenderState
{
    int32_t command = 0; // 0 draw triangles, 1 clear
    IndexBufferResource* indexBuffer = nullptr;
    int32_t firstIndex = 0;
    int32_t numTriangles = 0;
    float clearRed = 0, clearGreen = 0, clearBlue = 0, clearAlpha = 0, clearDepth = 0;
    uint8_t clearStencil = 0;
    uint8_t clearMask = 0;
    TargetDescription currentTarget;
    RenderToTextureSlot renderToTexture[4];
    TargetDescription backBuffer;
    int32_t scissorX = 0, scissorY = 0, scissorWidth = 0, scissorHeight = 0;
    TextureResource* samplerTextures[16] = {};
    uint64_t samplers[16] = {};
    VertexStreamBinding streams[16];
    ProgramResource* program = nullptr;
    int32_t blendSource = 1;
    int32_t blendDestination = 0;
    uint32_t writeMask = 0x1F;
    int32_t depthCompare = 2;
    int32_t culling = 0;
    int32_t fillMode = 0;
    uint8_t stencilReference = 0;
    uint8_t stencilWriteMask = 255;
    uint8_t stencilReadMask = 255;
    StencilFaceActions backFace;
    StencilFaceActions frontFace;
    float fragmentConstants[200][4] = {};
    float vertexConstants[250][4] = {};
};

// A framebuffer of the backend that renders into the back buffer or into attached textures.
class RenderTarget
{
public:
    virtual ~RenderTarget() = default;
    virtual bool matches(int32_t width, int32_t height, int32_t antiAlias, bool depth, int32_t format,
                         int32_t optimizeForRenderToTexture) const = 0;
    virtual bool resizeOrConfigure(int32_t width, int32_t height, int32_t antiAlias, bool depth, int32_t format,
                                   int32_t optimizeForRenderToTexture, bool forBackBuffer) = 0;
    virtual void attachColor(TextureResource* texture, int32_t surfaceSelector) = 0;
    virtual void detachColor(TextureResource* texture, int32_t surfaceSelector) = 0;
    virtual void attachColorOutput(TextureResource* texture, int32_t surfaceSelector, int32_t index) = 0;
    virtual void detachColorOutput(TextureResource* texture, int32_t surfaceSelector, int32_t index) = 0;
    // The back-buffer target was reconfigured for this selection.
    void markReconfigured() { reconfigured = true; }
    bool reconfigured = false;
};

// What the settings record of the requesting code switches.
struct CompatibilityFlags
{
    uint64_t switches = 0;
};

// The device-independent core of one Context3D: its render state, resource registry, budgets and
// frame bookkeeping. A backend supplies the virtual operations; commands run synchronously.
class Context3DDevice
{
public:
    static constexpr int32_t kDrawCallLimit = 0x8000;

    explicit Context3DDevice(int32_t profile);
    Context3DDevice(const Context3DDevice&) = delete;
    Context3DDevice& operator=(const Context3DDevice&) = delete;

    // --- backend operations ---
    // Backends call teardown() from their own destructors, while their overrides still run.
    virtual ~Context3DDevice();
    virtual bool initialize() { return true; }
    virtual void present() { trimPending_ = true; }
    virtual bool execute() = 0;
    virtual Texture2DResource* createTexture(int32_t width, int32_t height, int32_t format, bool optimizeForRenderToTexture,
                                             int32_t streamingLevels) = 0;
    virtual CubeTextureResource* createCubeTexture(int32_t size, int32_t format, bool optimizeForRenderToTexture,
                                                   int32_t streamingLevels) = 0;
    virtual RectangleTextureResource* createRectangleTexture(int32_t width, int32_t height, int32_t format,
                                                             bool optimizeForRenderToTexture) = 0;
    virtual VideoTextureResource* createVideoTexture() { return nullptr; }
    virtual ProgramResource* createProgram() = 0;
    virtual IndexBufferResource* createIndexBuffer(int32_t numIndices, int32_t bufferUsage) = 0;
    virtual VertexBufferResource* createVertexBuffer(int32_t numVertices, int32_t data32PerVertex, int32_t bufferUsage) = 0;
    // `view` is the player's view; true when it shows the presented back buffer itself.
    virtual bool compositeToStage(void* view) = 0;
    // Reads the back buffer into a locked bitmap surface of 32-bit pixels.
    virtual bool drawToBitmap(uint32_t* pixels, int32_t width, int32_t height, int32_t rowBytes) = 0;
    virtual int32_t rendererKind() const = 0;
    virtual void driverInfo(std::string& text) const = 0;
    virtual bool isContextLost() const = 0;
    virtual int32_t maxBackBufferSize() const { return 2048; }
    virtual int32_t maxTextureSize() const { return profile_ <= 1 ? 2048 : 4096; }
    virtual int32_t supportedCompressedFormats() const = 0;
    virtual RenderTarget* createRenderTarget(bool forBackBuffer);

    // --- state ---
    // Write access may change anything a draw depends on.
    DeviceRenderState& state()
    {
        noteChange();
        return ownState_;
    }
    const DeviceRenderState& state() const { return ownState_; }
    // The state under execution; null outside execute.
    DeviceRenderState* executingState() const { return executing_; }
    DeviceRenderState* liveState() const { return live_; }
    int32_t profile() const { return profile_; }
    void setProfile(int32_t profile)
    {
        noteChange();
        profile_ = profile;
    }
    void* platformCompanion() const { return companion_; }
    void setPlatformCompanion(void* companion) { companion_ = companion; }

    bool configureBackBuffer(int32_t width, int32_t height, int32_t antiAlias, bool depthAndStencil, float scale0, float scale1);
    void setMaxBackBufferWidth(int32_t value);
    void setMaxBackBufferHeight(int32_t value);
    int32_t maxBackBufferWidth() const;
    int32_t maxBackBufferHeight() const;
    bool widthFits(int32_t width) const { return width >= 32 && width <= maxBackBufferWidth(); }
    bool heightFits(int32_t height) const { return height >= 32 && height <= maxBackBufferHeight(); }
    int32_t backBufferWidth() const { return ownState_.backBuffer.width; }
    int32_t backBufferHeight() const { return ownState_.backBuffer.height; }

    bool setRenderToTexture(TextureResource* texture, bool depthAndStencil, int32_t surfaceSelector, int32_t antiAlias, int32_t slot);
    void setProgram(ProgramResource* program);
    void refreshProgram(ProgramResource* program);
    bool setProgramConstantsFromDoubles(int32_t programType, int32_t firstRegister, const double* values, int32_t numRegisters,
                                        DeviceErrorContext* errors);
    bool setProgramConstantsFromFloats(int32_t programType, int32_t firstRegister, const float* values, int32_t numRegisters,
                                       DeviceErrorContext* errors);
    bool setVertexBufferAt(int32_t index, VertexBufferResource* buffer, int32_t bufferOffset, int32_t format, DeviceErrorContext* errors);
    bool setTextureAt(int32_t sampler, TextureResource* texture, DeviceErrorContext* errors);
    bool setSamplerStateAt(int32_t sampler, uint32_t wrap, uint32_t filter, uint32_t mipfilter, DeviceErrorContext* errors);
    void setBlendFactors(int32_t source, int32_t destination);
    void setColorMask(bool red, bool green, bool blue, bool alpha);
    void setDepthTest(bool depthMask, int32_t compareMode);
    void setCulling(int32_t face)
    {
        noteChange();
        ownState_.culling = face;
    }
    void setFillMode(int32_t mode)
    {
        noteChange();
        ownState_.fillMode = mode;
    }
    void setStencilReferenceValue(uint32_t reference, uint32_t readMask, uint32_t writeMask);
    bool setStencilActions(int32_t face, int32_t compareMode, int32_t bothPass, int32_t depthFail, int32_t depthPassStencilFail);
    void setScissorRectangle(int32_t x, int32_t y, int32_t width, int32_t height);

    bool clear(uint32_t stencil, uint32_t mask, float red, float green, float blue, float alpha, float depth);
    bool drawTriangles(IndexBufferResource* indexBuffer, int32_t numTriangles, int32_t firstIndex);
    bool countDrawCall();
    // Throws 3692 (with error checking) when the back buffer was not cleared this frame.
    void presentFrame(bool errorChecking, DeviceErrorContext* errors, bool& firstAfterClear);
    void noteCleared(const DeviceRenderState& state);
    void resetDrawCallCount() { drawCalls_ = 0; }
    // Counts every call that can change what a draw validates or sends: the setters, clears,
    // presents, targets, and the resources' uploads, disposal and GL work. A backend may repeat a
    // draw like the last one without walking the state while the count stays.
    uint64_t changeCount() const { return changes_; }
    void noteChange() const { ++changes_; }
    int32_t drawCalls() const { return drawCalls_; }
    uint32_t backBufferCleared() const { return backBufferCleared_; }
    uint32_t textureCleared() const { return textureCleared_; }
    uint32_t presentCount() const { return presentCount_; }
    bool presented() const { return presented_; }

    // --- budgets ---
    bool chargeResource(int32_t kind, uint64_t bytes);
    void releaseResourceCharge(int32_t kind, uint64_t bytes);
    void chargeCompressed(int32_t index, uint64_t bytes);
    void releaseCompressed(int32_t index, uint64_t bytes);
    static uint64_t estimateTextureBytes(uint32_t width, uint32_t height, int32_t format, bool noMipmaps);
    uint64_t chargedMemory(int32_t kind) const { return memory_[kind]; }
    int32_t resourceCount(int32_t kind) const { return counts_[kind]; }
    uint64_t compressedBytes(int32_t index) const { return compressedBytes_[index]; }
    int32_t compressedCount(int32_t index) const { return compressedCounts_[index]; }
    uint32_t nextSerial();
    void setSerialCounter(uint32_t value) { serial_ = value; }
    int32_t shaderLevel() const;

    // --- registry ---
    void registerResource(Context3DResource* resource);
    void unregisterResource(Context3DResource* resource);
    void deferRelease(Context3DResource* resource) { deferred_.push_back(resource); }
    void processDeferredReleases(bool force);
    void detachAllResources();
    void releaseStateReferences(DeviceRenderState& state);
    // Drops every state reference and lets go of every resource; the backend's destructor calls it.
    void teardown();
    size_t resourceCount() const { return registry_.size(); }
    size_t deferredCount() const { return deferred_.size(); }

    // --- switches ---
    void applyCompatibilityFlags(const CompatibilityFlags* flags);
    bool strictTextureChecks = true;
    bool strictMipLevels = true;
    bool resetClearOnReconfigure = true;
    bool samplerFormatError = true;
    bool perTargetClear = true;
    bool unmaskedStencilReference = true;

    // --- render-target pool ---
    struct PoolEntry
    {
        RenderTarget* target = nullptr;
        bool inUse = false;
    };
    RenderTarget* backBufferTarget = nullptr;
    PoolEntry pool[16];
    int32_t poolCount = 0;
    int32_t poolCurrent = -1;
    bool trimPending_ = false;
    RenderToTextureSlot attached[4];
    // Deletes the pooled targets and the back-buffer target.
    void deleteRenderTargets();

protected:
    // Runs execute on the live state; the live pointer is null meanwhile, also when it throws.
    bool submit();

private:
    void *companion_ = nullptr;
    uint64_t memoryLimits_[9];
    int32_t countLimits_[9];
    uint64_t memory_[9] = {};
    int32_t counts_[9] = {};
    int32_t drawCallLimit_ = kDrawCallLimit;
    int32_t drawCalls_ = 0;
    uint64_t compressedBytes_[3] = {};
    int32_t compressedCounts_[3] = {};
    std::vector<Context3DResource*> registry_;
    uint32_t presentCount_ = 0;
    uint32_t serial_ = 1;
    uint32_t backBufferCleared_ = 0;
    uint32_t textureCleared_ = 0;
    bool presented_ = false;
    int32_t profile_;
    std::vector<Context3DResource*> deferred_;
    DeviceRenderState* live_;
    DeviceRenderState* executing_ = nullptr;
    DeviceRenderState ownState_;
    uint32_t widthCap_ = 0;
    uint32_t heightCap_ = 0;
    mutable uint64_t changes_ = 0;
};

} // namespace stage3d
