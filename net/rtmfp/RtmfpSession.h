#pragma once

#include "net/rtmfp/RtmfpPacketEndpoint.h"
#include "net/rtmfp/RtmfpSocketAddress.h"

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

namespace net {

class RtmfpBuffer;
class RtmfpCertificate;
class RtmfpList;
class RtmfpRecvFlow;
class RtmfpSendFlow;
class RtmfpSendFragment;
class RtmfpSessionCrypto;
class RtmfpSumList;
class RtmfpTimer;

// One secure association with a far end: its session IDs, path, protection, round-trip and
// congestion state, flows, and life from opening to closed.
class RtmfpSession : public RtmfpPacketEndpoint {
public:
    enum State : int32_t {
        New = -1,
        Opening = 1,
        Keying = 2,
        Open = 3,
        OpenFailed = 4,
        NearClose = 5,
        FarCloseLinger = 6,
        Closed = 7,
    };
    enum CloseKind : int {
        NearCloseKind = 0,
        FarCloseKind = 1,
        AbortKind = 2,
        ClosedKind = 3,
    };
    enum Flags : uint16_t {
        Keyed = 0x0001,
        HasRttSample = 0x0002,
        IsInitiator = 0x0004,
        Closing = 0x0008,
        CleanedUp = 0x0010,
        AddressRegistered = 0x0020,
        PingOutstanding = 0x0040,
        Unacknowledged = 0x0080,
        AcknowledgeNow = 0x0100,
        DataSinceAck = 0x0200,
        LossAllowance = 0x0400,
        AcceptsCookieChange = 0x0800,
        ReachedByEpd = 0x1000,
    };
    static constexpr uint32_t PacketCapacity = 1195;
    static constexpr int MaximumCandidates = 24;
    static constexpr int MaximumEarlyPackets = 12;
    // How long an acknowledgement may wait for a packet to ride on.
    static constexpr uint32_t AckDelay = 200;

    explicit RtmfpSession(RtmfpEngine* engine);
    ~RtmfpSession() override;

    int serviceInterface(int32_t interfaceId, int32_t platformInterface, int priority) override;
    RtmfpSessionCrypto* cryptoContext(uint32_t sessionId) override;
    bool finishHeader(bool allowMore) override;
    void onPacket(const RtmfpSocketAddress& source, uint32_t sessionId, int32_t interfaceId) override;
    void holdEarlyPacket(const RtmfpSocketAddress& source, int32_t interfaceId, const uint8_t* packet,
                         size_t length) override;

    void setSessionId(uint32_t id) { sessionId_ = id; }
    uint32_t sessionId() const { return sessionId_; }
    uint32_t farSessionId() const { return farSessionId_; }
    int32_t state() const { return state_; }
    uint16_t flags() const { return flags_; }
    bool isOpen() const { return state_ == Open; }
    const RtmfpSocketAddress& farAddress() const { return farAddress_; }
    int32_t interfaceId() const { return interfaceId_; }
    const RtmfpBuffer* peerId() const { return peerId_; }
    const RtmfpCertificate* farCertificate() const { return farCertificate_; }
    RtmfpSessionCrypto* sessionCrypto() const { return crypto_; }

    // Opening as initiator towards an EPD (null: by address only).
    bool openAsInitiator(const RtmfpBuffer* epd);
    bool addCandidateAddress(const RtmfpSocketAddress& address, uint32_t delay);
    bool matchesOpeningAddress(const RtmfpSocketAddress& address) const;
    bool hasCandidate(const RtmfpSocketAddress& address) const;
    bool matchesEpd(const uint8_t* epd, size_t length) const;

    void retainSessionRef();
    void releaseSessionRef();
    void queueSessionChunk(uint8_t type, const uint8_t* payload, size_t length);
    int32_t addSendFlow(RtmfpSendFlow* flow);
    void removeSendFlow(RtmfpSendFlow* flow, int32_t id);
    void removeRecvFlow(uint64_t flowId, RtmfpRecvFlow* flow);
    void close(int kind);
    void notifyAddressChanged();
    // A keepalive ping was queued: wait for its reply like for data.
    void requestPing();
    uint32_t lastSendTime() const { return lastSendTime_; }

