#pragma once

#include <cstdint>

namespace gc {

// The VM core attached to a collector: told when a thread first enters the collector and handed
// back the state it saved when the thread leaves.
class AttachedCore
{
public:
    virtual ~AttachedCore() = default;
    virtual uintptr_t saveStateOnEnter() = 0;
    virtual void collectorEntered() = 0;
    virtual void restoreStateOnExit(uintptr_t savedState) = 0;
};

} // namespace gc
