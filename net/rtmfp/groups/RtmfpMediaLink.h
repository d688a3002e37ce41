#pragma once

#include "net/rtmfp/RtmfpBitArray.h"
#include "net/rtmfp/RtmfpRangeSet.h"

#include <cstddef>
#include <cstdint>

namespace net {

class RtmfpGroupNeighbor;
class RtmfpMediaFragment;
class RtmfpMediaStream;
class RtmfpRecvFlow;
class RtmfpSendFlow;

// A stream's way to one neighbor: a control flow each way (descriptor, availability, push masks,
// window starts, fetch requests) and a data flow each way (fragments).
class RtmfpMediaLink : public RtmfpObject {
public:
    static constexpr uint32_t NoRoundTrip = 131072;
    static constexpr uint32_t ControlBytes = 65536;
    static constexpr uint32_t DataReceiveBytes = 16776192;

    RtmfpMediaLink(RtmfpMediaStream* stream, RtmfpGroupNeighbor* neighbor);
    ~RtmfpMediaLink() override;

    bool openControl();
    void adoptControlIn(RtmfpRecvFlow* flow);
    void adoptDataIn(RtmfpRecvFlow* flow);
    void onControlMessage(const uint8_t* bytes, size_t length);
    void onDataMessage(const uint8_t* bytes, size_t length);
    bool sendAvailability(const RtmfpRangeSet& have, uint64_t haveCount);
    bool wantsPush(uint64_t sequence) const;
    bool sendFragment(RtmfpMediaFragment* fragment);
    void sendFetchRequest(RtmfpMediaFragment* fragment, int32_t startLimit);
    bool setOwnPushBit(uint64_t sequence);
    bool clearOwnPushBit(uint64_t sequence);
    bool sendPushMask();
    void clearPeerPushMask() { peerPushMask_.setBitLength(0); }
    uint32_t roundTripTime() const;
    void close();

    RtmfpMediaStream* stream() const { return stream_; }
    RtmfpGroupNeighbor* neighbor() const { return neighbor_; }
    bool isClosed() const { return closed_; }
    bool hasControlOut() const { return controlOut_ != nullptr; }
    uint64_t lastAdvertisedCount() const { return lastAdvertisedCount_; }
    const RtmfpBitArray& ownPushMask() const { return ownPushMask_; }
    const RtmfpRangeSet& peerAvailability() const { return peerAvailability_; }
    double rate(int which) const;

private:
    bool write(RtmfpSendFlow* flow, const uint8_t* bytes, size_t length, const int32_t* limits);

    RtmfpMediaStream* stream_;
    RtmfpGroupNeighbor* neighbor_;
    RtmfpSendFlow* controlOut_ = nullptr;
    RtmfpRecvFlow* controlIn_ = nullptr;
    RtmfpSendFlow* dataOut_ = nullptr;
    RtmfpRecvFlow* dataIn_ = nullptr;
    RtmfpBitArray peerPushMask_{0};
    RtmfpBitArray ownPushMask_{8};
    uint64_t peerWindowStart_ = 0;
    RtmfpRangeSet peerAvailability_;
    uint64_t lastAdvertisedCount_ = 0;
    bool closed_ = false;
};

} // namespace net
