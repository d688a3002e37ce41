#pragma once

#include "net/stream/MediaComponent.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace platform::at {
class AudioQueue;
struct AudioQueueBuffer;
}

namespace net::stream {

// A playing stream's decoded audio on its way to the host's audio output: an output queue at the
// PCM format the pipeline decodes to, whose buffers are filled from the stream's pull before it
// starts and again as they come back played. What the pull does not give is played as silence.
class StreamAudioChannel
{
public:
    // Fills up to `bytes` of PCM, returns how many it wrote, none while fewer than `minimum` are
    // ready to follow (PcmRequest::minimum); called on the output's thread.
    using Pull = std::function<int32_t(uint8_t* buffer, int32_t bytes, int32_t minimum)>;
    static constexpr int32_t kBuffers = 4;
    static constexpr int32_t kBufferMs = 40;

    StreamAudioChannel(const FormatDetails& details, Pull pull);
    // Waits for a refill in progress: whatever the pull reads must outlive the channel.
    ~StreamAudioChannel();
    StreamAudioChannel(const StreamAudioChannel&) = delete;
    StreamAudioChannel& operator=(const StreamAudioChannel&) = delete;

    bool running() const { return queue_ != nullptr; }
    const FormatDetails& details() const { return details_; }
    // Every buffer the output holds is silence the pull did not fill: what it gave has sounded.
    bool playedOut() const { return dryRefills_.load() >= kBuffers; }

private:
    static void refillCallback(void* self, platform::at::AudioQueue* queue, platform::at::AudioQueueBuffer* buffer);
    void refill(platform::at::AudioQueueBuffer* buffer);

    FormatDetails details_;
    Pull pull_;
    platform::at::AudioQueue* queue_ = nullptr;
    uint32_t bufferBytes_ = 0;
    // Refills in a row the pull gave nothing to.
    std::atomic<int32_t> dryRefills_ {0};
    // Until the pull first gives sound, it must have the whole output's worth ready: the
    // refills after the first come one buffer's time apart, and the decoder must stay ahead.
    bool sounded_ = false;
};

} // namespace net::stream
