#pragma once

namespace gc {

class GC;

// A collected 8-byte cell, allocated pointer-free so that it does not keep its target alive.
class GCWeakRef
{
public:
    // The target, or null once the target has died. During a presweep, reading an unmarked
    // target keeps it alive for this collection.
    void* target() const
    {
        // Outside every collector's presweep (nearly always) the cell is read as it is. The
        // thread running a presweep is the only one that may read its collector's cells, and it
        // sees its own count, so a relaxed load is enough.
        if (!target_ || __atomic_load_n(&presweepsRunning_, __ATOMIC_RELAXED) == 0)
            return target_;
        return targetDuringPresweep();
    }
    // Whether the target died or was freed. Like GC::weakTargetSurvives, a yes or no that keeps
    // nothing alive.
    bool isCleared() const { return !target_; }

private:
    friend class GC;
    explicit GCWeakRef(void* target) : target_(target) {}
    void* targetDuringPresweep() const;

    // The number of collectors whose presweep listeners run now, in any thread.
    static int presweepsRunning_;
    void* target_;
};

static_assert(sizeof(void*) == 8, "weak reference cells are one 64-bit word");

} // namespace gc
