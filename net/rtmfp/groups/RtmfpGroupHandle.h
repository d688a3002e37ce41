#pragma once

#include "net/rtmfp/RtmfpObject.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace net {

class RtmfpGroup;
class RtmfpGroupHandle;
class RtmfpGroupManager;
class RtmfpGroupMesh;
class RtmfpMediaPublisher;
class RtmfpMediaStream;
class RtmfpObjectRequest;
class RtmfpTimer;

// What the application hears of one group join; every event does nothing unless overridden.
// Texts are hexadecimal: group addresses (ring positions) and peer IDs.
class RtmfpGroupHandleListener {
public:
    virtual ~RtmfpGroupHandleListener() = default;
    virtual void onNeighborConnected(RtmfpGroupHandle*, void*, const std::string&, const std::string&) {}
    virtual void onNeighborDisconnected(RtmfpGroupHandle*, void*, const std::string&, const std::string&) {}
    virtual void onLocalCoverageChanged(RtmfpGroupHandle*, void*) {}
    virtual void onStreamPublished(RtmfpGroupHandle*, void*, const std::string&) {}
    virtual void onStreamUnpublished(RtmfpGroupHandle*, void*, const std::string&) {}
    virtual void onStreamMessage(RtmfpGroupHandle*, void*, const uint8_t*, size_t, uint64_t, uint64_t) {}
    virtual void onStreamReset(RtmfpGroupHandle*, void*) {}
    virtual void onStreamEvent(RtmfpGroupHandle*, void*, int64_t) {}
    virtual void onPosting(RtmfpGroupHandle*, void*, const uint8_t*, size_t) {}
    virtual void onRoutedMessage(RtmfpGroupHandle*, void*, const std::string&, bool, const uint8_t*, size_t) {}
    virtual void onFetchSent(RtmfpGroupHandle*, void*, uint64_t) {}
    virtual void onFetchFailed(RtmfpGroupHandle*, void*, uint64_t) {}
    virtual void onObjectRequested(RtmfpGroupHandle*, void*, uint64_t, RtmfpObjectRequest*) {}
    virtual void onFetchResult(RtmfpGroupHandle*, void*, uint64_t, const uint8_t*, size_t) {}
};

// A stream's figures as the application reads them (eight bytes each, in this order).
struct RtmfpStreamInfo {
    // sendDataBytesPerSecond, sendControlBytesPerSecond, receiveDataBytesPerSecond,
    // receiveControlBytesPerSecond.
    double rates[4] = {};
    // The stream's eight counters, as RtmfpMediaStream keeps them.
    uint64_t counters[8] = {};
    double serverSendRate = 0;
    double serverReceiveRate = 0;
    uint64_t serverBytes = 0;
    uint64_t serverFragments = 0;
    double multicastReceiveRate = 0;
    uint64_t multicastBytes = 0;
    uint64_t multicastFragments = 0;
};

// One join of a group as the application holds it: the rights the specifier granted, the
// group operations forwarded to the mesh, and the group's events passed to the listener.
class RtmfpGroupHandle : public RtmfpObject {
public:
    enum Flags : uint8_t {
        Open = 0x01,
        JoinReported = 0x02,
        StreamReset = 0x04,
        MayPublish = 0x08,
        MayPost = 0x10,
        RoutingEnabled = 0x20,
        ReplicationEnabled = 0x40,
    };

    RtmfpGroupHandle(RtmfpGroup* group, void* context, RtmfpGroupHandleListener* listener, uint8_t rights);
    ~RtmfpGroupHandle() override;

    bool isOpen() const { return flags_ & Open; }
    uint8_t flags() const { return flags_; }
    RtmfpGroup* group() const { return group_; }
    RtmfpGroupManager* manager() const;
    RtmfpGroupMesh* mesh() const;
    void close();
    bool addPeer(const std::string& peerIdText, bool connect);
    bool post(const uint8_t* bytes, size_t length, bool noRelay);
    // Key texts are hexadecimal; without low and high the whole ring is the range. -2 when a
    // text is invalid or only one of low and high is given.
    int sendToNearest(const uint8_t* bytes, size_t length, const char* key, const char* low, const char* high);
    int sendToNeighbor(const uint8_t* bytes, size_t length, int which);
    bool peerIdToGroupAddress(const std::string& peerIdText, uint8_t out[32]) const;
    const std::string& localCoverageFrom() const;
    const std::string& localCoverageTo() const;
    bool setHaveRanges(uint64_t first, uint64_t last, bool add);
    bool setWantRanges(uint64_t first, uint64_t last, bool add);
    bool writeRequestedObject(RtmfpObjectRequest* request, const uint8_t* bytes, size_t length);
    bool denyRequestedObject(RtmfpObjectRequest* request);

