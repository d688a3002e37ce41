#pragma once

#include "media/sound/StreamAudioOutput.h"
#include "platform/host/audio/AudioQueue.h"
#include "player/PlatformCriticalSection.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace platform {

// A stream player's output on an audio queue of its own at the player's format: eight buffers of
// 100 ms (40 ms for G.711 and Speex). Each queue buffer is filled on the queue's thread from the
// frames waiting, and voice players decode ahead into it.
class AudioQueueStreamOutput final : public media::StreamAudioOutput
{
public:
    static constexpr int kQueueBuffers = 8;
    // Makes the output's queue: the platform's, or one that plays elsewhere (measuring fills).
    using QueueMaker = at::OSStatus (*)(const at::AudioStreamBasicDescription& format, at::AudioQueueOutputCallback callback,
                                        void* userData, at::AudioQueue** queue);

    static std::unique_ptr<AudioQueueStreamOutput> create(media::StreamAudioPlayer& player);
    explicit AudioQueueStreamOutput(media::StreamAudioPlayer& player, QueueMaker makeQueue = &at::AudioQueue::newOutput);
    ~AudioQueueStreamOutput() override;

    bool start() override;
    void stop() override;
    void shutdown() override;
    void pause() override { paused_ = true; }
    void resume() override;
    bool isPaused() const override { return paused_; }
    // While paused the frame waits unplayed: the player holds audio paused until it has enough.
    void enqueue(media::StreamAudioBuffer* frame) override;

    // Bytes per queue buffer; 0 before the queue first opened.
    uint32_t bufferSize() const { return bufferSize_; }

private:
    static void fillCallback(void* self, at::AudioQueue* queue, at::AudioQueueBuffer* buffer);
    static void onInterruption(void* self, uint32_t state);
    void fill(at::AudioQueue* queue, at::AudioQueueBuffer* buffer, bool priming);
    void fillUnderLock(at::AudioQueueBuffer* buffer, bool priming);
    void openQueue();

    void pushReady(media::StreamAudioBuffer* frame);
    media::StreamAudioBuffer* popReady();

    media::StreamAudioPlayer& player_;
    QueueMaker makeQueue_;
    std::atomic<bool> paused_ {false};
    at::AudioQueue* queue_ = nullptr;
    at::AudioQueueBuffer* buffers_[kQueueBuffers] = {};
    // Decoded frames waiting to be copied, oldest first, linked through their nextReady.
    media::StreamAudioBuffer* readyHead_ = nullptr;
    media::StreamAudioBuffer* readyTail_ = nullptr;
    size_t readyCount_ = 0;
    // Bytes of the first frame already played: a frame longer than a buffer plays across several.
    uint32_t headCopied_ = 0;
    bool running_ = false;
    // Started and not stopped: a resume opens the queue a paused start left closed.
    std::atomic<bool> started_ {false};
    uint32_t bufferSize_ = 0;
    bool listening_ = false;
    player::PlatformCriticalSection lock_;
};

} // namespace platform
