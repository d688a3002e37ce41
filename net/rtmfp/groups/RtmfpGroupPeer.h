#pragma once

#include "net/rtmfp/RtmfpBuffer.h"
#include "net/rtmfp/RtmfpRingId.h"
#include "net/rtmfp/RtmfpSocketAddress.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace net {

class RtmfpCryptoProvider;
class RtmfpGroupNeighbor;

// A peer a group mesh has heard of: its place on the ring, where it may be reached, and how long
// a failed connection keeps it from being chosen again. Times are the engine's seconds.
class RtmfpGroupPeer : public RtmfpObject {
public:
    enum Flags : uint8_t {
        HasBeenNeighbor = 0x01,
        HeardDirectly = 0x02,
        AnnouncedType1 = 0x04,
        AnnouncedType2First = 0x08,
    };
    static constexpr uint32_t FirstBackoff = 64;
    static constexpr uint32_t LongestBackoff = 900;
    // A peer without a neighbor, unheard for longer, is not kept among the candidates.
    static constexpr uint64_t StaleAfter = 300;

    // Null when the provider cannot place the peer id on the ring.
    static RtmfpGroupPeer* create(const RtmfpCryptoProvider* provider, const uint8_t* peerId, size_t length,
                                  uint64_t now);

    const RtmfpBuffer& peerId() const { return peerId_; }
    const RtmfpRingId& ringId() const { return ringId_; }
    RtmfpGroupNeighbor* neighbor() const { return neighbor_; }
    void setNeighbor(RtmfpGroupNeighbor* neighbor) { neighbor_ = neighbor; }
    const std::vector<RtmfpAddressValue>& addresses() const { return addresses_; }
    uint64_t lastSeen() const { return lastSeen_; }
    uint64_t lastConnected() const { return lastConnected_; }
    uint64_t lastFailure() const { return lastFailure_; }
    uint32_t backoff() const { return backoff_; }
    uint8_t flags() const { return flags_; }

    // touchPeer: a newer sighting, or the first direct one, marks the peer heard directly.
    void touch(uint64_t time);
    // The part of learnPeer that changes the record: addresses only while it has none and no
    // neighbor; the announcement type's flags.
    void learn(const uint8_t* const* sockaddrs, size_t count, int type);
    void setAddresses(const std::vector<RtmfpAddressValue>& addresses) { addresses_ = addresses; }
    void onConnected(uint64_t now);
    void onConnectFailed(uint64_t now);
    // Not in backoff: it has a neighbor, never failed, or waited out its backoff.
    bool qualifies(uint64_t now) const;
    // Dropped from the candidates: no neighbor, and unheard for 300 s or known only second-hand.
    bool isStale(uint64_t now) const;

private:
    RtmfpBuffer peerId_;
    RtmfpRingId ringId_;
    RtmfpGroupNeighbor* neighbor_ = nullptr;
    std::vector<RtmfpAddressValue> addresses_;
    uint64_t lastSeen_ = 0;
    uint64_t lastConnected_ = 0;
    uint64_t lastFailure_ = 0;
    uint32_t backoff_ = FirstBackoff;
    uint8_t flags_ = 0;
};

// How many members a mesh guesses from its ring of neighbors (ordered clockwise from this end):
// up to 3 neighbors, one each plus this end; beyond, four over the share of the ring that lies
// from the second-last neighbor round to the second, plus this end.
double estimatedMemberCount(const RtmfpRingId* const* ring, size_t count);

} // namespace net
