#pragma once

#include "platform/host/audio/AudioSink.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform::host {

// The windowed host's audio device: the mix goes to SDL's default output, queued as it is
// written. The engine paces writes by the system clock, so the queue stays short; should the
// device fall behind, frames beyond a quarter second of backlog are dropped rather than played late.
class SdlAudioSink final : public AudioSink
{
public:
    static constexpr uint32_t kMaxQueuedBytes = 44100 / 4 * 4;

    // The default output device at 44.1 kHz, 16-bit, stereo; null with a reason when there is
    // none (no audio driver, no device).
    static std::unique_ptr<SdlAudioSink> open(std::string& error);
    ~SdlAudioSink() override;
    SdlAudioSink(const SdlAudioSink&) = delete;
    SdlAudioSink& operator=(const SdlAudioSink&) = delete;

    void write(const int16_t* samples, size_t frames) override;
    // SDL's ID of the opened device.
    uint32_t device() const { return device_; }
    // Bytes waiting in the device's queue.
    uint32_t queuedBytes() const;
    uint64_t framesDropped() const { return dropped_; }

private:
    explicit SdlAudioSink(uint32_t device) : device_(device) {}

    uint32_t device_;
    uint64_t dropped_ = 0;
};

} // namespace platform::host
