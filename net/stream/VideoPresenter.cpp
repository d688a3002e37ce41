#include "net/stream/VideoPresenter.h"

namespace net::stream {

bool VideoPresenter::present(MediaComponent& pipeline, int32_t time, bool unbufferedWithoutAudio)
{
    FrameRecord frame;
    if (!pipeline.getFrame(unbufferedWithoutAudio ? kNewestFrame : time, frame, waitingFirst_))
        return false;
    if (frame.empty() || !target_.attachFrame(frame)) {
        pipeline.releaseFrame(frame);
        return false;
    }
    lastPresented_ = frame.time;
    waitingFirst_ = false;
    if (!current_.empty())
        pipeline.releaseFrame(current_);
    current_ = frame;
    // A frame without a size keeps the one the stream had.
    if (frame.width != 0 && frame.height != 0 && (frame.width != width_ || frame.height != height_)) {
        width_ = frame.width;
        height_ = frame.height;
        renderStatePending_ = true;
        target_.dimensionChanged(width_, height_);
    }
    return true;
}

void VideoPresenter::reportPendingRenderState(bool accelerated)
{
    if (!renderStatePending_ || current_.empty())
        return;
    renderStatePending_ = false;
    target_.reportRenderState(accelerated);
}

void VideoPresenter::releaseCurrentFrame(MediaComponent& pipeline)
{
    if (current_.empty())
        return;
    pipeline.releaseFrame(current_);
    current_ = FrameRecord();
}

} // namespace net::stream
