#include "platform/ios/audio/IOSAudioPlatform.h"

#include "platform/ios/audio/AudioQueueStreamOutput.h"
#include "platform/ios/audio/AudioSession.h"

namespace platform {

void IOSAudioPlatform::install()
{
    static IOSAudioPlatform platform;
    media::AudioPlatform::install(&platform);
}

int32_t IOSAudioPlatform::initializeSession()
{
    return audioSessionInitialize();
}

int32_t IOSAudioPlatform::setSessionCategory(uint32_t category)
{
    return audioSessionSetCategory(category);
}

int32_t IOSAudioPlatform::applySpeakerOverride()
{
    return audioSessionApplySpeakerOverride();
}

void IOSAudioPlatform::addRouteListener()
{
    audioSessionAddRouteListener();
}

void IOSAudioPlatform::addInterruptionListener(media::AudioInterruptionListener listener, void* clientData)
{
    platform::addInterruptionListener(listener, clientData);
}

void IOSAudioPlatform::removeInterruptionListener(media::AudioInterruptionListener listener, void* clientData)
{
    platform::removeInterruptionListener(listener, clientData);
}

void IOSAudioPlatform::setPlaybackMode(int32_t mode)
{
    audioSessionState().playbackMode = mode;
}

void IOSAudioPlatform::setSpeakerphoneForVoice(bool use)
{
    audioSessionState().speakerphoneForVoice = use;
}

std::unique_ptr<media::StreamAudioOutput> IOSAudioPlatform::makeStreamOutput(media::StreamAudioPlayer& player)
{
    return AudioQueueStreamOutput::create(player);
}

} // namespace platform
