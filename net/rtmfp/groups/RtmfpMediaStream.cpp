#include "net/rtmfp/groups/RtmfpMediaStream.h"

#include "net/rtmfp/RtmfpEngine.h"
#include "net/rtmfp/RtmfpTimer.h"
#include "net/rtmfp/RtmfpVlu.h"
#include "net/rtmfp/groups/RtmfpGroupDirectory.h"
#include "net/rtmfp/groups/RtmfpGroupMesh.h"
#include "net/rtmfp/groups/RtmfpGroupNeighbor.h"
#include "net/rtmfp/groups/RtmfpMediaLink.h"
#include "net/rtmfp/groups/RtmfpMediaMessages.h"

#include <algorithm>

namespace net {

namespace {

void stopMediaTimer(RtmfpTimer*& timer)
{
    if (timer) {
        timer->cancel();
        timer->release();
        timer = nullptr;
    }
}

// A stream's timers are one-shot and re-armed by their callbacks; a stopped one is released, so
// a timer that exists is running.
void startMediaTimer(RtmfpEngine* engine, RtmfpTimer*& timer, uint32_t delay, RtmfpTimerFunction function)
{
    if (!timer)
        timer = engine->startTimer(delay, 0, std::move(function));
}

// A timer due now would fire again within the same pass over the engine's timers.
uint32_t atLeastOne(uint32_t delay) { return delay ? delay : 1; }

} // namespace

RtmfpMediaFragment::RtmfpMediaFragment(RtmfpMediaStream* stream, uint64_t sequence, uint32_t created)
    : stream(stream), sequence(sequence), created(created)
{
}

RtmfpMediaFragment::~RtmfpMediaFragment() { cancelRequest(); }

void RtmfpMediaFragment::cancelRequest()
{
    stopMediaTimer(requestTimer);
    pending = nullptr;
}

bool RtmfpMediaFragment::startRequest(uint32_t timeout, RtmfpMediaLink* link)
{
    if (pending)
        return false;
    pending = link;
    asked.insert(link);
    RtmfpMediaFragment* self = this;
    requestTimer = stream->mesh()->engine()->startTimer(timeout, 0, [self](RtmfpTimer*, uint32_t) {
        self->fireRequestTimer();
    });
    return true;
}

void RtmfpMediaFragment::fireRequestTimer()
{
    RtmfpMediaLink* link = pending;
    retain();
    cancelRequest();
    if (link)
        stream->onRequestTimeout(this, link);
    release();
}

bool RtmfpMediaFragment::storeData(RtmfpMediaLink* link, uint8_t newFlags, uint64_t newRemaining,
                                   const uint8_t* bytes, size_t length)
{
    bool answered = false;
    if (link) {
        suppliers.insert(link);
        if (link == pending) {
            cancelRequest();
            answered = true;
        }
    }
    bool kept = false;
    if (!hasData_) {
        data.assign(bytes, bytes + length);
        flags = newFlags;
        remaining = newRemaining;
        hasData_ = true;
        kept = true;
        if (link)
            stream->countFromPeer(asked.count(link) > 0, length);
    }
    if (answered)
        stream->onRequestAnswered(this, link);
    return kept;
}

RtmfpMediaStream::RtmfpMediaStream(RtmfpGroupMesh* mesh)
    : mesh_(static_cast<RtmfpGroupMesh*>(mesh->retain())), pushResidue_(mesh->directory()->randomInteger() % 8)
{
}

RtmfpMediaStream::~RtmfpMediaStream()
{
    stopTimers();
    stopMediaTimer(lingerTimer_);
    for (auto& entry : fragments_)
        entry.second->release();
    for (auto& entry : links_)
        entry.second->release();
    mesh_->release();
}

uint32_t RtmfpMediaStream::now() const { return mesh_->engine()->now(); }

void RtmfpMediaStream::setStreamId(const uint8_t id[32]) { std::copy(id, id + 32, id_); }

void RtmfpMediaStream::countFromPeer(bool requested, size_t bytes)
{
    size_t at = requested ? 6 : 4;
    counters[at] += bytes;
    counters[at + 1] += 1;
}

double RtmfpMediaStream::rate(int which) const
{
    double sum = 0;
    for (auto& entry : links_)
        sum += entry.second->rate(which);
    return sum;
}

void RtmfpMediaStream::setWindowDuration(uint32_t ms)
{
    windowDuration_ = std::max<uint32_t>(ms, media::StreamDescriptor::ShortestWindow);
    reindexAges();
    if (windowTimer_)
        windowTimer_->fireAfter(0);
}

void RtmfpMediaStream::setIdleLimit(uint32_t ms)
{
    idleLimit_ = ms;
    if (!ms)
        stopMediaTimer(idleTimer_);
    else if (idleTimer_)
        idleTimer_->fireAfter(0);
}

void RtmfpMediaStream::setRelayMargin(uint32_t ms)
{
    relayMargin_ = ms;
    reindexAges();
    relayNow();
}

void RtmfpMediaStream::setAvailabilityPeriod(uint32_t ms)
{
    availabilityPeriod_ = ms ? ms : 1;
    if (availabilityTimer_)
        availabilityTimer_->fireAfter(0);
}

void RtmfpMediaStream::setFetchPeriod(uint32_t ms)
{
    fetchPeriod_ = ms ? ms : 1;
    if (fetchTimer_)
        fetchTimer_->fireAfter(0);
}

void RtmfpMediaStream::setAvailabilityToAll(bool all)
{
    availabilityToAll_ = all;
    if (availabilityTimer_)
        availabilityTimer_->fireAfter(0);
}

bool RtmfpMediaStream::parseDescriptor(const uint8_t* bytes, size_t length)
{
    media::StreamDescriptor read;
    if (!read.read(bytes, length))
        return false;
    name_.setLength(0);
    name_.append(read.name.data(), static_cast<uint32_t>(read.name.size()));
    key_ = read.keys.empty() ? std::string() : read.keys.front();
    pushNeighborLimit_ = read.pushAllowed ? media::StreamDescriptor::PushLimitWhenAllowed : 0;
    windowDuration_ = read.windowDuration;
    idleLimit_ = read.idleLimit;
    availabilityPeriod_ = read.availabilityPeriod ? read.availabilityPeriod : 1;
    availabilityToAll_ = read.availabilityToAll;
    fetchPeriod_ = read.fetchPeriod ? read.fetchPeriod : 1;
    descriptor_.setLength(0);
    descriptor_.append(bytes, static_cast<uint32_t>(length));
    flags_ |= DescriptorComplete;
    return true;
}

const RtmfpBuffer& RtmfpMediaStream::buildDescriptor()
{
    if (flags_ & DescriptorComplete)
        return descriptor_;
    media::StreamDescriptor d;
    d.name.assign(reinterpret_cast<const char*>(name_.data()), name_.length());
    d.pushAllowed = pushNeighborLimit_ != 0;
    d.windowDuration = windowDuration_;
    d.idleLimit = idleLimit_;
    d.availabilityPeriod = availabilityPeriod_;
    d.availabilityToAll = availabilityToAll_;
    d.fetchPeriod = fetchPeriod_;
    // Keys added by the publisher stay in front.
    RtmfpBuffer built;
    if (d.write(&built)) {
        RtmfpBuffer merged;
        merged.appendBuffer(&descriptor_);
        if (merged.length() == 0) {
            merged.appendBuffer(&built);
        } else if (built.length() > 1) {
            merged.append(built.data() + 1, built.length() - 1);
        }
        descriptor_.setLength(0);
        descriptor_.appendBuffer(&merged);
    }
    flags_ |= DescriptorComplete;
    return descriptor_;
}

RtmfpMediaFragment* RtmfpMediaStream::findFragment(uint64_t sequence) const
{
    auto at = fragments_.find(sequence);
    return at == fragments_.end() ? nullptr : at->second;
}

RtmfpMediaFragment* RtmfpMediaStream::makeFragment(uint64_t sequence)
{
    uint32_t time = now();
    auto* fragment = new RtmfpMediaFragment(this, sequence, time);
    fragments_[sequence] = fragment;
    byAge_.push_back({sequence, time});
    flags_ |= Changed;
    return fragment;
}

void RtmfpMediaStream::noteAged(RtmfpMediaFragment* fragment)
{
    if (!fragment->hasData())
        return;
    if (fragment->pastWindow && (!windowAgedAny_ || fragment->sequence > windowAgedMax_)) {
        windowAgedAny_ = true;
        windowAgedMax_ = fragment->sequence;
    }
    if (fragment->pastRelay && !(fragment->flags & media::EndOfStream))
        relayDroppable_.insert(fragment->sequence);
}

void RtmfpMediaStream::ageFragments(uint32_t time)
{
    auto age = [&](size_t& aged, uint32_t span, bool RtmfpMediaFragment::*mark) {
        for (; aged < byAge_.size() && timeBefore(byAge_[aged].created + span, time); ++aged) {
            RtmfpMediaFragment* fragment = findFragment(byAge_[aged].sequence);
            // A dropped number is not made again, but a number never held below the drop may be.
            if (!fragment || fragment->created != byAge_[aged].created)
                continue;
            fragment->*mark = true;
            noteAged(fragment);
        }
    };
    age(agedPastWindow_, windowDuration_, &RtmfpMediaFragment::pastWindow);
    age(agedPastRelay_, windowDuration_ + relayMargin_, &RtmfpMediaFragment::pastRelay);
    size_t done = std::min(agedPastWindow_, agedPastRelay_);
    byAge_.erase(byAge_.begin(), byAge_.begin() + long(done));
    agedPastWindow_ -= done;
    agedPastRelay_ -= done;
    windowWatch_ = windowWatch_ > done ? windowWatch_ - done : 0;
}

// A changed span can make aged fragments fresh again: they age anew from their creation times.
void RtmfpMediaStream::reindexAges()
{
    uint32_t time = now();
    std::vector<RtmfpMediaFragment*> all;
    for (auto& entry : fragments_) {
        entry.second->pastWindow = entry.second->pastRelay = false;
        all.push_back(entry.second);
    }
    std::stable_sort(all.begin(), all.end(), [time](const RtmfpMediaFragment* a, const RtmfpMediaFragment* b) {
        return uint32_t(time - a->created) > uint32_t(time - b->created);
    });
    byAge_.clear();
    for (RtmfpMediaFragment* fragment : all)
        byAge_.push_back({fragment->sequence, fragment->created});
    agedPastWindow_ = agedPastRelay_ = windowWatch_ = 0;
    windowAgedAny_ = false;
    relayDroppable_.clear();
}

void RtmfpMediaStream::moveToBack(std::deque<RtmfpMediaLink*>& list, RtmfpMediaLink* link)
{
    auto at = std::find(list.begin(), list.end(), link);
    if (at == list.end())
        return;
    list.erase(at);
    list.push_back(link);
}

void RtmfpMediaStream::moveToFront(std::deque<RtmfpMediaLink*>& list, RtmfpMediaLink* link)
{
    auto at = std::find(list.begin(), list.end(), link);
    if (at == list.end())
        return;
    list.erase(at);
    list.push_front(link);
}

RtmfpMediaLink* RtmfpMediaStream::linkFor(RtmfpGroupNeighbor* neighbor, bool create)
{
    auto at = links_.find(neighbor);
    if (at != links_.end())
        return at->second;
    if (!create || (flags_ & Dead) || !neighbor->isEstablished())
        return nullptr;
    auto* link = new RtmfpMediaLink(this, neighbor);
    links_[neighbor] = link;
    pushTargets_.push_back(link);
    availabilityRotation_.push_back(link);
    pushRotation_.push_front(link);
    fetchRotation_.push_front(link);
    link->openControl();
    sendAvailabilityTo(link);
    return link;
}

void RtmfpMediaStream::startLinks()
{
    if (flags_ & LinksStarted)
        return;
    flags_ |= LinksStarted;
    for (RtmfpGroupNeighbor* neighbor : std::vector<RtmfpGroupNeighbor*>(mesh_->ring().begin(), mesh_->ring().end()))
        linkFor(neighbor, true);
}

void RtmfpMediaStream::onNeighborAdded(RtmfpGroupNeighbor* neighbor)
{
    if (flags_ & LinksStarted)
        linkFor(neighbor, true);
}

void RtmfpMediaStream::onNeighborRemoved(RtmfpGroupNeighbor* neighbor)
{
    if (RtmfpMediaLink* link = linkFor(neighbor, false))
        link->close();
}

void RtmfpMediaStream::onLinkClosed(RtmfpMediaLink* link)
{
    retain();
    for (auto& entry : fragments_) {
        RtmfpMediaFragment* fragment = entry.second;
        if (fragment->pending == link)
            fragment->fireRequestTimer();
        fragment->suppliers.erase(link);
        fragment->asked.erase(link);
    }
    for (auto* list : {&pushTargets_, &pushRotation_, &fetchRotation_, &availabilityRotation_})
        list->erase(std::remove(list->begin(), list->end(), link), list->end());
    auto at = links_.find(link->neighbor());
    if (at != links_.end() && at->second == link) {
        links_.erase(at);
        link->release();
    }
    if (pushTimer_)
        pushTimer_->fireAfter(0);
    release();
}

void RtmfpMediaStream::sendAvailabilityTo(RtmfpMediaLink* link)
{
    catchUpRelay();
    if (!haveSet_.isEmpty())
        link->sendAvailability(haveSet_, receivedCount_);
}

void RtmfpMediaStream::onWindowStart(RtmfpMediaLink* link) { sendAvailabilityTo(link); }

void RtmfpMediaStream::onRequestAnswered(RtmfpMediaFragment*, RtmfpMediaLink* link)
{
    moveToFront(fetchRotation_, link);
}

void RtmfpMediaStream::onRequestTimeout(RtmfpMediaFragment* fragment, RtmfpMediaLink* link)
{
    catchUpRelay();
    if (!link->isClosed())
        moveToBack(fetchRotation_, link);
    if (fragment->sequence >= nextToDeliver_ && !fragment->hasData())
        fetch(fragment, now());
}

int RtmfpMediaStream::onFragmentMessage(RtmfpMediaLink* link, const uint8_t* bytes, size_t length)
{
    media::Fragment fragment;
    if (!media::readFragment(bytes, length, &fragment))
        return -1;
    if (!link && !isActive())
        return -1;
    // A message no store could hold, or one numbered past the end of the numbers, is no message:
    // delivery steps over a message's numbers and would run round.
    if (fragment.remaining > StoreLimit || fragment.sequence > UINT64_MAX - StoreLimit - 1)
        return -1;
    return store(link, fragment.flags, fragment.sequence, fragment.remaining, fragment.data, fragment.dataLength);
}

void RtmfpMediaStream::startTimers()
{
    RtmfpEngine* engine = mesh_->engine();
    if (!windowTimer_)
        windowTimer_ = engine->startTimer(windowDuration_, 0, [this](RtmfpTimer*, uint32_t) { onWindowTimer(); });
    if (!relayTimer_) {
        relayDue_ = now() + windowDuration_ + relayMargin_;
        relayTimer_ = engine->startTimer(windowDuration_ + relayMargin_, 0,
                                         [this](RtmfpTimer*, uint32_t) { onRelayTimer(); });
    }
}

int RtmfpMediaStream::store(RtmfpMediaLink* link, uint8_t flags, uint64_t sequence, uint64_t remaining,
                            const uint8_t* bytes, size_t length)
{
    if ((link && (flags_ & Publisher)) || (flags_ & Dead))
        return -1;
    catchUpRelay();
    startTimers();
    RtmfpMediaFragment* fragment = findFragment(sequence);
    if (!fragment) {
        if (sequence < nextToDeliver_ || sequence < lowestKept_)
            return -1;
        fragment = makeFragment(sequence);
    }
    if (fragment->hasData()) {
        ++duplicates_;
        if (link && !fragment->asked.count(link)) {
            moveToBack(pushRotation_, link);
            link->clearOwnPushBit(sequence % 8);
        }
        fragment->storeData(link, flags, remaining, bytes, length);
        return 1;
    }
    retain();
    fragment->retain();
    fragment->storeData(link, flags, remaining, bytes, length);
    ++receivedCount_;
    flags_ |= Changed;
    noteAged(fragment);
    haveSet_.addValue(sequence);
    lastActivity_ = now();
    highestKnown_ = std::max(highestKnown_, sequence);
    startMediaTimer(mesh_->engine(), availabilityTimer_, availabilityPeriod_,
                    [this](RtmfpTimer*, uint32_t) { onAvailabilityTimer(); });
    startLinks();
    push(fragment);
    if (isActive())
        mesh_->notifyFragmentStored(this, sequence);
    onFragmentStored(fragment);
    fragment->release();
    release();
    return 0;
}

void RtmfpMediaStream::push(RtmfpMediaFragment* fragment)
{
    if (!pushNeighborLimit_)
        return;
    uint32_t sent = 0;
    for (RtmfpMediaLink* link : std::vector<RtmfpMediaLink*>(pushTargets_.begin(), pushTargets_.end())) {
        if (sent >= pushNeighborLimit_ + 1)
            break;
        if (!link->wantsPush(fragment->sequence) || !link->sendFragment(fragment))
            continue;
        counters[0] += fragment->data.size();
        counters[1] += 1;
        ++sent;
    }
}

void RtmfpMediaStream::onAvailability(RtmfpMediaLink* link, const RtmfpRangeSet& offered)
{
    // The ranges at or above nextToDeliver, read in place: while some numbers are pushed and the
    // others fetched later, an availability holds dozens of ranges, and a copy of the set made
    // and freed one node per range each time.
    std::vector<std::pair<uint64_t, uint64_t>> offeredRanges;
    offered.forEachRange(
        [](uint64_t start, uint64_t end, void* data) {
            static_cast<std::vector<std::pair<uint64_t, uint64_t>>*>(data)->emplace_back(start, end);
            return true;
        },
        &offeredRanges);
    auto fresh = std::find_if(offeredRanges.begin(), offeredRanges.end(), [this](const auto& range) {
        return range.second >= nextToDeliver_;
    });
    offeredRanges.erase(offeredRanges.begin(), fresh);
    if (offeredRanges.empty())
        return;
    offeredRanges.front().first = std::max(offeredRanges.front().first, nextToDeliver_);
    startLinks();
    // The lowest StoreLimit numbers offered, walked from the highest down with the store's
    // iterator beside them: an availability names every number a neighbor holds, each time.
    uint64_t budget = StoreLimit;
    size_t kept = 0;
    for (; kept < offeredRanges.size() && budget; ++kept) {
        uint64_t count = offeredRanges[kept].second - offeredRanges[kept].first;
        if (count >= budget) {
            offeredRanges[kept].second = offeredRanges[kept].first + budget - 1;
            budget = 0;
        } else {
            budget -= count + 1;
        }
    }
    offeredRanges.resize(kept);
    bool refused = false;
    for (auto range = offeredRanges.rbegin(); range != offeredRanges.rend() && !refused; ++range) {
        // The first entry above the number in hand.
        auto above = fragments_.upper_bound(range->second);
        for (uint64_t n = range->second;; --n) {
            RtmfpMediaFragment* fragment =
                above != fragments_.begin() && std::prev(above)->first == n ? std::prev(above)->second : nullptr;
            if (!fragment) {
                if (n < nextToDeliver_ || n < lowestKept_) {
                    refused = true;
                    break;
                }
                fragment = makeFragment(n);
            }
            --above;
            highestKnown_ = std::max(highestKnown_, n);
            if (!(flags_ & Publisher) && !fetchTimer_ && n >= nextToDeliver_ && !fragment->hasData()
                && fragment->suppliers.empty())
                startMediaTimer(mesh_->engine(), fetchTimer_, fetchPeriod_,
                                [this](RtmfpTimer*, uint32_t) { onFetchTimer(); });
            fragment->suppliers.insert(link);
            if (n == range->first)
                break;
        }
    }
    if (highestKnown_ > StoreLimit && fragments_.size() > StoreLimit)
        dropUpTo(highestKnown_ - StoreLimit);
}

void RtmfpMediaStream::dropUpTo(uint64_t n)
{
    uint64_t last = 0;
    bool removed = false;
    while (!fragments_.empty() && fragments_.begin()->first <= n) {
        RtmfpMediaFragment* fragment = fragments_.begin()->second;
        last = fragment->sequence;
        removed = true;
        haveSet_.removeValue(fragment->sequence);
        fragments_.erase(fragments_.begin());
        fragment->release();
    }
    if (windowAgedAny_ && windowAgedMax_ <= n)
        windowAgedAny_ = false;
    relayDroppable_.erase(relayDroppable_.begin(), relayDroppable_.upper_bound(n));
    // Everything up to n is gone, removed or never held.
    uint64_t kept = removed ? last + 1 : lowestKept_;
    lowestKept_ = std::max(kept, n + 1);
    nextToDeliver_ = std::max(nextToDeliver_, lowestKept_);
}

void RtmfpMediaStream::giveUpTo(uint64_t n)
{
    retain();
    if (!fragments_.empty())
        onFragmentStored(fragments_.begin()->second);
    while (nextToDeliver_ < n && !(flags_ & Dead)) {
        ++nextToDeliver_;
        auto next = fragments_.lower_bound(nextToDeliver_);
        while (next != fragments_.end() && !next->second->hasData())
            ++next;
        nextToDeliver_ = next == fragments_.end() ? n : std::min(n, next->first);
        if (next != fragments_.end())
            onFragmentStored(next->second);
    }
    release();
}

void RtmfpMediaStream::fetch(RtmfpMediaFragment* fragment, uint32_t time)
{
    uint32_t windowEnd = fragment->created + windowDuration_;
    if (timeBefore(time, windowEnd - serverMargin_)) {
        for (RtmfpMediaLink* link : std::vector<RtmfpMediaLink*>(fetchRotation_.begin(), fetchRotation_.end())) {
            if (!timeBefore(time + link->roundTripTime(), windowEnd) || !fragment->suppliers.count(link)
                || fragment->asked.count(link))
                continue;
            link->sendFetchRequest(fragment, 1000);
            moveToBack(fetchRotation_, link);
            return;
        }
    }
    // Too late for the neighbors, or none has it: the server side is asked when it serves.
    fragment->noMoreFetches = true;
    if (isActive() && serverMargin_)
        mesh_->notifyServerFetch(this, fragment->sequence);
}

void RtmfpMediaStream::setServerMargin(uint32_t ms)
{
    serverMargin_ = ms;
    if (fetchTimer_)
        fetchTimer_->fireAfter(0);
}

void RtmfpMediaStream::announceAvailable(uint64_t sequence)
{
    if (!isActive())
        return;
    catchUpRelay();
    RtmfpRangeSet ranges;
    ranges.addValue(sequence);
    onAvailability(nullptr, ranges);
}

void RtmfpMediaStream::onFetchTimer()
{
    catchUpRelay();
    uint32_t time = now();
    uint32_t deadline = time + fetchPeriod_;
    bool any = false;
    retain();
    std::vector<RtmfpMediaFragment*> due;
    for (auto at = fragments_.lower_bound(nextToDeliver_); at != fragments_.end(); ++at) {
        RtmfpMediaFragment* fragment = at->second;
        if (fragment->hasData() || fragment->pending || fragment->noMoreFetches)
            continue;
        if (timeBefore(time, fragment->created + fetchPeriod_ - 20)) {
            any = true;
            if (timeBefore(fragment->created + fetchPeriod_, deadline))
                deadline = fragment->created + fetchPeriod_;
        } else {
            due.push_back(fragment);
        }
    }
    for (RtmfpMediaFragment* fragment : due) {
        fetch(fragment, time);
        any |= !fragment->pending && !fragment->noMoreFetches;
    }
    if (!any || (flags_ & Dead))
        stopMediaTimer(fetchTimer_);
    else if (fetchTimer_)
        fetchTimer_->fireAfter(atLeastOne(deadline - time));
    release();
}

void RtmfpMediaStream::onAvailabilityTimer()
{
    catchUpRelay();
    bool needed = false;
    for (RtmfpMediaLink* link : std::vector<RtmfpMediaLink*>(availabilityRotation_.begin(), availabilityRotation_.end())) {
        if (haveSet_.isEmpty() || (flags_ & Dead) || link->lastAdvertisedCount() >= receivedCount_)
            continue;
        needed = true;
        link->sendAvailability(haveSet_, receivedCount_);
        if (!availabilityToAll_) {
            moveToBack(availabilityRotation_, link);
            break;
        }
    }
    if (!needed)
        stopMediaTimer(availabilityTimer_);
    else if (availabilityTimer_)
        availabilityTimer_->fireAfter(availabilityPeriod_);
}

void RtmfpMediaStream::onWindowTimer()
{
    catchUpRelay();
    uint32_t time = now();
    ageFragments(time);
    retain();
    if (windowAgedAny_)
        giveUpTo(windowAgedMax_);
    if (windowTimer_ && !(flags_ & Dead)) {
        // A stream that delivers its fragments as they come is not woken for each as it ages.
        windowWatch_ = std::max(windowWatch_, agedPastWindow_);
        while (windowWatch_ < byAge_.size() && byAge_[windowWatch_].sequence < nextToDeliver_)
            ++windowWatch_;
        // A fragment ages once it is more than the span old.
        windowTimer_->fireAfter(windowWatch_ < byAge_.size()
                                    ? atLeastOne(byAge_[windowWatch_].created + windowDuration_ + 1 - time)
                                    : windowDuration_);
    }
    release();
}

void RtmfpMediaStream::catchUpRelay()
{
    uint32_t time = now();
    uint32_t span = windowDuration_ + relayMargin_;
    // Every pass the relay timer would have made since the last one, each at its own moment:
    // nothing read the store in between, so nextToDeliver is what it was at each of them.
    while (relayTimer_ && !timeBefore(time, relayDue_)) {
        uint32_t at = relayDue_;
        ageFragments(at);
        auto above = relayDroppable_.upper_bound(nextToDeliver_);
        if (above != relayDroppable_.begin())
            dropUpTo(*std::prev(above));
        if (flags_ & Dead) {
            stopMediaTimer(relayTimer_);
            break;
        }
        // A fragment ages once it is more than the span old.
        relayDue_ = agedPastRelay_ < byAge_.size() ? byAge_[agedPastRelay_].created + span + 1 : at + span;
    }
}

void RtmfpMediaStream::relayNow()
{
    if (!relayTimer_)
        return;
    relayDue_ = now();
    relayTimer_->fireAfter(0);
}

void RtmfpMediaStream::onRelayTimer()
{
    catchUpRelay();
    if (relayTimer_)
        relayTimer_->fireAfter(atLeastOne(relayDue_ + relayMargin_ - now()));
}

void RtmfpMediaStream::onPushRotationTimer()
{
    if (flags_ & Dead)
        return;
    bool changed = flags_ & Changed;
    if (changed) {
        for (RtmfpMediaLink* link : std::vector<RtmfpMediaLink*>(pushRotation_.begin(), pushRotation_.end())) {
            if (link->ownPushMask().testBit(pushResidue_ % 8) || !link->hasControlOut())
                continue;
            link->setOwnPushBit(pushResidue_ % 8);
            moveToBack(pushRotation_, link);
            ++pushResidue_;
            break;
        }
        flags_ &= static_cast<uint16_t>(~Changed);
    }
    if (pushTimer_)
        pushTimer_->fireAfter(PushRotationPeriod + (changed ? mesh_->directory()->randomInteger() % 100 : 0));
}

void RtmfpMediaStream::stopTimers()
{
    for (RtmfpTimer** timer :
         {&idleTimer_, &windowTimer_, &relayTimer_, &fetchTimer_, &availabilityTimer_, &pushTimer_})
        stopMediaTimer(*timer);
}

void RtmfpMediaStream::startLinger()
{
    if (lingerTimer_)
        return;
    lingerTimer_ = mesh_->engine()->startTimer(Linger, 0, [this](RtmfpTimer*, uint32_t) { close(); });
}

void RtmfpMediaStream::close()
{
    if (flags_ & Closed)
        return;
    retain();
    flags_ = static_cast<uint16_t>((flags_ | Dead | Closed) & ~Active);
    stopTimers();
    stopMediaTimer(lingerTimer_);
    std::vector<RtmfpMediaLink*> links;
    for (auto& entry : links_)
        links.push_back(entry.second);
    for (RtmfpMediaLink* link : links)
        link->close();
    for (auto& entry : fragments_)
        entry.second->release();
    fragments_.clear();
    reindexAges();
    haveSet_.clear();
    mesh_->removeStream(this, id_);
    mesh_->notifyStreamGone(this);
    release();
}

RtmfpMediaSubscriber::RtmfpMediaSubscriber(RtmfpGroupMesh* mesh) : RtmfpMediaStream(mesh) {}

void RtmfpMediaSubscriber::startIdleTimers()
{
    RtmfpEngine* engine = mesh_->engine();
    lastActivity_ = now();
    if (idleLimit_ && !idleTimer_)
        idleTimer_ = engine->startTimer(idleLimit_, 0, [this](RtmfpTimer* timer, uint32_t time) {
            if (!idleLimit_)
                return;
            if (timeBefore(time, lastActivity_ + idleLimit_)) {
                timer->fireAfter(lastActivity_ + idleLimit_ - time);
                return;
            }
            end(1);
        });
    if (!pushTimer_)
        pushTimer_ = engine->startTimer(PushRotationPeriod, 0, [this](RtmfpTimer*, uint32_t) { onPushRotationTimer(); });
}

bool RtmfpMediaSubscriber::start(void* context, int mode)
{
    if (started_ || (flags_ & Dead))
        return false;
    started_ = true;
    userContext_ = context;
    mode_ = mode;
    flags_ |= Active;
    return true;
}

void RtmfpMediaSubscriber::stop()
{
    flags_ = static_cast<uint16_t>((flags_ | Dead) & ~Active);
    for (auto& entry : std::map<RtmfpGroupNeighbor*, RtmfpMediaLink*>(links_))
        entry.second->close();
    startLinger();
}

void RtmfpMediaSubscriber::end(int reason)
{
    if (!isActive())
        return;
    flags_ = static_cast<uint16_t>((flags_ & ~Active) | Ended);
    retain();
    mesh_->notifyStreamEnded(this, reason);
    if (reason == 1) {
        flags_ |= Dead;
        for (auto& entry : std::map<RtmfpGroupNeighbor*, RtmfpMediaLink*>(links_))
            entry.second->close();
        startLinger();
    } else if (idleTimer_) {
        idleTimer_->fireAfter(idleLimit_);
    }
    release();
}

void RtmfpMediaSubscriber::onAvailability(RtmfpMediaLink* link, const RtmfpRangeSet& ranges)
{
    if (!seenAvailability_ && !ranges.isEmpty()) {
        seenAvailability_ = true;
        uint64_t highest = ranges.highest();
        if (highest > 0)
            dropUpTo(highest - 1);
    }
    RtmfpMediaStream::onAvailability(link, ranges);
}

uint64_t RtmfpMediaSubscriber::assemble(uint64_t sequence, bool handOn)
{
    RtmfpMediaFragment* at = findFragment(sequence);
    if (!at || !at->hasData())
        return 0;
    uint64_t first = sequence;
    while (!(at->flags & media::FirstFragment)) {
        if (first == 0)
            return 0;
        RtmfpMediaFragment* before = findFragment(first - 1);
        if (!before || !before->hasData())
            return 0;
        --first;
        at = before;
    }
    std::vector<RtmfpMediaFragment*> parts{at};
    while (parts.back()->remaining != 0) {
        RtmfpMediaFragment* next = findFragment(parts.back()->sequence + 1);
        if (!next || !next->hasData())
            return 0;
        parts.push_back(next);
    }
    if (!handOn)
        return parts.size();
    std::vector<uint8_t> message;
    bool endOfStream = false;
    for (RtmfpMediaFragment* part : parts) {
        message.insert(message.end(), part->data.begin(), part->data.end());
        endOfStream |= part->flags & media::EndOfStream;
    }
    bool silent = (parts.front()->flags & media::Silent) || (endOfStream && message.empty());
    retain();
    if (!silent && isActive())
        mesh_->notifyStreamMessage(this, message.data(), message.size(), first, parts.size());
    if (endOfStream) {
        flags_ |= EndDelivered;
        end(0);
    }
    release();
    return parts.size();
}

void RtmfpMediaSubscriber::onFragmentStored(RtmfpMediaFragment* fragment)
{
    if (!isActive() || (flags_ & EndDelivered))
        return;
    retain();
    if (!seenFirst_ && !fragments_.empty()) {
        seenFirst_ = true;
        for (auto& entry : fragments_)
            if (entry.second->hasData()) {
                if (entry.first > 0)
                    dropUpTo(entry.first - 1);
                break;
            }
    }
    if (mode_ == 1 && fragment)
        assemble(fragment->sequence, true);
    while (isActive() && !(flags_ & EndDelivered)) {
        RtmfpMediaFragment* at = findFragment(nextToDeliver_);
        if (!at || !at->hasData())
            break;
        if (at->flags & media::FirstFragment) {
            uint64_t count = assemble(nextToDeliver_, mode_ == 0);
            if (!count)
                break;
            nextToDeliver_ += count;
        } else {
            nextToDeliver_ += at->remaining + 1;
        }
    }
    release();
}

RtmfpMediaPublisher::RtmfpMediaPublisher(RtmfpGroupMesh* mesh) : RtmfpMediaStream(mesh)
{
    uint8_t type = media::Descriptor;
    descriptor_.append(&type, 1);
    pushNeighborLimit_ = media::StreamDescriptor::PushLimitWhenAllowed;
    flags_ |= Active | Publisher;
}

bool RtmfpMediaPublisher::setStreamName(const uint8_t* name, size_t length)
{
    if (name_.length() || !length)
        return false;
    return name_.append(name, static_cast<uint32_t>(length));
}

bool RtmfpMediaPublisher::addStreamKey(const uint8_t* bytes, size_t length)
{
    if (flags_ & DescriptorComplete)
        return false;
    if (key_.empty())
        key_.assign(reinterpret_cast<const char*>(bytes), length);
    return appendOption(0, bytes, static_cast<uint32_t>(length), &descriptor_) > 0;
}

bool RtmfpMediaPublisher::publishWithFlags(const uint8_t* bytes, size_t length, uint8_t firstFlags)
{
    if (!isActive() || (length && !bytes))
        return false;
    retain();
    startLinks();
    std::vector<size_t> sizes = media::fragmentSizes(length);
    size_t offset = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
        uint64_t remaining = sizes.size() - 1 - i;
        uint8_t flags = static_cast<uint8_t>((i == 0 ? firstFlags : 0) | (remaining ? media::MoreFragments : 0));
        if (i != 0)
            flags = static_cast<uint8_t>(flags | (firstFlags & media::EndOfStream));
        store(nullptr, flags, nextSequence_++, remaining, bytes + offset, sizes[i]);
        offset += sizes[i];
    }
    published_ = true;
    lastMessage_ = now();
    if (heartbeatPeriod_ && !heartbeatTimer_)
        heartbeatTimer_ = mesh_->engine()->startTimer(heartbeatPeriod_, 0,
                                                      [this](RtmfpTimer*, uint32_t time) { onHeartbeatTimer(time); });
    release();
    return true;
}

