#include "net/rtmfp/groups/RtmfpGroupPeer.h"

#include "net/rtmfp/RtmfpCryptoProvider.h"

#include <algorithm>

namespace net {

RtmfpGroupPeer* RtmfpGroupPeer::create(const RtmfpCryptoProvider* provider, const uint8_t* peerId, size_t length,
                                       uint64_t now)
{
    if (!provider || !peerId || !length || length > UINT32_MAX)
        return nullptr;
    auto* peer = new RtmfpGroupPeer();
    if (!peer->peerId_.append(peerId, static_cast<uint32_t>(length))) {
        peer->release();
        return nullptr;
    }
    provider->ringIdOf(peerId, length, &peer->ringId_);
    peer->lastSeen_ = now;
    return peer;
}

void RtmfpGroupPeer::touch(uint64_t time)
{
    if (time <= lastSeen_ && (flags_ & HeardDirectly))
        return;
    lastSeen_ = time;
    flags_ = static_cast<uint8_t>((flags_ & ~AnnouncedType2First) | HeardDirectly);
}

void RtmfpGroupPeer::learn(const uint8_t* const* sockaddrs, size_t count, int type)
{
    if (!neighbor_ && addresses_.empty()) {
        for (size_t i = 0; sockaddrs && i < count; ++i) {
            RtmfpAddressValue address;
            if (sockaddrs[i] && address.value.setSockaddr(sockaddrs[i])
                && std::none_of(addresses_.begin(), addresses_.end(),
                                [&](const RtmfpAddressValue& known) { return known.value.equals(&address.value); }))
                addresses_.push_back(address);
        }
    }
    if (!(flags_ & HeardDirectly)) {
        if (type == 2)
            flags_ |= AnnouncedType2First;
        else
            flags_ &= static_cast<uint8_t>(~AnnouncedType2First);
    }
    if (type == 1)
        flags_ |= AnnouncedType1;
    else
        flags_ &= static_cast<uint8_t>(~AnnouncedType1);
}

void RtmfpGroupPeer::onConnected(uint64_t now)
{
    backoff_ = FirstBackoff;
    lastConnected_ = now;
    touch(now);
    flags_ |= HasBeenNeighbor;
}

void RtmfpGroupPeer::onConnectFailed(uint64_t now)
{
    backoff_ = std::min(backoff_ * 2, LongestBackoff);
    lastFailure_ = now;
}

bool RtmfpGroupPeer::qualifies(uint64_t now) const
{
    return neighbor_ || !lastFailure_ || lastFailure_ + backoff_ <= now;
}

bool RtmfpGroupPeer::isStale(uint64_t now) const
{
    return !neighbor_ && (now > lastSeen_ + StaleAfter || (flags_ & AnnouncedType2First));
}

double estimatedMemberCount(const RtmfpRingId* const* ring, size_t count)
{
    if (count <= 3)
        return static_cast<double>(count + 1);
    RtmfpRingId span;
    RtmfpRingId::subtract(*ring[1], *ring[count - 2], span);
    double share = span.toFraction();
    return share > 0 ? 4 / share + 1 : static_cast<double>(count + 1);
}

} // namespace net
