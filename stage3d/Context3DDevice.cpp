#include "stage3d/Context3DDevice.h"

#include "stage3d/TextureFormat.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace stage3d {

namespace {

constexpr uint64_t kMemoryLimits[9] = {0, 0x20000000, 0x10000000, 0, 0x1000000, 0x8000000, 0x10000000, 0x20000000, 4};
constexpr int32_t kCountLimits[9] = {0, 4096, 4096, 0, 4096, 4096, 4096, 4096, 4};
constexpr int32_t kIndexOutOfBounds = 2006;
constexpr int32_t kNotCleared = 3692;

bool outOfBounds(DeviceErrorContext* errors)
{
    if (errors)
        errors->throwDeviceError(DeviceErrorClass::kRangeError, kIndexOutOfBounds, {});
    return false;
}

int32_t cappedSize(int32_t size)
{
    return std::min(size, 16384);
}

} // namespace

Context3DDevice::Context3DDevice(int32_t profile) : profile_(profile), live_(&ownState_)
{
    std::memcpy(memoryLimits_, kMemoryLimits, sizeof memoryLimits_);
    std::memcpy(countLimits_, kCountLimits, sizeof countLimits_);
}

Context3DDevice::~Context3DDevice()
{
    teardown();
}

RenderTarget* Context3DDevice::createRenderTarget(bool)
{
    return nullptr;
}

bool Context3DDevice::configureBackBuffer(int32_t width, int32_t height, int32_t antiAlias, bool depthAndStencil, float scale0,
                                          float scale1)
{
    noteChange();
    const int32_t widthLimit = widthCap_ ? int32_t(widthCap_) : cappedSize(maxBackBufferSize());
    const int32_t heightLimit = heightCap_ ? int32_t(heightCap_) : cappedSize(maxBackBufferSize());
    TargetDescription& back = ownState_.backBuffer;
    if (width <= widthLimit && height <= heightLimit && back.width == width && back.height == height &&
        back.antiAlias == uint8_t(antiAlias) && back.depthAndStencil == depthAndStencil && antiAlias >= 0 && antiAlias <= 8)
        return true;
    back = {};
    if (width < 32 || width > widthLimit || height < 32 || height > heightLimit || antiAlias > 8 || antiAlias < 0)
        return false;
    if (resetClearOnReconfigure)
        backBufferCleared_ = 0;
    back = {width, height, depthAndStencil, uint8_t(antiAlias), scale0, scale1};
    if (!ownState_.renderToTexture[0].texture)
        ownState_.currentTarget = back;
    return true;
}

void Context3DDevice::setMaxBackBufferWidth(int32_t value)
{
    widthCap_ = value < 32 ? 32 : uint32_t(std::min(value, cappedSize(maxBackBufferSize())));
}

void Context3DDevice::setMaxBackBufferHeight(int32_t value)
{
    heightCap_ = value < 32 ? 32 : uint32_t(std::min(value, cappedSize(maxBackBufferSize())));
}

int32_t Context3DDevice::maxBackBufferWidth() const
{
    return widthCap_ ? int32_t(widthCap_) : cappedSize(maxBackBufferSize());
}

int32_t Context3DDevice::maxBackBufferHeight() const
{
    return heightCap_ ? int32_t(heightCap_) : cappedSize(maxBackBufferSize());
}

bool Context3DDevice::setRenderToTexture(TextureResource* texture, bool depthAndStencil, int32_t surfaceSelector, int32_t antiAlias,
                                         int32_t slot)
{
    noteChange();
    if (slot < 0 || slot > 3)
        return false;
    DeviceRenderState& state = ownState_;
    if (texture && textureFormat(texture->currentFormat).renderable) {
        if (!texture->allocate() || texture->owner() != this || !texture->isReady())
            return false;
    }
    RenderToTextureSlot& entry = state.renderToTexture[slot];
    if (entry.texture && entry.texture == texture && entry.target.depthAndStencil == depthAndStencil &&
        entry.surfaceSelector == surfaceSelector && entry.target.antiAlias == uint8_t(antiAlias) && entry.target.scale0 == 1.0f &&
        entry.target.scale1 == 1.0f)
        return true;
    if (entry.texture) {
        if (textureCleared_ != 0) {
            const int32_t outputs = profile_ >= 3 ? 4 : 1;
            for (int32_t i = 0; i < outputs; ++i)
                if (TextureResource* bound = state.renderToTexture[i].texture)
                    bound->markComplete(state.renderToTexture[i].surfaceSelector);
            textureCleared_ = 0;
        }
        TextureResource* old = entry.texture;
        entry = {};
        old->release();
        if (slot == 0)
            state.currentTarget = state.backBuffer;
    }
    if (!texture)
        return true;
    int32_t width = 0;
    int32_t height = 0;
    switch (texture->kind()) {
    case kTextureKind:
        width = int32_t(static_cast<Texture2DResource*>(texture)->width);
        height = int32_t(static_cast<Texture2DResource*>(texture)->height);
        break;
    case kRectangleTextureKind:
        width = int32_t(static_cast<RectangleTextureResource*>(texture)->width);
        height = int32_t(static_cast<RectangleTextureResource*>(texture)->height);
        break;
    case kCubeTextureKind:
        width = height = int32_t(static_cast<CubeTextureResource*>(texture)->edge);
        break;
    default:
        return false;
    }
    if (width == 0 && height == 0)
        return false;
    texture->retain();
    entry = {texture, surfaceSelector, {width, height, depthAndStencil, uint8_t(antiAlias), 1.0f, 1.0f}};
    if (slot == 0)
        state.currentTarget = entry.target;
    return true;
}

