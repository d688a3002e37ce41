#include "net/rtmfp/groups/RtmfpGroupMesh.h"

#include "net/rtmfp/RtmfpCryptoProvider.h"
#include "net/rtmfp/RtmfpEngine.h"
#include "net/rtmfp/RtmfpRecvFlow.h"
#include "net/rtmfp/RtmfpSendFlow.h"
#include "net/rtmfp/RtmfpSession.h"
#include "net/rtmfp/RtmfpSha256.h"
#include "net/rtmfp/RtmfpTimer.h"
#include "net/rtmfp/groups/RtmfpGroupDirectory.h"
#include "net/rtmfp/groups/RtmfpGroupNeighbor.h"
#include "net/rtmfp/groups/RtmfpGroupPeer.h"
#include "net/rtmfp/groups/RtmfpMediaStream.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace net {

namespace {

std::string keyOf(const RtmfpBuffer& bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.length());
}

std::string keyOf(const uint8_t* bytes, size_t length) { return std::string(reinterpret_cast<const char*>(bytes), length); }

void stopTimer(RtmfpTimer*& timer)
{
    if (timer) {
        timer->cancel();
        timer->release();
        timer = nullptr;
    }
}

// Clockwise distance from `from` to `to`.
RtmfpRingId clockwise(const RtmfpRingId& from, const RtmfpRingId& to)
{
    RtmfpRingId d;
    RtmfpRingId::subtract(to, from, d);
    return d;
}

RtmfpRingId shorter(const RtmfpRingId& a, const RtmfpRingId& b)
{
    RtmfpRingId d;
    RtmfpRingId::ringDistance(a, b, d);
    return d;
}

} // namespace

void RtmfpGroupListener::onObjectRequested(RtmfpGroupMesh* mesh, void*, uint64_t, RtmfpObjectRequest* request)
{
    mesh->denyRequestedObject(request);
}

void RtmfpGroupListener::onStreamAnnounced(RtmfpGroupMesh*, void*, RtmfpMediaSubscriber* stream) { stream->close(); }

RtmfpGroupPosting::~RtmfpGroupPosting() { cancelFetch(); }

void RtmfpGroupPosting::cancelFetch()
{
    stopTimer(fetchTimer);
    fetchingFrom = nullptr;
}

RtmfpObjectRequest::RtmfpObjectRequest(RtmfpGroupNeighbor* neighbor, uint64_t index)
    : neighbor(static_cast<RtmfpGroupNeighbor*>(neighbor->retain())), index(index)
{
}

RtmfpObjectRequest::~RtmfpObjectRequest() { neighbor->release(); }

RtmfpGroupMesh::RtmfpGroupMesh(RtmfpGroupDirectory* directory, const uint8_t* groupId, size_t groupIdLength,
                               const uint8_t* groupAuth, size_t groupAuthLength, RtmfpGroupListener* listener,
                               void* context)
    : engine_(directory->engine()), directory_(directory), listener_(listener), context_(context),
      lastTopologyRun_(directory->engine()->now() - 1)
{
    groupId_.append(groupId, static_cast<uint32_t>(groupIdLength));
    if (groupAuth && groupAuthLength)
        groupAuth_.append(groupAuth, static_cast<uint32_t>(groupAuthLength));
    updateRange();
}

RtmfpGroupMesh::~RtmfpGroupMesh()
{
    cancelTimers();
    for (auto& entry : postings_)
        entry.second->release();
    for (auto& entry : peers_)
        entry.second->release();
    for (auto& entry : neighborsByPeerId_)
        entry.second->release();
    for (RtmfpObjectRequest* request : pendingRequests_)
        request->release();
    for (auto& entry : streams_)
        entry.second->release();
}

bool RtmfpGroupMesh::start()
{
    topologyTimer_ = engine_->startTimer(TopologyInterval, 0, [this](RtmfpTimer*, uint32_t) { onTopologyTick(); });
    pruneTimer_ = engine_->startTimer(PruneInterval, PruneInterval, [this](RtmfpTimer*, uint32_t) { onPruneTick(); });
    if (!topologyTimer_ || !pruneTimer_) {
        stopTimer(topologyTimer_);
        stopTimer(pruneTimer_);
        return false;
    }
    return true;
}

void RtmfpGroupMesh::cancelTimers()
{
    for (RtmfpTimer** timer : {&topologyTimer_, &pruneTimer_, &fetchTimer_, &relayTimer_, &expiryTimer_})
        stopTimer(*timer);
}

const RtmfpRingId& RtmfpGroupMesh::ownRingId() const { return directory_->ownRingId(); }

void RtmfpGroupMesh::close()
{
    if (closed_)
        return;
    retain();
    closed_ = true;
    listener_->onGroupClosed(this, context_);
    leave();
    release();
}

void RtmfpGroupMesh::leave()
{
    retain();
    closed_ = true;
    std::vector<RtmfpGroupNeighbor*> neighbors;
    for (auto& entry : neighborsByPeerId_)
        neighbors.push_back(static_cast<RtmfpGroupNeighbor*>(entry.second->retain()));
    for (RtmfpGroupNeighbor* neighbor : neighbors) {
        neighbor->disconnect();
        neighbor->release();
    }
    std::vector<RtmfpMediaStream*> streams;
    for (auto& entry : streams_)
        streams.push_back(static_cast<RtmfpMediaStream*>(entry.second->retain()));
    for (RtmfpMediaStream* stream : streams) {
        stream->close();
        stream->release();
    }
    for (auto& entry : postings_)
        entry.second->release();
    postings_.clear();
    fetchQueue_.clear();
    ageQueue_.clear();
    cancelTimers();
    for (RtmfpObjectRequest* request : pendingRequests_)
        request->release();
    pendingRequests_.clear();
    directory_->removeMesh(this);
    release();
}

