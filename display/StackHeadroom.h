#pragma once

#include <cstdint>

namespace display {

// Display trees nest as deep as scripts and movies build them, and the walks that carry a transform from
// parent to child recurse. Each asks here before it descends: near the end of the thread's stack it goes
// no deeper, so deeper content is not drawn or measured, and the refusal is counted for a caller that
// has a script to answer.
class StackHeadroom {
public:
    // Whether a walk may descend one more level of the tree from the calling frame.
    static bool allowsDescent() { return uintptr_t(__builtin_frame_address(0)) >= floor_ || allowsDescentBelowFloor(); }
    // Descents refused on this thread so far: a caller compares the count before and after its walk.
    static uint32_t refusals() { return refusals_; }

private:
    static bool allowsDescentBelowFloor();

    // Unknown until the thread's first check, which finds it below any frame.
    static inline thread_local uintptr_t floor_ = UINTPTR_MAX;
    static inline thread_local uint32_t refusals_ = 0;
};

} // namespace display
