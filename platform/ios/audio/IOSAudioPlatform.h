#pragma once

#include "media/sound/AudioPlatform.h"

namespace platform {

// Sound's view of the device: the process's audio session and audio-queue stream outputs.
class IOSAudioPlatform final : public media::AudioPlatform
{
public:
    // Installs the process's one instance for sound (idempotent).
    static void install();

    int32_t initializeSession() override;
    int32_t setSessionCategory(uint32_t category) override;
    int32_t applySpeakerOverride() override;
    void addRouteListener() override;
    void addInterruptionListener(media::AudioInterruptionListener listener, void* clientData) override;
    void removeInterruptionListener(media::AudioInterruptionListener listener, void* clientData) override;
    void setPlaybackMode(int32_t mode) override;
    void setSpeakerphoneForVoice(bool use) override;
    std::unique_ptr<media::StreamAudioOutput> makeStreamOutput(media::StreamAudioPlayer& player) override;
};

} // namespace platform
