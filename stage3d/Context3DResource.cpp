#include "stage3d/Context3DResource.h"

#include "stage3d/Context3DDevice.h"
#include "stage3d/TextureFormat.h"
#include "stage3d/shader/ShaderErrorReporter.h"
#include "stage3d/shader/ShaderValidator.h"

#include <algorithm>
#include <bit>

namespace stage3d {

Context3DResource::Context3DResource(Context3DDevice* owner)
    : serial_(owner ? owner->nextSerial() : 0), owner_(owner)
{
}

Context3DResource::~Context3DResource()
{
    if (owner_)
        owner_->unregisterResource(this);
}

void Context3DResource::detach()
{
    markChanged();
    owner_ = nullptr;
}

void Context3DResource::release()
{
    if (--references_ > 0)
        return;
    markChanged();
    if (owner_ && attachments_ != 0)
        owner_->deferRelease(this);
    else
        delete this;
}

void Context3DResource::markChanged()
{
    if (owner_)
        owner_->noteChange();
}

void Context3DResource::stampChange()
{
    markChanged();
    serial_ = owner_ ? owner_->nextSerial() : 0;
}

int32_t mipLevelCount(uint32_t width, uint32_t height, uint32_t depth)
{
    return int32_t(std::bit_width(width | height | depth));
}

bool isPowerOfTwo(uint32_t value)
{
    return (value & (value - 1)) == 0;
}

int32_t streamingBaseLevel(uint32_t missingMask, int32_t streamingLevels)
{
    if (streamingLevels == 0)
        return 0;
    if (streamingLevels < 32 && (missingMask >> streamingLevels) != 0)
        return -1;
    return int32_t(std::bit_width(missingMask));
}

static uint32_t allLevels(int32_t count)
{
    return count >= 32 ? 0xFFFFFFFFu : (1u << count) - 1;
}

static bool completeMask(uint32_t mask, bool baseOnly, int32_t streamingLevels)
{
    if (baseOnly)
        return (mask & 1) == 0;
    return streamingLevels >= 32 || (mask >> streamingLevels) == 0;
}

TextureResource::~TextureResource()
{
    firstSampler = 0;
}

void TextureResource::setSubformat(int32_t code)
{
    markChanged();
    subformat_ = code;
    if (code == 0)
        currentFormat = textureFormat(currentFormat).canonical == currentFormat ? 1 : 11;
}

void TextureResource::releaseCharge()
{
    Context3DDevice* device = owner();
    if (memoryEstimate_ != 0 && device) {
        device->releaseResourceCharge(kind(), memoryEstimate_);
        if (currentFormat == 6 || currentFormat == 8) {
            const int32_t k = kind();
            if (k == kRectangleTextureKind)
                device->releaseCompressed(2, memoryEstimate_);
            else if (k == kCubeTextureKind)
                device->releaseCompressed(1, memoryEstimate_);
            else if (k == kTextureKind)
                device->releaseCompressed(0, memoryEstimate_);
        }
    }
    memoryEstimate_ = 0;
}

bool Texture2DResource::isValid() const
{
    const Context3DDevice* device = owner();
    const uint32_t limit = device ? uint32_t(device->maxTextureSize()) : 2048;
    return width != 0 && height != 0 && width <= limit && height <= limit && currentFormat >= 1 && currentFormat <= 15;
}

void Texture2DResource::initializeLevels()
{
    markChanged();
    missing_ = allLevels(mipLevelCount(width, height));
    streamingBase = streamingBaseLevel(missing_, streamingLevels);
}

void Texture2DResource::levelUploaded(int32_t level)
{
    markChanged();
    currentLevel = level;
    if (level >= 0 && level < 32)
        missing_ &= ~(1u << level);
    streamingBase = streamingBaseLevel(missing_, streamingLevels);
}

bool Texture2DResource::isComplete(bool baseOnly) const
{
    return completeMask(missing_, baseOnly, streamingLevels);
}

void Texture2DResource::markComplete(int32_t)
{
    markChanged();
    missing_ = 0;
    streamingBase = 0;
}

bool CubeTextureResource::isValid() const
{
    return edge >= 1 && edge <= 1024 && currentFormat >= 1 && currentFormat <= 15;
}

void CubeTextureResource::initializeLevels()
{
    markChanged();
    const uint32_t mask = allLevels(mipLevelCount(edge, edge));
    std::fill(std::begin(sides_), std::end(sides_), mask);
    recompute();
}

void CubeTextureResource::levelUploaded(int32_t side, int32_t level)
{
    markChanged();
    currentSide = side;
    currentLevel = level;
    if (side >= 0 && side < 6 && level >= 0 && level < 32)
        sides_[side] &= ~(1u << level);
    recompute();
}

void CubeTextureResource::recompute()
{
    union_ = 0;
    for (uint32_t side : sides_)
        union_ |= side;
    streamingBase = streamingBaseLevel(union_, streamingLevels);
}

bool CubeTextureResource::isComplete(bool baseOnly) const
{
    return completeMask(union_, baseOnly, streamingLevels);
}

void CubeTextureResource::markComplete(int32_t side)
{
    markChanged();
    if (side < 0 || side > 5)
        return;
    sides_[side] = 0;
    recompute();
}

bool RectangleTextureResource::isValid() const
{
    const Context3DDevice* device = owner();
    const uint32_t limit = device ? uint32_t(std::max(device->maxTextureSize(), device->maxBackBufferSize())) : 2048;
    return width != 0 && height != 0 && width <= limit && height <= limit && currentFormat >= 1 && currentFormat <= 15 &&
           currentFormat != 6 && currentFormat != 8;
}

ProgramResource::ProgramResource(Context3DDevice* owner) : Context3DResource(owner) {}

ProgramResource::~ProgramResource() = default;

bool ProgramResource::upload(const uint8_t* vertex, size_t vertexLength, const uint8_t* fragment, size_t fragmentLength,
                             shader::ShaderErrorContext* context)
{
    markChanged();
    shader::ShaderErrorReporter reporter(context, true);
    if (uploadNative(vertex, vertexLength, fragment, fragmentLength, reporter)) {
        if (owner())
            owner()->refreshProgram(this);
        return true;
    }
    reporter.raise();
    return false;
}

bool ProgramResource::validatePair(const uint8_t* fragment, size_t fragmentLength, const uint8_t* vertex, size_t vertexLength,
                                   int32_t profileLevel, shader::ShaderErrorReporter& reporter)
{
    if (!shader::validateProgram(fragment, fragmentLength, false, profileLevel, reporter, "fragment"))
        return false;
    if (!shader::validateProgram(vertex, vertexLength, false, profileLevel, reporter, "vertex"))
        return false;
    fragmentInfo = {};
    vertexInfo = {};
    shader::parseProgramInfo(fragment, fragmentLength, fragmentInfo);
    shader::parseProgramInfo(vertex, vertexLength, vertexInfo);
    return shader::checkLinkage(fragmentInfo, vertexInfo, reporter);
}

void ProgramResource::releaseCharge()
{
    if (!charged)
        return;
    if (owner())
        owner()->releaseResourceCharge(kProgramKind, 1);
    charged = false;
}

void MissingRangeList::reset(uint32_t count)
{
    count_ = count;
    ranges_.assign(1, Range {0, count});
}

bool MissingRangeList::removeUploaded(uint32_t start, uint32_t count)
{
    if (start > count_ || uint64_t(start) + count > count_)
        return false;
    if (count == 0)
        return true;
    const uint32_t end = start + count;
    std::vector<Range> kept;
    kept.reserve(ranges_.size() + 1);
    for (const Range& range : ranges_) {
        if (range.start < start) {
            if (start >= range.end) {
                kept.push_back(range);
            } else {
                kept.push_back({range.start, start});
                if (end < range.end)
                    kept.push_back({end, range.end});
            }
        } else if (end >= range.end) {
            continue;
        } else if (range.start < end) {
            kept.push_back({end, range.end});
        } else {
            kept.push_back(range);
        }
    }
    ranges_.swap(kept);
    return true;
}

template <class Index> static bool trackIndices(IndexBufferResource& buffer, const Index* source, uint16_t* destination, uint32_t count)
{
    buffer.markChanged();
    if (count > buffer.indexCount)
        return false;
    if (count == buffer.indexCount) {
        buffer.lowest = 0xFFFF;
        buffer.highest = 0;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t index = uint16_t(source[i]);
        buffer.lowest = std::min(buffer.lowest, index);
        buffer.highest = std::max(buffer.highest, index);
        if (destination)
            destination[i] = index;
    }
    return true;
}

bool IndexBufferResource::trackIndices16(const uint16_t* source, uint16_t* destination, uint32_t count)
{
    return trackIndices(*this, source, destination, count);
}

bool IndexBufferResource::trackIndices32(const uint32_t* source, uint16_t* destination, uint32_t count)
{
    return trackIndices(*this, source, destination, count);
}

bool IndexBufferResource::upload16(const uint16_t* values, uint32_t start, uint32_t count)
{
    return values && uint64_t(start) + count <= indexCount && trackIndices16(values, nullptr, count);
}

bool IndexBufferResource::upload32(const uint32_t* values, uint32_t start, uint32_t count)
{
    return values && uint64_t(start) + count <= indexCount && trackIndices32(values, nullptr, count);
}

bool VertexBufferResource::uploadBytes(const uint8_t* source, uint32_t stride, uint32_t start, uint32_t count)
{
    return source && count != 0 && stride >= data32PerVertex * 4 && uint64_t(start) + count <= vertexCount;
}

bool VertexBufferResource::uploadDoubles(const double* values, uint32_t start, uint32_t count)
{
    return values && count != 0 && uint64_t(start) + count <= vertexCount;
}

} // namespace stage3d
