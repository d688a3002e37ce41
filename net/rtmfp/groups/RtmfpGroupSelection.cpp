#include "net/rtmfp/groups/RtmfpGroupSelection.h"

#include <algorithm>
#include <numeric>

namespace net {

int64_t groupFlowKindOfType(uint64_t type)
{
    switch (type) {
    case 28:
        return GroupFlowHandshake;
    case 29:
        return GroupFlowRouting;
    case 21:
        return GroupFlowReplication;
    case 17:
        return GroupFlowMediaControlIn;
    case 18:
        return GroupFlowMediaData;
    case 24:
        return GroupFlowPostingControl;
    case 25:
        return GroupFlowPostingData;
    default:
        return 0;
    }
}

std::vector<size_t> selectServedNeighbors(const std::vector<RtmfpSelectionCandidate>& eligible, size_t rateSlots,
                                          size_t randomSlots)
{
    std::vector<size_t> order(eligible.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return eligible[a].rate < eligible[b].rate; });
    size_t byRate = std::min(rateSlots, order.size());
    std::stable_sort(order.begin() + static_cast<long>(byRate), order.end(),
                     [&](size_t a, size_t b) { return eligible[a].randomValue < eligible[b].randomValue; });
    order.resize(std::min(order.size(), byRate + randomSlots));
    return order;
}

} // namespace net
