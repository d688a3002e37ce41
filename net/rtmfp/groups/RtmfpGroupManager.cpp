#include "net/rtmfp/groups/RtmfpGroupManager.h"

#include "net/rtmfp/RtmfpBuffer.h"
#include "net/rtmfp/RtmfpCryptoProvider.h"
#include "net/rtmfp/RtmfpEngine.h"
#include "net/rtmfp/RtmfpRecvFlow.h"
#include "net/rtmfp/RtmfpRandomSource.h"
#include "net/rtmfp/RtmfpSha256.h"
#include "net/rtmfp/RtmfpSocketAddress.h"
#include "net/rtmfp/RtmfpTimer.h"
#include "net/rtmfp/groups/RtmfpGroup.h"
#include "net/rtmfp/groups/RtmfpGroupDirectory.h"
#include "net/rtmfp/groups/RtmfpGroupHandle.h"
#include "net/rtmfp/groups/RtmfpGroupSpecifier.h"
#include "net/rtmfp/groups/RtmfpMediaStream.h"
#include "net/text/AsciiText.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace net {

namespace {

RtmfpGroup* groupOf(void* context) { return static_cast<RtmfpGroup*>(context); }

// The group key's random part comes from the engine's own secure source.
class ProviderRandom : public RtmfpRandomSource {
public:
    explicit ProviderRandom(const RtmfpCryptoProvider* provider) : provider_(provider) {}
    bool randomBytes(void* buffer, size_t count) override { return provider_->randomBytes(buffer, count); }

private:
    const RtmfpCryptoProvider* provider_;
};

} // namespace

void RtmfpGroupEventAdapter::onNeighborConnected(RtmfpGroupMesh*, void* context, const RtmfpRingId& ring,
                                                 const RtmfpCertificate* certificate)
{
    if (context)
        groupOf(context)->onNeighborUp(ring, certificate);
}

void RtmfpGroupEventAdapter::onNeighborDisconnected(RtmfpGroupMesh*, void* context, const RtmfpRingId& ring,
                                                    const RtmfpCertificate*)
{
    if (context)
        groupOf(context)->onNeighborDown(ring);
}

void RtmfpGroupEventAdapter::onRangeChanged(RtmfpGroupMesh*, void* context)
{
    if (context)
        groupOf(context)->onCoverageChanged();
}

void RtmfpGroupEventAdapter::onSendToMessage(RtmfpGroupMesh*, void* context, const RtmfpRingId& from,
                                             bool fromLocal, const uint8_t* bytes, size_t length)
{
    if (context)
        groupOf(context)->onSendToMessage(from, fromLocal, bytes, length);
}

bool RtmfpGroupEventAdapter::onBeforeObjectRequest(RtmfpGroupMesh*, void* context, uint64_t index)
{
    if (context)
        groupOf(context)->onFetchSent(index);
    return true;
}

void RtmfpGroupEventAdapter::onObjectRequestEnded(RtmfpGroupMesh*, void* context, uint64_t index)
{
    if (context)
        groupOf(context)->onFetchFailed(index);
}

void RtmfpGroupEventAdapter::onObjectRequested(RtmfpGroupMesh* mesh, void* context, uint64_t index,
                                               RtmfpObjectRequest* request)
{
    if (context)
        groupOf(context)->onObjectRequest(index, request);
    else
        mesh->denyRequestedObject(request);
}

bool RtmfpGroupEventAdapter::onObjectReceived(RtmfpGroupMesh*, void* context, uint64_t index, const uint8_t* bytes,
                                              size_t length)
{
    if (context)
        groupOf(context)->onFetchResult(index, bytes, length);
    return true;
}

void RtmfpGroupEventAdapter::onStreamAnnounced(RtmfpGroupMesh*, void* context, RtmfpMediaSubscriber* stream)
{
    if (context)
        groupOf(context)->onStreamAnnounced(stream);
    else
        stream->close();
}

void RtmfpGroupEventAdapter::onStreamMessage(RtmfpGroupMesh*, void* context, RtmfpMediaStream* stream,
                                             const uint8_t* bytes, size_t length, uint64_t first, uint64_t count)
{
    if (context)
        groupOf(context)->onStreamData(stream, bytes, length, first, count);
}

void RtmfpGroupEventAdapter::onStreamEnded(RtmfpGroupMesh*, void* context, RtmfpMediaStream* stream, int reason)
{
    if (context)
        groupOf(context)->onStreamEvent(stream, reason);
}

