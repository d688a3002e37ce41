#include "net/rtmfp/groups/RtmfpGroup.h"

#include "net/rtmfp/RtmfpBuffer.h"
#include "net/rtmfp/RtmfpCryptoProvider.h"
#include "net/rtmfp/RtmfpEngine.h"
#include "net/rtmfp/RtmfpMetadataCodec.h"
#include "net/rtmfp/RtmfpRecvFlow.h"
#include "net/rtmfp/RtmfpRingId.h"
#include "net/rtmfp/RtmfpSendFlow.h"
#include "net/rtmfp/RtmfpSocketAddress.h"
#include "net/rtmfp/RtmfpTimer.h"
#include "net/rtmfp/RtmfpVlu.h"
#include "net/rtmfp/groups/RtmfpGroupFlowAdapter.h"
#include "net/rtmfp/groups/RtmfpGroupHandle.h"
#include "net/rtmfp/groups/RtmfpGroupManager.h"
#include "net/rtmfp/groups/RtmfpGroupMesh.h"
#include "net/rtmfp/groups/RtmfpGroupSpecifier.h"
#include "net/rtmfp/groups/RtmfpMediaMessages.h"
#include "net/rtmfp/groups/RtmfpMediaStream.h"
#include "net/rtmfp/groups/RtmfpServerStreamLink.h"

#include <cstring>

