#pragma once

#include "media/sound/SoundXform.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace display {
class ScriptThread;
}

namespace media {

class CSoundChannel;
class SoundDecoder;

// What the sound players of one player share: the mixer pauses and resumes a player by it, reads
// its paused flag on the output's thread and tells it when sound starts and stops running.
class PlayerSoundState
{
public:
    virtual ~PlayerSoundState() = default;

    // A channel or the output started, or a channel left or the output stopped.
    virtual void soundStarted() {}
    virtual void soundStopped() {}

    // A paused player's channels are skipped by the mix.
    std::atomic<bool> paused {false};
};

// What the mixer needs of the player that started a channel; the player implements it.
class SoundPlayer
{
public:
    virtual ~SoundPlayer() = default;

    // The player's own decoder hook comes first; the default is the decoder factory.
    virtual std::unique_ptr<SoundDecoder> createSoundDecoder(uint32_t codecId);
    // Sound players sharing a state are one player to the mixer; each starts with its own.
    PlayerSoundState& playerState() const { return *state_; }
    void sharePlayerState(PlayerSoundState& state) { state_ = &state; }
    void soundStarted() { state_->soundStarted(); }
    void soundStopped() { state_->soundStopped(); }
    bool soundPaused() const { return state_->paused; }
    // Takes over the mixer's reference of a completed channel; the player reports the completion
    // on its own thread and then releases the channel.
    virtual void queueCompletion(CSoundChannel* channel) = 0;
    virtual bool soundMuted() const { return false; }
    // The player's transform (set from script); identity by default.
    virtual SoundXform soundTransform() const { return {}; }
    // A dynamic-source channel of this player asks its script for more samples.
    virtual void requestSamples(CSoundChannel*) {}

private:
    PlayerSoundState ownState_;
    PlayerSoundState* state_ = &ownState_;
};

} // namespace media