void RtmfpGroupEventAdapter::onStreamGone(RtmfpGroupMesh*, void* context, RtmfpMediaStream* stream)
{
    if (context)
        groupOf(context)->onStreamGone(stream);
}

void RtmfpGroupEventAdapter::onServerFetch(RtmfpGroupMesh*, void* context, RtmfpMediaStream* stream,
                                           uint64_t sequence)
{
    if (context)
        groupOf(context)->requestFragment(stream, sequence);
}

bool RtmfpGroupEventAdapter::onPosting(RtmfpGroupMesh* mesh, void* context, const uint8_t* bytes, size_t length)
{
    return context && groupOf(context)->onPosting(bytes, length)
        && RtmfpGroupListener::onPosting(mesh, context, bytes, length);
}

RtmfpGroupManager::RtmfpGroupManager(RtmfpEngine* engine, RtmfpMulticastSocketListener* sockets, void* context)
    : engine_(engine), adapter_(new RtmfpGroupEventAdapter()), sockets_(sockets), context_(context)
{
    if (!engine)
        std::abort();
    const char* hex = engine->cryptoProvider()->ownPeerIdHex();
    for (size_t i = 0; hex && i < 64 && hex[i] && hex[i + 1]; i += 2) {
        int high = hexDigitValue(hex[i]), low = hexDigitValue(hex[i + 1]);
        if (high < 0 || low < 0)
            break;
        ownPeerId_[i / 2] = static_cast<uint8_t>(high << 4 | low);
    }
}

RtmfpGroupManager::~RtmfpGroupManager()
{
    shutdown();
    for (RtmfpMulticastAddress* record : multicast_)
        release(record);
    adapter_->release();
}

void RtmfpGroupManager::shutdown()
{
    std::vector<RtmfpGroup*> groups;
    for (auto& entry : groups_)
        groups.push_back(static_cast<RtmfpGroup*>(entry.second->retain()));
    for (RtmfpGroup* group : groups) {
        group->leave();
        group->release();
    }
    for (auto& entry : groups_)
        entry.second->release();
    groups_.clear();
    for (RtmfpTimer* timer : reportTimers_) {
        timer->cancel();
        timer->release();
    }
    reportTimers_.clear();
    setServerFlow(nullptr);
}

void RtmfpGroupManager::setServerFlow(RtmfpRecvFlow* flow)
{
    retain(flow);
    release(serverFlow_);
    serverFlow_ = flow;
}

bool RtmfpGroupManager::serverAddress(RtmfpSocketAddress* out) const
{
    uint8_t bytes[RtmfpSocketAddress::StorageBytes];
    size_t length = sizeof bytes;
    return serverFlow_ && serverFlow_->farAddressBytes(bytes, &length) && out->setSockaddr(bytes);
}

RtmfpGroup* RtmfpGroupManager::group(const std::string& groupId) const
{
    auto at = groups_.find(groupId);
    return at == groups_.end() ? nullptr : at->second;
}

void RtmfpGroupManager::forgetGroup(const std::string& groupId, RtmfpGroup* group)
{
    auto at = groups_.find(groupId);
    if (at != groups_.end() && at->second == group) {
        groups_.erase(at);
        group->release();
    }
}

