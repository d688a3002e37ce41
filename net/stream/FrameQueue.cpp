#include "net/stream/FrameQueue.h"

namespace net::stream {

void FrameQueue::giveBack(FrameRecord& frame)
{
    MediaComponent* owner = frame.owner;
    if (!owner)
        return;
    owner->releaseFrame(frame);
    frame = FrameRecord();
    owner->release();
}

bool FrameQueue::add(const FrameRecord& frame)
{
    std::lock_guard hold(lock_);
    while (!frames_.empty() && frames_.back().time >= frame.time) {
        giveBack(frames_.back());
        frames_.pop_back();
    }
    if (int32_t(frames_.size()) >= capacity_)
        return false;
    frames_.push_back(frame);
    return true;
}

void FrameQueue::dropStale(int32_t time)
{
    while (frames_.size() >= 2 && time >= frames_[1].time) {
        giveBack(frames_.front());
        frames_.pop_front();
        ++dropped_;
    }
}

bool FrameQueue::take(int32_t time, bool exact, FrameRecord& frame)
{
    std::lock_guard hold(lock_);
    dropStale(time);
    if (frames_.empty())
        return false;
    const FrameRecord& first = frames_.front();
    const bool due = time == kNewest || exact || int64_t(time) >= (int64_t(first.time) + lastTaken_) / 2;
    if (!due)
        return false;
    frame = first;
    lastTaken_ = first.time;
    frames_.pop_front();
    return true;
}

void FrameQueue::flush()
{
    std::lock_guard hold(lock_);
    for (FrameRecord& frame : frames_)
        giveBack(frame);
    frames_.clear();
    lastTaken_ = 0;
}

bool FrameQueue::hasRoom() const
{
    std::lock_guard hold(lock_);
    return int32_t(frames_.size()) < capacity_;
}

int32_t FrameQueue::dropped() const
{
    std::lock_guard hold(lock_);
    return dropped_;
}

int32_t FrameQueue::size() const
{
    std::lock_guard hold(lock_);
    return int32_t(frames_.size());
}

} // namespace net::stream
