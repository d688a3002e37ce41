#pragma once

#include "net/rtmp/ChunkWriter.h"

#include <cstddef>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace media {
class StreamMessage;
}

namespace net::rtmp {

// The mailbox between the player's thread and a connection's threads: outgoing messages feed a
// sending channel of the chunk writer, incoming ones wait for the player's next service. While the
// connect command waits for its reply it is the only message that leaves, so calls queued meanwhile
// follow it in order.
class StreamMessageQueue final : public ChunkSource {
public:
    StreamMessageQueue() = default;
    ~StreamMessageQueue() override;
    StreamMessageQueue(const StreamMessageQueue&) = delete;
    StreamMessageQueue& operator=(const StreamMessageQueue&) = delete;

    // A message of the type carrying a copy of the payload, on stream 0; null when memory is short.
    // What tells the send loop that work is queued; called under the queue's lock, so it is
    // replaced or cleared safely while the loop runs.
    void setWake(std::function<void()> wake);
    static media::StreamMessage* makeMessage(uint8_t type, const uint8_t* payload, size_t length, uint32_t timestamp);
    // Sound and pictures on stream 0 have no stream to go to: they are released.
    void pushOutgoing(media::StreamMessage* message);
    // At most `maximum` unsent messages (-1: no limit); a message that finds the queue full first
    // drops the `drop` oldest, so a channel the network cannot keep up with stays bounded.
    void setLimit(int32_t maximum, int32_t drop);
    // The connect command leaves first; nothing else leaves until `connectAnswered`.
    void setPendingConnect(media::StreamMessage* message);
    void connectAnswered();
    // Unread messages may hold this many bytes (each counted with its bookkeeping) before the
    // receiving thread waits for the player's thread to take some: a server that sends faster than
    // the frames read is slowed down by its own connection instead of growing the player's memory.
    static constexpr size_t kIncomingLimit = 10485760;
    // Waits while the unread messages fill the limit; false (the message released) once
    // `stopIncoming` was called.
    bool pushIncoming(media::StreamMessage* message);
    // The first incoming message of the type or its AMF3 twin (20 with 17, 19 with 16, 18 with 15).
    media::StreamMessage* takeIncoming(uint8_t type);
    // The transport ended: a waiting receiver goes, and nothing more is taken in.
    void stopIncoming();
    size_t incomingBytes();
    void clear();

    // --- ChunkSource ---
    media::StreamMessage* nextMessage(uint32_t argument) override;

private:
    enum class Connect { kNone, kWaitingToLeave, kAwaitingReply };

    std::mutex lock_;
    std::function<void()> wake_;
    std::deque<media::StreamMessage*> outgoing_;
    int32_t maximumLength_ = -1;
    int32_t dropCount_ = 1;
    std::deque<media::StreamMessage*> incoming_;
    size_t incomingBytes_ = 0;
    bool incomingStopped_ = false;
    std::condition_variable incomingRoom_;
    media::StreamMessage* connect_ = nullptr;
    Connect connectState_ = Connect::kNone;
};

} // namespace net::rtmp