    // Multicast streams. `publish` needs the right to publish; `play` waits for a stream of that
    // name (none stops playing). Messages of the played stream reach the listener in order.
    bool publish(const std::string& name);
    void stopPublishing();
    bool play(const char* name);
    bool writePublished(const uint8_t* bytes, size_t length);
    // The published or else the played stream's figures; false with neither.
    bool streamInfo(RtmfpStreamInfo* out) const;
    RtmfpMediaPublisher* publishedStream() const { return published_; }
    RtmfpMediaStream* playedStream() const { return played_; }
    uint32_t pushNeighborLimit() const { return pushNeighborLimit_; }
    uint32_t windowDuration() const { return windowDuration_; }
    uint32_t relayMarginDuration() const { return relayMargin_; }
    uint32_t availabilityUpdatePeriod() const { return availabilityPeriod_; }
    uint32_t fetchPeriod() const { return fetchPeriod_; }
    bool availabilitySendToAll() const { return sendToAll_; }
    void setPushNeighborLimit(uint32_t value);
    void setWindowDuration(uint32_t ms);
    void setRelayMarginDuration(uint32_t ms);
    void setAvailabilityUpdatePeriod(uint32_t ms);
    void setFetchPeriod(uint32_t ms);
    void setAvailabilitySendToAll(bool all);

    // From the group.
    void reportJoin();
    void notifyNeighborConnected(const std::string& address, const std::string& peerId);
    void notifyNeighborDisconnected(const std::string& address, const std::string& peerId);
    void notifyCoverageChanged();
    void notifyPosting(const uint8_t* bytes, size_t length);
    void notifyRouted(const std::string& from, bool fromLocal, const uint8_t* bytes, size_t length);
    void notifyFetchSent(uint64_t index);
    void notifyFetchFailed(uint64_t index);
    void notifyObjectRequested(uint64_t index, RtmfpObjectRequest* request);
    void notifyFetchResult(uint64_t index, const uint8_t* bytes, size_t length);
    void notifyStreamPublished(const std::string& name);
    void notifyStreamUnpublished(const std::string& name);
    bool attachStream(RtmfpMediaStream* stream, const std::string& name);
    void detachStream(RtmfpMediaStream* stream);
    void notifyStreamMessage(RtmfpMediaStream* stream, const uint8_t* bytes, size_t length, uint64_t first,
                             uint64_t count);
    void notifyStreamEvent(RtmfpMediaStream* stream, int64_t value);

    // The 32 big-endian bytes a key text names: at most 64 digits read, the rest zero.
    static bool readGroupAddress(const char* text, uint8_t out[32]);

    static constexpr uint32_t PublishedIdleLimit = 300000;
    static constexpr uint32_t HeartbeatPeriod = 60000;
    static constexpr uint32_t PlayGrace = 5000;

private:
    void applyParameters(RtmfpMediaStream* stream) const;
    void applyToStreams() const;
    void stopPlaying();
    void cancelPlayTimer();

    RtmfpGroup* group_;
    void* context_;
    RtmfpGroupHandleListener* listener_;
    uint8_t flags_;
    RtmfpMediaPublisher* published_ = nullptr;
    RtmfpMediaStream* played_ = nullptr;
    std::string playName_;
    bool playing_ = false;
    RtmfpTimer* playTimer_ = nullptr;
    uint32_t pushNeighborLimit_ = 4;
    uint32_t windowDuration_ = 8000;
    uint32_t relayMargin_ = 2000;
    uint32_t availabilityPeriod_ = 100;
    uint32_t fetchPeriod_ = 2500;
    bool sendToAll_ = false;
};

} // namespace net
