#include "display/ActionList.h"

#include "display/ScriptPlayer.h"
#include "display/ScriptThread.h"

namespace display {

bool ActionList::queueActions(const ActionRecord& record)
{
    if (disabled)
        return false;
    if (record.timeline && record.eventIndex != -1) {
        const ScriptPlayer* movie = record.timeline->movie();
        if ((movie ? movie->version() : 0) <= 5)
            return false;
    }
    if (!record.securityContext)
        return false;
    records_.push_back(record);
    return true;
}

void ActionList::moveTimelineActions(const ScriptThread* timeline, ActionList& dest, bool keepHead)
{
    auto it = records_.begin();
    if (keepHead && it != records_.end())
        ++it;
    while (it != records_.end()) {
        auto next = std::next(it);
        if (it->timeline == timeline)
            dest.records_.splice(dest.records_.end(), records_, it);
        it = next;
    }
}

void ActionList::prepend(ActionList& other)
{
    records_.splice(records_.begin(), other.records_);
}

void ActionList::removeTimeline(const ScriptThread* timeline, bool keepUnload)
{
    for (ActionRecord& record : records_) {
        if (record.timeline != timeline)
            continue;
        const bool unloadKind = record.eventIndex == loadEventIndex || record.eventIndex == unloadEventIndex;
        if (keepUnload && unloadKind)
            continue;
        record.timeline = nullptr;
        record.movie = nullptr;
        record.length = 0;
        record.eventIndex = -1;
    }
}

} // namespace display
