#pragma once

#include <cstdint>

namespace platform {

using AudioSessionInterruptionListener = void (*)(void* clientData, uint32_t state);

// The process's audio session as its three clients share it: the sound mixer, the stream audio
// outputs and the microphones. The flags are plain process-wide values, written on the player's
// and the main thread.
struct AudioSessionState
{
    bool initialised = false;
    bool routeListenerInstalled = false;
    bool headphones = false;
    // Microphone captures running.
    int32_t captureCount = 0;
    // The mixer's playback mode: 0 media, 1 voice, 2 ambient.
    int32_t playbackMode = 0;
    bool speakerphoneForVoice = false;
};

AudioSessionState& audioSessionState();

// Once per process; a failure is answered and the next call tries again. Then the route is read
// and the media category set.
int32_t audioSessionInitialize();
bool audioRouteIsHeadphones();
// While a capture runs only the speaker override is applied: the category stays the recorder's.
int32_t audioSessionSetCategory(uint32_t category);
int32_t audioSessionApplySpeakerOverride();
// Once per process; a failed attempt is repeated by the next caller.
void audioSessionAddRouteListener();
// The same listener and data may be added twice; removing takes the first match.
void addInterruptionListener(AudioSessionInterruptionListener listener, void* clientData);
void removeInterruptionListener(AudioSessionInterruptionListener listener, void* clientData);

// Forgets the session's state and listeners, as a fresh process has them (between tests).
void resetAudioSession();

} // namespace platform