void RtmfpGroupMesh::setReceiveMode(int mode)
{
    if (closed_ || (mode != 0 && mode != 1))
        return;
    if (mode != receiveMode_) {
        receiveMode_ = mode;
        for (RtmfpGroupNeighbor* neighbor : ring_)
            neighbor->sendReceiveMode();
    }
    updateRange();
}

double RtmfpGroupMesh::estimatedMemberCount() const
{
    std::vector<const RtmfpRingId*> ring;
    for (RtmfpGroupNeighbor* neighbor : ring_)
        ring.push_back(&neighbor->ringId());
    return net::estimatedMemberCount(ring.data(), ring.size());
}

void RtmfpGroupMesh::computeRange(RtmfpRingId* start, RtmfpRingId* end) const
{
    const RtmfpRingId& own = ownRingId();
    if (receiveMode_ == 0) {
        start->copyFrom(own);
        end->copyFrom(own);
        return;
    }
    const RtmfpGroupNeighbor* first = nullptr;
    const RtmfpGroupNeighbor* last = nullptr;
    for (RtmfpGroupNeighbor* neighbor : ring_) {
        if (!(neighbor->flags() & RtmfpGroupNeighbor::PeerNearest))
            continue;
        if (!first)
            first = neighbor;
        last = neighbor;
    }
    if (!first) {
        RtmfpRingId half, one;
        half.setHalf();
        one.setOne();
        RtmfpRingId::add(own, half, *start);
        RtmfpRingId::subtract(*start, one, *end);
        return;
    }
    RtmfpRingId back = clockwise(last->ringId(), own), ahead = clockwise(own, first->ringId()), halved;
    RtmfpRingId::shiftRightOne(back, halved);
    RtmfpRingId::subtract(own, halved, *start);
    RtmfpRingId::shiftRightOne(ahead, halved);
    RtmfpRingId::add(own, halved, *end);
}

void RtmfpGroupMesh::updateRange()
{
    RtmfpRingId start, end;
    computeRange(&start, &end);
    if (RtmfpRingId::equals(start, rangeStart_) && RtmfpRingId::equals(end, rangeEnd_))
        return;
    rangeStart_.copyFrom(start);
    rangeEnd_.copyFrom(end);
    if (!closed_)
        listener_->onRangeChanged(this, context_);
}

RtmfpGroupNeighbor* RtmfpGroupMesh::routeStep(const RtmfpRingId& key, const RtmfpRingId& low,
                                              const RtmfpRingId& high, bool* here) const
{
    *here = false;
    RtmfpRingId best;
    best.setMax();
    const RtmfpRingId& own = ownRingId();
    if (RtmfpRingId::inArc(low, high, key) && (receiveMode_ == 1 || RtmfpRingId::equals(key, own))) {
        *here = true;
        best.copyFrom(shorter(key, own));
    }
    RtmfpGroupNeighbor* chosen = nullptr;
    for (RtmfpGroupNeighbor* neighbor : ring_) {
        if (!RtmfpRingId::inArc(low, high, neighbor->ringId()))
            continue;
        RtmfpRingId d = shorter(key, neighbor->ringId());
        bool nearest = neighbor->flags() & RtmfpGroupNeighbor::PeerNearest;
        if ((nearest && RtmfpRingId::less(d, best)) || d.isZero()) {
            best.copyFrom(d);
            chosen = neighbor;
            *here = false;
        }
    }
    return chosen;
}

int RtmfpGroupMesh::sendToNearest(const RtmfpRingId& key, const RtmfpRingId& low, const RtmfpRingId& high,
                                  const uint8_t* bytes, size_t length)
{
    if (closed_ || (length && !bytes))
        return -2;
    bool here = false;
    RtmfpGroupNeighbor* neighbor = routeStep(key, low, high, &here);
    if (neighbor)
        return neighbor->sendRouted(bytes, length) ? 0 : -2;
    if (!here)
        return -1;
    listener_->onSendToMessage(this, context_, ownRingId(), true, bytes, length);
    return 1;
}

int RtmfpGroupMesh::sendToNeighbor(int which, const uint8_t* bytes, size_t length)
{
    if (closed_ || (length && !bytes))
        return -2;
    if (ring_.empty())
        return -1;
    if (which == 0)
        return ring_.front()->sendRouted(bytes, length) ? 0 : -2;
    if (which == 1)
        return ring_.back()->sendRouted(bytes, length) ? 0 : -2;
    if (which != 2)
        return -2;
    bool any = false;
    for (RtmfpGroupNeighbor* neighbor : std::vector<RtmfpGroupNeighbor*>(ring_.begin(), ring_.end()))
        any |= neighbor->sendRouted(bytes, length);
    return any ? 0 : -1;
}

void RtmfpGroupMesh::deliverRouted(const RtmfpRingId& from, const uint8_t* bytes, size_t length)
{
    if (!closed_)
        listener_->onSendToMessage(this, context_, from, false, bytes, length);
}

// Postings.

RtmfpGroupPosting* RtmfpGroupMesh::findOrCreatePosting(const uint8_t* id, size_t length, bool create)
{
    if (length != RtmfpGroupPosting::IdBytes || closed_)
        return nullptr;
    std::string key = keyOf(id, length);
    auto at = postings_.find(key);
    if (at != postings_.end())
        return at->second;
    if (!create)
        return nullptr;
    auto* posting = new RtmfpGroupPosting();
    std::memcpy(posting->id, id, length);
    posting->created = engine_->now();
    postings_[key] = posting;
    ageQueue_.push_back(posting);
    if (!expiryTimer_)
        expiryTimer_ =
            engine_->startTimer(PostingLifetime, 0, [this](RtmfpTimer*, uint32_t) { onExpiryTimer(); });
    return posting;
}

