#pragma once

namespace gc {

// Lines a prefetch may always name: where the item to fetch is missing (an empty quick list, a
// removed table entry), the fetch and its offsets go to these instead of to null, with a select
// in place of a branch.
alignas(64) inline constexpr char kPrefetchSentinel[192] = {};

inline const char* prefetchTarget(const void* item)
{
    return item ? static_cast<const char*>(item) : kPrefetchSentinel;
}

} // namespace gc
