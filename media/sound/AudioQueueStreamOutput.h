#pragma once

#include "media/sound/StreamAudioOutput.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

namespace platform::at {
class AudioQueue;
struct AudioQueueBuffer;
}

namespace media {

// A stream player's output on an audio queue of its own at the player's format: eight buffers of
// 100 ms (40 ms for G.711 and Speex). Each queue buffer is filled on the queue's thread from the
// buffers waiting, and for voice players from fillForOutput.
class AudioQueueStreamOutput final : public StreamAudioOutput
{
public:
    static constexpr int kQueueBuffers = 8;

    explicit AudioQueueStreamOutput(StreamAudioPlayer& player);
    ~AudioQueueStreamOutput() override;

    bool start() override;
    void stop() override;
    void shutdown() override;
    void pause() override { paused_ = true; }
    void resume() override;
    bool isPaused() const override { return paused_; }
    void enqueue(StreamAudioBuffer* buffer) override;

private:
    static void fillCallback(void* self, platform::at::AudioQueue* queue, platform::at::AudioQueueBuffer* buffer);
    void fill(platform::at::AudioQueue* queue, platform::at::AudioQueueBuffer* buffer, bool priming);
    void openQueue();

    StreamAudioPlayer& player_;
    std::atomic<bool> paused_ {false};
    std::mutex lock_;
    platform::at::AudioQueue* queue_ = nullptr;
    platform::at::AudioQueueBuffer* buffers_[kQueueBuffers] = {};
    std::deque<StreamAudioBuffer*> ready_;
    bool running_ = false;
    // Started and not stopped: a resume opens the queue a paused start left closed.
    std::atomic<bool> started_ {false};
    uint32_t bufferSize_ = 0;
};

} // namespace media
