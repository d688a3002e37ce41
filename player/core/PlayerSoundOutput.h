#pragma once

namespace player {

// The player's sound output as pausing drives it: a paused player's sounds fall silent and the
// output may close; on resuming they fade back in.
class PlayerSoundOutput
{
public:
    virtual void pauseSound() = 0;
    virtual void resumeSound() = 0;
    // Every sound of this player stops, its timeline's and its script's.
    virtual void stopPlayerSounds() = 0;
    // The player is being destroyed: the output no longer reaches it.
    virtual void playerGone() = 0;
    // The application runs in the background with its sound going on (true), or came back.
    virtual void setBackgroundMode(bool background) = 0;

protected:
    ~PlayerSoundOutput() = default;
};

} // namespace player