void RtmfpGroupMesh::forgetPosting(RtmfpGroupPosting* posting)
{
    auto queued = std::find(fetchQueue_.begin(), fetchQueue_.end(), posting);
    if (queued != fetchQueue_.end())
        fetchQueue_.erase(queued);
    postings_.erase(keyOf(posting->id, RtmfpGroupPosting::IdBytes));
    posting->cancelFetch();
    posting->release();
}

void RtmfpGroupMesh::onExpiryTimer()
{
    uint32_t now = engine_->now();
    while (!ageQueue_.empty() && !timeBefore(now, ageQueue_.front()->created + PostingLifetime)) {
        RtmfpGroupPosting* posting = ageQueue_.front();
        ageQueue_.pop_front();
        forgetPosting(posting);
    }
    if (ageQueue_.empty()) {
        stopTimer(expiryTimer_);
        return;
    }
    expiryTimer_->fireAfter(ageQueue_.front()->created + PostingLifetime - now);
}

bool RtmfpGroupMesh::post(const uint8_t* bytes, size_t length, bool noRelay)
{
    if (closed_ || (!bytes && length))
        return false;
    uint8_t digest[RtmfpSha256::DigestBytes];
    sha256(bytes, length, digest);
    RtmfpGroupPosting* posting = findOrCreatePosting(digest, RtmfpGroupPosting::IdBytes, true);
    if (!posting)
        return false;
    if (!(posting->flags & RtmfpGroupPosting::HasData)) {
        posting->data.assign(bytes, bytes + length);
        posting->flags |= RtmfpGroupPosting::HasData;
    }
    if (!noRelay)
        relay(posting);
    return true;
}

void RtmfpGroupMesh::receivePosting(const uint8_t* bytes, size_t length, RtmfpGroupNeighbor* neighbor)
{
    uint8_t digest[RtmfpSha256::DigestBytes];
    sha256(bytes, length, digest);
    RtmfpGroupPosting* posting = findOrCreatePosting(digest, RtmfpGroupPosting::IdBytes, true);
    if (!posting)
        return;
    posting->holders.insert(neighbor);
    if (posting->flags & RtmfpGroupPosting::HasData)
        return;
    posting->retain();
    bool relayOn = listener_->onPosting(this, context_, bytes, length);
    if (!closed_) {
        posting->data.assign(bytes, bytes + length);
        posting->flags |= RtmfpGroupPosting::HasData;
        posting->cancelFetch();
        if (relayOn)
            relay(posting);
    }
    posting->release();
}

void RtmfpGroupMesh::relay(RtmfpGroupPosting* posting)
{
    for (RtmfpGroupNeighbor* neighbor : neighborsForRelay_)
        neighbor->queuePosting(posting);
    armRelay();
}

void RtmfpGroupMesh::armRelay()
{
    uint32_t delay = directory_->randomInteger() % RelayJitter + RelayJitter / 2;
    if (relayTimer_)
        return;
    relayTimer_ = engine_->startTimer(delay, 0, [this](RtmfpTimer*, uint32_t) { onRelayTimer(); });
}

void RtmfpGroupMesh::onRelayTimer()
{
    retain();
    for (size_t i = 0; i < neighborsForRelay_.size(); ++i) {
        RtmfpGroupNeighbor* neighbor = neighborsForRelay_[i];
        if (neighbor->relayPostings() == 0)
            continue;
        // The ones after it come first next time.
        std::rotate(neighborsForRelay_.begin(), neighborsForRelay_.begin() + long(i) + 1, neighborsForRelay_.end());
        if (relayTimer_)
            relayTimer_->fireAfter(directory_->randomInteger() % RelayJitter + RelayJitter / 2);
        release();
        return;
    }
    stopTimer(relayTimer_);
    release();
}

void RtmfpGroupMesh::queueFetch(RtmfpGroupPosting* posting)
{
    if (posting->flags & (RtmfpGroupPosting::HasData | RtmfpGroupPosting::QueuedForFetch))
        return;
    posting->flags |= RtmfpGroupPosting::QueuedForFetch;
    fetchQueue_.push_back(posting);
    armFetchTimer(engine_->now());
}

void RtmfpGroupMesh::armFetchTimer(uint32_t now)
{
    // The timer fires when the oldest record waiting comes due, so that no record waits past its
    // fetch delay for a tick that began before it was queued.
    uint32_t delay = FetchDelay;
    for (const RtmfpGroupPosting* posting : fetchQueue_)
        delay = timeBefore(now, posting->created + FetchDelay) ? std::min(delay, posting->created + FetchDelay - now) : 0;
    if (!fetchTimer_)
        fetchTimer_ = engine_->startTimer(delay, 0, [this](RtmfpTimer*, uint32_t) { onFetchTimer(); });
    else
        fetchTimer_->fireAfter(delay);
}

void RtmfpGroupMesh::onFetchTimer()
{
    uint32_t now = engine_->now();
    retain();
    std::deque<RtmfpGroupPosting*> waiting;
    while (!fetchQueue_.empty()) {
        RtmfpGroupPosting* posting = fetchQueue_.front();
        fetchQueue_.pop_front();
        if (timeBefore(now, posting->created + FetchDelay)) {
            waiting.push_back(posting);
            continue;
        }
        posting->flags &= static_cast<uint8_t>(~RtmfpGroupPosting::QueuedForFetch);
        tryFetch(posting);
    }
    fetchQueue_.swap(waiting);
    if (fetchQueue_.empty() || closed_)
        stopTimer(fetchTimer_);
    else
        armFetchTimer(now);
    release();
}

