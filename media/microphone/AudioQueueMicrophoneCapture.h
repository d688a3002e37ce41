#pragma once

#include "media/microphone/MicrophoneCapture.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace platform::at {
class AudioQueue;
struct AudioQueueBuffer;
struct AudioTimeStamp;
}

namespace media {

// Capture on an audio input queue: eight buffers of one packet in flight; filled buffers are
// kept as chunks until the capture thread reads them.
class AudioQueueMicrophoneCapture final : public MicrophoneCapture
{
public:
    static constexpr int kQueueBuffers = 8;
    static constexpr float kReferenceLevel = 16384;

    using MicrophoneCapture::MicrophoneCapture;
    ~AudioQueueMicrophoneCapture() override;

    bool read(int16_t* samples, bool& gotData, bool& flag) override;
    bool start(int32_t bufferBytes) override;
    void stop() override;
    float referenceLevel() const override { return kReferenceLevel; }

private:
    static void inputCallback(void* self, platform::at::AudioQueue* queue, platform::at::AudioQueueBuffer* buffer,
                              const platform::at::AudioTimeStamp* startTime, uint32_t packets);

    std::mutex lock_;
    platform::at::AudioQueue* queue_ = nullptr;
    bool running_ = false;
    int32_t bufferBytes_ = 0;
    std::vector<uint8_t> filling_;
    std::deque<std::vector<uint8_t>> ready_;
};

// The host's microphones: named inputs that all hear the host's audio source, one unless the
// host says otherwise. The first is the default.
class HostMicrophones final : public MicrophonePlatform
{
public:
    static constexpr const char* kName = "Built-in Microphone";

    explicit HostMicrophones(std::vector<std::string> names = {kName}) : names_(std::move(names)) {}
    // Inputs plugged in or out: the next enumeration finds these.
    void setNames(std::vector<std::string> names)
    {
        std::lock_guard hold(lock_);
        names_ = std::move(names);
    }

    int32_t defaultIndex() override
    {
        std::lock_guard hold(lock_);
        return names_.empty() ? -1 : 0;
    }
    std::string name(int32_t index) override
    {
        std::lock_guard hold(lock_);
        return index >= 0 && size_t(index) < names_.size() ? names_[size_t(index)] : std::string();
    }
    int32_t count() override
    {
        std::lock_guard hold(lock_);
        return int32_t(names_.size());
    }
    MicrophoneCapture* makeCapture(MicrophoneDevice& device) override { return new AudioQueueMicrophoneCapture(device); }

private:
    std::mutex lock_;
    std::vector<std::string> names_;
};

} // namespace media
