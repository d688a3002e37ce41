#pragma once

#include "gc/GCHeap.h"
#include "media/video/VideoDecoder.h"

#include <cstdint>
#include <mutex>

namespace media {

// Held around creating and releasing the codec's process-wide tables, by every player.
std::mutex& sorensonCodecLock();

// Codec 2: Sorenson H.263, decoded in software into the video object's bitmap.
class SorensonVideoDecoder final : public VideoDecoder, public gc::OOMListener
{
public:
    explicit SorensonVideoDecoder(VideoPlayerHost* player);
    ~SorensonVideoDecoder() override;

    int32_t codecIdAt(int32_t index) const override;
    int32_t decodeMessage(VideoOutput* video, const uint8_t* payload, int32_t length, int32_t flags) override;
    int32_t decodeFrame(VideoOutput* video, const uint8_t* data, int32_t length) override;
    bool isKeyFrame(VideoOutput* video, const uint8_t* data, int32_t length) override;
    const VideoFrameHandle* yuvSource() override { return instance_; }
    bool codecInfo(std::string& text) const override;

    // 1 when the picture was decoded; noUpload leaves the bitmap undrawn.
    int32_t decodePicture(VideoOutput* video, const uint8_t* data, int32_t length, bool hint, bool noUpload);
    // The heap's abort state gives up the instance and its table reference.
    void heapStatusChanged(gc::HeapStatus oldStatus, gc::HeapStatus newStatus) override;

    void createInstance(int32_t width, int32_t height);
    void destroyInstance();
    // How many times an instance was made, for tracing size changes.
    int32_t instancesCreated() const { return instancesCreated_; }

private:
    VideoFrameHandle* instance_ = nullptr;
    gc::GCHeap* heap_ = nullptr;
    bool holdsTables_ = false;
    int32_t instancesCreated_ = 0;
};

// Codec option 8 from the deblocking field of a video character's flags (bits 1-3).
int32_t deblockingModeOfField(int32_t field);

} // namespace media
