#pragma once

#include "net/rtmfp/RtmfpBuffer.h"
#include "net/rtmfp/RtmfpRangeSet.h"
#include "net/rtmfp/RtmfpRingId.h"
#include "net/rtmfp/RtmfpSocketAddress.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace net {

class RtmfpCertificate;
class RtmfpEngine;
class RtmfpGroupDirectory;
class RtmfpGroupMesh;
class RtmfpGroupNeighbor;
class RtmfpGroupPeer;
class RtmfpMediaStream;
class RtmfpMediaSubscriber;
class RtmfpObjectRequest;
class RtmfpRecvFlow;
class RtmfpTimer;

// What the application hears of a mesh; every operation has a harmless default.
class RtmfpGroupListener {
public:
    virtual ~RtmfpGroupListener() = default;
    virtual void onGroupClosed(RtmfpGroupMesh*, void*) {}
    // The certificate is valid only during the call (null when the session is gone).
    virtual void onNeighborConnected(RtmfpGroupMesh*, void*, const RtmfpRingId&, const RtmfpCertificate*) {}
    virtual void onNeighborDisconnected(RtmfpGroupMesh*, void*, const RtmfpRingId&, const RtmfpCertificate*) {}
    virtual void onRangeChanged(RtmfpGroupMesh*, void*) {}
    // From a neighbor's routing flow, or this end's own sendToNearest (fromLocal): the
    // application delivers it or routes it on.
    virtual void onSendToMessage(RtmfpGroupMesh*, void*, const RtmfpRingId&, bool, const uint8_t*, size_t) {}
    // False drops the index from the wanted ranges.
    virtual bool onBeforeObjectRequest(RtmfpGroupMesh*, void*, uint64_t) { return true; }
    virtual void onObjectRequestEnded(RtmfpGroupMesh*, void*, uint64_t) {}
    // Answer through the mesh's writeRequestedObject or denyRequestedObject; the default denies.
    virtual void onObjectRequested(RtmfpGroupMesh* mesh, void* context, uint64_t index, RtmfpObjectRequest* request);
    // False makes the index wanted again.
    virtual bool onObjectReceived(RtmfpGroupMesh*, void*, uint64_t, const uint8_t*, size_t) { return true; }
    // A stream not known before; the default closes it. Start a subscriber to receive it.
    virtual void onStreamAnnounced(RtmfpGroupMesh* mesh, void* context, RtmfpMediaSubscriber* stream);
    // A complete message of an active stream (fragments first .. first + count - 1).
    virtual void onStreamMessage(RtmfpGroupMesh*, void*, RtmfpMediaStream*, const uint8_t*, size_t, uint64_t,
                                 uint64_t)
    {
    }
    virtual void onFragmentStored(RtmfpGroupMesh*, void*, RtmfpMediaStream*, uint64_t) {}
    // 0 end of stream, 1 idle.
    virtual void onStreamEnded(RtmfpGroupMesh*, void*, RtmfpMediaStream*, int) {}
    // Asks the server side for a fragment no neighbor supplies in time.
    virtual void onServerFetch(RtmfpGroupMesh*, void*, RtmfpMediaStream*, uint64_t) {}
    // The stream is torn down; the mesh no longer holds it.
    virtual void onStreamGone(RtmfpGroupMesh*, void*, RtmfpMediaStream*) {}
    // True relays the posting onward.
    virtual bool onPosting(RtmfpGroupMesh*, void*, const uint8_t*, size_t length) { return length <= 16384; }
};

// One posting a mesh has heard of, by the first 8 bytes of the SHA-256 of its bytes.
class RtmfpGroupPosting : public RtmfpObject {
public:
    enum Flags : uint8_t {
        HasData = 0x01,
        QueuedForFetch = 0x02,
    };
    static constexpr size_t IdBytes = 8;
    ~RtmfpGroupPosting() override;
    void cancelFetch();

    uint8_t id[IdBytes] = {};
    std::vector<uint8_t> data;
    uint32_t created = 0;
    // Not counted: a neighbor that goes leaves every posting first.
    RtmfpGroupNeighbor* fetchingFrom = nullptr;
    RtmfpTimer* fetchTimer = nullptr;
    std::set<RtmfpGroupNeighbor*> holders;
    uint8_t flags = 0;
};

// A peer's request for an object, waiting for the application's answer.
class RtmfpObjectRequest : public RtmfpObject {
public:
    RtmfpObjectRequest(RtmfpGroupNeighbor* neighbor, uint64_t index);
    ~RtmfpObjectRequest() override;
    RtmfpGroupNeighbor* neighbor;
    uint64_t index;
    bool answered = false;
};

// The byte rates of a mesh's group services, summed over its neighbors.
struct RtmfpGroupTraffic {
    double postingSendData = 0;
    double postingSendControl = 0;
    double postingReceiveData = 0;
    double postingReceiveControl = 0;
    double routingSend = 0;
    double routingReceive = 0;
    double replicationSend = 0;
    double replicationReceive = 0;
};

