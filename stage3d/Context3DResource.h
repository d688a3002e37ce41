#pragma once

#include "stage3d/shader/ProgramInfo.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace stage3d {

namespace shader {
class ShaderErrorContext;
class ShaderErrorReporter;
} // namespace shader

class Context3DDevice;

// Also the index of a budget; 0 and 3 are budget entries that nothing uses.
enum ResourceKind : int32_t {
    kNoResource = 0,
    kTextureKind = 1,
    kCubeTextureKind = 2,
    kProgramKind = 4,
    kIndexBufferKind = 5,
    kVertexBufferKind = 6,
    kRectangleTextureKind = 7,
    kVideoTextureKind = 8,
};

// A counted GPU object of one device. The render state and the script objects each hold a
// reference; the owner pointer goes null when the device lets go of it, so a stale script object
// sees a detached resource instead of a dangling device.
class Context3DResource
{
public:
    explicit Context3DResource(Context3DDevice* owner);
    Context3DResource(const Context3DResource&) = delete;
    Context3DResource& operator=(const Context3DResource&) = delete;

    virtual void detach();
    virtual ~Context3DResource();
    virtual int32_t kind() const { return kNoResource; }
    virtual bool isReady() const = 0;

    Context3DDevice* owner() const { return owner_; }
    uint32_t serial() const { return serial_; }
    int32_t referenceCount() const { return references_; }
    int32_t attachmentCount() const { return attachments_; }
    void addAttachment() { ++attachments_; }
    void removeAttachment() { --attachments_; }

    void retain() { ++references_; }
    // At count 0 a resource still attached to a pooled render target waits on its device's
    // deferred list; otherwise it is deleted.
    void release();

    // Precedes every content change; every command runs to its end, so there is nothing to flush,
    // but the owner's next draw must look at the state again.
    void markChanged();
    // A fresh serial tells the backend the content changed.
    void stampChange();

private:
    uint32_t serial_;
    int32_t references_ = 1;
    Context3DDevice* owner_;
    int32_t attachments_ = 0;
};

// Replaces a counted reference held in `slot`.
template <class T> void assignReference(T*& slot, T* value)
{
    if (slot == value)
        return;
    if (value)
        value->retain();
    T* old = slot;
    slot = value;
    if (old)
        old->release();
}

// Bit length of width | height | depth: the number of mip levels.
int32_t mipLevelCount(uint32_t width, uint32_t height, uint32_t depth = 0);
bool isPowerOfTwo(uint32_t value);
// The lowest level from which every coarser level is present, -1 when a level that must be
// present is missing; 0 without streaming.
int32_t streamingBaseLevel(uint32_t missingMask, int32_t streamingLevels);

class TextureResource : public Context3DResource
{
public:
    explicit TextureResource(Context3DDevice* owner) : Context3DResource(owner) {}
    ~TextureResource() override;
    bool isReady() const override { return currentFormat >= 1 && currentFormat <= 15; }
    virtual void beginUpload() {}
    virtual void endUpload() {}
    virtual bool isComplete(bool baseOnly) const = 0;
    virtual void markComplete(int32_t side) = 0;
    virtual void setSubformat(int32_t code);
    virtual int32_t subformat() const { return subformat_; }
    // Prepares the texture as a render target.
    virtual bool allocate() = 0;
    // Uploads the current level (and side) from pixels `rowBytes` apart in a source format (1: 32-bit
    // BGRA words), a source at least the level's size being cropped to it. The base takes every upload.
    virtual bool upload(const uint8_t* pixels, int32_t rowBytes, int32_t sourceFormat, int32_t width, int32_t height, bool bottomUp)
    {
        (void)rowBytes, (void)sourceFormat, (void)bottomUp;
        return pixels && width > 0 && height > 0;
    }
    virtual bool isValid() const = 0;
    // A render target let go of the surface after drawing into it: its mipmaps (2D) or that face
    // (cube) must be regenerated before sampling.
    virtual void renderedInto(int32_t surfaceSelector) { (void)surfaceSelector; }

    // Gives back the budget charge; the backend's destructors call it while the owner is known.
    void releaseCharge();

