#include "api/natives/system/ScriptTimerEntry.h"

#include "api/natives/system/TimerObject.h"

namespace api {

ScriptTimerEntry::ScriptTimerEntry(player::CorePlayer* player, display::ScriptPlayer* movie,
                                   player::SecurityContext* securityContext, double interval, TimerObject* owner)
    : TimerRecord(true, player, movie, interval), owner_(owner), securityContext_(securityContext)
{
}

ScriptTimerEntry::~ScriptTimerEntry()
{
    if (owner_)
        owner_->entryDeleted();
}

void ScriptTimerEntry::fire()
{
    if (owner_)
        owner_->fireClosure();
}

void ScriptTimerEntry::movieUnloaded()
{
    if (owner_)
        owner_->movieUnloaded();
}

void ScriptTimerEntry::detach()
{
    owner_ = nullptr;
    kill();
}

} // namespace api
