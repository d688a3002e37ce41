#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace codecs {
class BitmapSink;
class JobPool;
} // namespace codecs

namespace display {
class DisplayContext;
class VideoUploadTarget;
} // namespace display

namespace media {

struct VideoFrameHandle;
struct YuvToRgbTable;
class VideoDecoder;

// What decoders need of the player that shows them.
class VideoPlayerHost
{
public:
    virtual ~VideoPlayerHost() = default;
    virtual void addActiveVideos(int32_t delta) = 0;
    // Non-zero while the player presents frames; a stopped video resumes on a key frame then.
    virtual uint32_t presentationFlags() const = 0;
    virtual bool useWorkerThreads() const = 0;
    virtual void screenPixelSize(int32_t& width, int32_t& height) const = 0;
    virtual bool hasGpuRenderer() const = 0;
    // The process's background pool, or null.
    virtual codecs::JobPool* jobPool() = 0;
};

// What decoders need of the video display object: its bitmap and the decoder bound to it.
class VideoOutput
{
public:
    virtual ~VideoOutput() = default;
    virtual codecs::BitmapSink* videoBitmap() = 0;
    virtual VideoDecoder* boundDecoder() const = 0;
    // Releases the previous decoder and takes a reference to this one.
    virtual void bindDecoder(VideoDecoder* decoder) = 0;
    // The bitmap's derived copies (render caches, textures) are stale.
    virtual void markBitmapChanged() = 0;
    virtual uint8_t codecId() const = 0;
    // The deblocking field of the video character's flags (bits 1-3), -1 without a character.
    virtual int32_t deblockingField() const { return -1; }
    // A "renderState" for the object's script side: the status, and the codec text or null.
    virtual void dispatchRenderState(const char* status, const std::string* codecInfo) { (void)status, (void)codecInfo; }
    // Whether the codec text goes with it: the root movie came from the runtime maker's domain.
    virtual bool showsCodecInfo() const { return false; }
    // The video character's bounds in pixels (right and bottom edges / 20); false without a character.
    virtual bool characterSize(int32_t& width, int32_t& height) const
    {
        (void)width;
        (void)height;
        return false;
    }
    // The display context of the view the object is shown in, or null.
    virtual display::DisplayContext* displayContext() const { return nullptr; }
    // The bitmap, made a format-6 placeholder, is drawn from the target (null: from its pixels).
    virtual void showVideoTarget(std::shared_ptr<display::VideoUploadTarget> target) { (void)target; }
};

// Running and waiting for a key frame (0), running (1), stopped (2), stopped and waiting for a key
// frame when resumed (3). 0 and 1 count as active video of the player.
class VideoActivity
{
public:
    enum : uint32_t { kAwaitKey = 0, kRunning = 1, kStopped = 2, kStoppedAwaitKey = 3 };

    VideoActivity(VideoDecoder* owner, VideoPlayerHost* player);

    void set(bool activate, bool awaitKeyFrame);
    bool mayShow(const uint8_t* frame, int32_t length);
    void noteShown(bool shown);
    // Around a suspension of the player: changes are only recorded; resuming re-activates with a
    // key-frame wait a video that was meant to run.
    void setDeferred(bool deferred);

    uint32_t state() const { return state_; }
    uint32_t pendingState() const { return pending_; }
    bool deferred() const { return deferred_; }

private:
    VideoDecoder* owner_;
    VideoPlayerHost* player_;
    uint32_t state_ = kRunning;
    uint32_t pending_ = kRunning;
    bool deferred_ = false;
};

// A video display object's decoder: turns compressed frames into a current picture and presents it
// through the object's bitmap. Reference counted; the video object holds the first reference.
class VideoDecoder
{
public:
    static constexpr int32_t kMaxFrameSide = 32766;
    static constexpr int32_t kRowSlots = 16;

    explicit VideoDecoder(VideoPlayerHost* player);
    virtual ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // Ids answered in order, -1 past the end.
    virtual int32_t codecIdAt(int32_t index) const = 0;
    // A video message's payload (the video tag byte first); 1 when decoded.
    virtual int32_t decodeMessage(VideoOutput* video, const uint8_t* payload, int32_t length, int32_t flags) = 0;
    virtual int32_t decodeFrame(VideoOutput* video, const uint8_t* data, int32_t length) = 0;
    virtual bool isKeyFrame(VideoOutput* video, const uint8_t* data, int32_t length) = 0;
    // The software picture conversion reads, or null.
    virtual const VideoFrameHandle* yuvSource() = 0;
    // The description "Software,<codec>,<maker>,,"; false when the decoder has none.
    virtual bool codecInfo(std::string& text) const;

    void addRef() { ++refCount_; }
    void release();
    int32_t refCount() const { return refCount_; }