namespace net {

namespace {

constexpr uint64_t kPeerIdOption = 15;
constexpr uint8_t kChannelOpening = 0x01;
constexpr uint64_t kChannelGroupId = 21;
constexpr uint32_t kChannelCapacity = 65536;
constexpr int kChannelPriority = 3;
constexpr uint32_t kServerReceiveCapacity = 130048;

std::string hexOf(const uint8_t* bytes, size_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

std::string ringText(const RtmfpRingId& ring)
{
    uint8_t bytes[32];
    ring.toBytes(bytes);
    return hexOf(bytes, sizeof bytes);
}

} // namespace

RtmfpGroup::RtmfpGroup(const std::string& groupIdText, const std::string& proper, RtmfpGroupMesh* mesh,
                       RtmfpGroupManager* manager, uint64_t version, uint8_t flags)
    : groupIdText_(groupIdText), mesh_(static_cast<RtmfpGroupMesh*>(mesh->retain())),
      manager_(static_cast<RtmfpGroupManager*>(manager->retain())), version_(version), proper_(proper),
      flowAdapter_(new RtmfpGroupFlowAdapter(this)), flags_(static_cast<uint8_t>(flags & ~Left))
{
    onCoverageChanged();
}

RtmfpGroup::~RtmfpGroup()
{
    for (RtmfpTimer* timer : {announceTimer_, descriptorTimer_}) {
        if (timer) {
            timer->cancel();
            timer->release();
        }
    }
    for (RtmfpMulticastAddress* record : multicast_)
        record->release();
    closeServerFlows();
    dropStreams();
    flowAdapter_->detach();
    flowAdapter_->release();
    mesh_->release();
    manager_->release();
}

bool RtmfpGroup::setMulticastKeys(const uint8_t h1[32], const std::string& proper)
{
    return seal_.setKeys(h1, proper);
}

std::vector<RtmfpGroupHandle*> RtmfpGroup::handleList() const
{
    std::vector<RtmfpGroupHandle*> list(handles_.begin(), handles_.end());
    return list;
}

uint32_t RtmfpGroup::randomValue() const
{
    uint32_t value = 0;
    mesh_->engine()->cryptoProvider()->randomBytes(&value, sizeof value);
    return value;
}

void RtmfpGroup::addMulticastAddresses(const std::vector<std::vector<uint8_t>>& records)
{
    if (hasLeft())
        return;
    bool added = false;
    for (const std::vector<uint8_t>& bytes : records) {
        auto* record = new RtmfpMulticastAddress();
        if (!record->decode(bytes.data(), bytes.size())) {
            record->release();
            continue;
        }
        bool known = false;
        for (RtmfpMulticastAddress* existing : multicast_)
            known |= RtmfpMulticastAddress::compare(*existing, *record) == 0;
        if (known) {
            record->release();
            continue;
        }
        multicast_.push_back(record);
        record->group = this;
        manager_->registerMulticast(record);
        added = true;
    }
    if (added && (flags_ & MemberUpdatesEnabled)) {
        announceBurst_ = 2;
        armAnnouncements(randomValue() % 60 + 20);
    }
}

void RtmfpGroup::armAnnouncements(uint32_t delay)
{
    if (announceTimer_) {
        announceTimer_->fireAfter(delay);
        return;
    }
    announceTimer_ = mesh_->engine()->startTimer(delay, 0, [this](RtmfpTimer*, uint32_t) { announce(); });
}

bool RtmfpGroup::nextAnnouncement(uint32_t* due) const
{
    if (!announceTimer_ || announceTimer_->isCancelled() || !announceTimer_->list())
        return false;
    *due = announceTimer_->dueTime();
    return true;
}

void RtmfpGroup::announce()
{
    if (hasLeft())
        return;
    RtmfpBuffer options;
    appendOption(RtmfpMulticastSeal::MemberAnnouncement, manager_->ownPeerId(), 32, &options);
    if (announceBurst_ > 0) {
        appendOption(RtmfpMulticastSeal::AnnounceSoon, nullptr, 0, &options);
        --announceBurst_;
    }
    RtmfpBuffer datagram;
    if (seal_.seal(options.data(), options.length(), &datagram) && manager_->sockets()) {
        for (RtmfpMulticastAddress* record : multicast_)
            if (!record->hasSource())
                manager_->sockets()->sendMulticast(manager_, manager_->context(), datagram.data(), datagram.length(),
                                                   record->address);
    }
    announceSkips_ = 0;
    uint32_t next = announceBurst_ > 0 ? 1000 : randomValue() % 5000 + 25000;
    if (announceTimer_)
        announceTimer_->fireAfter(next);
}

void RtmfpGroup::onMulticastDatagram(const uint8_t* bytes, size_t length, const RtmfpSocketAddress& source)
{
    if (hasLeft())
        return;
    RtmfpBuffer options;
    if (!seal_.open(bytes, length, &options))
        return;
    retain();
    RtmfpCryptoProvider* crypto = mesh_->engine()->cryptoProvider();
    bool own = false, soon = false;
    const uint8_t* streamId = nullptr;
    uint32_t streamIdLength = 0;
    std::vector<std::pair<const uint8_t*, uint32_t>> fragments;
    const uint8_t* end = options.data() + options.length();
    for (const uint8_t* p = options.data(); p < end;) {
        uint64_t type;
        const uint8_t* value;
        uint32_t valueLength;
        size_t used = readOption(p, end, &type, &value, &valueLength);
        if (!used)
            break;
        p += used;
        if (type == UINT64_MAX)
            continue;
        if (type == RtmfpMulticastSeal::MemberAnnouncement && (flags_ & MemberUpdatesEnabled)) {
            RtmfpBuffer epd;
            appendOption(kPeerIdOption, value, valueLength, &epd);
            RtmfpRingId ring;
            crypto->ringIdOf(epd.data(), epd.length(), &ring);
            if (RtmfpRingId::equals(ring, mesh_->ownRingId())) {
                own = true;
                continue;
            }
            int kind = memberHints_ < MemberHintLimit ? 0 : 2;
            if (kind == 0)
                ++memberHints_;
            const uint8_t* where[] = {source.sockaddrPointer()};
            mesh_->learnPeer(epd.data(), epd.length(), where, 1, kind);
            if (announceSkips_ > 0)
                --announceSkips_;
            else if (announceBurst_ == 0 && announceTimer_)
                announceTimer_->fireAfter(randomValue() % 15000 + 15000);
        } else if (type == RtmfpMulticastSeal::MemberHint && (flags_ & MemberUpdatesEnabled)) {
            addMemberHint(value, valueLength, 2);
        } else if (type == RtmfpMulticastSeal::AnnounceSoon) {
            soon = true;
        } else if (type == RtmfpMulticastSeal::StreamId) {
            streamId = value;
            streamIdLength = valueLength;
        } else if (type == RtmfpMulticastSeal::Fragment) {
            fragments.emplace_back(value, valueLength);
        } else if (type == RtmfpMulticastSeal::StreamDescriptor && (flags_ & MulticastEnabled)
                   && streamHandles_.size() < StreamLimit) {
            mesh_->onStreamAnnouncedBy(value, valueLength);
        }
    }
    // The data options name their stream; fragments of a stream not opened here are dropped.
    RtmfpMediaSubscriber* stream =
        streamId && !fragments.empty() ? mesh_->findStream(streamId, streamIdLength) : nullptr;
    if (stream) {
        stream->retain();
        uint32_t now = mesh_->engine()->now();
        for (auto& fragment : fragments) {
            if (hasLeft())
                break;
            stream->onFragmentMessage(nullptr, fragment.first, fragment.second);
            auto stats = streamStats_.find(stream);
            if (stats != streamStats_.end()) {
                stats->second->fragments += 1;
                stats->second->bytes += fragment.second;
                stats->second->addBytes(fragment.second, now);
            }
        }
        stream->release();
    }
    if (soon && !own && announceTimer_ && announceBurst_ == 0) {
        announceTimer_->fireAfter(randomValue() % 375 + 125);
        announceSkips_ = 5;
    }
    release();
}

bool RtmfpGroup::addMemberHint(const uint8_t* peerId, size_t length, int kind)
{
    RtmfpSocketAddress server;
    if (hasLeft() || !peerId || !length || length > UINT32_MAX || !manager_->serverAddress(&server))
        return false;
    RtmfpBuffer epd;
    appendOption(kPeerIdOption, peerId, static_cast<uint32_t>(length), &epd);
    const uint8_t* where[] = {server.sockaddrPointer()};
    return mesh_->learnPeer(epd.data(), epd.length(), where, 1, kind);
}

void RtmfpGroup::addStreamDescriptors(const std::vector<std::vector<uint8_t>>& descriptors)
{
    if (descriptors.empty() || hasLeft())
        return;
    pendingDescriptors_.insert(pendingDescriptors_.end(), descriptors.begin(), descriptors.end());
    if (descriptorTimer_)
        descriptorTimer_->fireAfter(0);
    else
        descriptorTimer_ = mesh_->engine()->startTimer(0, 0, [this](RtmfpTimer*, uint32_t) { openPendingStreams(); });
}

void RtmfpGroup::openPendingStreams()
{
    std::vector<std::vector<uint8_t>> pending;
    pending.swap(pendingDescriptors_);
    retain();
    for (const std::vector<uint8_t>& descriptor : pending) {
        if (hasLeft())
            break;
        if (RtmfpMediaStream* stream = mesh_->onStreamAnnouncedBy(descriptor.data(), descriptor.size()))
            stream->setIdleLimit(0);
    }
    release();
}

void RtmfpGroup::dropStreams()
{
    for (auto& entry : streamHandles_)
        entry.first->release();
    streamHandles_.clear();
    for (auto& entry : streamStats_)
        entry.second->release();
    streamStats_.clear();
    streamsByName_.clear();
    waiting_.clear();
}

bool RtmfpGroup::requestFragment(RtmfpMediaStream* stream, uint64_t sequence)
{
    RtmfpServerStreamLink* link = serverLink(stream);
    if (link && link->request(sequence))
        return true;
    stream->setServerMargin(0);
    return false;
}

RtmfpServerStreamLink* RtmfpGroup::serverLink(RtmfpMediaStream* stream) const
{
    auto at = serverLinks_.find(stream);
    return at == serverLinks_.end() ? nullptr : at->second;
}

bool RtmfpGroup::openServerChannel(const uint8_t* groupId, size_t length, RtmfpRecvFlow* serverFlow)
{
    if (serverSend_ || !serverFlow || hasLeft() || length > UINT32_MAX)
        return false;
    RtmfpFlowMetadata descriptor;
    descriptor.setMetadataKind(RtmfpFlowMetadata::GroupControl);
    serverSend_ = mesh_->engine()->openReturnFlow(serverFlow, &descriptor, kChannelCapacity, kChannelPriority, nullptr);
    if (!serverSend_)
        return false;
    serverSend_->setKind(RtmfpFlowMetadata::GroupControl);
    serverSend_->setListener(flowAdapter_);
    RtmfpBuffer opening;
    opening.append(&kChannelOpening, 1);
    if (appendOption(kChannelGroupId, groupId, static_cast<uint32_t>(length), &opening)
        && serverSend_->write(opening.data(), opening.length()))
        return true;
    serverSend_->close();
    serverSend_->release();
    serverSend_ = nullptr;
    return false;
}

void RtmfpGroup::onGroupFlow(RtmfpRecvFlow* flow)
{
    const RtmfpFlowMetadata* metadata = flow->metadata();
    if (hasLeft() || !metadata)
        return;
    flow->setKind(metadata->metadataKind());
    if (flow->kind() == RtmfpFlowMetadata::GroupControl) {
        if (serverReceive_ || !flow->accept(kServerReceiveCapacity, nullptr, RtmfpRecvFlow::InOrder))
            return;
        serverReceive_ = static_cast<RtmfpRecvFlow*>(flow->retain());
    } else if (flow->kind() == RtmfpFlowMetadata::SignatureFD) {
        if (flow->accept(kServerReceiveCapacity, nullptr, RtmfpRecvFlow::InOrder)
            && streamDataFlows_.insert(flow).second)
            flow->retain();
    }
}

void RtmfpGroup::onGroupMessage(RtmfpRecvFlow* flow, void* context, const uint8_t* bytes, size_t length)
{
    if (hasLeft())
        return;
    if (flow->kind() == RtmfpFlowMetadata::SignatureFD) {
        onServerStreamMessage(flow, static_cast<RtmfpServerStreamLink*>(context), bytes, length);
        return;
    }
    uint64_t type;
    size_t used;
    if (flow->kind() != RtmfpFlowMetadata::GroupControl || !(used = readVluChecked(bytes, &type, bytes + length)))
        return;
    if (type == ServerMemberHint)
        addMemberHint(bytes + used, length - used, 2);
    else if (type == ServerBootstrapPeer)
        addMemberHint(bytes + used, length - used, 0);
}

void RtmfpGroup::onServerStreamMessage(RtmfpRecvFlow* flow, RtmfpServerStreamLink* link, const uint8_t* bytes,
                                       size_t length)
{
    if (!link) {
        // The first message names the stream the flow feeds.
        if (streamDataFlows_.erase(flow))
            flow->release();
        RtmfpMediaStream* stream = mesh_->onStreamAnnouncedBy(bytes, length);
        if (!stream || hasLeft() || serverLinks_.count(stream)) {
            flow->close();
            return;
        }
        link = new RtmfpServerStreamLink(stream, flow);
        flow->setUserContext(link);
        flow->setDeliveryMode(RtmfpRecvFlow::AsComplete);
        serverLinks_[stream] = link;
        stream->setServerMargin(ServerMargin);
        return;
    }
    if (!length)
        return;
    RtmfpMediaStream* stream = link->stream();
    uint64_t value;
    switch (bytes[0]) {
    case RtmfpServerStreamLink::Fragment: {
        media::Fragment fragment;
        int stored = stream->onFragmentMessage(nullptr, bytes + 1, length - 1);
        if (stored == 1 && media::readFragment(bytes + 1, length - 1, &fragment))
            link->sendDuplicate(fragment.sequence);
        else if (stored == 0)
            link->countReceived(length - 1);
        break;
    }
    case RtmfpServerStreamLink::Available:
        if (readVluChecked(bytes + 1, &value, bytes + length))
            stream->announceAvailable(value);
        break;
    case RtmfpServerStreamLink::Statistics:
        link->sendStatistics(streamStats(stream));
        break;
    default:
        break;
    }
}

void RtmfpGroup::onGroupFlowClosed(RtmfpRecvFlow* flow, void* context)
{
    if (flow->kind() != RtmfpFlowMetadata::SignatureFD)
        return;
    auto* link = static_cast<RtmfpServerStreamLink*>(context);
    if (link) {
        closeServerLink(link->stream());
    } else if (streamDataFlows_.erase(flow)) {
        flow->release();
    }
}

void RtmfpGroup::onGroupFlowException(RtmfpSendFlow* flow, void* context)
{
    if (flow->kind() == RtmfpFlowMetadata::SignatureFC && context)
        static_cast<RtmfpServerStreamLink*>(context)->stream()->setServerMargin(0);
}

void RtmfpGroup::closeServerLink(RtmfpMediaStream* stream)
{
    auto at = serverLinks_.find(stream);
    if (at == serverLinks_.end())
        return;
    RtmfpServerStreamLink* link = at->second;
    serverLinks_.erase(at);
    link->close(streamStats(stream));
    link->release();
}

void RtmfpGroup::closeServerFlows()
{
    if (serverSend_) {
        serverSend_->close();
        serverSend_->release();
        serverSend_ = nullptr;
    }
    if (serverReceive_) {
        serverReceive_->close();
        serverReceive_->release();
        serverReceive_ = nullptr;
    }
    for (RtmfpRecvFlow* flow : streamDataFlows_) {
        flow->close();
        flow->release();
    }
    streamDataFlows_.clear();
    while (!serverLinks_.empty())
        closeServerLink(serverLinks_.begin()->first);
}

const RtmfpStreamStats* RtmfpGroup::streamStats(RtmfpMediaStream* stream) const
{
    auto at = streamStats_.find(stream);
    return at == streamStats_.end() ? nullptr : at->second;
}

std::vector<std::string> RtmfpGroup::streamNames() const
{
    std::vector<std::string> names;
    for (auto& entry : streamsByName_)
        names.push_back(entry.first);
    return names;
}

void RtmfpGroup::waitForStream(RtmfpGroupHandle* handle)
{
    if (!hasLeft() && handles_.count(handle))
        waiting_.insert(handle);
}

void RtmfpGroup::stopWaiting(RtmfpGroupHandle* handle)
{
    waiting_.erase(handle);
    for (auto& entry : streamHandles_)
        entry.second.erase(handle);
}

void RtmfpGroup::onStreamAnnounced(RtmfpMediaSubscriber* stream)
{
    if (!(flags_ & MulticastEnabled) || hasLeft()) {
        stream->close();
        return;
    }
    // Played in order from the start; the handles that play it attach on its first message.
    stream->start(nullptr, 0);
    const std::string& name = stream->streamKey();
    if (!streamHandles_.emplace(stream, std::set<RtmfpGroupHandle*>()).second)
        return;
    stream->retain();
    streamStats_[stream] = new RtmfpStreamStats(mesh_->engine()->now());
    std::set<RtmfpMediaStream*>& named = streamsByName_[name];
    named.insert(stream);
    if (named.size() != 1)
        return;
    retain();
    for (RtmfpGroupHandle* handle : handleList())
        handle->notifyStreamPublished(name);
    release();
}

void RtmfpGroup::onStreamData(RtmfpMediaStream* stream, const uint8_t* bytes, size_t length, uint64_t first,
                              uint64_t count)
{
    if (RtmfpServerStreamLink* link = serverLink(stream))
        link->countNotified(first, count, length);
    auto at = streamHandles_.find(stream);
    if (at == streamHandles_.end())
        return;
    retain();
    for (RtmfpGroupHandle* handle : std::vector<RtmfpGroupHandle*>(waiting_.begin(), waiting_.end()))
        if (handle->attachStream(stream, stream->streamKey())) {
            waiting_.erase(handle);
            streamHandles_[stream].insert(handle);
        }
    at = streamHandles_.find(stream);
    if (at != streamHandles_.end())
        for (RtmfpGroupHandle* handle : std::vector<RtmfpGroupHandle*>(at->second.begin(), at->second.end()))
            handle->notifyStreamMessage(stream, bytes, length, first, count);
    release();
}

void RtmfpGroup::onStreamEvent(RtmfpMediaStream* stream, int64_t value)
{
    auto at = streamHandles_.find(stream);
    if (at == streamHandles_.end())
        return;
    retain();
    for (RtmfpGroupHandle* handle : std::vector<RtmfpGroupHandle*>(at->second.begin(), at->second.end()))
        handle->notifyStreamEvent(stream, value);
    release();
}

void RtmfpGroup::onStreamGone(RtmfpMediaStream* stream)
{
    auto at = streamHandles_.find(stream);
    if (at == streamHandles_.end())
        return;
    retain();
    closeServerLink(stream);
    std::vector<RtmfpGroupHandle*> playing(at->second.begin(), at->second.end());
    streamHandles_.erase(at);
    auto stats = streamStats_.find(stream);
    if (stats != streamStats_.end()) {
        stats->second->release();
        streamStats_.erase(stats);
    }
    const std::string name = stream->streamKey();
    auto named = streamsByName_.find(name);
    bool lastOfName = false;
    if (named != streamsByName_.end()) {
        named->second.erase(stream);
        if (named->second.empty()) {
            streamsByName_.erase(named);
            lastOfName = true;
        }
    }
    for (RtmfpGroupHandle* handle : playing)
        handle->detachStream(stream);
    if (lastOfName && !hasLeft())
        for (RtmfpGroupHandle* handle : handleList())
            handle->notifyStreamUnpublished(name);
    stream->release();
    release();
}

bool RtmfpGroup::addHandle(RtmfpGroupHandle* handle)
{
    if (hasLeft() || !handles_.insert(handle).second)
        return false;
    handle->retain();
    return true;
}

void RtmfpGroup::removeHandle(RtmfpGroupHandle* handle)
{
    if (!handles_.erase(handle))
        return;
    stopWaiting(handle);
    retain();
    handle->release();
    if (handles_.empty())
        leave();
    release();
}

void RtmfpGroup::leave()
{
    if (hasLeft())
        return;
    retain();
    flags_ |= Left;
    mesh_->close();
    closeServerFlows();
    for (RtmfpGroupHandle* handle : handleList())
        handle->close();
    for (RtmfpGroupHandle* handle : handleList()) {
        handles_.erase(handle);
        handle->release();
    }
    dropStreams();
    for (RtmfpMulticastAddress* record : multicast_)
        manager_->unregisterMulticast(record);
    for (RtmfpTimer* timer : {announceTimer_, descriptorTimer_})
        if (timer)
            timer->cancel();
    pendingDescriptors_.clear();
    manager_->forgetGroup(groupIdText_, this);
    release();
}

void RtmfpGroup::onNeighborUp(const RtmfpRingId& ring, const RtmfpCertificate* certificate)
{
    RtmfpGroupNeighborInfo info;
    info.groupAddress = ringText(ring);
    RtmfpBuffer epd;
    if (certificate && mesh_->engine()->cryptoProvider()->peerIdOfCertificate(certificate, &epd) && epd.length() > 2)
        info.peerId = hexOf(epd.data() + 2, epd.length() - 2);
    neighbors_[info.groupAddress] = info;
    retain();
    for (RtmfpGroupHandle* handle : handleList())
        handle->notifyNeighborConnected(info.groupAddress, info.peerId);
    release();
}

void RtmfpGroup::onNeighborDown(const RtmfpRingId& ring)
{
    auto at = neighbors_.find(ringText(ring));
    if (at == neighbors_.end())
        return;
    RtmfpGroupNeighborInfo info = at->second;
    neighbors_.erase(at);
    retain();
    for (RtmfpGroupHandle* handle : handleList())
        handle->notifyNeighborDisconnected(info.groupAddress, info.peerId);
    release();
}

void RtmfpGroup::onCoverageChanged()
{
    RtmfpRingId start, end;
    mesh_->computeRange(&start, &end);
    coverageFrom_ = ringText(start);
    coverageTo_ = ringText(end);
    retain();
    for (RtmfpGroupHandle* handle : handleList())
        handle->notifyCoverageChanged();
    release();
}

void RtmfpGroup::onSendToMessage(const RtmfpRingId& from, bool fromLocal, const uint8_t* bytes, size_t length)
{
    if (!(flags_ & RoutingEnabled))
        return;
    std::string text = ringText(from);
    retain();
    for (RtmfpGroupHandle* handle : handleList())
        handle->notifyRouted(text, fromLocal, bytes, length);
    release();
}

bool RtmfpGroup::onPosting(const uint8_t* bytes, size_t length)
{
    if (!(flags_ & PostingEnabled))
        return false;
    retain();
    for (RtmfpGroupHandle* handle : handleList())
        handle->notifyPosting(bytes, length);
    release();
    return true;
}

void RtmfpGroup::onFetchSent(uint64_t index)
{
    for (RtmfpGroupHandle* handle : handleList())
        handle->notifyFetchSent(index);
}

void RtmfpGroup::onFetchFailed(uint64_t index)
{
    for (RtmfpGroupHandle* handle : handleList())
        handle->notifyFetchFailed(index);
}

void RtmfpGroup::onObjectRequest(uint64_t index, RtmfpObjectRequest* request)
{
    for (RtmfpGroupHandle* handle : handleList())
        handle->notifyObjectRequested(index, request);
}

void RtmfpGroup::onFetchResult(uint64_t index, const uint8_t* bytes, size_t length)
{
    for (RtmfpGroupHandle* handle : handleList())
        handle->notifyFetchResult(index, bytes, length);
}

} // namespace net