    // Handshake steps (the deferred kinds).
    void onResponderHelloForSession(const uint8_t* cookie, uint32_t cookieLength, RtmfpCertificate* certificate,
                                    const RtmfpSocketAddress& source, int32_t interfaceId);
    void onRedirectForSession(const RtmfpSocketAddress& source, const std::vector<RtmfpAddressValue>& addresses);
    void computeInitiatorKeying(RtmfpObject* job);
    void finishInitiatorKeying(RtmfpObject* job);
    void verifyResponderKeying(RtmfpObject* job);
    void completeOpen(RtmfpObject* job);
    void rebuildInitiatorKeying(RtmfpObject* job);
    void restartInitiatorKeying(RtmfpObject* job);
    void initResponderSession(RtmfpObject* job);
    void signResponderKeying(RtmfpObject* job);
    void sendResponderKeying(RtmfpObject* job);
    bool isSameInitiator(uint32_t initiatorSessionId, const uint8_t* skic, uint32_t skicLength,
                         const RtmfpCertificate* certificate) const;
    void resendResponderKeying();
    bool onResponderKeying(const uint8_t* payload, uint32_t length);
    bool onCookieChange(const uint8_t* payload, uint32_t length);

    // Sending schedule and congestion control.
    bool enqueueSendFlow(RtmfpSendFlow* flow, int priority);
    bool addOutstanding(RtmfpSendFragment* fragment);
    void removeOutstanding(RtmfpSendFragment* fragment);
    void armRetransmitTimer();
    void noteTimeCriticalSent(uint32_t now);
    bool wakeQueues();
    void scheduleAck(RtmfpRecvFlow* flow);
    void requestAcknowledgeNow() { flags_ |= AcknowledgeNow; }
    uint64_t transmissionNumber() const { return transmissionNumber_; }
    uint64_t bytesInFlight() const;

    // Figures.
    uint32_t smoothedRtt() const { return smoothedRtt_; }
    uint32_t rttVariance() const { return rttVariance_; }
    uint32_t rto() const { return rto_; }
    uint32_t erto() const { return erto_; }
    uint64_t congestionWindow() const { return congestionWindow_; }
    uint64_t slowStartThreshold() const { return slowStartThreshold_; }
    uint32_t burstCount() const { return burstCount_; }
    void setRetransmitLimit(uint32_t ms) { retransmitLimit_ = ms; }
    void setKeepaliveInterval(uint32_t ms);
    uint32_t keepaliveInterval() const { return keepaliveInterval_; }
    uint32_t retransmitLimit() const { return retransmitLimit_; }

    // Exposed for the schedule's tests: one round-trip sample, and the window update.
    void takeRttSample(uint32_t milliseconds);
    void detectLoss(uint64_t highestAcknowledged, uint64_t bytesBefore);
    void updateWindow(bool loss, uint64_t bytesBefore);
    bool mayGrow() const;

private:
    struct Candidate {
        RtmfpAddressValue address;
        RtmfpTimer* timer;
        uint32_t attempt;
    };
    struct EarlyPacket {
        RtmfpAddressValue address;
        int32_t interfaceId;
        std::vector<uint8_t> bytes;
    };

    void setState(int32_t state) { state_ = state; }
    void cleanup(bool final);
    void dropTimer(RtmfpTimer*& timer);
    void sendHello(const RtmfpSocketAddress& address);
    void startKeyingSchedule();
    void startSessionTimers();
    void replayEarlyPackets();
    bool onUserData(uint8_t type, const uint8_t* payload, uint32_t length, uint64_t* lastFlowId,
                    uint64_t* lastSequence, uint64_t* lastForward, bool* dataAccepted);
    bool onAckChunk(uint8_t type, const uint8_t* payload, uint32_t length, uint64_t* highest, bool* anyAck);
    void onPingReply(const uint8_t* payload, uint32_t length, const RtmfpSocketAddress& source, int32_t interfaceId);
    void sendAddressChangePing(const RtmfpSocketAddress& address, int32_t interfaceId);
    void addressChangeDigest(const uint8_t head[9], const RtmfpSocketAddress& address, uint8_t out[32]) const;
    bool writeAcknowledgements();
    int sendFromQueue(int priority);
    void onRetransmitTimer(uint32_t now);
    void onKeepaliveTimer(uint32_t now);
    void onIdleTimer();
    void onAckTimer(uint32_t now);
    void closeFlows();