    bool preferGpuPath(int32_t width, int32_t height);
    // Makes the video object's bitmap w x h of the format (5 in every caller) with zeroed pixels,
    // bound to this decoder; a side above 32766 releases the pixels instead.
    void prepareOutput(VideoOutput* video, int32_t width, int32_t height, bool useGpu, bool alpha, int32_t format);
    // Tells the object's script side how its frames are drawn: in software, since no hardware
    // decoder is ever attached here.
    void sendRenderState(VideoOutput* video);
    // The current picture into the GPU target, with the target told the decoder's colour space;
    // false without a target or a picture, or when the target refuses it.
    bool uploadPicture(VideoOutput* video);
    // The object no longer shows this decoder's outputs: the GPU target goes, and the next frame
    // chooses its output again.
    void detachOutputs(VideoOutput* video);
    // The GPU target the pictures go to, or null on the bitmap path.
    display::VideoUploadTarget* textureTarget() const { return textureTarget_.get(); }

    // The current picture into a 32-bit bitmap of its size, in bands over the pool for 480 rows and
    // more; 1 when converted, 0 without a picture.
    int32_t convertTo32(codecs::BitmapSink* bitmap);
    int32_t convertTo16(codecs::BitmapSink* bitmap);
    int32_t convertRow32(int32_t x, int32_t y, int32_t count, uint32_t* out);
    int32_t pixel32(int32_t x, int32_t y, uint32_t* out);
    int32_t convertRow16(int32_t x, int32_t y, int32_t count, uint16_t* out, bool rgb565);
    int32_t pixel16(int32_t x, int32_t y, uint16_t* out, bool rgb565);
    // Thread index -1 is the player thread, 0-14 the pool's threads.
    uint8_t* rowBuffer(int32_t size, int32_t threadIndex);
    int32_t rowCached(int32_t key, int32_t width, int32_t threadIndex);

    // The 3x3 matrix GPU consumers receive; the frame output also sets a picture's table to it so
    // CPU and GPU agree.
    void setColourSpace(uint32_t colourSpace, bool fullRange);
    const float* colourMatrix() const { return matrix_; }
    uint32_t colourSpace() const { return colourSpace_; }
    bool fullRange() const { return fullRange_; }
    int16_t lumaOffset() const { return lumaOffset_; }

    VideoActivity& activity() { return activity_; }
    VideoPlayerHost* player() const { return player_; }
    int32_t framesDecoded() const { return framesDecoded_; }
    bool gpuPreferred() const { return gpuPreferred_; }
    bool gpuPathFailed() const { return gpuPathFailed_; }
    // The GPU hint of a decode: with a GPU renderer as given, otherwise whether the frame is large
    // enough to prefer the GPU.
    bool gpuHint(bool hint, int32_t width, int32_t height);

protected:
    void countFrame() { ++framesDecoded_; }
    // Counts the times the output bitmap was made again or bound to this decoder: what a decoder
    // drew into it before may be gone.
    uint32_t outputBuilds() const { return outputBuilds_; }
    void markGpuPathFailed() { gpuPathFailed_ = true; }

private:
    // The current picture, its table set to the decoder's colour space and range.
    const VideoFrameHandle* pictureSource();
    // Steps of the GPU path: true when the frame goes to a target (or has no size) and the bitmap
    // path is not taken.
    bool prepareGpuTarget(VideoOutput* video, codecs::BitmapSink& bitmap, int32_t width, int32_t height, bool alpha);

    VideoActivity activity_;
    uint8_t* rowBuffers_[kRowSlots] = {};
    int32_t rowCapacities_[kRowSlots] = {};
    int32_t rowKeys_[kRowSlots];
    int32_t rowWidths_[kRowSlots] = {};
    int32_t refCount_ = 0;
    int32_t framesDecoded_ = 0;
    VideoPlayerHost* player_;
    bool gpuPathSuspended_ = false;
    bool gpuPathFailed_ = false;
    bool noGpuTarget_ = true;
    float matrix_[9] = {};
    uint32_t colourSpace_ = 0;
    bool fullRange_ = false;
    int16_t lumaOffset_ = 16;
    bool gpuPreferred_ = false;
    bool alphaFrame_ = false;
    // Until the first "renderState" goes out.
    bool renderStatePending_ = true;
    uint32_t outputBuilds_ = 0;
    std::shared_ptr<display::VideoUploadTarget> textureTarget_;
};

// The decoder for the video object's codec, attached to it (which takes the first reference); null
// and nothing attached for a codec without one.
VideoDecoder* createVideoDecoder(VideoOutput* video, VideoPlayerHost* player);

// a := a x b, each entry summed in float.
void multiplyMatrix3(float a[9], const float b[9]);

} // namespace media
