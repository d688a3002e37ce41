#include "media/sound/AudioPlatform.h"

#include "media/sound/StreamAudioOutput.h"

#include <atomic>

namespace media {

namespace {

std::atomic<AudioPlatform*> installedPlatform {nullptr};

} // namespace

AudioPlatform* AudioPlatform::installed()
{
    return installedPlatform.load();
}

void AudioPlatform::install(AudioPlatform* platform)
{
    installedPlatform.store(platform);
}

} // namespace media