void RtmfpGroupMesh::tryFetch(RtmfpGroupPosting* posting)
{
    if (closed_ || (posting->flags & RtmfpGroupPosting::HasData) || posting->fetchingFrom
        || !timeBefore(engine_->now(), posting->created + FetchableFor))
        return;
    stopTimer(posting->fetchTimer);
    for (size_t i = 0; i < neighborsForFetch_.size(); ++i) {
        RtmfpGroupNeighbor* neighbor = neighborsForFetch_[i];
        if (!posting->holders.count(neighbor) || !neighbor->fetchPosting(posting))
            continue;
        neighborsForFetch_.erase(neighborsForFetch_.begin() + long(i));
        neighborsForFetch_.push_back(neighbor);
        return;
    }
}

// Object replication.

void RtmfpGroupMesh::addHaveRanges(uint64_t first, uint64_t last)
{
    if (closed_ || first > last)
        return;
    uint64_t before = haveRanges_.valueCount(), wanted = wantRanges_.valueCount();
    haveRanges_.addRange(first, last);
    wantRanges_.removeRange(first, last);
    retain();
    if (haveRanges_.valueCount() != before)
        for (RtmfpGroupNeighbor* neighbor : std::vector<RtmfpGroupNeighbor*>(ring_.begin(), ring_.end()))
            neighbor->announceHave(first, last, true);
    if (wantRanges_.valueCount() != wanted)
        onWantsChanged();
    release();
}

void RtmfpGroupMesh::removeHaveRanges(uint64_t first, uint64_t last)
{
    if (closed_ || first > last)
        return;
    uint64_t before = haveRanges_.valueCount();
    haveRanges_.removeRange(first, last);
    if (haveRanges_.valueCount() != before)
        for (RtmfpGroupNeighbor* neighbor : std::vector<RtmfpGroupNeighbor*>(ring_.begin(), ring_.end()))
            neighbor->announceHave(first, last, false);
}

void RtmfpGroupMesh::addWantRanges(uint64_t first, uint64_t last)
{
    if (closed_ || first > last)
        return;
    RtmfpRangeSet removed;
    removed.unite(&haveRanges_);
    RtmfpRangeSet span;
    span.addRange(first, last);
    removed.intersect(&span);
    haveRanges_.removeRange(first, last);
    std::vector<RtmfpGroupNeighbor*> ring(ring_.begin(), ring_.end());
    removed.forEachRange(
        [](uint64_t start, uint64_t end, void* data) {
            for (RtmfpGroupNeighbor* neighbor : *static_cast<std::vector<RtmfpGroupNeighbor*>*>(data))
                neighbor->announceHave(start, end, false);
            return true;
        },
        &ring);
    wantRanges_.addRange(first, last);
    onWantsChanged();
}

void RtmfpGroupMesh::onWantsChanged()
{
    std::vector<RtmfpGroupNeighbor*> ring(ring_.begin(), ring_.end());
    retain();
    for (RtmfpGroupNeighbor* neighbor : ring)
        neighbor->retain();
    for (RtmfpGroupNeighbor* neighbor : ring)
        neighbor->reconsiderInterest();
    for (RtmfpGroupNeighbor* neighbor : ring)
        neighbor->requestObjects();
    for (RtmfpGroupNeighbor* neighbor : ring)
        neighbor->release();
    release();
}

void RtmfpGroupMesh::removeWantRanges(uint64_t first, uint64_t last)
{
    if (closed_ || first > last)
        return;
    wantRanges_.removeRange(first, last);
    onWantsChanged();
}

void RtmfpGroupMesh::setReplicationStrategy(int strategy)
{
    if (strategy < 0 || strategy > 2)
        return;
    replicationStrategy_ = strategy;
    refreshAvailability(false);
}

void RtmfpGroupMesh::refreshAvailability(bool force)
{
    if (replicationStrategy_ != 2)
        return;
    uint32_t now = engine_->now();
    if (!force && availabilityBuilt_ && timeBefore(now, availabilityTime_ + AvailabilityRefresh))
        return;
    availability_.clear();
    for (RtmfpGroupNeighbor* neighbor : ring_)
        availability_.addCountsFrom(&neighbor->peerHave());
    availabilityBuilt_ = true;
    availabilityTime_ = now;
}

bool RtmfpGroupMesh::rarestOf(const RtmfpRangeSet& candidates, uint64_t* index)
{
    if (candidates.isEmpty())
        return false;
    refreshAvailability(false);
    RtmfpList counts(rtmfpRetainItem, rtmfpReleaseItem);
    if (!availability_.countsOver(&candidates, &counts) || !counts.count())
        return false;
    const RtmfpCountedRange* rarest = nullptr;
    for (int32_t h = counts.next(0); h > 0; h = counts.next(h)) {
        auto* range = static_cast<const RtmfpCountedRange*>(counts.itemAt(h));
        if (!rarest || range->count < rarest->count)
            rarest = range;
    }
    *index = rarest->start;
    return true;
}

bool RtmfpGroupMesh::beforeObjectRequest(uint64_t index)
{
    if (closed_)
        return false;
    if (!listener_->onBeforeObjectRequest(this, context_, index)) {
        wantRanges_.removeValue(index);
        return false;
    }
    requested_.addValue(index);
    return true;
}

void RtmfpGroupMesh::onObjectData(uint64_t index, const uint8_t* bytes, size_t length)
{
    if (!requested_.contains(index))
        return;
    requested_.removeValue(index);
    wantRanges_.removeValue(index);
    if (closed_)
        return;
    retain();
    if (!listener_->onObjectReceived(this, context_, index, bytes, length))
        wantRanges_.addValue(index);
    if (!closed_)
        onWantsChanged();
    release();
}

