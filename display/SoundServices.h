#pragma once

#include "display/MovieRecords.h"
#include "display/StreamSoundState.h"

#include <cstdint>
#include <memory>

namespace display {

class SCharacter;
class ScriptPlayer;
class ScriptThread;

// One SoundStreamBlock as handed to a stream channel's decoder. The bytes are the movie
// buffer's and stay valid only during the call: the buffer grows as the movie arrives.
struct StreamBlock {
    const uint8_t* data = nullptr;
    int32_t length = 0;
    int32_t sampleCount = 0;
    int32_t seekSamples = 0;
    bool hasSeek = false;
    bool restart = false;
    bool streamedSound = false;
    // Samples the decoder drops from the start of this block.
    int32_t discardSamples = 0;
};

// A first-generation sound object as the sound services know it: the latest sound it started is
// held, for its position, only while this lives.
struct ObjectSoundKey {};

// An exported sound that a first-generation sound object starts as an event sound.
struct ObjectSoundStart {
    ScriptPlayer* movie = nullptr;
    SCharacter* sound = nullptr;
    // The timeline the sound is started from (stopping by timeline finds it), and the one whose
    // transform it takes (null: only the player's).
    ScriptThread* startingTimeline = nullptr;
    ScriptThread* transformTimeline = nullptr;
    // Start offset in 44.1 kHz samples, and the number of plays.
    int32_t inPoint44 = 0;
    int32_t loops = 1;
    // Who started it: its position is asked for by this key.
    std::weak_ptr<const ObjectSoundKey> owner;
    // The security context of the movie, opaque here: the channel carries it for access questions.
    const void* securityContext = nullptr;
};

// The tie between a sound movie and the first-generation sound object whose load it receives:
// each side cuts its half when it goes, so neither outlives the other's pointer.
struct SoundLoadLink {
    ScriptPlayer* movie = nullptr;
    // The sound object, opaque here.
    void* soundObject = nullptr;
};

// What the movie side needs of the sound mixer and decoders.
class SoundServices {
public:
    virtual ~SoundServices() = default;

    // Hands a defined sound's samples to its descriptor; the character locates them by position.
    virtual void defineSound(SCharacter* sound) = 0;
    virtual void startSound(ScriptPlayer* movie, SCharacter* sound, const SoundInfo& info) = 0;
    // A stream channel admitted by the mixer, or 0 when refused.
    virtual int startStreamChannel(ScriptThread* timeline, uint8_t streamFormat, int64_t startSample44) = 0;
    virtual void stopStreamChannel(int channel) = 0;
    virtual int32_t channelFrame(int channel) const = 0;
    virtual void decodeStreamBlock(int channel, const StreamBlock& block) = 0;
    // The movie's content goes away: what plays its sounds stops, and what it defined is dropped.
    virtual void movieUnloaded(ScriptPlayer*) {}

    // First-generation sound objects. False when the sound was not admitted.
    virtual bool startObjectSound(const ObjectSoundStart&) { return false; }
    // Stops what was started from the timeline; with a name, only the sounds exported under it
    // (ASCII case ignored).
    virtual void stopTimelineSounds(const ScriptThread*, const char*) {}
    // Stops the timelines' stream sounds and every sound of the player whose security context
    // code of the given one may access; the services that know the access rule judge.
    virtual void stopSoundsAccessibleTo(const void*) {}
    // 44.1 kHz samples played (from the in point) by the owner's latest sound; -1 when it started none.
    virtual int32_t objectSoundPosition(const ObjectSoundKey*) { return -1; }
    // The player's own transform of its movies' sounds; null without sound output.
    virtual StreamSoundTransform* globalSoundTransform() { return nullptr; }
    // Whether the mixer plays a sound whose security context code of the given one may not
    // access; the services that know the access rule answer.
    virtual bool soundsInaccessibleTo(const void*) { return false; }
};

} // namespace display