void Context3DDevice::setProgram(ProgramResource* program)
{
    noteChange();
    if (ownState_.program == program)
        return;
    assignReference(ownState_.program, program);
    if (program)
        refreshProgram(program);
}

void Context3DDevice::refreshProgram(ProgramResource* program)
{
    noteChange();
    if (!program || ownState_.program != program)
        return;
    for (int i = 0; i < 16; ++i) {
        uint64_t& record = ownState_.samplers[i];
        const uint64_t declared = program->fragmentInfo.samplers[i];
        if (sampler::registerType(declared) == 5) {
            if (sampler::special(declared) & 4)
                record = (record & 0xFFF0000000000000ull) | (declared & 0x000FFFFFFFFFFFFFull);
            else
                record = declared;
        } else {
            record &= ~(uint64_t(0xFF) << 32);
        }
    }
}

template <class Value>
static bool setConstants(DeviceRenderState& state, int32_t type, int32_t first, const Value* values, int32_t count,
                         DeviceErrorContext* errors)
{
    float(*registers)[4];
    int32_t limit;
    if (type == 0) {
        registers = state.vertexConstants;
        limit = 250;
    } else if (type == 1) {
        registers = state.fragmentConstants;
        limit = 200;
    } else {
        return false;
    }
    if (first < 0 || count < 0 || first + count > limit)
        return outOfBounds(errors);
    for (int32_t r = 0; r < count; ++r)
        for (int c = 0; c < 4; ++c)
            registers[first + r][c] = float(values[r * 4 + c]);
    return true;
}

bool Context3DDevice::setProgramConstantsFromDoubles(int32_t programType, int32_t firstRegister, const double* values,
                                                     int32_t numRegisters, DeviceErrorContext* errors)
{
    noteChange();
    return setConstants(ownState_, programType, firstRegister, values, numRegisters, errors);
}

bool Context3DDevice::setProgramConstantsFromFloats(int32_t programType, int32_t firstRegister, const float* values,
                                                    int32_t numRegisters, DeviceErrorContext* errors)
{
    noteChange();
    return setConstants(ownState_, programType, firstRegister, values, numRegisters, errors);
}

bool Context3DDevice::setVertexBufferAt(int32_t index, VertexBufferResource* buffer, int32_t bufferOffset, int32_t format,
                                        DeviceErrorContext* errors)
{
    noteChange();
    if (uint32_t(index) > 15)
        return outOfBounds(errors);
    VertexStreamBinding& stream = ownState_.streams[index];
    stream.byteOffset = int32_t(uint32_t(bufferOffset) * 4);
    stream.format = buffer ? format : 0;
    assignReference(stream.buffer, buffer);
    return true;
}

bool Context3DDevice::setTextureAt(int32_t sampler, TextureResource* texture, DeviceErrorContext* errors)
{
    noteChange();
    if (uint32_t(sampler) > 15)
        return outOfBounds(errors);
    assignReference(ownState_.samplerTextures[sampler], texture);
    return true;
}

bool Context3DDevice::setSamplerStateAt(int32_t sampler, uint32_t wrap, uint32_t filter, uint32_t mipfilter,
                                        DeviceErrorContext* errors)
{
    noteChange();
    if (uint32_t(sampler) > 15)
        return outOfBounds(errors);
    uint64_t& record = ownState_.samplers[sampler];
    record = (record & 0x000FFFFFFFFFFFFFull) | uint64_t(wrap & 0xF) << 52 | uint64_t(mipfilter & 0xF) << 56 |
             uint64_t(filter & 0xF) << 60;
    return true;
}

void Context3DDevice::setBlendFactors(int32_t source, int32_t destination)
{
    noteChange();
    ownState_.blendSource = source;
    ownState_.blendDestination = destination;
}

