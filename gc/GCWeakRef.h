#pragma once

namespace gc {

class GC;

// A collected 8-byte cell, allocated pointer-free so that it does not keep its target alive.
class GCWeakRef
{
public:
    // The target, or null once the target has died. During a presweep, reading an unmarked
    // target keeps it alive for this collection.
    void* target() const;

private:
    friend class GC;
    explicit GCWeakRef(void* target) : target_(target) {}
    void* target_;
};

static_assert(sizeof(void*) == 8, "weak reference cells are one 64-bit word");

} // namespace gc