    int32_t optimizeForRenderToTexture = 0;
    int32_t currentFormat = 0;
    int32_t requestedFormat = 0;
    int32_t streamingLevels = 0;
    int32_t streamingBase = 0;
    bool cleared = false;
    bool everCleared = false;
    int32_t firstSampler = -1;

    uint64_t memoryEstimate() const { return memoryEstimate_; }
    void setMemoryEstimate(uint64_t bytes) { memoryEstimate_ = bytes; }

protected:
    int32_t subformat_ = 0;

private:
    uint64_t memoryEstimate_ = 0;
};

class Texture2DResource : public TextureResource
{
public:
    explicit Texture2DResource(Context3DDevice* owner) : TextureResource(owner) {}
    int32_t kind() const override { return kTextureKind; }
    bool isReady() const override { return width != 0 && height != 0 && TextureResource::isReady(); }
    bool isValid() const override;
    bool isComplete(bool baseOnly) const override;
    void markComplete(int32_t side) override;

    // Every level missing, for the texture's size.
    void initializeLevels();
    void levelUploaded(int32_t level);
    uint32_t missingLevels() const { return missing_; }

    uint32_t width = 0;
    uint32_t height = 0;
    int32_t currentLevel = 0;

private:
    uint32_t missing_ = 0xFFFFFFFF;
};

class CubeTextureResource : public TextureResource
{
public:
    explicit CubeTextureResource(Context3DDevice* owner) : TextureResource(owner) {}
    int32_t kind() const override { return kCubeTextureKind; }
    bool isReady() const override { return edge != 0 && TextureResource::isReady(); }
    bool isValid() const override;
    bool isComplete(bool baseOnly) const override;
    void markComplete(int32_t side) override;
    uint32_t size() const { return edge; }

    void initializeLevels();
    void levelUploaded(int32_t side, int32_t level);
    uint32_t missingLevels() const { return union_; }

    uint32_t edge = 0;
    int32_t currentLevel = 0;
    int32_t currentSide = 0;

private:
    void recompute();

    uint32_t sides_[6] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    uint32_t union_ = 0xFFFFFFFF;
};

class RectangleTextureResource : public TextureResource
{
public:
    explicit RectangleTextureResource(Context3DDevice* owner) : TextureResource(owner) {}
    int32_t kind() const override { return kRectangleTextureKind; }
    bool isReady() const override { return width != 0 && height != 0 && TextureResource::isReady(); }
    bool isValid() const override;
    bool isComplete(bool) const override { return !needsUpload; }
    void markComplete(int32_t) override { needsUpload = false; }
    void setSubformat(int32_t) override {}
    int32_t subformat() const override { return 0; }

    uint32_t width = 0;
    uint32_t height = 0;
    bool needsUpload = true;
};

// Where a video texture's pictures come from when a platform player makes them: asked before
// each draw that samples the texture, so that it may hand over its next picture.
class VideoFrameSource
{
public:
    virtual void beforeDraw() = 0;

protected:
    ~VideoFrameSource() = default;
};

class VideoTextureResource : public TextureResource
{
public:
    explicit VideoTextureResource(Context3DDevice* owner) : TextureResource(owner) { currentFormat = requestedFormat = 1; }
    int32_t kind() const override { return kVideoTextureKind; }
    bool isComplete(bool) const override { return true; }
    void markComplete(int32_t) override {}
    void setSubformat(int32_t) override {}
    int32_t subformat() const override { return 0; }
    bool allocate() override { return true; }
    bool isValid() const override { return true; }
    // The video pipeline's newest frame, 32-bit BGRA, from any thread: kept until the next draw
    // that samples the texture. Rows run top first; a negative row length reads them from the
    // last upwards when the pointer is the last row's.
    virtual void deliverFrame(const uint8_t* pixels, int32_t width, int32_t height, ptrdiff_t rowBytes)
    {
        (void)pixels, (void)rowBytes;
        setVideoSize(width, height);
    }
    // Before a draw: sends the frame delivered since the last one. A change of what the texture
    // samples gives it a new serial, so the draw binds it again.
    virtual void prepareFrame() {}
    // The last frame's size, 0 x 0 before one; frames may be delivered meanwhile.
    void videoSize(int32_t& width, int32_t& height) const
    {
        std::lock_guard<std::mutex> hold(sizeLock_);
        width = videoWidth_;
        height = videoHeight_;
    }

