#pragma once

#include "display/ActionRecord.h"

#include <cstddef>
#include <list>

namespace display {

// A queue of first-generation action runs and clip-event requests. Records of a timeline that
// goes away stay in place, neutralised, so that a drain in progress is never disturbed.
class ActionList {
public:
    // Clip events of the unload kind (load and unload) that removeTimeline may keep.
    static constexpr int32_t loadEventIndex = 0;
    static constexpr int32_t unloadEventIndex = 2;

    // False when nothing was queued: the list is disabled, content of version 5 or below asks
    // for a clip event, or no security context is known.
    bool queueActions(const ActionRecord& record);
    void moveTimelineActions(const ScriptThread* timeline, ActionList& dest, bool keepHead);
    // other's records go in front of this list's; other ends empty.
    void prepend(ActionList& other);
    void clear() { records_.clear(); }
    void removeTimeline(const ScriptThread* timeline, bool keepUnload);

    bool empty() const { return records_.empty(); }
    size_t size() const { return records_.size(); }
    const std::list<ActionRecord>& records() const { return records_; }
    bool disabled = false;

private:
    std::list<ActionRecord> records_;
};

} // namespace display
