#pragma once

#include "net/rtmfp/RtmfpObject.h"
#include "net/rtmfp/groups/RtmfpGroupMesh.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace net {

class RtmfpEngine;
class RtmfpFlow;
class RtmfpGroup;
class RtmfpGroupHandle;
class RtmfpGroupHandleListener;
class RtmfpGroupManager;
class RtmfpMulticastAddress;
class RtmfpRecvFlow;
class RtmfpSocketAddress;
class RtmfpTimer;

// The application's IP-multicast sockets, as the groups need them.
class RtmfpMulticastSocketListener {
public:
    virtual ~RtmfpMulticastSocketListener() = default;
    // A socket joined to the address (source-specific with a source); negative when refused.
    // Datagrams it receives come back through onMulticastDatagram with `index`.
    virtual int32_t openMulticast(RtmfpGroupManager* manager, void* context, const RtmfpSocketAddress& address,
                                  const RtmfpSocketAddress* source, int32_t index) = 0;
    virtual void closeMulticast(RtmfpGroupManager* manager, void* context, int32_t socket) = 0;
    virtual void sendMulticast(RtmfpGroupManager* manager, void* context, const uint8_t* bytes, size_t length,
                               const RtmfpSocketAddress& address) = 0;
};

// Hands the engine's mesh events to the joined group that is the mesh's context.
class RtmfpGroupEventAdapter : public RtmfpObject, public RtmfpGroupListener {
public:
    void onNeighborConnected(RtmfpGroupMesh*, void* context, const RtmfpRingId& ring,
                             const RtmfpCertificate* certificate) override;
    void onNeighborDisconnected(RtmfpGroupMesh*, void* context, const RtmfpRingId& ring,
                                const RtmfpCertificate* certificate) override;
    void onRangeChanged(RtmfpGroupMesh*, void* context) override;
    void onSendToMessage(RtmfpGroupMesh*, void* context, const RtmfpRingId& from, bool fromLocal,
                         const uint8_t* bytes, size_t length) override;
    bool onBeforeObjectRequest(RtmfpGroupMesh*, void* context, uint64_t index) override;
    void onObjectRequestEnded(RtmfpGroupMesh*, void* context, uint64_t index) override;
    void onObjectRequested(RtmfpGroupMesh*, void* context, uint64_t index, RtmfpObjectRequest* request) override;
    bool onObjectReceived(RtmfpGroupMesh*, void* context, uint64_t index, const uint8_t* bytes,
                          size_t length) override;
    bool onPosting(RtmfpGroupMesh* mesh, void* context, const uint8_t* bytes, size_t length) override;
    void onStreamAnnounced(RtmfpGroupMesh*, void* context, RtmfpMediaSubscriber* stream) override;
    void onStreamMessage(RtmfpGroupMesh*, void* context, RtmfpMediaStream* stream, const uint8_t* bytes, size_t length,
                         uint64_t first, uint64_t count) override;
    void onStreamEnded(RtmfpGroupMesh*, void* context, RtmfpMediaStream* stream, int reason) override;
    void onStreamGone(RtmfpGroupMesh*, void* context, RtmfpMediaStream* stream) override;
    void onServerFetch(RtmfpGroupMesh*, void* context, RtmfpMediaStream* stream, uint64_t sequence) override;
};

// The application's way into peer groups on one engine: joins by group specifier, keeps the
// joined groups by group ID, and carries IP-multicast datagrams between them and the sockets.
class RtmfpGroupManager : public RtmfpObject {
public:
    static constexpr uint32_t PeerRecordAge = 360000;

    RtmfpGroupManager(RtmfpEngine* engine, RtmfpMulticastSocketListener* sockets, void* context);
    ~RtmfpGroupManager() override;

    void shutdown();
    // A flow of the connection's server session: groups whose specifier enables it open their
    // server channel on its session.
    void setServerFlow(RtmfpRecvFlow* flow);
    RtmfpEngine* engine() const { return engine_; }
    // None for a text that is not a specifier. The caller holds one reference to the handle.
    RtmfpGroupHandle* joinGroup(const std::string& specifier, void* context, RtmfpGroupHandleListener* listener);
    void onMulticastDatagram(const uint8_t* bytes, size_t length, const RtmfpSocketAddress& source, int32_t index);
    void registerMulticast(RtmfpMulticastAddress* record);
    void unregisterMulticast(RtmfpMulticastAddress* record);
    void forgetGroup(const std::string& groupId, RtmfpGroup* group);

    RtmfpMulticastSocketListener* sockets() const { return sockets_; }
    void* context() const { return context_; }
    const uint8_t* ownPeerId() const { return ownPeerId_; }
    // The server session's far address, when a server flow is set.
    bool serverAddress(RtmfpSocketAddress* out) const;
    RtmfpGroup* group(const std::string& groupId) const;

private:
    RtmfpEngine* engine_;
    RtmfpGroupEventAdapter* adapter_;
    RtmfpRecvFlow* serverFlow_ = nullptr;
    RtmfpMulticastSocketListener* sockets_;
    void* context_;
    std::map<std::string, RtmfpGroup*> groups_;
    // A record's index is its place here plus one.
    std::vector<RtmfpMulticastAddress*> multicast_;
    std::vector<RtmfpTimer*> reportTimers_;
    uint8_t ownPeerId_[32] = {};
};

} // namespace net
