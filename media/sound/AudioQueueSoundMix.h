#pragma once

#include "media/sound/SoundMix.h"

#include <atomic>
#include <cstdint>

namespace platform::at {
class AudioQueue;
struct AudioQueueBuffer;
}

namespace media {

// The mixer's device on an audio queue: 44100 Hz, 16-bit stereo through eight queue buffers of
// 4096 bytes, each refilled from a mix buffer on the queue's thread. It also has the platform's
// audio session follow the playback mode and restarts after an interruption.
class AudioQueueSoundMix final : public SoundMix
{
public:
    static constexpr int32_t kDeviceBufferBytes = 4096;
    static constexpr int kQueueBuffers = 8;

    AudioQueueSoundMix();
    ~AudioQueueSoundMix() override;

    // The application resigns or regains active: every live output buffers eight mix buffers deep
    // meanwhile; what plays stays the same sequence of mixes.
    static void enterInactiveMode();
    static void leaveInactiveMode();

    void setUseSpeakerphoneForVoice(bool use) override;
    void enterBackground() override;
    void leaveBackground() override { background_ = false; }
    void applyAudioCategory() override;
    bool openDevice() override;
    bool closeDevice() override;
    void deviceFormat(uint32_t& format, int32_t& count, int32_t& bytes) override;
    void shutdown() override;
    bool isOpen() const override { return queue_ != nullptr; }
    void submitBuffer(MixBufferRecord& record) override;

    int32_t lastError() const { return lastError_; }

private:
    static void outputCallback(void* self, platform::at::AudioQueue* queue, platform::at::AudioQueueBuffer* buffer);
    static void interruption(void* self, uint32_t state);
    // Adds a mix buffer at every index without one, so eight circulate.
    void deepenBuffering();
    bool carriedByQueue(int mixIndex) const;

    // User data of a free queue buffer; a queued one holds the index of the mix buffer it carries.
    static constexpr intptr_t kFree = -1;

    int32_t deviceBufferBytes_ = kDeviceBufferBytes;
    int32_t lastError_ = 0;
    platform::at::AudioQueue* queue_ = nullptr;
    platform::at::AudioQueueBuffer* queueBuffers_[kQueueBuffers] = {};
    std::atomic<bool> running_{false};
    std::atomic<bool> background_{false};
    float volume_ = -1;
    bool listenerRegistered_ = false;
    int lastSubmitted_ = 0;
    static std::atomic<bool> inactive_;
};

} // namespace media
