#pragma once

#include "net/stream/MediaComponent.h"

#include <cstdint>
#include <deque>
#include <mutex>

namespace net::stream {

// Decoded frames waiting for their time, oldest first. Each frame holds a reference to the decoder
// that owns its images and goes back to it when dropped, flushed or shown.
class FrameQueue
{
public:
    static constexpr int32_t kNewest = 0x7fffffff;

    explicit FrameQueue(int32_t capacity = 1) : capacity_(capacity) {}
    ~FrameQueue() { flush(); }
    FrameQueue(const FrameQueue&) = delete;
    FrameQueue& operator=(const FrameQueue&) = delete;

    // Frames at or after the new one's time go first; false when the queue is full.
    bool add(const FrameRecord& frame);
    // The first frame once `time` has reached the midpoint between the last frame taken and it.
    bool take(int32_t time, bool exact, FrameRecord& frame);
    void flush();
    bool hasRoom() const;
    int32_t dropped() const;
    int32_t size() const;

    // Gives a frame back to its owner and drops the owner reference it held.
    static void giveBack(FrameRecord& frame);

private:
    void dropStale(int32_t time);

    mutable std::mutex lock_;
    int32_t capacity_;
    std::deque<FrameRecord> frames_;
    int32_t lastTaken_ = 0;
    int32_t dropped_ = 0;
};

} // namespace net::stream
