#include "api/natives/media/AudioPlaybackMode.h"

#include "media/sound/SoundMix.h"

#include <cstring>

namespace api {

namespace {

constexpr const char* kNames[] = {"media", "voice", "ambient"};
constexpr int32_t kFirstAmbientVersion = 23;

} // namespace

int32_t AudioPlaybackMode::fromName(const char* name, int32_t rootVersion)
{
    if (!name)
        return -1;
    for (int32_t mode = media::SoundMix::kMedia; mode <= media::SoundMix::kAmbient; ++mode) {
        if (std::strcmp(name, kNames[mode]) != 0)
            continue;
        if (mode == media::SoundMix::kAmbient && rootVersion < kFirstAmbientVersion)
            return -1;
        return mode;
    }
    return -1;
}

const char* AudioPlaybackMode::nameOf(int32_t mode)
{
    return mode >= 0 && mode <= media::SoundMix::kAmbient ? kNames[mode] : nullptr;
}

} // namespace api
