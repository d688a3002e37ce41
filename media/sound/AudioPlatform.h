#pragma once

#include <cstdint>
#include <memory>

namespace media {

class StreamAudioOutput;
class StreamAudioPlayer;

using AudioInterruptionListener = void (*)(void* clientData, uint32_t state);

// What sound needs of the device: the process's audio session and the stream players' outputs.
// The platform installs one before it plays; without one the mixer leaves the session alone and
// stream players get an output that never starts.
class AudioPlatform
{
public:
    virtual ~AudioPlatform() = default;

    static AudioPlatform* installed();
    static void install(AudioPlatform* platform);

    // Platform status codes; 0 is success.
    virtual int32_t initializeSession() = 0;
    virtual int32_t setSessionCategory(uint32_t category) = 0;
    virtual int32_t applySpeakerOverride() = 0;
    virtual void addRouteListener() = 0;
    virtual void addInterruptionListener(AudioInterruptionListener listener, void* clientData) = 0;
    virtual void removeInterruptionListener(AudioInterruptionListener listener, void* clientData) = 0;
    // The mixer's playback mode (0 media, 1 voice, 2 ambient) and its speakerphone choice, which
    // the speaker override follows.
    virtual void setPlaybackMode(int32_t mode) = 0;
    virtual void setSpeakerphoneForVoice(bool use) = 0;
    virtual std::unique_ptr<StreamAudioOutput> makeStreamOutput(StreamAudioPlayer& player) = 0;
};

} // namespace media
