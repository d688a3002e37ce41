#pragma once

#include "net/rtmfp/RtmfpBuffer.h"
#include "net/rtmfp/RtmfpRangeSet.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace net {

class RtmfpGroupMesh;
class RtmfpGroupNeighbor;
class RtmfpMediaLink;
class RtmfpMediaPublisher;
class RtmfpMediaStream;
class RtmfpMediaSubscriber;
class RtmfpTimer;

// The links a fragment was offered by or asked of: at most one per neighbor, so a short list
// searched in place costs less than a tree of nodes made and freed for every fragment.
class RtmfpMediaLinkSet {
public:
    void insert(RtmfpMediaLink* link)
    {
        if (!count(link))
            links_.push_back(link);
    }
    void erase(RtmfpMediaLink* link) { links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end()); }
    bool count(RtmfpMediaLink* link) const { return std::find(links_.begin(), links_.end(), link) != links_.end(); }
    bool empty() const { return links_.empty(); }

private:
    std::vector<RtmfpMediaLink*> links_;
};

// One numbered fragment of a stream's store, and the one request for it that may be out.
class RtmfpMediaFragment : public RtmfpObject {
public:
    RtmfpMediaFragment(RtmfpMediaStream* stream, uint64_t sequence, uint32_t created);
    ~RtmfpMediaFragment() override;
    bool startRequest(uint32_t timeout, RtmfpMediaLink* link);
    // True when the bytes were kept (the fragment had none).
    bool storeData(RtmfpMediaLink* link, uint8_t flags, uint64_t remaining, const uint8_t* bytes, size_t length);
    void cancelRequest();
    void fireRequestTimer();
    bool hasData() const { return hasData_; }

    RtmfpMediaStream* stream;
    uint64_t sequence;
    uint8_t flags = 0;
    uint64_t remaining = 0;
    std::vector<uint8_t> data;
    RtmfpMediaLinkSet suppliers;
    uint32_t created;
    RtmfpMediaLink* pending = nullptr;
    RtmfpTimer* requestTimer = nullptr;
    RtmfpMediaLinkSet asked;
    bool noMoreFetches = false;
    // Made longer ago than the window, and than the window and relay margin.
    bool pastWindow = false;
    bool pastRelay = false;

private:
    bool hasData_ = false;
};

// One multicast stream through a mesh's neighbors: the fragment store, the links to neighbors and
// the timers that advertise, push, fetch, give up and drop fragments.
class RtmfpMediaStream : public RtmfpObject {
public:
    static constexpr uint32_t PushRotationPeriod = 1950;
    static constexpr uint32_t Linger = 900000;
    static constexpr uint64_t StoreLimit = 32768;

    explicit RtmfpMediaStream(RtmfpGroupMesh* mesh);
    ~RtmfpMediaStream() override;
    virtual RtmfpMediaPublisher* asPublisher() { return nullptr; }
    virtual RtmfpMediaSubscriber* asSubscriber() { return nullptr; }

    bool parseDescriptor(const uint8_t* bytes, size_t length);
    const RtmfpBuffer& buildDescriptor();
    // 0 stored, 1 duplicate, -1 refused; no link means the server side.
    int onFragmentMessage(RtmfpMediaLink* link, const uint8_t* bytes, size_t length);
    void onNeighborAdded(RtmfpGroupNeighbor* neighbor);
    void onNeighborRemoved(RtmfpGroupNeighbor* neighbor);
    RtmfpMediaLink* linkFor(RtmfpGroupNeighbor* neighbor, bool create);
    void onLinkClosed(RtmfpMediaLink* link);
    virtual void onAvailability(RtmfpMediaLink* link, const RtmfpRangeSet& ranges);
    void onWindowStart(RtmfpMediaLink* link);
    void onRequestAnswered(RtmfpMediaFragment* fragment, RtmfpMediaLink* link);
    void onRequestTimeout(RtmfpMediaFragment* fragment, RtmfpMediaLink* link);
    RtmfpMediaFragment* findFragment(uint64_t sequence) const;
    // Closes every link and drops the store; the mesh forgets the stream.
    void close();
    // Makes the relay timer's passes that fell due since the last one: the store's readers call it
    // first, so that the timer itself need not wake the thread for every fragment as it ages.
    void catchUpRelay();
    bool acceptsDataLinks() const { return !(flags_ & Dead); }

