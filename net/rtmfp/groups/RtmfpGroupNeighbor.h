#pragma once

#include "net/rtmfp/RtmfpBuffer.h"
#include "net/rtmfp/RtmfpRangeSet.h"
#include "net/rtmfp/RtmfpRingId.h"
#include "net/rtmfp/RtmfpSocketAddress.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace net {

class RtmfpFlow;
class RtmfpGroupMesh;
class RtmfpGroupPosting;
class RtmfpObjectRequest;
class RtmfpRecvFlow;
class RtmfpSendFlow;
class RtmfpTimer;

// This end's side of one neighbor relation of a mesh: the flows it needs, the neighbor handshake
// and messages (peer lists, surplus hints, receive mode), and the mesh's services to and from
// that peer (routed messages, postings, object replication).
class RtmfpGroupNeighbor : public RtmfpObject {
public:
    enum Flags : uint16_t {
        Established = 0x0001,
        Closed = 0x0002,
        HandshakeSent = 0x0004,
        HelloSent = 0x0008,
        PeerCrowded = 0x0010,
        PeerNearest = 0x0020,
        InterestedInPeer = 0x0040,
        PeerInterested = 0x0080,
        SelectedPeer = 0x0100,
        SelectedByPeer = 0x0200,
        RequestWithApplication = 0x0400,
    };
    enum MainMessage : uint8_t {
        Handshake = 0x01,
        Hello = 0x02,
        PeerList = 0x0a,
        SurplusHint = 0x0c,
        ModeExact = 0x0e,
        ModeNearest = 0x0f,
    };
    enum ReplicationMessage : uint8_t {
        Have = 0x10,
        HaveNot = 0x11,
        Interested = 0x14,
        NotInterested = 0x15,
        Deselect = 0x16,
        Select = 0x17,
        ObjectData = 0x18,
        ObjectDenied = 0x19,
        ObjectRequest = 0x1a,
    };
    enum PostingMessage : uint8_t {
        Announce = 0x30,
        NotHeldKeep = 0x39,
        Fetch = 0x3a,
        NotHeld = 0x3e,
    };
    static constexpr uint32_t FlowBufferBytes = 65536;
    static constexpr uint32_t LargeReceiveBytes = 16776192;
    static constexpr uint32_t OpenLimit = 120000;
    static constexpr uint64_t SurplusHintSpacing = 90;
    static constexpr uint64_t LongConnected = 45;
    static constexpr uint32_t MostOutstanding = 4;

    RtmfpGroupNeighbor(RtmfpGroupMesh* mesh, const RtmfpBuffer& peerId);
    ~RtmfpGroupNeighbor() override;

    const RtmfpBuffer& peerId() const { return peerId_; }
    const RtmfpRingId& ringId() const { return ringId_; }
    uint16_t flags() const { return flags_; }
    bool isEstablished() const { return (flags_ & (Established | Closed)) == Established; }
    bool isClosed() const { return flags_ & Closed; }
    RtmfpSendFlow* mainSend() const { return mainSend_; }
    RtmfpRecvFlow* mainReceive() const { return mainReceive_; }
    const RtmfpSocketAddress* observedAddress() const { return hasObserved_ ? &observed_.value : nullptr; }
    uint64_t connectedSince() const { return connectedSince_; }
    const RtmfpRangeSet& peerHave() const { return peerHave_; }
    const RtmfpRangeSet& requested() const { return requested_; }
    uint32_t denials() const { return denials_; }

    // For the mesh.
    bool openMain(RtmfpRecvFlow* returnOn);
    bool adoptHandshakeFlow(RtmfpRecvFlow* flow);
    void disconnect();
    void sendPeerList(bool refresh);
    void sendReceiveMode();
    void sendSurplusHint();
    void dropIfLongConnected();
    bool sendRouted(const uint8_t* bytes, size_t length);
    void announceHave(uint64_t first, uint64_t last, bool add);
    void reconsiderInterest();
    void requestObjects();
    void writeObject(uint64_t index, const uint8_t* bytes, size_t length);
    void denyObject(uint64_t index);
    void select();
    void deselect();
    void queuePosting(RtmfpGroupPosting* posting);
    size_t relayPostings();
    bool fetchPosting(RtmfpGroupPosting* posting);
    void drawRandomValue(uint32_t value) { randomValue_ = value; }
    int64_t randomValue() const { return randomValue_; }
    bool isEligible() const { return (flags_ & (PeerInterested | Closed)) == PeerInterested; }
    double replicationSendRate() const;
    double replicationReceiveRate() const;
    double mainRoundTrip() const;
    // Adds this neighbor's rates to the mesh's figures.
    void addTraffic(double* figures) const;

    // For the directory, by flow kind.
    bool acceptFlow(RtmfpRecvFlow* flow, int64_t kind);
    void onMainMessage(RtmfpRecvFlow* flow, const uint8_t* bytes, size_t length);
    void onRoutedMessage(const uint8_t* bytes, size_t length);
    void onReplicationMessage(const uint8_t* bytes, size_t length);
    void onPostingControlMessage(const uint8_t* bytes, size_t length);
    void onPostingData(const uint8_t* bytes, size_t length);
    void onMediaControlMessage(RtmfpRecvFlow* flow, const uint8_t* bytes, size_t length);
    bool onMainWritable();
    bool onReplicationWritable();
    void onFlowClosed(RtmfpFlow* flow, int64_t kind, bool receiving);

private:
    void tryEstablish();
    RtmfpSendFlow* openFlow(uint64_t type, int priority);
    bool ensureReplication();
    bool writeOn(RtmfpSendFlow* flow, const uint8_t* bytes, size_t length, int32_t startLimit = -2);
    bool writeRanges(uint8_t type, const RtmfpRangeSet& ranges);
    void readRanges(const uint8_t* p, const uint8_t* end, RtmfpRangeSet* out) const;
    void sendIndex(uint8_t type, uint64_t index);
    void handNextRequest();
    void endOutstandingRequests();
    void onPeerList(const uint8_t* body, size_t length);

    RtmfpGroupMesh* mesh_;
    RtmfpBuffer peerId_;
    RtmfpRingId ringId_;
    RtmfpSendFlow* mainSend_ = nullptr;
    RtmfpRecvFlow* mainReceive_ = nullptr;
    uint64_t lastHintTime_;
    uint64_t connectedSince_;
    std::vector<RtmfpRecvFlow*> routingReceive_;
    std::vector<RtmfpRecvFlow*> mediaControlFlows_;
    RtmfpSendFlow* routingSend_ = nullptr;
    bool hasObserved_ = false;
    RtmfpAddressValue observed_;
    RtmfpSendFlow* replicationSend_ = nullptr;
    RtmfpRecvFlow* replicationReceive_ = nullptr;
    int64_t randomValue_ = -1;
    uint32_t denials_ = 0;
    RtmfpRangeSet peerHave_;
    RtmfpRangeSet requested_;
    std::deque<RtmfpObjectRequest*> pendingRequests_;
    RtmfpSendFlow* postingControlSend_ = nullptr;
    RtmfpRecvFlow* postingControlReceive_ = nullptr;
    RtmfpSendFlow* postingDataSend_ = nullptr;
    RtmfpRecvFlow* postingDataReceive_ = nullptr;
    std::deque<RtmfpGroupPosting*> postingQueue_;
    RtmfpTimer* openTimer_ = nullptr;
    uint16_t flags_ = 0;
};

} // namespace net
