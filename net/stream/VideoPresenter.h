#pragma once

#include "net/stream/MediaComponent.h"

#include <cstdint>

namespace net::stream {

// What presenting a frame asks of the stream engine: the display object's side and the notices.
class PresentationTarget
{
public:
    virtual ~PresentationTarget() = default;
    // Hands the frame to the attached video object; false when the object refuses it.
    virtual bool attachFrame(const FrameRecord& frame) = 0;
    // "NetStream.Video.DimensionChange".
    virtual void dimensionChanged(int32_t width, int32_t height) = 0;
    // The "renderState" event of the attached object.
    virtual void reportRenderState(bool accelerated) = 0;
};

// The frame a stream shows: taken from the pipeline for the playhead, held until the next one is
// shown, and always given back to the pipeline exactly once. Player thread only.
class VideoPresenter
{
public:
    static constexpr int32_t kNewestFrame = 2147483646;

    explicit VideoPresenter(PresentationTarget& target) : target_(target) {}
    VideoPresenter(const VideoPresenter&) = delete;
    VideoPresenter& operator=(const VideoPresenter&) = delete;

    // Shows the frame due at `time`: true when one was shown. An unbuffered stream without audio
    // shows the newest decoded frame whatever its time.
    bool present(MediaComponent& pipeline, int32_t time, bool unbufferedWithoutAudio);
    // The render-state notice, after any dimension change the same step reported.
    void reportPendingRenderState(bool accelerated);
    void markRenderStatePending() { renderStatePending_ = true; }
    void releaseCurrentFrame(MediaComponent& pipeline);

    const FrameRecord& currentFrame() const { return current_; }
    bool hasCurrentFrame() const { return !current_.empty(); }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t lastPresentedTime() const { return lastPresented_; }
    // The coded size of the frame shown (0: none).
    int32_t presentedBytes() const { return current_.codedBytes; }
    bool waitingForFirstFrame() const { return waitingFirst_; }
    void restart() { waitingFirst_ = true; }

private:
    PresentationTarget& target_;
    FrameRecord current_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t lastPresented_ = -1;
    bool waitingFirst_ = true;
    bool renderStatePending_ = true;
};

} // namespace net::stream