void Context3DDevice::setColorMask(bool red, bool green, bool blue, bool alpha)
{
    noteChange();
    ownState_.writeMask = (ownState_.writeMask & 0x10) | uint32_t(red) | uint32_t(green) << 1 | uint32_t(blue) << 2 |
                          uint32_t(alpha) << 3;
}

void Context3DDevice::setDepthTest(bool depthMask, int32_t compareMode)
{
    noteChange();
    ownState_.writeMask = depthMask ? ownState_.writeMask | 0x10 : ownState_.writeMask & ~0x10u;
    ownState_.depthCompare = compareMode;
}

void Context3DDevice::setStencilReferenceValue(uint32_t reference, uint32_t readMask, uint32_t writeMask)
{
    noteChange();
    ownState_.stencilWriteMask = uint8_t(writeMask);
    ownState_.stencilReadMask = uint8_t(readMask);
    ownState_.stencilReference = uint8_t(unmaskedStencilReference ? reference : reference & readMask);
}

bool Context3DDevice::setStencilActions(int32_t face, int32_t compareMode, int32_t bothPass, int32_t depthFail,
                                        int32_t depthPassStencilFail)
{
    noteChange();
    if (face == 0)
        return false;
    const StencilFaceActions actions {compareMode, depthFail, depthPassStencilFail, bothPass};
    if (face == 2 || face == 3)
        ownState_.backFace = actions;
    if (face == 1 || face == 3)
        ownState_.frontFace = actions;
    return true;
}

void Context3DDevice::setScissorRectangle(int32_t x, int32_t y, int32_t width, int32_t height)
{
    noteChange();
    ownState_.scissorX = x;
    ownState_.scissorY = y;
    ownState_.scissorWidth = width;
    ownState_.scissorHeight = height;
}

bool Context3DDevice::clear(uint32_t stencil, uint32_t mask, float red, float green, float blue, float alpha, float depth)
{
    noteChange();
    DeviceRenderState& state = ownState_;
    state.command = 1;
    state.clearRed = red;
    state.clearGreen = green;
    state.clearBlue = blue;
    state.clearAlpha = alpha;
    state.clearDepth = depth;
    state.clearStencil = uint8_t(stencil);
    state.clearMask = uint8_t(mask);
    assignReference(state.indexBuffer, static_cast<IndexBufferResource*>(nullptr));
    for (RenderToTextureSlot& slot : state.renderToTexture)
        if (slot.texture) {
            slot.texture->cleared = true;
            slot.texture->everCleared = true;
        }
    return submit();
}

bool Context3DDevice::drawTriangles(IndexBufferResource* indexBuffer, int32_t numTriangles, int32_t firstIndex)
{
    DeviceRenderState& state = ownState_;
    state.command = 0;
    assignReference(state.indexBuffer, indexBuffer);
    if (!indexBuffer)
        return false;
    if (numTriangles == -1)
        numTriangles = int32_t(indexBuffer->indexCount / 3);
    state.firstIndex = firstIndex;
    state.numTriangles = numTriangles;
    return submit();
}

bool Context3DDevice::countDrawCall()
{
    if (drawCalls_ >= drawCallLimit_)
        return false;
    ++drawCalls_;
    return true;
}

bool Context3DDevice::submit()
{
    executing_ = live_;
    live_ = nullptr;
    struct Restore
    {
        Context3DDevice& device;
        ~Restore()
        {
            device.live_ = &device.ownState_;
            device.executing_ = nullptr;
        }
    } restore {*this};
    return execute();
}

void Context3DDevice::noteCleared(const DeviceRenderState& state)
{
    noteChange();
    if (state.renderToTexture[0].texture)
        textureCleared_ |= state.clearMask;
    else
        backBufferCleared_ |= state.clearMask;
}

void Context3DDevice::presentFrame(bool errorChecking, DeviceErrorContext* errors, bool& firstAfterClear)
{
    noteChange();
    if (!errors)
        return;
    for (int32_t slot = 0; slot < 4; ++slot)
        setRenderToTexture(nullptr, false, 0, 0, slot);
    processDeferredReleases(false);
    if (backBufferCleared_ & 1) {
        firstAfterClear = !presented_;
        presented_ = true;
    } else {
        presented_ = false;
        firstAfterClear = false;
        if (errorChecking) {
            errors->throwDeviceError(DeviceErrorClass::kError, kNotCleared, {});
            return;
        }
    }
    ++presentCount_;
    present();
    drawCalls_ = 0;
    backBufferCleared_ = 0;
    textureCleared_ = 0;
}

