#pragma once

#include "display/MovieRecords.h"

#include <cstdint>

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
};

} // namespace display