// One joined group: the peers heard of, the neighbors kept, their places on the ring, and the
// group services over them (routing to the member nearest a key, postings, object replication).
// The mesh makes the group-wide decisions; its neighbors speak the wire protocol.
class RtmfpGroupMesh : public RtmfpObject {
public:
    static constexpr size_t DesiredNeighbors = 6;
    static constexpr uint32_t TopologyInterval = 15000;
    static constexpr uint32_t PruneInterval = 16381;
    static constexpr uint32_t PostingLifetime = 300000;
    static constexpr uint32_t FetchDelay = 350;
    static constexpr uint32_t RelayJitter = 100;
    static constexpr uint32_t FetchableFor = 120000;
    static constexpr uint32_t AvailabilityRefresh = 10000;

    RtmfpGroupMesh(RtmfpGroupDirectory* directory, const uint8_t* groupId, size_t groupIdLength,
                   const uint8_t* groupAuth, size_t groupAuthLength, RtmfpGroupListener* listener, void* context);
    ~RtmfpGroupMesh() override;
    bool start();

    // Application side.
    void close();
    void leave();
    bool isClosed() const { return closed_; }
    void setReceiveMode(int mode);
    int receiveMode() const { return receiveMode_; }
    size_t neighborCount() const { return ring_.size(); }
    double estimatedMemberCount() const;
    const RtmfpRingId& ownRingId() const;
    void computeRange(RtmfpRingId* start, RtmfpRingId* end) const;
    const RtmfpRingId& rangeStart() const { return rangeStart_; }
    const RtmfpRingId& rangeEnd() const { return rangeEnd_; }
    // 1 delivered here, 0 passed to a neighbor, -1 no member in the range, -2 closed or refused.
    int sendToNearest(const RtmfpRingId& key, const RtmfpRingId& low, const RtmfpRingId& high, const uint8_t* bytes,
                      size_t length);
    // which: 0 the nearest successor, 1 the nearest predecessor, 2 every neighbor.
    int sendToNeighbor(int which, const uint8_t* bytes, size_t length);
    bool post(const uint8_t* bytes, size_t length, bool noRelay);
    void addWantRanges(uint64_t first, uint64_t last);
    void removeWantRanges(uint64_t first, uint64_t last);
    void addHaveRanges(uint64_t first, uint64_t last);
    void removeHaveRanges(uint64_t first, uint64_t last);
    void writeRequestedObject(RtmfpObjectRequest* request, const uint8_t* bytes, size_t length);
    void denyRequestedObject(RtmfpObjectRequest* request);
    void setReplicationStrategy(int strategy);
    int replicationStrategy() const { return replicationStrategy_; }
    void addBootstrapAddress(const RtmfpSocketAddress& address, uint32_t originKind);
    void setPeerRecordAge(uint32_t ms) { peerRecordAge_ = ms; }
    uint32_t peerRecordAge() const { return peerRecordAge_; }
    void setContext(void* context) { context_ = context; }
    void* context() const { return context_; }
    // The descriptor is the peer's EPD. Type 2 only records the peer; others also connect to it.
    bool learnPeer(const uint8_t* descriptor, size_t length, const uint8_t* const* sockaddrs, size_t count, int type);
    RtmfpGroupTraffic traffic() const;
    // A publishing stream whose key is `key`; its name is a fresh 32-byte id. Null when closed.
    RtmfpMediaStream* createStream(const uint8_t* key, size_t length);
    RtmfpMediaSubscriber* findStream(const uint8_t* id, size_t length) const;

