#pragma once

namespace platform {

// What the run-loop driver needs of a player: the flag that enables its timer-driven play and
// its timer glue's play step (_doPlay:).
class PlayerTimerTarget
{
public:
    virtual bool timerDrivenPlayEnabled() const = 0;
    virtual void doPlay() = 0;

protected:
    ~PlayerTimerTarget() = default;
};

} // namespace platform
