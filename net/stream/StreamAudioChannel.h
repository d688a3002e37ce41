#pragma once

#include "net/stream/MediaComponent.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace platform::at {
class AudioQueue;
struct AudioQueueBuffer;
}

namespace net::stream {

// A playing stream's decoded audio on its way to the host's audio output: an output queue at the
// PCM format the pipeline decodes to, whose buffers are filled from the stream's pull before it
// starts and again as they come back played. What the pull does not give is played as silence.
// The channel counts the pulled sound that has sounded: the stream clock runs on it.
class StreamAudioChannel
{
public:
    // Fills up to `bytes` of PCM, returns how many it wrote, none while fewer than `minimum` are
    // ready to follow (PcmRequest::minimum); called on the output's thread, and on the opening
    // thread while the channel primes its buffers.
    using Pull = std::function<int32_t(StreamAudioChannel& channel, uint8_t* buffer, int32_t bytes, int32_t minimum)>;
    // The player's clock, ms.
    using Clock = std::function<uint32_t()>;
    static constexpr int32_t kBuffers = 4;
    static constexpr int32_t kBufferMs = 40;

    StreamAudioChannel(const FormatDetails& details, Pull pull, Clock clock);
    // Waits for a refill in progress: whatever the pull reads must outlive the channel.
    ~StreamAudioChannel();
    StreamAudioChannel(const StreamAudioChannel&) = delete;
    StreamAudioChannel& operator=(const StreamAudioChannel&) = delete;

    bool running() const { return queue_ != nullptr; }
    const FormatDetails& details() const { return details_; }
    // Every buffer the output holds is silence the pull did not fill: what it gave has sounded.
    bool playedOut() const { return dryRefills_.load() >= kBuffers; }
    // The pull gave sound and then, the last time, nothing.
    bool dry() const { return sounded_.load() && dryRefills_.load() > 0; }
    // How many doublings short of 44.1 kHz the channel's rate is (5.5, 11, 22, 44 kHz: 3 to 0).
    int32_t rateShift() const { return rateShift_; }
    // The sound that has sounded, at 44.1 kHz, as of `now`: the buffers played out and the part of
    // the one playing that its time since it started covers.
    double soundedSamples(uint32_t now) const;
    // Takes `samples` (at 44.1 kHz) off the count, as the stream clock rebases.
    void rebase(int64_t samples);

private:
    static void refillCallback(void* self, platform::at::AudioQueue* queue, platform::at::AudioQueueBuffer* buffer);
    void refill(platform::at::AudioQueueBuffer* buffer);

    FormatDetails details_;
    Pull pull_;
    Clock clock_;
    int32_t rateShift_ = 0;
    uint32_t frameBytes_ = 1;
    mutable std::mutex countLock_;
    // Frames of sound each buffer the output holds carries, in the order they play.
    std::deque<int32_t> inFlight_;
    int64_t soundedSamples_ = 0;
    // When the buffer now playing started.
    uint32_t playingSince_ = 0;
    platform::at::AudioQueue* queue_ = nullptr;
    uint32_t bufferBytes_ = 0;
    // Refills in a row the pull gave nothing to.
    std::atomic<int32_t> dryRefills_ {0};
    // Until the pull first gives sound, it must have the whole output's worth ready: the
    // refills after the first come one buffer's time apart, and the decoder must stay ahead.
    std::atomic<bool> sounded_ {false};
};

} // namespace net::stream