    int32_t state_ = New;
    uint32_t sessionId_ = 0;
    uint32_t farSessionId_ = 0;
    RtmfpSocketAddress farAddress_;
    int32_t interfaceId_ = -1;
    uint32_t retransmitLimit_;
    uint32_t idleLimit_;
    uint32_t nearCloseLimit_;
    uint32_t keepaliveInterval_;
    uint32_t rto_ = 3000;
    uint32_t erto_ = 3000;
    uint32_t rttVariance_ = 0;
    uint32_t smoothedRtt_ = 200;
    uint64_t congestionWindow_ = 3072;
    uint64_t slowStartThreshold_ = 0x3FFFFFFF;
    uint64_t windowCredit_ = 0;
    uint32_t burstCount_ = 0;
    uint32_t lastSendTime_;
    uint32_t lastTimestampSent_ = UINT32_MAX;
    uint32_t lastEchoSent_ = 0;
    uint64_t lastAddressCheck_ = 0;
    uint64_t lastAddressVerified_ = 0;
    uint32_t timestampReceivedAt_ = 0;
    uint32_t timestampReceived_ = 0;
    bool haveTimestamp_ = false;
    uint32_t lastEchoReceived_ = UINT32_MAX;

    // Handshake.
    uint8_t tag_[16] = {};
    bool hasTag_ = false;
    RtmfpBuffer* peerId_ = nullptr;
    RtmfpBuffer* epd_ = nullptr;
    RtmfpCertificate* farCertificate_ = nullptr;
    RtmfpBuffer* ownComponent_ = nullptr;
    RtmfpBuffer* farComponent_ = nullptr;
    RtmfpSessionCrypto* crypto_ = nullptr;
    RtmfpBuffer* keyingPayload_ = nullptr;
    RtmfpBuffer* cookie_ = nullptr;
    bool keyingReplyTaken_ = false;
    uint64_t lastRedirectSecond_ = 0;
    std::vector<Candidate> candidates_;
    RtmfpTimer* openTimer_ = nullptr;
    RtmfpTimer* keyingTimer_ = nullptr;
    uint32_t keyingAttempt_ = 0;
    std::deque<EarlyPacket> earlyPackets_;

    RtmfpTimer* ackTimer_ = nullptr;
    uint32_t ackTimerBase_ = 0;
    RtmfpTimer* retransmitTimer_ = nullptr;
    uint32_t retransmitDeadline_ = 0;
    uint32_t retransmitSince_ = 0;
    RtmfpTimer* tcReceiveTimer_ = nullptr;
    uint32_t tcReceivedAt_ = 0;
    uint32_t tcrReceivedAt_ = 0;
    RtmfpTimer* tcSendTimer_ = nullptr;
    uint32_t tcSentAt_ = 0;
    RtmfpTimer* idleTimer_ = nullptr;
    RtmfpTimer* keepaliveTimer_ = nullptr;
    RtmfpTimer* closeTimer_ = nullptr;
    RtmfpTimer* closeRequestTimer_ = nullptr;
    int32_t references_ = 0;
    uint64_t transmissionNumber_ = 1;
    RtmfpList* sendFlows_;
    std::map<uint64_t, RtmfpRecvFlow*> recvFlows_;
    std::vector<RtmfpRecvFlow*> ackSet_;
    RtmfpSumList* outstanding_;
    std::deque<RtmfpSendFlow*> sendQueues_[8];
    uint16_t flags_ = AcceptsCookieChange;
};

} // namespace net
