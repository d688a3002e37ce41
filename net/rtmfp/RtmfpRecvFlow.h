#pragma once

#include "net/rtmfp/RtmfpFlow.h"

#include <cstdint>
#include <map>
#include <vector>

namespace net {

class RtmfpFlowMetadata;
class RtmfpRangeSet;
class RtmfpSendFlow;
class RtmfpTimer;

// The receiving end of a flow: received numbers, reassembly, in-order (or as-complete) delivery,
// its acknowledgements and exception reports.
class RtmfpRecvFlow : public RtmfpFlow {
public:
    enum Flags : uint8_t {
        Accepted = 0x01,
        ClosedFlag = 0x02,
        FinalSeen = 0x04,
        Complete = 0x08,
        Waiting = 0x10,
        ReportWithAck = 0x20,
        OwnsMetadata = 0x40,
    };
    enum DeliveryMode : int32_t {
        InOrder = 0,
        AsComplete = 1,
        Paused = 2,
    };

    RtmfpRecvFlow(RtmfpSession* session, uint64_t flowId, RtmfpSendFlow* association, RtmfpFlowMetadata* metadata,
                  bool ownsMetadata);
    ~RtmfpRecvFlow() override;
    bool isOpen() const override { return flags_ & Accepted; }
    void close() override;
    void onPathChanged() override;

    bool onData(const uint8_t* data, uint32_t length, uint8_t chunkFlags, uint64_t sequence, uint64_t forward,
                uint32_t now);
    bool writeAck();
    void onSessionClosed();
    void announce();
    void deferredDelivery();

    bool accept(uint32_t bufferCapacity, void* userContext, int32_t mode);
    bool setDeliveryMode(int32_t mode);
    // The receive buffer of an accepted flow, as its next acknowledgement advertises it.
    void setBufferCapacity(uint32_t bytes) { capacity_ = bytes; }
    int32_t deliveryMode() const { return mode_; }
    const RtmfpFlowMetadata* metadata() const { return metadata_; }
    RtmfpSendFlow* associatedSendFlow() const;
    uint64_t flowId() const { return flowId_; }
    uint8_t flags() const { return flags_; }
    uint64_t cumulative() const { return cumulative_; }
    uint64_t storedBytes() const { return storedBytes_; }
    uint32_t windowKiB() const;

private:
    struct Fragment {
        std::vector<uint8_t> data;
        uint8_t flags;
    };
    enum FragmentFlags : uint8_t {
        FinalFragment = 0x01,
        Begins = 0x02,
        Ends = 0x04,
        Abandoned = 0x10,
    };
    void deliveryPass();
    void forget(const Fragment& fragment);
    bool deliverFrom(std::map<uint64_t, Fragment>::iterator first);
    void applyForward(uint64_t forward);
    void startReportTimer();
    void queueReport();
    void finishComplete();

    uint64_t flowId_;
    RtmfpFlowMetadata* metadata_;
    RtmfpSendFlow* association_;
    uint64_t cumulative_ = 0;
    uint64_t finalSequence_ = 0;
    RtmfpRangeSet* received_;
    std::map<uint64_t, Fragment> fragments_;
    uint64_t storedBytes_ = 0;
    uint32_t endsStored_ = 0;
    uint32_t capacity_ = 0;
    uint32_t lastWindow_ = 64;
    uint32_t exceptionCode_ = 0;
    int32_t mode_ = InOrder;
    uint8_t flags_ = Waiting;
    RtmfpTimer* reportTimer_ = nullptr;
    RtmfpTimer* forgetTimer_ = nullptr;
    bool holdsSession_ = true;
};

} // namespace net
