#pragma once

#include "media/sound/SoundXform.h"

#include <cstdint>
#include <memory>

namespace display {
class ScriptThread;
}

namespace media {

class CSoundChannel;
class SoundDecoder;

// What the mixer needs of the player that started a channel; the player implements it.
class SoundPlayer
{
public:
    virtual ~SoundPlayer() = default;

    // The player's own decoder hook comes first; the default is the decoder factory.
    virtual std::unique_ptr<SoundDecoder> createSoundDecoder(uint32_t codecId);
    virtual void soundStarted() {}
    virtual void soundStopped() {}
    // Takes over the mixer's reference of a completed channel; the player reports the completion
    // on its own thread and then releases the channel.
    virtual void queueCompletion(CSoundChannel* channel) = 0;
    virtual bool soundPaused() const { return false; }
    virtual bool soundMuted() const { return false; }
    // The player's transform (set from script); identity by default.
    virtual SoundXform soundTransform() const { return {}; }
    // The stream-sound transforms of a timeline and its ancestors, combined.
    virtual SoundXform timelineTransform(display::ScriptThread*) const { return {}; }
    // A dynamic-source channel of this player asks its script for more samples.
    virtual void requestSamples(CSoundChannel*) {}
};

} // namespace media
