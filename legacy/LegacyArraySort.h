#pragma once

#include <cstdint>

#include "legacy/ScriptAtom.h"

namespace legacy {

// The flags of the Array sorts.
enum LegacySortFlag : std::uint32_t {
    CASEINSENSITIVE = 1,
    DESCENDING = 2,
    UNIQUESORT = 4,
    RETURNINDEXEDARRAY = 8,
    NUMERIC = 16,
};

// The order of two values: positive when a sorts after b.
class LegacySortComparator {
public:
    virtual ~LegacySortComparator() = default;
    virtual double compare(ScriptAtom a, ScriptAtom b) = 0;
};

// The partitioning sort of the Array methods over an order array of element numbers: the first
// element is the pivot and elements equal to it end up on its right (the sort is not stable).
// The smaller side is sorted first by recursion and the larger by the loop, so the depth of the
// native stack stays logarithmic even on sorted input.
void legacyPartitionSort(std::uint32_t* order, const ScriptAtom* values, std::int64_t lo, std::int64_t hi,
                         LegacySortComparator& comparator);

}  // namespace legacy
