#pragma once

#include "media/microphone/MicrophoneCapture.h"
#include "player/PlatformCriticalSection.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <pthread.h>
#include <string>
#include <vector>

namespace platform::at {
class AudioQueue;
struct AudioQueueBuffer;
struct AudioTimeStamp;
}

namespace platform {

// The device's microphone on an audio input queue: eight buffers in flight, their bytes gathered
// into chunks of the capture's buffer size that the capture thread takes, oldest first; a thread
// waiting for one wakes as it is gathered. While it records, the audio session plays and records
// and counts it as a capture.
class IOSMicrophone final : public media::MicrophoneCapture
{
public:
    static constexpr int kQueueBuffers = 8;
    static constexpr float kReferenceLevel = 16384;
    // 'ini?': the audio session was never initialised.
    static constexpr int32_t kSessionNotInitialised = int32_t(0x696e693f);

    explicit IOSMicrophone(media::MicrophoneDevice& device);
    ~IOSMicrophone() override;

    bool read(int16_t* samples, bool& gotData, bool& flag) override;
    bool start(int32_t bufferBytes) override;
    void stop() override;
    float referenceLevel() const override { return kReferenceLevel; }

    // The status of the platform call that failed the last start, 0 when it succeeded.
    int32_t lastStatus() const { return lastStatus_; }
    // The chunks gathered since the capture began, taken or not.
    uint64_t chunksGathered();

private:
    struct Chunk
    {
        explicit Chunk(int32_t capacity) : data(new uint8_t[size_t(capacity)]()), capacity(capacity) {}
        std::unique_ptr<uint8_t[]> data;
        int32_t capacity;
        int32_t fill = 0;
    };

    static void onInputBuffer(void* self, at::AudioQueue* queue, at::AudioQueueBuffer* buffer,
                              const at::AudioTimeStamp* startTime, uint32_t packets);
    static void onInterruption(void* self, uint32_t state);
    int32_t openQueue();
    // Under the lock.
    std::unique_ptr<Chunk> takeChunk();
    void append(const uint8_t* bytes, uint32_t count);

    at::AudioQueueBuffer* buffers_[kQueueBuffers] = {};
    bool queueCreated_ = false;
    bool running_ = false;
    bool sessionActivated_ = false;
    at::AudioQueue* queue_ = nullptr;
    player::PlatformCriticalSection lock_;
    std::deque<std::unique_ptr<Chunk>> ready_;
    std::vector<std::unique_ptr<Chunk>> free_;
    std::unique_ptr<Chunk> filling_;
    pthread_cond_t gathered_;
    uint64_t chunksGathered_ = 0;
    int32_t bufferSize_ = 0;
    bool listening_ = false;
    int32_t lastStatus_ = 0;
};

// The device's microphones: one, "iOSMicrophone", the default.
class IOSMicrophoneManager final : public media::MicrophonePlatform
{
public:
    static constexpr const char* kName = "iOSMicrophone";

    int32_t defaultIndex() override { return 0; }
    std::string name(int32_t index) override { return index == 0 ? kName : std::string(); }
    int32_t count() override { return 1; }
    media::MicrophoneCapture* makeCapture(media::MicrophoneDevice& device) override { return new IOSMicrophone(device); }
};

} // namespace platform
