#pragma once

#include "vm/objects/ClassClosure.h"

#include <cstdint>

namespace player {
class PlayerToplevel;
class SecurityContext;
}

namespace api {

class ScriptSoundPlayer;
class SoundHost;

// The class object of SoundMixer: the global controls of the process-wide mixer and of the
// player's sounds, and the snapshot of the mixed output that computeSpectrum reads.
class SoundMixerClass : public vm::ClassClosure {
public:
    explicit SoundMixerClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);

    void stopAll();
    // Stops every channel of the host's players whose security context code of the caller's may
    // access; both script generations stop so.
    static void stopSoundsAccessibleTo(SoundHost& host, player::SecurityContext* caller);
    bool areSoundsInaccessible();
    // Whether the host's mixer plays a sound whose security context code of the caller's may not
    // access; both script generations ask this.
    static bool soundsInaccessibleTo(SoundHost& host, player::SecurityContext* caller);
    vm::VMObject* get_soundTransform();
    void set_soundTransform(vm::VMObject* transform);
    int32_t get_bufferTime();
    void set_bufferTime(int32_t milliseconds);
    vm::String* get_audioPlaybackMode();
    void set_audioPlaybackMode(vm::String* mode);
    bool get_useSpeakerphoneForVoice();
    void set_useSpeakerphoneForVoice(bool use);
    void computeSpectrum(vm::VMObject* outputArray, bool fftMode, int32_t stretchFactor);

private:
    player::PlayerToplevel* playerToplevel() const;
    SoundHost* host() const;
    // SecurityError 2070 unless the running code may reach the root movie's sounds.
    void checkRootAccess();
};

} // namespace api