void RtmfpGroupMesh::onObjectRequestEnded(RtmfpGroupNeighbor* ended, uint64_t index)
{
    requested_.removeValue(index);
    if (closed_)
        return;
    retain();
    listener_->onObjectRequestEnded(this, context_, index);
    std::vector<RtmfpGroupNeighbor*> ring;
    for (RtmfpGroupNeighbor* neighbor : ring_)
        if (neighbor != ended)
            ring.push_back(neighbor);
    if (std::find(ring_.begin(), ring_.end(), ended) != ring_.end())
        ring.push_back(ended);
    for (RtmfpGroupNeighbor* neighbor : ring)
        neighbor->requestObjects();
    release();
}

void RtmfpGroupMesh::onObjectRequested(RtmfpObjectRequest* request)
{
    if (closed_ || !haveRanges_.contains(request->index)) {
        request->answered = true;
        request->neighbor->denyObject(request->index);
        return;
    }
    pendingRequests_.push_back(static_cast<RtmfpObjectRequest*>(request->retain()));
    listener_->onObjectRequested(this, context_, request->index, request);
}

void RtmfpGroupMesh::writeRequestedObject(RtmfpObjectRequest* request, const uint8_t* bytes, size_t length)
{
    auto at = std::find(pendingRequests_.begin(), pendingRequests_.end(), request);
    if (!request || request->answered || at == pendingRequests_.end())
        return;
    pendingRequests_.erase(at);
    request->answered = true;
    request->neighbor->writeObject(request->index, bytes, length);
    request->release();
}

void RtmfpGroupMesh::denyRequestedObject(RtmfpObjectRequest* request)
{
    auto at = std::find(pendingRequests_.begin(), pendingRequests_.end(), request);
    if (!request || request->answered || at == pendingRequests_.end())
        return;
    pendingRequests_.erase(at);
    request->answered = true;
    request->neighbor->denyObject(request->index);
    request->release();
}

// Peers and neighbors.

void RtmfpGroupMesh::addBootstrapAddress(const RtmfpSocketAddress& address, uint32_t originKind)
{
    RtmfpAddressValue value(address);
    value.value.setOrigin(originKind);
    for (const RtmfpAddressValue& known : bootstrapAddresses_)
        if (known.value.equals(&value.value))
            return;
    bootstrapAddresses_.push_back(value);
}

void RtmfpGroupMesh::collectAddresses(std::vector<RtmfpAddressValue>* out) const
{
    auto add = [out](const RtmfpSocketAddress& address) {
        for (const RtmfpAddressValue& known : *out)
            if (known.value.equals(&address))
                return;
        out->push_back(RtmfpAddressValue(address));
    };
    for (RtmfpGroupNeighbor* neighbor : ring_)
        if (const RtmfpSocketAddress* observed = neighbor->observedAddress())
            add(*observed);
    for (const RtmfpAddressValue& address : bootstrapAddresses_)
        add(address.value);
}

RtmfpGroupPeer* RtmfpGroupMesh::findOrCreatePeer(const RtmfpBuffer& peerId, bool create)
{
    std::string key = keyOf(peerId);
    auto at = peers_.find(key);
    if (at != peers_.end())
        return at->second;
    if (!create || closed_)
        return nullptr;
    RtmfpGroupPeer* peer =
        RtmfpGroupPeer::create(engine_->cryptoProvider(), peerId.data(), peerId.length(), engine_->seconds());
    if (peer)
        peers_[key] = peer;
    return peer;
}

void RtmfpGroupMesh::touchPeer(RtmfpGroupPeer* peer, uint64_t seconds) { peer->touch(seconds); }

void RtmfpGroupMesh::setPeerAddresses(RtmfpGroupPeer* peer, const std::vector<RtmfpAddressValue>& addresses,
                                      bool replace)
{
    std::vector<RtmfpAddressValue> merged;
    if (!replace)
        merged = peer->addresses();
    for (const RtmfpAddressValue& address : addresses) {
        bool known = false;
        for (const RtmfpAddressValue& m : merged)
            known |= m.value.equals(&address.value);
        if (!known)
            merged.push_back(address);
    }
    peer->setAddresses(merged);
    // A neighbor still opening towards the peer tries the addresses learned since.
    RtmfpGroupNeighbor* neighbor = peer->neighbor();
    if (neighbor && !(neighbor->flags() & RtmfpGroupNeighbor::Established) && neighbor->mainSend()
        && !neighbor->mainSend()->session() && neighbor->mainSend()->isOpen()) {
        std::vector<RtmfpSocketAddress*> now;
        for (const RtmfpAddressValue& address : peer->addresses())
            if (address.value.origin() != 3)
                now.push_back(const_cast<RtmfpSocketAddress*>(&address.value));
        if (!now.empty())
            neighbor->mainSend()->openTo(now, 0, 0);
    }
}

bool RtmfpGroupMesh::learnPeer(const uint8_t* descriptor, size_t length, const uint8_t* const* sockaddrs,
                               size_t count, int type)
{
    if (closed_ || !descriptor || !length || length > UINT32_MAX)
        return false;
    RtmfpBuffer peerId(descriptor, static_cast<uint32_t>(length));
    RtmfpGroupPeer* peer = findOrCreatePeer(peerId, true);
    if (!peer)
        return false;
    peer->learn(sockaddrs, count, type);
    if (type == 2)
        return true;
    if (RtmfpRingId::equals(peer->ringId(), ownRingId()))
        return false;
    RtmfpGroupNeighbor* neighbor = ensureNeighbor(peerId);
    if (!neighbor || !neighbor->openMain(nullptr) || !neighbor->mainSend())
        return false;
    std::vector<RtmfpSocketAddress*> addresses;
    std::vector<RtmfpAddressValue> given;
    for (size_t i = 0; sockaddrs && i < count; ++i) {
        RtmfpAddressValue address;
        if (sockaddrs[i] && address.value.setSockaddr(sockaddrs[i]))
            given.push_back(address);
    }
    for (RtmfpAddressValue& address : given)
        addresses.push_back(&address.value);
    if (!addresses.empty() && !(neighbor->flags() & RtmfpGroupNeighbor::Established))
        neighbor->mainSend()->openTo(addresses, 0, 0);
    return true;
}

