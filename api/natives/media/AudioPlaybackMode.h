#pragma once

#include <cstdint>

namespace api {

// SoundMixer.audioPlaybackMode's names for the mixer's playback modes: "media" 0, "voice" 1,
// "ambient" 2; "ambient" exists only for a root movie of version 23 and later.
class AudioPlaybackMode
{
public:
    // The mode a name gives, or -1 (ArgumentError 2004 for the native).
    static int32_t fromName(const char* name, int32_t rootVersion);
    // The name of a mode, or null for a value that has none.
    static const char* nameOf(int32_t mode);
};

} // namespace api
