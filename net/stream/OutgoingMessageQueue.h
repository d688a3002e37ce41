#pragma once

#include "net/rtmp/ChunkWriter.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace media {
class StreamMessage;
}

namespace net::stream {

// The send side of a stream that forwards audio and video: the backlog within the buffer time,
// kept there by dropping frames, pulled by the connection's writer as the source of the audio
// (argument 0) and video (argument 1) channels.
class OutgoingMessageQueue final : public rtmp::ChunkSource {
public:
    using Clock = std::function<uint32_t()>;
    static constexpr uint32_t kMinimumBufferTime = 500;

    OutgoingMessageQueue(Clock clock, std::function<void()> wake);
    ~OutgoingMessageQueue() override;
    OutgoingMessageQueue(const OutgoingMessageQueue&) = delete;
    OutgoingMessageQueue& operator=(const OutgoingMessageQueue&) = delete;

    // Takes the message, or deletes it while the queue is not set up or the backlog drops it.
    void enqueue(media::StreamMessage* message);
    // Enqueues the message when the queue is set up (buffer time and stream id); false, the
    // message left to the caller, otherwise.
    bool offer(media::StreamMessage* message);
    media::StreamMessage* dequeue(int32_t kind);
    void flush();
    void setBufferTime(uint32_t ms);
    uint32_t bufferTime() const;
    bool hasBufferTime() const { return bufferTime() != 0; }
    void setStreamId(uint32_t id);
    uint32_t span() const;
    double kindBytes(int32_t kind) const;
    double kindSpan(int32_t kind) const;
    // At most once a second: the buffer events of the sending side, in the order they go out.
    std::vector<std::string> runNotifications();

    // --- ChunkSource ---
    media::StreamMessage* nextMessage(uint32_t kind) override;

private:
    uint32_t spanLocked() const;
    void dropVideo(uint32_t now);

    mutable std::recursive_mutex lock_;
    Clock clock_;
    std::function<void()> wake_;
    std::array<std::deque<media::StreamMessage*>, 2> queues_;
    uint32_t emptyTime_ = 0xffffffff;
    uint32_t fullTime_ = 0xffffffff;
    uint32_t bufferTime_ = 0;
    int32_t lastEventTime_ = 0;
    bool waitForKeyframe_ = true;
    uint32_t streamId_ = 0;
};

} // namespace net::stream