RtmfpGroupNeighbor* RtmfpGroupMesh::ensureNeighbor(const RtmfpBuffer& peerId)
{
    if (closed_)
        return nullptr;
    std::string key = keyOf(peerId);
    auto at = neighborsByPeerId_.find(key);
    if (at != neighborsByPeerId_.end())
        return at->second;
    RtmfpGroupPeer* peer = findOrCreatePeer(peerId, true);
    if (!peer)
        return nullptr;
    auto* neighbor = new RtmfpGroupNeighbor(this, peerId);
    neighborsByPeerId_[key] = neighbor;
    peer->setNeighbor(neighbor);
    return neighbor;
}

bool RtmfpGroupMesh::acceptNeighborFlow(RtmfpRecvFlow* flow, bool meantForUs)
{
    RtmfpSession* session = flow->session();
    if (closed_ || !session || !session->peerId() || !session->peerId()->length())
        return false;
    RtmfpGroupNeighbor* neighbor = ensureNeighbor(*session->peerId());
    if (!neighbor)
        return false;
    neighbor->retain();
    bool adopted = neighbor->openMain(flow) && meantForUs && neighbor->adoptHandshakeFlow(flow);
    neighbor->release();
    return adopted;
}

bool RtmfpGroupMesh::checkAuthentication(RtmfpRecvFlow* flow, const uint8_t* digest, size_t length) const
{
    if (!groupAuth_.length())
        return true;
    uint8_t nonce[32];
    if (!digest || length != RtmfpSha256::DigestBytes || flow->firstNonce(nonce, sizeof nonce) != sizeof nonce)
        return false;
    uint8_t expected[RtmfpSha256::DigestBytes];
    engine_->cryptoProvider()->hmac(groupAuth_.data(), groupAuth_.length(), nonce, sizeof nonce, expected);
    // In constant time: how far a guess matched must not show in how long its refusal takes.
    return CRYPTO_memcmp(expected, digest, sizeof expected) == 0;
}

void RtmfpGroupMesh::onNeighborUp(RtmfpGroupNeighbor* neighbor)
{
    RtmfpGroupPeer* peer = findOrCreatePeer(neighbor->peerId(), true);
    if (peer) {
        peer->onConnected(engine_->seconds());
        peer->setNeighbor(neighbor);
    }
    const RtmfpRingId& own = ownRingId();
    RtmfpRingId distance = clockwise(own, neighbor->ringId());
    auto at = ring_.begin();
    while (at != ring_.end() && RtmfpRingId::less(clockwise(own, (*at)->ringId()), distance))
        ++at;
    ring_.insert(at, neighbor);
    if (!closed_) {
        const RtmfpCertificate* certificate = neighbor->mainReceive() ? neighbor->mainReceive()->farCertificate() : nullptr;
        listener_->onNeighborConnected(this, context_, neighbor->ringId(), certificate);
    }
    neighborsForFetch_.push_back(neighbor);
    neighborsForRelay_.push_back(neighbor);
    for (RtmfpMediaStream* stream : streamList())
        stream->onNeighborAdded(neighbor);
    updateRange();
}

void RtmfpGroupMesh::onNeighborGone(RtmfpGroupNeighbor* neighbor, bool wasConnected)
{
    std::string key = keyOf(neighbor->peerId());
    auto at = neighborsByPeerId_.find(key);
    if (at == neighborsByPeerId_.end() || at->second != neighbor) {
        updateRange();
        return;
    }
    neighborsByPeerId_.erase(at);
    RtmfpGroupPeer* peer = findOrCreatePeer(neighbor->peerId(), false);
    if (peer && peer->neighbor() == neighbor)
        peer->setNeighbor(nullptr);
    if (!wasConnected && peer)
        peer->onConnectFailed(engine_->seconds());
    for (RtmfpMediaStream* stream : streamList())
        stream->onNeighborRemoved(neighbor);
    for (auto& entry : postings_) {
        entry.second->holders.erase(neighbor);
        if (entry.second->fetchingFrom == neighbor)
            entry.second->cancelFetch();
    }
    if (wasConnected) {
        for (auto* list : {&ring_, &neighborsForFetch_, &neighborsForRelay_})
            list->erase(std::remove(list->begin(), list->end(), neighbor), list->end());
        if (!closed_) {
            const RtmfpCertificate* certificate = nullptr;
            listener_->onNeighborDisconnected(this, context_, neighbor->ringId(), certificate);
        }
    }
    for (auto request = pendingRequests_.begin(); request != pendingRequests_.end();) {
        if ((*request)->neighbor == neighbor) {
            (*request)->release();
            request = pendingRequests_.erase(request);
        } else {
            ++request;
        }
    }
    updateRange();
    neighbor->release();
}

