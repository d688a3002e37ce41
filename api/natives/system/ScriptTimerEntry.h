#pragma once

#include "player/core/TimerRecord.h"

namespace player {
class SecurityContext;
}

namespace display {
class ScriptPlayer;
}

namespace api {

class TimerObject;

// The player-side record of a running script Timer: always repeating, registered with the
// player's IntervalMgr, which fires it and deletes it once it is dead. The owner is a plain back
// pointer that the Timer clears when it stops or is collected.
class ScriptTimerEntry final : public player::TimerRecord
{
public:
    ScriptTimerEntry(player::CorePlayer* player, display::ScriptPlayer* movie, player::SecurityContext* securityContext,
                     double interval, TimerObject* owner);
    ~ScriptTimerEntry() override;

    void fire() override;
    void movieUnloaded() override;

    // Stopped or collected: the entry never calls script again.
    void detach();

    player::SecurityContext* securityContext() const { return securityContext_; }

private:
    TimerObject* owner_;
    player::SecurityContext* securityContext_;
};

} // namespace api
