#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace net {

// The flow kinds a group directory gives the flows peers open, by their metadata's group flow
// type (0 for a type that is no group flow's).
enum RtmfpGroupFlowKind : int64_t {
    GroupFlowHandshake = 256,
    GroupFlowMain = 272,
    GroupFlowRouting = 288,
    GroupFlowReplication = 304,
    GroupFlowMediaControlIn = 320,
    GroupFlowMediaLink = 336,
    GroupFlowMediaData = 352,
    GroupFlowPostingControl = 368,
    GroupFlowPostingData = 384,
};
int64_t groupFlowKindOfType(uint64_t type);

// A neighbor in a selection round: its replication byte rate (receive or send side, as the
// round decides) and the random value it drew.
struct RtmfpSelectionCandidate {
    double rate = 0;
    uint32_t randomValue = 0;
};

// The eligible neighbors served in a round: the `rateSlots` of lowest rate, then the
// `randomSlots` of lowest random value among the rest. Answers their indexes (ties keep order).
std::vector<size_t> selectServedNeighbors(const std::vector<RtmfpSelectionCandidate>& eligible, size_t rateSlots,
                                          size_t randomSlots);

} // namespace net