void RtmfpGroupMesh::selectPeers(std::vector<RtmfpGroupPeer*>* out, const RtmfpRingId& key, bool connectedOnly)
{
    out->clear();
    uint64_t now = engine_->seconds();
    bool own = RtmfpRingId::equals(key, ownRingId());
    auto established = [](const RtmfpGroupPeer* peer) { return peer->neighbor() && peer->neighbor()->isEstablished(); };
    auto qualifies = [&](const RtmfpGroupPeer* peer) { return connectedOnly ? established(peer) : peer->qualifies(now); };
    std::set<RtmfpGroupPeer*> chosen;
    auto add = [&](RtmfpGroupPeer* peer) {
        if (chosen.insert(peer).second)
            out->push_back(peer);
    };
    auto crowdedNeighbor = [](const RtmfpGroupPeer* peer) {
        return peer->neighbor() && (peer->neighbor()->flags() & RtmfpGroupNeighbor::PeerCrowded);
    };
    const size_t quota = DesiredNeighbors;
    if (own)
        for (auto& entry : peers_)
            if ((entry.second->flags() & RtmfpGroupPeer::AnnouncedType1) && qualifies(entry.second))
                add(entry.second);

    // Big-endian bytes order as the numbers do.
    std::vector<std::pair<std::array<uint8_t, 32>, RtmfpGroupPeer*>> ordered;
    for (auto& entry : peers_) {
        if (!qualifies(entry.second))
            continue;
        ordered.emplace_back();
        clockwise(key, entry.second->ringId()).toBytes(ordered.back().first.data());
        ordered.back().second = entry.second;
    }
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<RtmfpGroupPeer*> candidates;
    for (auto& entry : ordered)
        if (own || !entry.second->isStale(now))
            candidates.push_back(entry.second);

    size_t taken = 0;
    for (size_t i = 0; i < candidates.size() && taken < 3; ++i)
        if (!RtmfpRingId::equals(candidates[i]->ringId(), key))
            add(candidates[i]), ++taken;
    taken = 0;
    for (size_t i = candidates.size(); i-- > 0 && taken < 3;)
        if (!RtmfpRingId::equals(candidates[i]->ringId(), key))
            add(candidates[i]), ++taken;

    RtmfpRingId step;
    step.setHalf();
    for (int i = 0; i < 256 && !candidates.empty() && !step.isZero(); ++i) {
        RtmfpRingId target;
        RtmfpRingId::add(key, step, target);
        RtmfpGroupPeer* nearest = nullptr;
        RtmfpRingId best;
        for (auto& entry : peers_) {
            RtmfpGroupPeer* peer = entry.second;
            bool considered = connectedOnly ? established(peer) : (peer->neighbor() || peer->qualifies(now));
            if (!considered)
                continue;
            RtmfpRingId d = shorter(target, peer->ringId());
            if (!nearest || RtmfpRingId::less(d, best)) {
                nearest = peer;
                best.copyFrom(d);
            }
        }
        if (!nearest || nearest == candidates.front())
            break;
        add(nearest);
        RtmfpRingId next;
        RtmfpRingId::shiftRightOne(step, next);
        step.copyFrom(next);
    }

    std::vector<RtmfpGroupPeer*> connected;
    for (auto& entry : peers_)
        if (established(entry.second))
            connected.push_back(entry.second);
    std::stable_sort(connected.begin(), connected.end(), [&](RtmfpGroupPeer* a, RtmfpGroupPeer* b) {
        double ra = a->neighbor()->mainRoundTrip(), rb = b->neighbor()->mainRoundTrip();
        if (ra != rb)
            return ra < rb;
        return RtmfpRingId::less(shorter(key, b->ringId()), shorter(key, a->ringId()));
    });
    size_t k = 0;
    for (RtmfpGroupPeer* peer : connected) {
        if (k >= quota)
            break;
        if (chosen.count(peer))
            continue;
        if (crowdedNeighbor(peer) && !(own && directory_->randomFraction() < 0.9))
            continue;
        add(peer);
        ++k;
    }

    std::vector<RtmfpGroupPeer*> fill;
    for (RtmfpGroupPeer* peer : candidates)
        if (!peer->isStale(now))
            fill.push_back(peer);
    size_t c = fill.size(), d = chosen.size();
    if (c > d) {
        size_t limit = quota - std::min(quota, k) + 1, added = 0;
        double chance = double(limit) / double(c - d);
        for (RtmfpGroupPeer* peer : fill) {
            if (added >= limit)
                break;
            if (chosen.count(peer) || crowdedNeighbor(peer))
                continue;
            if (directory_->randomFraction() < chance) {
                add(peer);
                ++added;
            }
        }
    }
}

void RtmfpGroupMesh::connectStep()
{
    std::vector<RtmfpGroupPeer*> chosen;
    selectPeers(&chosen, ownRingId(), false);
    for (RtmfpGroupPeer* peer : chosen) {
        if (closed_)
            return;
        if (!peer->neighbor() && !RtmfpRingId::equals(peer->ringId(), ownRingId())) {
            RtmfpBuffer id;
            id.appendBuffer(&peer->peerId());
            if (RtmfpGroupNeighbor* neighbor = ensureNeighbor(id))
                neighbor->openMain(nullptr);
        }
    }
}

void RtmfpGroupMesh::onPeerListReceived()
{
    if (++peerListsReceived_ <= 2 && !closed_)
        connectStep();
}

void RtmfpGroupMesh::onTopologyTick()
{
    if (closed_)
        return;
    retain();
    uint32_t now = engine_->now();
    lastTopologyRun_ = now;
    connectStep();
    std::vector<RtmfpGroupNeighbor*> established;
    for (auto& entry : neighborsByPeerId_)
        if (entry.second->isEstablished())
            established.push_back(entry.second);
    if (!established.empty() && !closed_) {
        double x = directory_->randomFraction();
        for (size_t i = 0; i < established.size(); ++i) {
            if (double(i + 1) > x * double(ring_.size())) {
                established[i]->sendPeerList(true);
                break;
            }
        }
    }
    std::vector<RtmfpGroupPeer*> wanted;
    selectPeers(&wanted, ownRingId(), true);
    size_t count = neighborsByPeerId_.size();
    crowded_ = double(count) > 2.5 * double(wanted.size());
    for (RtmfpGroupNeighbor* neighbor : established) {
        if (closed_)
            break;
        if (std::any_of(wanted.begin(), wanted.end(), [&](RtmfpGroupPeer* p) { return p->neighbor() == neighbor; }))
            continue;
        neighbor->retain();
        if (count > 3 * wanted.size()) {
            if (directory_->randomFraction() < 0.1)
                neighbor->dropIfLongConnected();
        } else {
            neighbor->sendSurplusHint();
        }
        neighbor->release();
    }
    if (topologyTimer_ && !closed_) {
        int64_t since = int64_t(lastTopologyRun_ + TopologyInterval - engine_->now());
        uint32_t delay = uint32_t(std::min<int64_t>(std::max<int64_t>(since, 0), TopologyInterval));
        topologyTimer_->fireAfter(delay + directory_->randomInteger() % TopologyInterval);
    }
    release();
}