    // Neighbor side.
    RtmfpEngine* engine() const { return engine_; }
    RtmfpGroupDirectory* directory() const { return directory_; }
    RtmfpGroupListener* listener() const { return listener_; }
    const RtmfpBuffer& groupId() const { return groupId_; }
    const RtmfpBuffer* groupAuth() const { return groupAuth_.length() ? &groupAuth_ : nullptr; }
    bool checkAuthentication(RtmfpRecvFlow* flow, const uint8_t* digest, size_t length) const;
    bool acceptNeighborFlow(RtmfpRecvFlow* flow, bool meantForUs);
    RtmfpGroupNeighbor* ensureNeighbor(const RtmfpBuffer& peerId);
    RtmfpGroupPeer* findOrCreatePeer(const RtmfpBuffer& peerId, bool create);
    void touchPeer(RtmfpGroupPeer* peer, uint64_t seconds);
    void setPeerAddresses(RtmfpGroupPeer* peer, const std::vector<RtmfpAddressValue>& addresses, bool replace);
    void onNeighborUp(RtmfpGroupNeighbor* neighbor);
    void onNeighborGone(RtmfpGroupNeighbor* neighbor, bool wasConnected);
    // The peers to connect to (key = own) or to tell a neighbor about (key = its ring id).
    void selectPeers(std::vector<RtmfpGroupPeer*>* out, const RtmfpRingId& key, bool connectedOnly);
    void onPeerListReceived();
    void collectAddresses(std::vector<RtmfpAddressValue>* out) const;
    bool isCrowded() const { return crowded_; }
    void updateRange();
    RtmfpGroupPosting* findOrCreatePosting(const uint8_t* id, size_t length, bool create);
    void queueFetch(RtmfpGroupPosting* posting);
    void tryFetch(RtmfpGroupPosting* posting);
    void receivePosting(const uint8_t* bytes, size_t length, RtmfpGroupNeighbor* neighbor);
    void deliverRouted(const RtmfpRingId& from, const uint8_t* bytes, size_t length);
    const RtmfpRangeSet& wantRanges() const { return wantRanges_; }
    const RtmfpRangeSet& haveRanges() const { return haveRanges_; }
    const RtmfpRangeSet& requestedObjects() const { return requested_; }
    // Rarest first: the candidate held by the fewest neighbors (the first among equals), from
    // counts rebuilt at most every 10 s; false for no candidate.
    bool rarestOf(const RtmfpRangeSet& candidates, uint64_t* index);
    void refreshAvailability(bool force);
    bool beforeObjectRequest(uint64_t index);
    void onObjectData(uint64_t index, const uint8_t* bytes, size_t length);
    void onObjectRequestEnded(RtmfpGroupNeighbor* neighbor, uint64_t index);
    void onObjectRequested(RtmfpObjectRequest* request);
    const std::deque<RtmfpGroupNeighbor*>& ring() const { return ring_; }
    // The stream a neighbor's descriptor names, made (and announced) when new; null when refused.
    RtmfpMediaStream* onStreamAnnouncedBy(const uint8_t* descriptor, size_t length);
    void removeStream(RtmfpMediaStream* stream, const uint8_t* id);
    void notifyFragmentStored(RtmfpMediaStream* stream, uint64_t sequence);
    void notifyStreamMessage(RtmfpMediaStream* stream, const uint8_t* bytes, size_t length, uint64_t first,
                             uint64_t count);
    void notifyStreamEnded(RtmfpMediaStream* stream, int reason);
    void notifyStreamGone(RtmfpMediaStream* stream);
    void notifyServerFetch(RtmfpMediaStream* stream, uint64_t sequence);

private:
    struct Candidate;
    void onTopologyTick();
    void connectStep();
    void onPruneTick();
    void onRelayTimer();
    void onFetchTimer();
    void armFetchTimer(uint32_t now);
    void onExpiryTimer();
    void armRelay();
    void relay(RtmfpGroupPosting* posting);
    RtmfpGroupNeighbor* routeStep(const RtmfpRingId& key, const RtmfpRingId& low, const RtmfpRingId& high,
                                  bool* here) const;
    void cancelTimers();
    void onWantsChanged();
    std::vector<RtmfpMediaStream*> streamList() const;
    void forgetPosting(RtmfpGroupPosting* posting);

    RtmfpEngine* engine_;
    RtmfpGroupDirectory* directory_;
    RtmfpGroupListener* listener_;
    void* context_;
    RtmfpBuffer groupId_;
    RtmfpBuffer groupAuth_;
    std::map<std::string, RtmfpGroupNeighbor*> neighborsByPeerId_;
    std::map<std::string, RtmfpGroupPeer*> peers_;
    std::deque<RtmfpGroupNeighbor*> ring_;
    std::vector<RtmfpAddressValue> bootstrapAddresses_;
    uint32_t lastTopologyRun_;
    uint32_t peerListsReceived_ = 0;
    uint32_t peerRecordAge_ = 3600000;
    bool closed_ = false;
    bool crowded_ = false;
    int receiveMode_ = 1;
    RtmfpRingId rangeStart_;
    RtmfpRingId rangeEnd_;
    RtmfpRangeSet wantRanges_;
    RtmfpRangeSet haveRanges_;
    RtmfpRangeSet requested_;
    std::deque<RtmfpObjectRequest*> pendingRequests_;
    int replicationStrategy_ = 0;
    bool availabilityBuilt_ = false;
    uint32_t availabilityTime_ = 0;
    RtmfpCountedRangeSet availability_;
    std::map<std::string, RtmfpMediaStream*> streams_;
    std::map<std::string, RtmfpGroupPosting*> postings_;
    std::deque<RtmfpGroupPosting*> fetchQueue_;
    std::deque<RtmfpGroupPosting*> ageQueue_;
    std::deque<RtmfpGroupNeighbor*> neighborsForFetch_;
    std::deque<RtmfpGroupNeighbor*> neighborsForRelay_;
    RtmfpTimer* topologyTimer_ = nullptr;
    RtmfpTimer* pruneTimer_ = nullptr;
    RtmfpTimer* fetchTimer_ = nullptr;
    RtmfpTimer* relayTimer_ = nullptr;
    RtmfpTimer* expiryTimer_ = nullptr;
};

} // namespace net
