#pragma once

#include "net/rtmfp/RtmfpFlow.h"
#include "net/rtmfp/RtmfpSocketAddress.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace net {

class RtmfpBuffer;
class RtmfpRecvFlow;
class RtmfpSendFlow;
class RtmfpTimer;

// One written message, shared by its fragments.
class RtmfpSendMessage : public RtmfpObject {
public:
    static constexpr int32_t NoLimit = -2;
    int32_t startLimit = NoLimit;
    int32_t finishLimit = NoLimit;
    uint8_t flags = 0;
    enum : uint8_t {
        LimitsApply = 0x01,
        AbandonedMessage = 0x02,
    };
};

// One numbered piece of a message, kept until the far end acknowledges it.
class RtmfpSendFragment : public RtmfpObject {
public:
    ~RtmfpSendFragment() override;
    std::vector<uint8_t> data;
    uint64_t sequence = 0;
    RtmfpSendFlow* flow = nullptr;
    uint64_t transmissionMark = 0;
    uint32_t sendCount = 0;
    uint32_t bytesCarried = 0;
    int32_t outstandingHandle = -1;
    uint32_t laterAcks = 0;
    RtmfpSendMessage* message = nullptr;
    uint32_t queuedAt = 0;
    uint32_t firstSentAt = 0;
    uint8_t chunkFlags = 0;
    bool inFlight() const { return outstandingHandle >= 0; }
};

// The sending end of a flow: fragments, their acknowledgement and loss, the far end's window and
// buffer probes, writable notifications, and the flow's opening before it has a session.
class RtmfpSendFlow : public RtmfpFlow {
public:
    enum Flags : uint8_t {
        OpenFlag = 0x01,
        ReportOpenFailure = 0x02,
        Lingering = 0x04,
        Excepted = 0x08,
        WantsWritable = 0x10,
        WritablePosted = 0x20,
    };
    enum ChunkFlags : uint8_t {
        FinalChunk = 0x01,
        AbandonChunk = 0x02,
        Begin = 0x10,
        End = 0x20,
        Middle = 0x30,
        OptionsPresent = 0x80,
    };
    enum FillResult : int {
        NothingWritten = 0,
        FirstDidNotFit = 1,
        Written = 2,
    };
    static constexpr uint32_t FragmentBytes = 1164;

    RtmfpSendFlow(RtmfpEngine* engine, void* userContext, RtmfpBuffer* targetPeer, uint32_t bufferCapacity,
                  int priority);
    ~RtmfpSendFlow() override;
    bool isOpen() const override { return flags_ & OpenFlag; }
    void close() override;
    double idleDeliveryRatio(uint32_t now) const override;
    void onPathChanged() override;

    // Limits in ms from queueing (start) and from first sending (finish); null for none.
    bool write(const uint8_t* data, size_t length, const int32_t* limits = nullptr);
    bool addOption(uint64_t type, const uint8_t* value, uint32_t length);
    bool setMetadata(const uint8_t* bytes, uint32_t length);
    bool associate(RtmfpRecvFlow* receiveFlow);
    bool isWritable() const;
    void requestWritable();
    void reportOpenFailure();
    void openTo(const std::vector<RtmfpSocketAddress*>& addresses, uint32_t firstDelay, uint32_t step);
    void notifyWritable();

    // For the session.
    int fillPacket(uint32_t now);
    bool onAck(uint8_t chunkType, uint64_t window, uint64_t cumulative, const uint8_t* rest, const uint8_t* end,
               uint64_t* highestTransmission);
    void onException(uint64_t code);
    void onFragmentLost(RtmfpSendFragment* fragment);
    void onSessionReady(RtmfpSession* session, RtmfpSession* alternative, const RtmfpBuffer* peerId,
                        const RtmfpSocketAddress* address);
    void onSessionClosed(RtmfpSession* session);
    void bindSession(RtmfpSession* session);

    uint32_t flowId() const { return flowId_; }
    int priority() const { return priority_; }
    uint8_t flags() const { return flags_; }
    uint64_t queuedBytes() const { return queuedBytes_; }
    uint64_t bytesInFlight() const { return bytesInFlight_; }
    uint64_t farWindow() const { return farWindow_; }
    uint64_t nextSequence() const { return nextSequence_; }
    uint32_t probeInterval() const { return probeInterval_; }
    size_t queuedFragments() const { return queue_.size(); }
    bool acceptsAssociations() const { return isOpen(); }

private:
    void schedule();
    bool shouldAbandon(RtmfpSendFragment* fragment, uint32_t now) const;
    int writeFragment(RtmfpSendFragment* fragment, bool continuation, bool withOptions, uint32_t now);
    void acknowledge(RtmfpSendFragment* fragment, uint64_t* bytes, uint64_t* count, uint64_t* highest);
    void startProbe();
    void onProbeTimer();
    void maybeStartLinger();
    void releaseCandidates(RtmfpSession* keep);
    void queueFinal();

    uint32_t flowId_ = 0;
    RtmfpBuffer* targetPeer_;
    std::vector<RtmfpAddressValue> triedAddresses_;
    std::vector<RtmfpSession*> candidates_;
    RtmfpBuffer* options_ = nullptr;
    bool sendOptions_ = true;
    uint64_t nextSequence_ = 1;
    uint64_t forwardBase_ = 0;
    std::deque<RtmfpSendFragment*> queue_;
    uint64_t queuedBytes_ = 0;
    uint32_t bufferCapacity_;
    uint64_t farWindow_ = 65536;
    uint64_t bytesInFlight_ = 0;
    int priority_;
    RtmfpTimer* probeTimer_ = nullptr;
    uint32_t probeInterval_ = 1000;
    RtmfpTimer* lingerTimer_ = nullptr;
    bool holdsSession_ = false;
    uint8_t flags_ = OpenFlag;
};

} // namespace net
