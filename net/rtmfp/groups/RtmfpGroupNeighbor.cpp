#include "net/rtmfp/groups/RtmfpGroupNeighbor.h"

#include "net/rtmfp/RtmfpCryptoProvider.h"
#include "net/rtmfp/RtmfpEngine.h"
#include "net/rtmfp/RtmfpRecvFlow.h"
#include "net/rtmfp/RtmfpSendFlow.h"
#include "net/rtmfp/RtmfpSession.h"
#include "net/rtmfp/RtmfpTimer.h"
#include "net/rtmfp/RtmfpVlu.h"
#include "net/rtmfp/groups/RtmfpGroupDirectory.h"
#include "net/rtmfp/groups/RtmfpGroupMesh.h"
#include "net/rtmfp/groups/RtmfpGroupPeer.h"
#include "net/rtmfp/groups/RtmfpGroupSelection.h"
#include "net/rtmfp/groups/RtmfpMediaLink.h"
#include "net/rtmfp/groups/RtmfpMediaStream.h"
#include "net/rtmfp/groups/RtmfpPeerList.h"

#include <algorithm>

namespace net {

namespace {

constexpr uint64_t kGroupIdOption = 0;
constexpr uint64_t kAuthenticationOption = 1;
constexpr uint64_t kTargetPeerOption = 3;

void closeAndRelease(RtmfpFlow*& flow)
{
    if (!flow)
        return;
    flow->setUserContext(nullptr);
    flow->close();
    flow->release();
    flow = nullptr;
}

uint64_t roundedUpSeconds(uint32_t ms) { return (uint64_t(ms) + 999) / 1000; }

} // namespace

RtmfpGroupNeighbor::RtmfpGroupNeighbor(RtmfpGroupMesh* mesh, const RtmfpBuffer& peerId)
    : mesh_(static_cast<RtmfpGroupMesh*>(mesh->retain())), lastHintTime_(mesh->engine()->seconds()),
      connectedSince_(mesh->engine()->seconds())
{
    peerId_.appendBuffer(&peerId);
    mesh->engine()->cryptoProvider()->ringIdOf(peerId.data(), peerId.length(), &ringId_);
}

RtmfpGroupNeighbor::~RtmfpGroupNeighbor()
{
    for (RtmfpObjectRequest* request : pendingRequests_)
        request->release();
    for (RtmfpGroupPosting* posting : postingQueue_)
        posting->release();
    for (RtmfpRecvFlow* flow : mediaControlFlows_)
        flow->release();
    if (openTimer_) {
        openTimer_->cancel();
        openTimer_->release();
    }
    mesh_->release();
}

RtmfpSendFlow* RtmfpGroupNeighbor::openFlow(uint64_t type, int priority)
{
    if (!mainReceive_ || isClosed())
        return nullptr;
    RtmfpSendFlow* flow =
        mesh_->directory()->openGroupFlow(type, mainReceive_, nullptr, 0, FlowBufferBytes, priority, this);
    if (flow)
        flow->setKind(groupFlowKindOfType(type));
    return flow;
}

bool RtmfpGroupNeighbor::writeOn(RtmfpSendFlow* flow, const uint8_t* bytes, size_t length, int32_t startLimit)
{
    if (!flow)
        return false;
    int32_t limits[2] = {startLimit, RtmfpSendMessage::NoLimit};
    return flow->write(bytes, length, startLimit == RtmfpSendMessage::NoLimit ? nullptr : limits);
}

bool RtmfpGroupNeighbor::openMain(RtmfpRecvFlow* returnOn)
{
    if (mainSend_ || isClosed())
        return true;
    RtmfpGroupDirectory* directory = mesh_->directory();
    mainSend_ = directory->openGroupFlow(28, returnOn, peerId_.data(), peerId_.length(), FlowBufferBytes, 3, this);
    if (!mainSend_) {
        disconnect();
        return false;
    }
    mainSend_->setKind(GroupFlowMain);
    directory->registerNeighborFlow(this, mainSend_);
    if (!returnOn) {
        if (RtmfpGroupPeer* peer = mesh_->findOrCreatePeer(peerId_, false)) {
            std::vector<RtmfpSocketAddress*> now, later;
            for (const RtmfpAddressValue& address : peer->addresses())
                (address.value.origin() == 3 ? later : now).push_back(const_cast<RtmfpSocketAddress*>(&address.value));
            if (!now.empty())
                mainSend_->openTo(now, 0, 0);
            if (!later.empty() && mainSend_ && mainSend_->isOpen())
                mainSend_->openTo(later, 5000, 0);
        }
        if (!mainSend_ || !mainSend_->isOpen()) {
            disconnect();
            return false;
        }
    }
    openTimer_ = mesh_->engine()->startTimer(OpenLimit, 0, [this](RtmfpTimer*, uint32_t) {
        if (!(flags_ & Established))
            disconnect();
    });
    mainSend_->requestWritable();
    return true;
}

bool RtmfpGroupNeighbor::adoptHandshakeFlow(RtmfpRecvFlow* flow)
{
    if (mainReceive_ || isClosed())
        return false;
    if (!flow->accept(RtmfpGroupDirectory::HandshakeBufferBytes, this, RtmfpRecvFlow::InOrder) && !flow->isOpen())
        return false;
    mainReceive_ = static_cast<RtmfpRecvFlow*>(flow->retain());
    flow->setKind(GroupFlowMain);
    flow->setUserContext(this);
    if (mainSend_)
        mainSend_->requestWritable();
    return true;
}

bool RtmfpGroupNeighbor::onMainWritable()
{
    if (isClosed() || !mainSend_)
        return false;
    if (!(flags_ & HandshakeSent)) {
        RtmfpBuffer message;
        uint8_t type = Handshake;
        message.append(&type, 1);
        const RtmfpBuffer& groupId = mesh_->groupId();
        appendOption(kGroupIdOption, groupId.data(), groupId.length(), &message);
        if (const RtmfpBuffer* auth = mesh_->groupAuth()) {
            // Keyed over the nonce the far end holds as its own, so both ends compute one digest.
            uint8_t nonce[32];
            if (mainSend_->secondNonce(nonce, sizeof nonce) != sizeof nonce) {
                disconnect();
                return false;
            }
            uint8_t digest[32];
            mesh_->engine()->cryptoProvider()->hmac(auth->data(), auth->length(), nonce, sizeof nonce, digest);
            appendOption(kAuthenticationOption, digest, sizeof digest, &message);
        }
        appendOption(kTargetPeerOption, peerId_.data(), peerId_.length(), &message);
        if (!writeOn(mainSend_, message.data(), message.length()))
            return false;
        flags_ |= HandshakeSent;
    }
    if (mainReceive_ && !(flags_ & HelloSent)) {
        uint8_t hello = Hello;
        if (!writeOn(mainSend_, &hello, 1))
            return false;
        flags_ |= HelloSent;
        sendReceiveMode();
    }
    return false;
}

void RtmfpGroupNeighbor::tryEstablish()
{
    if ((flags_ & (Established | Closed)) || !mainSend_ || !(flags_ & HandshakeSent) || !mainReceive_)
        return;
    flags_ |= Established;
    connectedSince_ = mesh_->engine()->seconds();
    retain();
    mesh_->onNeighborUp(this);
    sendPeerList(false);
    if (!mesh_->wantRanges().isEmpty() || !mesh_->haveRanges().isEmpty())
        ensureReplication();
    release();
}

bool RtmfpGroupNeighbor::acceptFlow(RtmfpRecvFlow* flow, int64_t kind)
{
    if (isClosed())
        return false;
    tryEstablish();
    if (!isEstablished())
        return false;
    bool accepted = false;
    switch (kind) {
    case GroupFlowRouting:
        accepted = flow->accept(LargeReceiveBytes, this, RtmfpRecvFlow::InOrder);
        if (accepted)
            routingReceive_.push_back(static_cast<RtmfpRecvFlow*>(flow->retain()));
        break;
    case GroupFlowReplication:
        if (!replicationReceive_ && (accepted = flow->accept(LargeReceiveBytes, this, RtmfpRecvFlow::InOrder))) {
            replicationReceive_ = static_cast<RtmfpRecvFlow*>(flow->retain());
            flow->setRateWindow(30000);
        }
        break;
    case GroupFlowPostingControl:
        if (!postingControlReceive_ && (accepted = flow->accept(LargeReceiveBytes, this, RtmfpRecvFlow::InOrder)))
            postingControlReceive_ = static_cast<RtmfpRecvFlow*>(flow->retain());
        break;
    case GroupFlowPostingData:
        if (!postingDataReceive_ && (accepted = flow->accept(LargeReceiveBytes, this, RtmfpRecvFlow::AsComplete)))
            postingDataReceive_ = static_cast<RtmfpRecvFlow*>(flow->retain());
        break;
    case GroupFlowMediaControlIn:
        accepted = flow->accept(RtmfpGroupDirectory::HandshakeBufferBytes, this, RtmfpRecvFlow::InOrder);
        if (accepted)
            mediaControlFlows_.push_back(static_cast<RtmfpRecvFlow*>(flow->retain()));
        break;
    default:
        break;
    }
    return accepted;
}

void RtmfpGroupNeighbor::onMainMessage(RtmfpRecvFlow* flow, const uint8_t* bytes, size_t length)
{
    if (flow != mainReceive_ || !(flags_ & HandshakeSent) || isClosed() || !length)
        return;
    tryEstablish();
    if (RtmfpGroupPeer* peer = mesh_->findOrCreatePeer(peerId_, false))
        mesh_->touchPeer(peer, mesh_->engine()->seconds());
    switch (bytes[0]) {
    case PeerList:
        if (isEstablished())
            onPeerList(bytes + 1, length - 1);
        break;
    case SurplusHint:
        if (isEstablished() && mesh_->engine()->seconds() >= connectedSince_ + LongConnected) {
            std::vector<RtmfpGroupPeer*> wanted;
            mesh_->selectPeers(&wanted, mesh_->ownRingId(), true);
            if (std::none_of(wanted.begin(), wanted.end(),
                             [this](RtmfpGroupPeer* peer) { return peer->neighbor() == this; }))
                disconnect();
        }
        break;
    case ModeExact:
    case ModeNearest:
        if (bytes[0] == ModeNearest)
            flags_ |= PeerNearest;
        else
            flags_ &= static_cast<uint16_t>(~PeerNearest);
        mesh_->updateRange();
        break;
    default:
        break;
    }
}

void RtmfpGroupNeighbor::onPeerList(const uint8_t* body, size_t length)
{
    RtmfpPeerList list;
    const RtmfpSocketAddress* far = mainReceive_->session() ? &mainReceive_->session()->farAddress() : nullptr;
    if (!list.read(body, length, far))
        return;
    flags_ = static_cast<uint16_t>((flags_ & ~PeerCrowded) | (list.crowded ? PeerCrowded : 0));
    if (list.hasObserved) {
        hasObserved_ = true;
        observed_ = list.observed;
        observed_.value.setOrigin(2);
    }
    uint64_t now = mesh_->engine()->seconds();
    if (RtmfpGroupPeer* self = mesh_->findOrCreatePeer(peerId_, true))
        mesh_->setPeerAddresses(self, list.senderAddresses, list.hasOwnAddresses);
    uint64_t oldest = roundedUpSeconds(mesh_->peerRecordAge());
    RtmfpBuffer ownEpd;
    mesh_->engine()->cryptoProvider()->peerIdOfCertificate(mesh_->engine()->cryptoProvider()->ownCertificateObject(),
                                                           &ownEpd);
    for (const RtmfpPeerList::Entry& entry : list.entries) {
        if (entry.age > oldest || entry.peerId.empty() || entry.peerId.size() > UINT32_MAX)
            continue;
        RtmfpBuffer id(entry.peerId.data(), static_cast<uint32_t>(entry.peerId.size()));
        if (id.equals(&ownEpd))
            continue;
        RtmfpGroupPeer* peer = mesh_->findOrCreatePeer(id, true);
        if (!peer)
            continue;
        mesh_->touchPeer(peer, now > entry.age ? now - (entry.age + 1) : 0);
        if (!entry.addresses.empty())
            mesh_->setPeerAddresses(peer, entry.addresses, false);
    }
    retain();
    mesh_->onPeerListReceived();
    if (list.answerWanted)
        sendPeerList(false);
    release();
}

void RtmfpGroupNeighbor::sendPeerList(bool refresh)
{
    if (!isEstablished())
        return;
    std::vector<RtmfpGroupPeer*> peers;
    mesh_->selectPeers(&peers, ringId_, false);
    RtmfpPeerList list;
    list.answerWanted = refresh;
    list.crowded = mesh_->isCrowded();
    if (mainSend_->session()) {
        list.hasObserved = true;
        list.observed = RtmfpAddressValue(mainSend_->session()->farAddress());
    }
    mesh_->collectAddresses(&list.senderAddresses);
    list.hasOwnAddresses = !list.senderAddresses.empty();
    uint64_t now = mesh_->engine()->seconds();
    for (RtmfpGroupPeer* peer : peers) {
        if (peer->peerId().equals(&peerId_))
            continue;
        RtmfpPeerList::Entry entry;
        entry.peerId.assign(peer->peerId().data(), peer->peerId().data() + peer->peerId().length());
        entry.age = now > peer->lastSeen() ? now - peer->lastSeen() : 0;
        for (const RtmfpAddressValue& address : peer->addresses())
            if (!isIPv6LinkLocal(address.value) && entry.addresses.size() < RtmfpPeerList::MostAddresses)
                entry.addresses.push_back(address);
        list.entries.push_back(std::move(entry));
    }
    RtmfpBuffer message;
    if (list.write(&message))
        writeOn(mainSend_, message.data(), message.length());
}

void RtmfpGroupNeighbor::sendReceiveMode()
{
    if (!mainSend_ || isClosed())
        return;
    uint8_t mode = mesh_->receiveMode() == 1 ? ModeNearest : ModeExact;
    writeOn(mainSend_, &mode, 1);
}

void RtmfpGroupNeighbor::sendSurplusHint()
{
    uint64_t now = mesh_->engine()->seconds();
    if (!isEstablished() || now < lastHintTime_ + SurplusHintSpacing)
        return;
    uint8_t hint = SurplusHint;
    if (writeOn(mainSend_, &hint, 1))
        lastHintTime_ = now;
}

void RtmfpGroupNeighbor::dropIfLongConnected()
{
    if (isEstablished() && mesh_->engine()->seconds() >= connectedSince_ + LongConnected)
        disconnect();
}

bool RtmfpGroupNeighbor::sendRouted(const uint8_t* bytes, size_t length)
{
    if (!isEstablished())
        return false;
    if (!routingSend_)
        routingSend_ = openFlow(29, 2);
    return writeOn(routingSend_, bytes, length);
}

void RtmfpGroupNeighbor::onRoutedMessage(const uint8_t* bytes, size_t length)
{
    if (isEstablished())
        mesh_->deliverRouted(ringId_, bytes, length);
}

bool RtmfpGroupNeighbor::writeRanges(uint8_t type, const RtmfpRangeSet& ranges)
{
    struct Writer {
        RtmfpBuffer message;
        uint64_t previousEnd = 0;
        bool first = true;
    } writer;
    writer.message.append(&type, 1);
    ranges.forEachRange(
        [](uint64_t start, uint64_t end, void* data) {
            auto* w = static_cast<Writer*>(data);
            appendVlu(w->first ? start : start - w->previousEnd - 2, &w->message);
            appendVlu(end - start, &w->message);
            w->previousEnd = end;
            w->first = false;
            return true;
        },
        &writer);
    return writeOn(replicationSend_, writer.message.data(), writer.message.length());
}

void RtmfpGroupNeighbor::readRanges(const uint8_t* p, const uint8_t* end, RtmfpRangeSet* out) const
{
    uint64_t start;
    size_t used = readVluChecked(p, &start, end);
    if (!used)
        return;
    p += used;
    if (p == end) {
        out->addValue(start);
        return;
    }
    while (p < end) {
        uint64_t span;
        if (!(used = readVluChecked(p, &span, end)) || span > UINT64_MAX - start)
            return;
        p += used;
        out->addRange(start, start + span);
        if (p == end)
            return;
        uint64_t gap;
        if (!(used = readVluChecked(p, &gap, end)))
            return;
        p += used;
        uint64_t previousEnd = start + span;
        if (gap > UINT64_MAX - 2 - previousEnd)
            return;
        start = previousEnd + gap + 2;
    }
}

void RtmfpGroupNeighbor::sendIndex(uint8_t type, uint64_t index)
{
    uint8_t message[11] = {type};
    size_t n = 1 + writeVlu(index, message + 1);
    writeOn(replicationSend_, message, n);
}

bool RtmfpGroupNeighbor::ensureReplication()
{
    if (replicationSend_)
        return true;
    if (!isEstablished() || !(replicationSend_ = openFlow(21, 0)))
        return false;
    mesh_->directory()->registerNeighborFlow(this, replicationSend_);
    writeRanges(Have, mesh_->haveRanges());
    uint8_t interest = (flags_ & InterestedInPeer) ? Interested : NotInterested;
    writeOn(replicationSend_, &interest, 1);
    return true;
}

void RtmfpGroupNeighbor::announceHave(uint64_t first, uint64_t last, bool add)
{
    if (!isEstablished())
        return;
    if (!replicationSend_) {
        // Opening sends every held range, this change among them.
        ensureReplication();
        return;
    }
    uint8_t message[21] = {add ? Have : HaveNot};
    size_t n = 1 + writeVlu(first, message + 1);
    if (last > first)
        n += writeVlu(last - first, message + n);
    writeOn(replicationSend_, message, n);
}

void RtmfpGroupNeighbor::reconsiderInterest()
{
    if (!isEstablished())
        return;
    RtmfpRangeSet overlap;
    overlap.unite(&peerHave_);
    overlap.intersect(&mesh_->wantRanges());
    bool interested = !overlap.isEmpty();
    if (interested == bool(flags_ & InterestedInPeer))
        return;
    flags_ = static_cast<uint16_t>(interested ? (flags_ | InterestedInPeer) : (flags_ & ~InterestedInPeer));
    if (!replicationSend_) {
        ensureReplication();
        return;
    }
    uint8_t message = interested ? Interested : NotInterested;
    writeOn(replicationSend_, &message, 1);
}

void RtmfpGroupNeighbor::requestObjects()
{
    if (!(flags_ & SelectedByPeer) || !isEstablished() || !replicationSend_ || !(flags_ & InterestedInPeer))
        return;
    if (requested_.valueCount() >= MostOutstanding)
        return;
    RtmfpRangeSet candidates;
    candidates.unite(&mesh_->wantRanges());
    candidates.subtract(&mesh_->requestedObjects());
    candidates.intersect(&peerHave_);
    retain();
    while (!candidates.isEmpty() && requested_.valueCount() < MostOutstanding && !isClosed()) {
        uint64_t index = candidates.lowest();
        if (mesh_->replicationStrategy() == 1)
            index = candidates.highest();
        else if (mesh_->replicationStrategy() == 2 && !mesh_->rarestOf(candidates, &index))
            index = candidates.lowest();
        candidates.removeValue(index);
        if (mesh_->beforeObjectRequest(index)) {
            sendIndex(ObjectRequest, index);
            requested_.addValue(index);
        }
    }
    release();
}

void RtmfpGroupNeighbor::onReplicationMessage(const uint8_t* bytes, size_t length)
{
    if (!isEstablished() || !length)
        return;
    const uint8_t* end = bytes + length;
    uint64_t index = 0;
    bool hasIndex = length > 1 && readVluChecked(bytes + 1, &index, end);
    retain();
    switch (bytes[0]) {
    case Have:
    case HaveNot: {
        RtmfpRangeSet ranges;
        readRanges(bytes + 1, end, &ranges);
        if (bytes[0] == Have)
            peerHave_.unite(&ranges);
        else
            peerHave_.subtract(&ranges);
        bool interested = flags_ & InterestedInPeer;
        if ((bytes[0] == Have) != interested)
            reconsiderInterest();
        requestObjects();
        break;
    }
    case Interested:
        flags_ |= PeerInterested;
        break;
    case NotInterested:
        flags_ &= static_cast<uint16_t>(~PeerInterested);
        break;
    case Deselect:
        flags_ &= static_cast<uint16_t>(~SelectedByPeer);
        break;
    case Select:
        flags_ |= SelectedByPeer;
        requestObjects();
        break;
    case ObjectData:
        if (hasIndex && requested_.contains(index)) {
            requested_.removeValue(index);
            size_t used = readVluChecked(bytes + 1, &index, end);
            mesh_->onObjectData(index, bytes + 1 + used, length - 1 - used);
            requestObjects();
        }
        break;
    case ObjectDenied:
        if (hasIndex && requested_.contains(index)) {
            requested_.removeValue(index);
            mesh_->onObjectRequestEnded(this, index);
        }
        break;
    case ObjectRequest:
        if (!hasIndex)
            break;
        if (!(flags_ & SelectedPeer)) {
            sendIndex(ObjectDenied, index);
            break;
        }
        pendingRequests_.push_back(new RtmfpObjectRequest(this, index));
        if (!(flags_ & RequestWithApplication) && replicationSend_)
            replicationSend_->requestWritable();
        break;
    default:
        break;
    }
    release();
}

bool RtmfpGroupNeighbor::onReplicationWritable()
{
    if (!(flags_ & RequestWithApplication) && !pendingRequests_.empty() && isEstablished())
        handNextRequest();
    // An answer given during the call asks again from inside it, which the flow would forget.
    return !(flags_ & RequestWithApplication) && !pendingRequests_.empty() && isEstablished();
}

void RtmfpGroupNeighbor::handNextRequest()
{
    RtmfpObjectRequest* request = pendingRequests_.front();
    pendingRequests_.pop_front();
    flags_ |= RequestWithApplication;
    mesh_->onObjectRequested(request);
    request->release();
}

void RtmfpGroupNeighbor::writeObject(uint64_t index, const uint8_t* bytes, size_t length)
{
    if (replicationSend_ && !isClosed()) {
        RtmfpBuffer message;
        uint8_t type = ObjectData;
        message.append(&type, 1);
        appendVlu(index, &message);
        if (length <= UINT32_MAX - message.length())
            message.append(bytes, static_cast<uint32_t>(length));
        writeOn(replicationSend_, message.data(), message.length());
    }
    flags_ &= static_cast<uint16_t>(~RequestWithApplication);
    if (!pendingRequests_.empty() && replicationSend_)
        replicationSend_->requestWritable();
}

void RtmfpGroupNeighbor::denyObject(uint64_t index)
{
    if (replicationSend_ && !isClosed())
        sendIndex(ObjectDenied, index);
    flags_ &= static_cast<uint16_t>(~RequestWithApplication);
    if (++denials_ >= 3 && (flags_ & SelectedPeer))
        deselect();
    if (!pendingRequests_.empty() && replicationSend_)
        replicationSend_->requestWritable();
}

void RtmfpGroupNeighbor::select()
{
    if ((flags_ & SelectedPeer) || !isEstablished() || !ensureReplication())
        return;
    uint8_t message = Select;
    writeOn(replicationSend_, &message, 1);
    flags_ |= SelectedPeer;
    denials_ = 0;
}

void RtmfpGroupNeighbor::deselect()
{
    if (!(flags_ & SelectedPeer))
        return;
    uint8_t message = Deselect;
    writeOn(replicationSend_, &message, 1);
    flags_ &= static_cast<uint16_t>(~SelectedPeer);
    std::deque<RtmfpObjectRequest*> queued;
    queued.swap(pendingRequests_);
    for (RtmfpObjectRequest* request : queued) {
        sendIndex(ObjectDenied, request->index);
        request->release();
    }
}

void RtmfpGroupNeighbor::queuePosting(RtmfpGroupPosting* posting)
{
    if (isClosed())
        return;
    postingQueue_.push_back(static_cast<RtmfpGroupPosting*>(posting->retain()));
}

size_t RtmfpGroupNeighbor::relayPostings()
{
    std::deque<RtmfpGroupPosting*> queue;
    queue.swap(postingQueue_);
    RtmfpBuffer announcement;
    uint8_t type = Announce;
    announcement.append(&type, 1);
    size_t count = 0;
    for (RtmfpGroupPosting* posting : queue) {
        if (isEstablished() && (posting->flags & RtmfpGroupPosting::HasData) && !posting->holders.count(this)) {
            if (posting->data.size() > 2 * RtmfpGroupPosting::IdBytes) {
                announcement.append(posting->id, RtmfpGroupPosting::IdBytes);
                ++count;
            } else {
                if (!postingDataSend_)
                    postingDataSend_ = openFlow(25, 1);
                if (writeOn(postingDataSend_, posting->data.data(), posting->data.size()))
                    ++count;
            }
        }
        posting->release();
    }
    if (announcement.length() > 1) {
        if (!postingControlSend_)
            postingControlSend_ = openFlow(24, 1);
        writeOn(postingControlSend_, announcement.data(), announcement.length());
    }
    return count;
}

bool RtmfpGroupNeighbor::fetchPosting(RtmfpGroupPosting* posting)
{
    if (!isEstablished())
        return false;
    if (!postingControlSend_)
        postingControlSend_ = openFlow(24, 1);
    uint8_t message[1 + RtmfpGroupPosting::IdBytes] = {Fetch};
    std::copy(posting->id, posting->id + RtmfpGroupPosting::IdBytes, message + 1);
    if (!writeOn(postingControlSend_, message, sizeof message, 5000))
        return false;
    posting->fetchingFrom = this;
    RtmfpGroupMesh* mesh = mesh_;
    posting->retain();
    posting->fetchTimer = mesh_->engine()->startTimer(
        postingControlSend_->retransmissionTimeout() + 10000, 0, [mesh, posting](RtmfpTimer*, uint32_t) {
            posting->fetchingFrom = nullptr;
            mesh->tryFetch(posting);
        });
    posting->release();
    return posting->fetchTimer != nullptr;
}

void RtmfpGroupNeighbor::onPostingControlMessage(const uint8_t* bytes, size_t length)
{
    if (!isEstablished() || !length)
        return;
    constexpr size_t idBytes = RtmfpGroupPosting::IdBytes;
    retain();
    if (bytes[0] == Announce) {
        for (size_t at = 1; at + idBytes <= length; at += idBytes) {
            RtmfpGroupPosting* posting = mesh_->findOrCreatePosting(bytes + at, idBytes, true);
            if (!posting)
                continue;
            posting->holders.insert(this);
            mesh_->queueFetch(posting);
        }
    } else if (length >= 1 + idBytes) {
        RtmfpGroupPosting* posting = mesh_->findOrCreatePosting(bytes + 1, idBytes, false);
        if (bytes[0] == Fetch) {
            if (posting && (posting->flags & RtmfpGroupPosting::HasData)) {
                if (!postingDataSend_)
                    postingDataSend_ = openFlow(25, 1);
                int32_t limit = postingDataSend_ ? int32_t(postingDataSend_->smoothedRtt() + 5000) : 5000;
                writeOn(postingDataSend_, posting->data.data(), posting->data.size(), limit);
            } else {
                if (!postingControlSend_)
                    postingControlSend_ = openFlow(24, 1);
                uint8_t answer[1 + idBytes] = {NotHeld};
                std::copy(bytes + 1, bytes + 1 + idBytes, answer + 1);
                writeOn(postingControlSend_, answer, sizeof answer);
            }
        } else if (posting && (bytes[0] == NotHeld || bytes[0] == NotHeldKeep)) {
            if (bytes[0] == NotHeld)
                posting->holders.erase(this);
            if (posting->fetchingFrom == this && posting->fetchTimer)
                posting->fetchTimer->setDueTime(mesh_->engine()->now());
        }
    }
    release();
}

void RtmfpGroupNeighbor::onMediaControlMessage(RtmfpRecvFlow* flow, const uint8_t* bytes, size_t length)
{
    auto at = std::find(mediaControlFlows_.begin(), mediaControlFlows_.end(), flow);
    if (at == mediaControlFlows_.end())
        return;
    mediaControlFlows_.erase(at);
    retain();
    // The first message is the stream's descriptor; the stream's link for this neighbor takes the flow.
    RtmfpMediaStream* stream = isEstablished() ? mesh_->onStreamAnnouncedBy(bytes, length) : nullptr;
    RtmfpMediaLink* link = stream && stream->acceptsDataLinks() ? stream->linkFor(this, true) : nullptr;
    if (link)
        link->adoptControlIn(flow);
    else
        flow->close();
    flow->release();
    release();
}

void RtmfpGroupNeighbor::onPostingData(const uint8_t* bytes, size_t length)
{
    if (isEstablished())
        mesh_->receivePosting(bytes, length, this);
}

double RtmfpGroupNeighbor::replicationSendRate() const { return replicationSend_ ? replicationSend_->sendRate() : 0; }

double RtmfpGroupNeighbor::replicationReceiveRate() const
{
    return replicationReceive_ ? replicationReceive_->sendRate() : 0;
}

double RtmfpGroupNeighbor::mainRoundTrip() const { return mainSend_ ? mainSend_->smoothedRtt() : 1e12; }

void RtmfpGroupNeighbor::addTraffic(double* figures) const
{
    auto rate = [](const RtmfpFlow* flow) { return flow ? flow->sendRate() : 0.0; };
    figures[0] += rate(postingDataSend_);
    figures[1] += rate(postingControlSend_);
    figures[2] += rate(postingDataReceive_);
    figures[3] += rate(postingControlReceive_);
    figures[4] += rate(routingSend_);
    for (const RtmfpRecvFlow* flow : routingReceive_)
        figures[5] += rate(flow);
    figures[6] += rate(replicationSend_);
    figures[7] += rate(replicationReceive_);
}

void RtmfpGroupNeighbor::onFlowClosed(RtmfpFlow* flow, int64_t kind, bool receiving)
{
    if (isClosed())
        return;
    if (kind == GroupFlowMediaControlIn && receiving) {
        auto at = std::find(mediaControlFlows_.begin(), mediaControlFlows_.end(), flow);
        if (at != mediaControlFlows_.end()) {
            (*at)->setUserContext(nullptr);
            (*at)->release();
            mediaControlFlows_.erase(at);
        }
        return;
    }
    if (kind == GroupFlowRouting) {
        if (receiving) {
            auto at = std::find(routingReceive_.begin(), routingReceive_.end(), flow);
            if (at != routingReceive_.end()) {
                (*at)->setUserContext(nullptr);
                (*at)->release();
                routingReceive_.erase(at);
            }
            return;
        }
    }
    disconnect();
}

void RtmfpGroupNeighbor::endOutstandingRequests()
{
    flags_ &= static_cast<uint16_t>(~SelectedByPeer);
    while (!requested_.isEmpty()) {
        uint64_t index = requested_.lowest();
        requested_.removeValue(index);
        mesh_->onObjectRequestEnded(this, index);
    }
}

void RtmfpGroupNeighbor::disconnect()
{
    if (isClosed())
        return;
    retain();
    bool wasConnected = flags_ & Established;
    flags_ |= Closed;
    if (openTimer_)
        openTimer_->cancel();
    if (mainSend_)
        mesh_->directory()->unregisterNeighborFlow(mainSend_);
    if (replicationSend_)
        mesh_->directory()->unregisterNeighborFlow(replicationSend_);
    RtmfpFlow* flows[] = {mainSend_, mainReceive_, routingSend_, replicationSend_, replicationReceive_,
                          postingControlSend_, postingControlReceive_, postingDataSend_, postingDataReceive_};
    mainSend_ = nullptr, mainReceive_ = nullptr, routingSend_ = nullptr, replicationSend_ = nullptr;
    replicationReceive_ = nullptr, postingControlSend_ = nullptr, postingControlReceive_ = nullptr;
    postingDataSend_ = nullptr, postingDataReceive_ = nullptr;
    for (RtmfpFlow* flow : flows)
        closeAndRelease(flow);
    for (RtmfpRecvFlow* flow : routingReceive_) {
        RtmfpFlow* f = flow;
        closeAndRelease(f);
    }
    routingReceive_.clear();
    for (RtmfpObjectRequest* request : pendingRequests_)
        request->release();
    pendingRequests_.clear();
    // Outstanding requests end at once: their data could only come on the flow just closed.
    endOutstandingRequests();
    for (RtmfpGroupPosting* posting : postingQueue_)
        posting->release();
    postingQueue_.clear();
    for (RtmfpRecvFlow* flow : mediaControlFlows_) {
        RtmfpFlow* f = flow;
        closeAndRelease(f);
    }
    mediaControlFlows_.clear();
    mesh_->onNeighborGone(this, wasConnected);
    release();
}

} // namespace net