RtmfpMediaPublisher::~RtmfpMediaPublisher() { stopHeartbeat(); }

void RtmfpMediaPublisher::stopHeartbeat() { stopMediaTimer(heartbeatTimer_); }

void RtmfpMediaPublisher::onHeartbeatTimer(uint32_t time)
{
    if (!isActive()) {
        stopHeartbeat();
        return;
    }
    if (timeBefore(time, lastMessage_ + heartbeatPeriod_)) {
        heartbeatTimer_->fireAfter(atLeastOne(lastMessage_ + heartbeatPeriod_ - time));
        return;
    }
    RtmfpTimer* timer = static_cast<RtmfpTimer*>(heartbeatTimer_->retain());
    publishWithFlags(nullptr, 0, static_cast<uint8_t>(media::FirstFragment | (heartbeatSilent_ ? media::Silent : 0)));
    if (timer == heartbeatTimer_)
        timer->fireAfter(heartbeatPeriod_);
    timer->release();
}

void RtmfpMediaPublisher::setHeartbeat(uint32_t period, bool silent)
{
    heartbeatPeriod_ = period;
    heartbeatSilent_ = silent;
    if (!period)
        stopHeartbeat();
    else if (heartbeatTimer_)
        heartbeatTimer_->fireAfter(0);
    else if (published_)
        heartbeatTimer_ = mesh_->engine()->startTimer(0, 0, [this](RtmfpTimer*, uint32_t time) { onHeartbeatTimer(time); });
}

bool RtmfpMediaPublisher::publish(const uint8_t* bytes, size_t length)
{
    return publishWithFlags(bytes, length, media::FirstFragment);
}

void RtmfpMediaPublisher::unpublish()
{
    if (!isActive())
        return;
    publishWithFlags(nullptr, 0, media::FirstFragment | media::EndOfStream);
    stopHeartbeat();
    flags_ &= static_cast<uint16_t>(~Active);
    startLinger();
}

void RtmfpMediaPublisher::onAvailability(RtmfpMediaLink* link, const RtmfpRangeSet& ranges)
{
    if (ranges.highest() < nextSequence_)
        RtmfpMediaStream::onAvailability(link, ranges);
    else
        link->clearPeerPushMask();
}

void RtmfpMediaPublisher::onFragmentStored(RtmfpMediaFragment* fragment)
{
    nextToDeliver_ = std::max(nextToDeliver_, fragment->sequence);
}

} // namespace net