    RtmfpGroupMesh* mesh() const { return mesh_; }
    void* userContext() const { return userContext_; }
    void setUserContext(void* context) { userContext_ = context; }
    bool isActive() const { return flags_ & Active; }
    uint32_t linkRateWindow() const { return linkRateWindow_; }
    const RtmfpBuffer& streamName() const { return name_; }
    // The application's name of the stream: the descriptor's first key.
    const std::string& streamKey() const { return key_; }
    const uint8_t* streamId() const { return id_; }
    void setStreamId(const uint8_t id[32]);
    uint32_t pushNeighborLimit() const { return pushNeighborLimit_; }
    uint32_t windowDuration() const { return windowDuration_; }
    uint32_t idleLimit() const { return idleLimit_; }
    uint32_t relayMargin() const { return relayMargin_; }
    uint32_t availabilityPeriod() const { return availabilityPeriod_; }
    uint32_t fetchPeriod() const { return fetchPeriod_; }
    bool availabilityToAll() const { return availabilityToAll_; }
    uint64_t nextToDeliver() const { return nextToDeliver_; }
    const RtmfpRangeSet& haveSet() const { return haveSet_; }
    uint64_t receivedCount() const { return receivedCount_; }
    uint64_t duplicates() const { return duplicates_; }
    size_t linkCount() const { return links_.size(); }
    void setPushNeighborLimit(uint32_t limit) { pushNeighborLimit_ = limit; }
    void setWindowDuration(uint32_t ms);
    // Each setter makes the timer that uses the value fire now, to re-arm with it.
    void setRelayMargin(uint32_t ms);
    void setIdleLimit(uint32_t ms);
    void setAvailabilityPeriod(uint32_t ms);
    void setFetchPeriod(uint32_t ms);
    void setAvailabilityToAll(bool all);
    // How long before a fragment's window ends it is asked of the server side instead; 0 never.
    void setServerMargin(uint32_t ms);
    uint32_t serverMargin() const { return serverMargin_; }
    // The server side holds this number (no link advertised it); only while active.
    void announceAvailable(uint64_t sequence);

    // bytesPushedToPeers, fragmentsPushedToPeers, bytesRequestedByPeers, fragmentsRequestedByPeers,
    // bytesPushedFromPeers, fragmentsPushedFromPeers, bytesRequestedFromPeers, fragmentsRequestedFromPeers.
    uint64_t counters[8] = {};
    void countRequestedByPeer(size_t bytes)
    {
        counters[2] += bytes;
        counters[3] += 1;
    }
    void countFromPeer(bool requested, size_t bytes);
    // Bytes per second over all links: 0 data sent, 1 control sent, 2 data received, 3 control received.
    double rate(int which) const;

protected:
    enum Flags : uint16_t {
        Active = 0x01,
        Ended = 0x02,
        Dead = 0x04,
        LinksStarted = 0x08,
        EndDelivered = 0x10,
        DescriptorComplete = 0x20,
        Publisher = 0x40,
        Changed = 0x80,
        Closed = 0x100,
    };
    virtual void onFragmentStored(RtmfpMediaFragment* fragment) = 0;
    int store(RtmfpMediaLink* link, uint8_t flags, uint64_t sequence, uint64_t remaining, const uint8_t* bytes,
              size_t length);
    void startLinks();
    void dropUpTo(uint64_t n);
    void giveUpTo(uint64_t n);
    void startTimers();
    RtmfpMediaFragment* makeFragment(uint64_t sequence);
    void noteAged(RtmfpMediaFragment* fragment);
    void ageFragments(uint32_t time);
    void reindexAges();
    void startLinger();
    void stopTimers();
    void push(RtmfpMediaFragment* fragment);
    void fetch(RtmfpMediaFragment* fragment, uint32_t now);
    void onFetchTimer();
    void onAvailabilityTimer();
    void onWindowTimer();
    void onRelayTimer();
    void relayNow();
    void onPushRotationTimer();
    void sendAvailabilityTo(RtmfpMediaLink* link);
    uint32_t now() const;
    static void moveToBack(std::deque<RtmfpMediaLink*>& list, RtmfpMediaLink* link);
    static void moveToFront(std::deque<RtmfpMediaLink*>& list, RtmfpMediaLink* link);