RtmfpGroupHandle* RtmfpGroupManager::joinGroup(const std::string& text, void* context,
                                               RtmfpGroupHandleListener* listener)
{
    RtmfpGroupSpecifier specifier;
    if (!listener || !specifier.read(text))
        return nullptr;
    std::string groupId = specifier.groupIdText();
    ProviderRandom random(engine_->cryptoProvider());
    std::string key;
    if (!specifier.groupKeyText(&random, &key))
        return nullptr;
    RtmfpSocketAddress server;
    bool hasServer = serverAddress(&server);
    RtmfpGroup* group = this->group(groupId);
    if (group) {
        group->retain();
    } else {
        RtmfpGroupMesh* mesh = net::joinGroup(engine_, groupId.c_str(), key.c_str(), adapter_, nullptr);
        if (!mesh)
            return nullptr;
        mesh->setPeerRecordAge(PeerRecordAge);
        if (hasServer)
            mesh->addBootstrapAddress(server, 3);
        uint8_t flags = 0;
        if (specifier.routing)
            flags |= RtmfpGroup::RoutingEnabled;
        if (specifier.multicast)
            flags |= RtmfpGroup::MulticastEnabled;
        if (specifier.objectReplication)
            flags |= RtmfpGroup::ReplicationEnabled;
        if (specifier.posting)
            flags |= RtmfpGroup::PostingEnabled;
        if (specifier.ipMulticastMemberUpdates)
            flags |= RtmfpGroup::MemberUpdatesEnabled;
        group = new RtmfpGroup(groupId, specifier.proper, mesh, this, specifier.version, flags);
        mesh->setContext(group);
        mesh->release();
        groups_[groupId] = static_cast<RtmfpGroup*>(group->retain());
        uint8_t h1[RtmfpSha256::DigestBytes];
        specifier.digestOfProper(h1);
        group->setMulticastKeys(h1, specifier.proper);
        if (specifier.serverChannel && serverFlow_) {
            uint8_t id[RtmfpSha256::DigestBytes];
            specifier.groupId(id);
            group->openServerChannel(id, sizeof id, serverFlow_);
        }
        group->mesh()->setReceiveMode(0);
    }
    group->addMulticastAddresses(specifier.multicastAddresses);
    group->addStreamDescriptors(std::vector<std::vector<uint8_t>>(specifier.streamDescriptors.begin(),
                                                                  specifier.streamDescriptors.end()));
    if (hasServer) {
        for (const std::vector<uint8_t>& peer : specifier.bootstrapPeers)
            group->addMemberHint(peer.data(), peer.size(), group->mesh()->neighborCount() < 10 ? 0 : 2);
    }
    uint8_t rights = 0;
    if (specifier.mayPublish())
        rights |= RtmfpGroupHandle::MayPublish;
    if (specifier.mayPost())
        rights |= RtmfpGroupHandle::MayPost;
    if (specifier.routing)
        rights |= RtmfpGroupHandle::RoutingEnabled;
    if (specifier.objectReplication)
        rights |= RtmfpGroupHandle::ReplicationEnabled;
    auto* handle = new RtmfpGroupHandle(group, context, listener, rights);
    if (!group->addHandle(handle)) {
        handle->release();
        group->release();
        return nullptr;
    }
    // The join is reported once the caller holds the handle.
    for (auto timer = reportTimers_.begin(); timer != reportTimers_.end();) {
        if ((*timer)->list()) {
            ++timer;
            continue;
        }
        (*timer)->release();
        timer = reportTimers_.erase(timer);
    }
    std::shared_ptr<RtmfpGroupHandle> hold(static_cast<RtmfpGroupHandle*>(handle->retain()),
                                           [](RtmfpGroupHandle* h) { h->release(); });
    if (RtmfpTimer* report = engine_->startTimer(0, 0, [hold](RtmfpTimer*, uint32_t) { hold->reportJoin(); }))
        reportTimers_.push_back(report);
    group->release();
    return handle;
}

void RtmfpGroupManager::onMulticastDatagram(const uint8_t* bytes, size_t length, const RtmfpSocketAddress& source,
                                            int32_t index)
{
    if (index < 1 || size_t(index) > multicast_.size() || !multicast_[size_t(index) - 1])
        return;
    RtmfpMulticastAddress* record = multicast_[size_t(index) - 1];
    auto* group = static_cast<RtmfpGroup*>(record->group);
    if (group)
        group->onMulticastDatagram(bytes, length, source);
}

void RtmfpGroupManager::registerMulticast(RtmfpMulticastAddress* record)
{
    record->retain();
    multicast_.push_back(record);
    record->listHandle = static_cast<int32_t>(multicast_.size());
    if (sockets_)
        record->socketHandle =
            sockets_->openMulticast(this, context_, record->address, record->hasSource() ? &record->source : nullptr,
                                    record->listHandle);
}

void RtmfpGroupManager::unregisterMulticast(RtmfpMulticastAddress* record)
{
    int32_t index = record->listHandle;
    if (index < 1 || size_t(index) > multicast_.size() || multicast_[size_t(index) - 1] != record)
        return;
    if (record->socketHandle >= 0 && sockets_)
        sockets_->closeMulticast(this, context_, record->socketHandle);
    record->socketHandle = -1;
    record->listHandle = -1;
    multicast_[size_t(index) - 1] = nullptr;
    record->group = nullptr;
    record->release();
}

} // namespace net
