#pragma once

#include "display/ActionList.h"
#include "display/TimelineLists.h"

namespace display {

// The player's four action lists and the timeline lists that the frame step visits.
struct ActionQueues {
    ActionList lists[4];
    NewScriptThreadList newTimelines;
    ScriptThreadList streamSoundTimelines;
    ScriptThreadList loadingTimelines;

    // Everything that names a timeline that goes away forgets it.
    void forgetTimeline(ScriptThread* timeline)
    {
        for (int list : {2, 3, 0, 1})
            lists[list].removeTimeline(timeline, false);
        newTimelines.remove(timeline);
        loadingTimelines.remove(timeline);
        streamSoundTimelines.remove(timeline);
    }
};

} // namespace display
