#include "legacy/LegacyArraySort.h"

#include <utility>

namespace legacy {

void legacyPartitionSort(std::uint32_t* order, const ScriptAtom* values, std::int64_t lo, std::int64_t hi,
                         LegacySortComparator& comparator)
{
    while (lo < hi) {
        const ScriptAtom pivot = values[order[lo]];
        if (hi == lo + 1) {
            if (comparator.compare(pivot, values[order[hi]]) > 0)
                std::swap(order[lo], order[hi]);
            return;
        }
        std::int64_t i = lo;
        std::int64_t k = hi;
        ++i;
        for (;;) {
            while (i < k && comparator.compare(pivot, values[order[i]]) > 0)
                ++i;
            while (k > lo && !(comparator.compare(pivot, values[order[k]]) > 0))
                --k;
            if (i >= k)
                break;
            std::swap(order[i], order[k]);
        }
        if (k != lo)
            std::swap(order[lo], order[k]);
        if (k - lo < hi - k) {
            legacyPartitionSort(order, values, lo, k - 1, comparator);
            lo = k + 1;
        } else {
            legacyPartitionSort(order, values, k + 1, hi, comparator);
            hi = k - 1;
        }
    }
}

}  // namespace legacy