bool Context3DDevice::chargeResource(int32_t kind, uint64_t bytes)
{
    if (kind < 0 || kind > 8)
        return false;
    if (counts_[kind] >= countLimits_[kind] || memoryLimits_[kind] < memory_[kind] + bytes)
        return false;
    memory_[kind] += bytes;
    ++counts_[kind];
    return true;
}

void Context3DDevice::releaseResourceCharge(int32_t kind, uint64_t bytes)
{
    if (kind < 0 || kind > 8)
        return;
    memory_[kind] -= bytes;
    --counts_[kind];
}

void Context3DDevice::chargeCompressed(int32_t index, uint64_t bytes)
{
    compressedBytes_[index] += bytes;
    ++compressedCounts_[index];
}

void Context3DDevice::releaseCompressed(int32_t index, uint64_t bytes)
{
    compressedBytes_[index] -= bytes;
    --compressedCounts_[index];
}

uint64_t Context3DDevice::estimateTextureBytes(uint32_t width, uint32_t height, int32_t format, bool noMipmaps)
{
    const TextureFormatInfo& info = textureFormat(format);
    const uint32_t d = info.minimumSize;
    if (d == 0)
        return 0;
    const uint64_t base = uint64_t((height + d - 1) / d) * ((width + d - 1) / d) * info.bytesPerUnit;
    return noMipmaps ? base : base + base / 2;
}

uint32_t Context3DDevice::nextSerial()
{
    serial_ = serial_ == 0xFFFFFFFE ? 1 : serial_ + 1;
    return serial_;
}

int32_t Context3DDevice::shaderLevel() const
{
    static constexpr int32_t kLevels[6] = {0, 1, 1, 2, 3, 4};
    return profile_ >= 0 && profile_ <= 5 ? kLevels[profile_] : 1;
}

void Context3DDevice::registerResource(Context3DResource* resource)
{
    if (registry_.size() >= 0xFFFFFFFEu)
        std::abort();
    if (registry_.size() == registry_.capacity())
        registry_.reserve(std::max<size_t>(16, registry_.capacity() * 2));
    registry_.push_back(resource);
}

void Context3DDevice::unregisterResource(Context3DResource* resource)
{
    auto found = std::find(registry_.begin(), registry_.end(), resource);
    if (found != registry_.end())
        registry_.erase(found);
}

void Context3DDevice::processDeferredReleases(bool force)
{
    noteChange();
    for (size_t i = 0; i < deferred_.size();) {
        Context3DResource* resource = deferred_[i];
        if (force || resource->attachmentCount() == 0) {
            deferred_[i] = deferred_.back();
            deferred_.pop_back();
            delete resource;
        } else {
            ++i;
        }
    }
}

void Context3DDevice::detachAllResources()
{
    noteChange();
    while (!registry_.empty()) {
        Context3DResource* resource = registry_.back();
        registry_.pop_back();
        resource->detach();
    }
}

void Context3DDevice::releaseStateReferences(DeviceRenderState& state)
{
    noteChange();
    assignReference(state.program, static_cast<ProgramResource*>(nullptr));
    assignReference(state.indexBuffer, static_cast<IndexBufferResource*>(nullptr));
    for (VertexStreamBinding& stream : state.streams)
        assignReference(stream.buffer, static_cast<VertexBufferResource*>(nullptr));
    for (TextureResource*& texture : state.samplerTextures)
        assignReference(texture, static_cast<TextureResource*>(nullptr));
    for (RenderToTextureSlot& slot : state.renderToTexture)
        assignReference(slot.texture, static_cast<TextureResource*>(nullptr));
}

void Context3DDevice::teardown()
{
    releaseStateReferences(ownState_);
    processDeferredReleases(true);
    for (RenderToTextureSlot& copy : attached)
        copy = {};
    detachAllResources();
}

void Context3DDevice::deleteRenderTargets()
{
    noteChange();
    for (PoolEntry& entry : pool) {
        delete entry.target;
        entry = {};
    }
    poolCount = 0;
    poolCurrent = -1;
    trimPending_ = false;
    delete backBufferTarget;
    backBufferTarget = nullptr;
}

void Context3DDevice::applyCompatibilityFlags(const CompatibilityFlags* flags)
{
    noteChange();
    if (!flags)
        return;
    const uint64_t word = flags->switches;
    strictTextureChecks = (word >> 37) & 1;
    strictMipLevels = (word >> 38) & 1;
    resetClearOnReconfigure = (word >> 39) & 1;
    samplerFormatError = (word >> 40) & 1;
    unmaskedStencilReference = (word >> 41) & 1;
    perTargetClear = (word >> 44) & 1;
}

} // namespace stage3d