    bool enabled = true;
    // Null unless a platform player feeds the texture; it clears this when it goes first.
    VideoFrameSource* frameSource = nullptr;
    int32_t colorSpace = 5;
    float frameParameter = 0.0f;

protected:
    void setVideoSize(int32_t width, int32_t height)
    {
        std::lock_guard<std::mutex> hold(sizeLock_);
        videoWidth_ = width;
        videoHeight_ = height;
    }

private:
    // Frames set the size on the pipeline's threads while script reads it on the main thread.
    mutable std::mutex sizeLock_;
    int32_t videoWidth_ = 0;
    int32_t videoHeight_ = 0;
};

class ProgramResource : public Context3DResource
{
public:
    explicit ProgramResource(Context3DDevice* owner);
    ~ProgramResource() override;
    int32_t kind() const override { return kProgramKind; }

    // Uploads the pair through the backend; a failure raises the recorded error through the
    // context. The device's sampler records follow a program that is current.
    bool upload(const uint8_t* vertex, size_t vertexLength, const uint8_t* fragment, size_t fragmentLength,
                shader::ShaderErrorContext* context);
    // Validation and linkage of a pair, filling both records; the backend upload calls it.
    bool validatePair(const uint8_t* fragment, size_t fragmentLength, const uint8_t* vertex, size_t vertexLength,
                      int32_t profileLevel, shader::ShaderErrorReporter& reporter);
    void releaseCharge();

    shader::ProgramInfo fragmentInfo {};
    shader::ProgramInfo vertexInfo {};
    bool charged = true;

protected:
    virtual bool uploadNative(const uint8_t* vertex, size_t vertexLength, const uint8_t* fragment, size_t fragmentLength,
                              shader::ShaderErrorReporter& reporter) = 0;
};

// Half-open element ranges never uploaded; a buffer with any left is not drawable.
class MissingRangeList
{
public:
    struct Range
    {
        uint32_t start;
        uint32_t end;
        bool operator==(const Range&) const = default;
    };

    void reset(uint32_t count);
    bool removeUploaded(uint32_t start, uint32_t count);
    void clear() { ranges_.clear(); }
    bool empty() const { return ranges_.empty(); }
    const std::vector<Range>& ranges() const { return ranges_; }

private:
    uint32_t count_ = 0;
    std::vector<Range> ranges_;
};

class IndexBufferResource : public Context3DResource
{
public:
    explicit IndexBufferResource(Context3DDevice* owner) : Context3DResource(owner) {}
    int32_t kind() const override { return kIndexBufferKind; }
    bool isReady() const override { return indexCount != 0; }
    // Follows the lowest and highest index written; a full upload starts the range afresh.
    bool trackIndices16(const uint16_t* source, uint16_t* destination, uint32_t count);
    bool trackIndices32(const uint32_t* source, uint16_t* destination, uint32_t count);
    // Uploads count indices at start (32-bit values keep their low 16 bits). The base only follows
    // the index range: a device without storage of its own takes every upload.
    virtual bool upload16(const uint16_t* values, uint32_t start, uint32_t count);
    virtual bool upload32(const uint32_t* values, uint32_t start, uint32_t count);

    int32_t usage = 0;
    MissingRangeList missing;
    uint32_t indexCount = 0;
    uint16_t lowest = 0xFFFF;
    uint16_t highest = 0;
};

class VertexBufferResource : public Context3DResource
{
public:
    explicit VertexBufferResource(Context3DDevice* owner) : Context3DResource(owner) {}
    int32_t kind() const override { return kVertexBufferKind; }
    bool isReady() const override { return vertexCount != 0 && data32PerVertex != 0; }
    // Uploads count vertices at start, from vertices `stride` bytes apart or from numbers narrowed
    // to floats. The base takes every upload.
    virtual bool uploadBytes(const uint8_t* source, uint32_t stride, uint32_t start, uint32_t count);
    virtual bool uploadDoubles(const double* values, uint32_t start, uint32_t count);

    int32_t usage = 0;
    MissingRangeList missing;
    uint32_t data32PerVertex = 0;
    uint32_t vertexCount = 0;
};

} // namespace stage3d