void RtmfpGroupMesh::onPruneTick()
{
    if (closed_)
        return;
    uint64_t now = engine_->seconds();
    std::vector<RtmfpGroupPeer*> idle;
    for (auto& entry : peers_)
        if (!entry.second->neighbor())
            idle.push_back(entry.second);
    std::stable_sort(idle.begin(), idle.end(),
                     [](RtmfpGroupPeer* a, RtmfpGroupPeer* b) { return a->lastSeen() < b->lastSeen(); });
    size_t c = idle.size();
    if (c < 20 || c < 2 * neighborsByPeerId_.size())
        c = 0;
    uint64_t age = (uint64_t(peerRecordAge_) + 999) / 1000;
    size_t removed = 0;
    for (RtmfpGroupPeer* peer : idle) {
        if (peer->flags() & RtmfpGroupPeer::AnnouncedType1)
            continue;
        bool old = peer->lastSeen() + age < now;
        if (old || (removed < c / 8 && directory_->randomFraction() < 0.25)) {
            peers_.erase(keyOf(peer->peerId()));
            peer->release();
            ++removed;
        }
    }
}

std::vector<RtmfpMediaStream*> RtmfpGroupMesh::streamList() const
{
    std::vector<RtmfpMediaStream*> list;
    for (auto& entry : streams_)
        list.push_back(entry.second);
    return list;
}

RtmfpMediaStream* RtmfpGroupMesh::createStream(const uint8_t* key, size_t length)
{
    if (closed_ || (!key && length))
        return nullptr;
    auto* stream = new RtmfpMediaPublisher(this);
    uint8_t id[32];
    do
        engine_->cryptoProvider()->randomBytes(id, sizeof id);
    while (streams_.count(keyOf(id, sizeof id)));
    stream->addStreamKey(key, length);
    stream->setStreamName(id, sizeof id);
    stream->setStreamId(id);
    streams_[keyOf(id, sizeof id)] = static_cast<RtmfpMediaStream*>(stream->retain());
    return stream;
}

RtmfpMediaSubscriber* RtmfpGroupMesh::findStream(const uint8_t* id, size_t length) const
{
    auto at = streams_.find(keyOf(id, length));
    return at == streams_.end() ? nullptr : at->second->asSubscriber();
}

RtmfpMediaStream* RtmfpGroupMesh::onStreamAnnouncedBy(const uint8_t* descriptor, size_t length)
{
    if (closed_)
        return nullptr;
    auto* stream = new RtmfpMediaSubscriber(this);
    if (!stream->parseDescriptor(descriptor, length) || stream->streamName().length() != 32) {
        stream->release();
        return nullptr;
    }
    std::string id = keyOf(stream->streamName());
    auto at = streams_.find(id);
    if (at != streams_.end()) {
        stream->release();
        return at->second;
    }
    stream->setStreamId(stream->streamName().data());
    streams_[id] = static_cast<RtmfpMediaStream*>(stream->retain());
    listener_->onStreamAnnounced(this, context_, stream);
    RtmfpMediaSubscriber* alive = streams_.count(id) ? stream : nullptr;
    if (alive)
        alive->startIdleTimers();
    stream->release();
    return alive;
}

void RtmfpGroupMesh::removeStream(RtmfpMediaStream* stream, const uint8_t* id)
{
    auto at = streams_.find(keyOf(id, 32));
    if (at != streams_.end() && at->second == stream) {
        streams_.erase(at);
        stream->release();
    }
}

void RtmfpGroupMesh::notifyFragmentStored(RtmfpMediaStream* stream, uint64_t sequence)
{
    if (!closed_)
        listener_->onFragmentStored(this, context_, stream, sequence);
}

void RtmfpGroupMesh::notifyStreamMessage(RtmfpMediaStream* stream, const uint8_t* bytes, size_t length,
                                         uint64_t first, uint64_t count)
{
    if (!closed_)
        listener_->onStreamMessage(this, context_, stream, bytes, length, first, count);
}

void RtmfpGroupMesh::notifyStreamEnded(RtmfpMediaStream* stream, int reason)
{
    if (!closed_)
        listener_->onStreamEnded(this, context_, stream, reason);
}

void RtmfpGroupMesh::notifyServerFetch(RtmfpMediaStream* stream, uint64_t sequence)
{
    if (!closed_)
        listener_->onServerFetch(this, context_, stream, sequence);
}

void RtmfpGroupMesh::notifyStreamGone(RtmfpMediaStream* stream)
{
    if (!closed_)
        listener_->onStreamGone(this, context_, stream);
}

RtmfpGroupTraffic RtmfpGroupMesh::traffic() const
{
    double figures[8] = {};
    for (auto& entry : neighborsByPeerId_)
        entry.second->addTraffic(figures);
    RtmfpGroupTraffic t;
    t.postingSendData = figures[0];
    t.postingSendControl = figures[1];
    t.postingReceiveData = figures[2];
    t.postingReceiveControl = figures[3];
    t.routingSend = figures[4];
    t.routingReceive = figures[5];
    t.replicationSend = figures[6];
    t.replicationReceive = figures[7];
    return t;
}

} // namespace net
