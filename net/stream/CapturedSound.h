#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>

namespace media {
class StreamMessage;
}

namespace net::stream {

// A publisher's microphone packets, handed over by the capture thread with the host's time of
// their capture (ns) until the player's thread takes them; while it does not, the oldest go.
class CapturedSound {
public:
    using Packets = std::deque<std::pair<media::StreamMessage*, uint64_t>>;

    CapturedSound() = default;
    ~CapturedSound();
    CapturedSound(const CapturedSound&) = delete;
    CapturedSound& operator=(const CapturedSound&) = delete;

    // Takes the message's reference.
    void push(media::StreamMessage* message);
    // What waits, now the caller's to release.
    Packets take();
    void clear();

    static constexpr size_t kMostWaiting = 256;

private:
    std::mutex lock_;
    Packets waiting_;
};

} // namespace net::stream