    RtmfpGroupMesh* mesh_;
    void* userContext_ = nullptr;
    RtmfpBuffer name_;
    std::string key_;
    RtmfpBuffer descriptor_;
    uint8_t id_[32] = {};
    std::map<RtmfpGroupNeighbor*, RtmfpMediaLink*> links_;
    std::deque<RtmfpMediaLink*> pushTargets_, pushRotation_, fetchRotation_, availabilityRotation_;
    uint32_t linkRateWindow_ = 5000;
    std::map<uint64_t, RtmfpMediaFragment*> fragments_;
    // The fragments in the order they were made, which is the order they age in: the window and
    // relay timers take what aged past them from the front instead of walking the store each time
    // a fragment ages. The two counts are the entries already past each span.
    struct Made {
        uint64_t sequence;
        uint32_t created;
    };
    std::deque<Made> byAge_;
    size_t agedPastWindow_ = 0;
    size_t agedPastRelay_ = 0;
    // The first fresh entry the window timer waits for: one numbered below nextToDeliver has
    // nothing left to give up when it ages, and nextToDeliver never falls.
    size_t windowWatch_ = 0;
    // The highest number past the window that holds data, and every number past the relay span that
    // holds data and does not end the stream: the two timers' scans, kept as fragments age or fill.
    bool windowAgedAny_ = false;
    uint64_t windowAgedMax_ = 0;
    std::set<uint64_t> relayDroppable_;
    // When the relay timer as the stream's rules set it would fire next. The real timer only
    // makes that pass when nothing else did, a relay margin late, as the store's readers make it
    // first; a stream that is fed wakes it once a margin instead of once a fragment.
    uint32_t relayDue_ = 0;
    RtmfpRangeSet haveSet_;
    uint64_t lowestKept_ = 0;
    uint64_t nextToDeliver_ = 1;
    uint64_t highestKnown_ = 0;
    uint64_t receivedCount_ = 0;
    uint32_t pushResidue_ = 0;
    uint16_t flags_ = 0;
    uint64_t duplicates_ = 0;
    uint32_t lastActivity_ = 0;
    RtmfpTimer* idleTimer_ = nullptr;
    RtmfpTimer* lingerTimer_ = nullptr;
    RtmfpTimer* windowTimer_ = nullptr;
    RtmfpTimer* relayTimer_ = nullptr;
    RtmfpTimer* fetchTimer_ = nullptr;
    RtmfpTimer* availabilityTimer_ = nullptr;
    RtmfpTimer* pushTimer_ = nullptr;
    uint32_t windowDuration_ = 8000;
    uint32_t relayMargin_ = 2000;
    uint32_t idleLimit_ = 120000;
    uint32_t availabilityPeriod_ = 100;
    uint32_t fetchPeriod_ = 2500;
    uint32_t pushNeighborLimit_ = 0;
    bool availabilityToAll_ = false;
    uint32_t serverMargin_ = 0;
};

// The members' side: collects fragments, asks for pushes, fetches the missing, hands complete
// messages on in order.
class RtmfpMediaSubscriber : public RtmfpMediaStream {
public:
    explicit RtmfpMediaSubscriber(RtmfpGroupMesh* mesh);
    RtmfpMediaSubscriber* asSubscriber() override { return this; }
    // mode 0 in order, 1 each message as soon as complete.
    bool start(void* context, int mode);
    void stop();
    void onAvailability(RtmfpMediaLink* link, const RtmfpRangeSet& ranges) override;
    // Starts the idle and push-rotation timers of a stream the application keeps.
    void startIdleTimers();

protected:
    void onFragmentStored(RtmfpMediaFragment* fragment) override;

private:
    uint64_t assemble(uint64_t sequence, bool handOn);
    void end(int reason);

    int mode_ = 0;
    bool started_ = false;
    bool seenFirst_ = false;
    bool seenAvailability_ = false;
};

// The publisher: numbers the messages and cuts them into fragments.
class RtmfpMediaPublisher : public RtmfpMediaStream {
public:
    explicit RtmfpMediaPublisher(RtmfpGroupMesh* mesh);
    ~RtmfpMediaPublisher() override;
    RtmfpMediaPublisher* asPublisher() override { return this; }
    bool setStreamName(const uint8_t* name, size_t length);
    bool addStreamKey(const uint8_t* bytes, size_t length);
    bool publish(const uint8_t* bytes, size_t length);
    // An empty message every `period` ms without others (silent ones reach no application); 0 stops.
    void setHeartbeat(uint32_t period, bool silent);
    void unpublish();
    void onAvailability(RtmfpMediaLink* link, const RtmfpRangeSet& ranges) override;

protected:
    void onFragmentStored(RtmfpMediaFragment* fragment) override;

private:
    bool publishWithFlags(const uint8_t* bytes, size_t length, uint8_t firstFlags);
    void onHeartbeatTimer(uint32_t time);
    void stopHeartbeat();
    uint64_t nextSequence_ = 1;
    uint32_t heartbeatPeriod_ = 0;
    bool heartbeatSilent_ = true;
    bool published_ = false;
    uint32_t lastMessage_ = 0;
    RtmfpTimer* heartbeatTimer_ = nullptr;
};

} // namespace net
