#pragma once

#include "net/rtmfp/RtmfpSocketAddress.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace net {

class RtmfpBuffer;

// A neighbor's peer list (main message 0x0a): the sender's own options, then one entry per peer
// it knows with that peer's age in seconds and addresses. Address lists keep at most 8 and never
// an IPv6 link-local address (fe80::/10), which would mean nothing to the receiver.
struct RtmfpPeerList {
    static constexpr uint8_t MessageType = 0x0a;
    static constexpr size_t MostAddresses = 8;

    struct Entry {
        std::vector<uint8_t> peerId;
        uint64_t age = 0;
        std::vector<RtmfpAddressValue> addresses;
    };

    bool answerWanted = false; // option 0
    bool crowded = false;      // option 15
    bool hasObserved = false;  // option 13: the receiver as the sender sees it
    RtmfpAddressValue observed;
    bool hasOwnAddresses = false; // option 10 present
    // The sender's addresses: its session's far address first when read with one.
    std::vector<RtmfpAddressValue> senderAddresses;
    std::vector<Entry> entries;

    // The message after its type byte; false (and nothing to rely on) when it does not read.
    bool read(const uint8_t* body, size_t length, const RtmfpSocketAddress* farAddress);
    // The whole message, type byte first.
    bool write(RtmfpBuffer* out) const;
};

bool isIPv6LinkLocal(const RtmfpSocketAddress& address);

} // namespace net
