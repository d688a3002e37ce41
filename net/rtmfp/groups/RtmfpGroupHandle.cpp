#include "net/rtmfp/groups/RtmfpGroupHandle.h"

#include "net/rtmfp/RtmfpBuffer.h"
#include "net/rtmfp/RtmfpCryptoProvider.h"
#include "net/rtmfp/RtmfpEngine.h"
#include "net/rtmfp/RtmfpRingId.h"
#include "net/rtmfp/RtmfpTimer.h"
#include "net/rtmfp/RtmfpVlu.h"
#include "net/rtmfp/groups/RtmfpGroup.h"
#include "net/rtmfp/groups/RtmfpGroupManager.h"
#include "net/rtmfp/groups/RtmfpGroupMesh.h"
#include "net/rtmfp/groups/RtmfpMediaStream.h"
#include "net/text/AsciiText.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace net {

namespace {

bool decodeHex(const std::string& text, std::vector<uint8_t>* out)
{
    if (text.empty() || text.size() % 2)
        return false;
    out->clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        int high = hexDigitValue(text[i]), low = hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        out->push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return true;
}

} // namespace

RtmfpGroupHandle::RtmfpGroupHandle(RtmfpGroup* group, void* context, RtmfpGroupHandleListener* listener,
                                   uint8_t rights)
    : group_(static_cast<RtmfpGroup*>(group->retain())), context_(context), listener_(listener),
      flags_(static_cast<uint8_t>(Open | (rights & (MayPublish | MayPost | RoutingEnabled | ReplicationEnabled))))
{
}

RtmfpGroupHandle::~RtmfpGroupHandle()
{
    cancelPlayTimer();
    release(played_);
    if (published_)
        published_->release();
    group_->release();
}

RtmfpGroupManager* RtmfpGroupHandle::manager() const { return group_->manager(); }

RtmfpGroupMesh* RtmfpGroupHandle::mesh() const { return group_->mesh(); }

void RtmfpGroupHandle::close()
{
    if (!isOpen())
        return;
    flags_ &= static_cast<uint8_t>(~Open);
    retain();
    stopPublishing();
    stopPlaying();
    group_->removeHandle(this);
    release();
}

bool RtmfpGroupHandle::addPeer(const std::string& peerIdText, bool connect)
{
    std::vector<uint8_t> peerId;
    return decodeHex(peerIdText, &peerId) && group_->addMemberHint(peerId.data(), peerId.size(), connect ? 1 : 0);
}

bool RtmfpGroupHandle::post(const uint8_t* bytes, size_t length, bool noRelay)
{
    return (flags_ & MayPost) && group_->mesh()->post(bytes, length, noRelay);
}

bool RtmfpGroupHandle::readGroupAddress(const char* text, uint8_t out[32])
{
    std::memset(out, 0, 32);
    for (size_t i = 0; text[i]; ++i) {
        int digit = hexDigitValue(text[i]);
        if (digit < 0)
            return false;
        if (i < 64)
            out[i / 2] = static_cast<uint8_t>(out[i / 2] | (i % 2 ? digit : digit << 4));
    }
    return true;
}

int RtmfpGroupHandle::sendToNearest(const uint8_t* bytes, size_t length, const char* key, const char* low,
                                    const char* high)
{
    if (!isOpen() || !(flags_ & RoutingEnabled) || !key || bool(low) != bool(high))
        return -2;
    uint8_t keyBytes[32], lowBytes[32] = {}, highBytes[32];
    std::memset(highBytes, 0xff, sizeof highBytes);
    if (!readGroupAddress(key, keyBytes) || (low && !readGroupAddress(low, lowBytes))
        || (high && !readGroupAddress(high, highBytes)))
        return -2;
    RtmfpRingId keyId, lowId, highId;
    keyId.fromBytes(keyBytes);
    lowId.fromBytes(lowBytes);
    highId.fromBytes(highBytes);
    return group_->mesh()->sendToNearest(keyId, lowId, highId, bytes, length);
}

int RtmfpGroupHandle::sendToNeighbor(const uint8_t* bytes, size_t length, int which)
{
    if (!isOpen() || !(flags_ & RoutingEnabled))
        return -2;
    return group_->mesh()->sendToNeighbor(which, bytes, length);
}

bool RtmfpGroupHandle::peerIdToGroupAddress(const std::string& peerIdText, uint8_t out[32]) const
{
    std::vector<uint8_t> peerId;
    if (!decodeHex(peerIdText, &peerId))
        return false;
    RtmfpBuffer epd;
    appendOption(15, peerId.data(), static_cast<uint32_t>(peerId.size()), &epd);
    RtmfpRingId ring;
    group_->mesh()->engine()->cryptoProvider()->ringIdOf(epd.data(), epd.length(), &ring);
    ring.toBytes(out);
    return true;
}

const std::string& RtmfpGroupHandle::localCoverageFrom() const { return group_->localCoverageFrom(); }

const std::string& RtmfpGroupHandle::localCoverageTo() const { return group_->localCoverageTo(); }

bool RtmfpGroupHandle::setHaveRanges(uint64_t first, uint64_t last, bool add)
{
    if (!isOpen() || !(flags_ & ReplicationEnabled))
        return false;
    if (add)
        group_->mesh()->addHaveRanges(first, last);
    else
        group_->mesh()->removeHaveRanges(first, last);
    return true;
}

bool RtmfpGroupHandle::setWantRanges(uint64_t first, uint64_t last, bool add)
{
    if (!isOpen() || !(flags_ & ReplicationEnabled))
        return false;
    if (add)
        group_->mesh()->addWantRanges(first, last);
    else
        group_->mesh()->removeWantRanges(first, last);
    return true;
}

bool RtmfpGroupHandle::writeRequestedObject(RtmfpObjectRequest* request, const uint8_t* bytes, size_t length)
{
    if (!isOpen() || !(flags_ & ReplicationEnabled))
        return false;
    group_->mesh()->writeRequestedObject(request, bytes, length);
    return true;
}

bool RtmfpGroupHandle::denyRequestedObject(RtmfpObjectRequest* request)
{
    if (!isOpen() || !(flags_ & ReplicationEnabled))
        return false;
    group_->mesh()->denyRequestedObject(request);
    return true;
}

void RtmfpGroupHandle::applyParameters(RtmfpMediaStream* stream) const
{
    stream->setPushNeighborLimit(pushNeighborLimit_);
    stream->setWindowDuration(windowDuration_);
    stream->setRelayMargin(relayMargin_);
    stream->setAvailabilityPeriod(availabilityPeriod_);
    stream->setFetchPeriod(fetchPeriod_);
    stream->setAvailabilityToAll(sendToAll_);
}

void RtmfpGroupHandle::applyToStreams() const
{
    if (published_)
        applyParameters(published_);
    if (played_)
        applyParameters(played_);
}

bool RtmfpGroupHandle::publish(const std::string& name)
{
    stopPublishing();
    stopPlaying();
    if (name.empty() || !isOpen() || !(flags_ & MayPublish))
        return false;
    RtmfpMediaStream* stream =
        group_->mesh()->createStream(reinterpret_cast<const uint8_t*>(name.data()), name.size());
    if (!stream)
        return false;
    published_ = stream->asPublisher();
    published_->setIdleLimit(PublishedIdleLimit);
    published_->setHeartbeat(HeartbeatPeriod, true);
    applyParameters(published_);
    published_->buildDescriptor();
    return true;
}

void RtmfpGroupHandle::stopPublishing()
{
    if (!published_)
        return;
    RtmfpMediaPublisher* stream = published_;
    published_ = nullptr;
    stream->unpublish();
    stream->release();
}

void RtmfpGroupHandle::cancelPlayTimer()
{
    if (playTimer_) {
        playTimer_->cancel();
        playTimer_->release();
        playTimer_ = nullptr;
    }
}

void RtmfpGroupHandle::stopPlaying()
{
    cancelPlayTimer();
    group_->stopWaiting(this);
    if (played_) {
        release(played_);
        played_ = nullptr;
        flags_ |= StreamReset;
    }
    playName_.clear();
    playing_ = false;
}

bool RtmfpGroupHandle::play(const char* name)
{
    stopPublishing();
    stopPlaying();
    if (!(group_->flags() & RtmfpGroup::MulticastEnabled) || !isOpen() || !name)
        return false;
    playName_ = name;
    playing_ = true;
    group_->waitForStream(this);
    return true;
}

bool RtmfpGroupHandle::streamInfo(RtmfpStreamInfo* out) const
{
    *out = RtmfpStreamInfo();
    RtmfpMediaStream* stream = published_ ? static_cast<RtmfpMediaStream*>(published_) : played_;
    if (!stream)
        return false;
    for (int i = 0; i < 4; ++i)
        out->rates[i] = stream->rate(i);
    std::copy(stream->counters, stream->counters + 8, out->counters);
    if (const RtmfpStreamStats* stats = group_->streamStats(stream)) {
        out->multicastReceiveRate = stats->rateAt(group_->mesh()->engine()->now());
        out->rates[2] += out->multicastReceiveRate;
        out->multicastBytes = stats->bytes;
        out->multicastFragments = stats->fragments;
    }
    return true;
}

bool RtmfpGroupHandle::writePublished(const uint8_t* bytes, size_t length)
{
    return published_ && published_->publish(bytes, length);
}

void RtmfpGroupHandle::setPushNeighborLimit(uint32_t value)
{
    pushNeighborLimit_ = value;
    applyToStreams();
}

void RtmfpGroupHandle::setWindowDuration(uint32_t ms)
{
    windowDuration_ = ms;
    applyToStreams();
}

void RtmfpGroupHandle::setRelayMarginDuration(uint32_t ms)
{
    relayMargin_ = ms;
    applyToStreams();
}

void RtmfpGroupHandle::setAvailabilityUpdatePeriod(uint32_t ms)
{
    availabilityPeriod_ = ms;
    applyToStreams();
}

void RtmfpGroupHandle::setFetchPeriod(uint32_t ms)
{
    fetchPeriod_ = ms;
    applyToStreams();
}

void RtmfpGroupHandle::setAvailabilitySendToAll(bool all)
{
    sendToAll_ = all;
    applyToStreams();
}

bool RtmfpGroupHandle::attachStream(RtmfpMediaStream* stream, const std::string& name)
{
    if (!isOpen() || !playing_ || name != playName_)
        return false;
    if (stream == played_)
        return true;
    release(played_);
    flags_ |= StreamReset;
    played_ = static_cast<RtmfpMediaStream*>(stream->retain());
    pushNeighborLimit_ = stream->pushNeighborLimit();
    windowDuration_ = stream->windowDuration();
    relayMargin_ = stream->relayMargin();
    availabilityPeriod_ = stream->availabilityPeriod();
    fetchPeriod_ = stream->fetchPeriod();
    sendToAll_ = stream->availabilityToAll();
    return true;
}

void RtmfpGroupHandle::detachStream(RtmfpMediaStream* stream)
{
    if (stream != played_)
        return;
    cancelPlayTimer();
    flags_ |= StreamReset;
    played_ = nullptr;
    stream->release();
    if (isOpen() && playing_)
        group_->waitForStream(this);
}

void RtmfpGroupHandle::notifyStreamMessage(RtmfpMediaStream* stream, const uint8_t* bytes, size_t length,
                                           uint64_t first, uint64_t count)
{
    if (!isOpen() || stream != played_)
        return;
    retain();
    if (flags_ & StreamReset) {
        flags_ &= static_cast<uint8_t>(~StreamReset);
        listener_->onStreamReset(this, context_);
    }
    listener_->onStreamMessage(this, context_, bytes, length, first, count);
    // Without data for a window and the grace after it, the name is waited for again.
    if (played_ == stream) {
        uint32_t delay = stream->windowDuration() + PlayGrace;
        if (playTimer_)
            playTimer_->fireAfter(delay);
        else
            playTimer_ = group_->mesh()->engine()->startTimer(delay, 0, [this](RtmfpTimer*, uint32_t) {
                cancelPlayTimer();
                if (played_) {
                    group_->stopWaiting(this);
                    detachStream(played_);
                }
            });
    }
    release();
}

void RtmfpGroupHandle::notifyStreamEvent(RtmfpMediaStream* stream, int64_t value)
{
    if (isOpen() && stream == played_)
        listener_->onStreamEvent(this, context_, value);
}

void RtmfpGroupHandle::notifyStreamPublished(const std::string& name)
{
    // Until the join is reported, the report names every stream already published.
    if (isOpen() && (flags_ & JoinReported))
        listener_->onStreamPublished(this, context_, name);
}

void RtmfpGroupHandle::notifyStreamUnpublished(const std::string& name)
{
    if (isOpen())
        listener_->onStreamUnpublished(this, context_, name);
}

void RtmfpGroupHandle::reportJoin()
{
    if ((flags_ & JoinReported) || !isOpen())
        return;
    flags_ |= JoinReported;
    retain();
    for (const auto& entry : std::map<std::string, RtmfpGroupNeighborInfo>(group_->neighbors()))
        notifyNeighborConnected(entry.second.groupAddress, entry.second.peerId);
    for (const std::string& name : group_->streamNames())
        listener_->onStreamPublished(this, context_, name);
    release();
}

void RtmfpGroupHandle::notifyNeighborConnected(const std::string& address, const std::string& peerId)
{
    if (isOpen())
        listener_->onNeighborConnected(this, context_, address, peerId);
}

void RtmfpGroupHandle::notifyNeighborDisconnected(const std::string& address, const std::string& peerId)
{
    if (isOpen())
        listener_->onNeighborDisconnected(this, context_, address, peerId);
}

void RtmfpGroupHandle::notifyCoverageChanged()
{
    if (isOpen())
        listener_->onLocalCoverageChanged(this, context_);
}

void RtmfpGroupHandle::notifyPosting(const uint8_t* bytes, size_t length)
{
    if (isOpen())
        listener_->onPosting(this, context_, bytes, length);
}

void RtmfpGroupHandle::notifyRouted(const std::string& from, bool fromLocal, const uint8_t* bytes, size_t length)
{
    if (isOpen())
        listener_->onRoutedMessage(this, context_, from, fromLocal, bytes, length);
}

void RtmfpGroupHandle::notifyFetchSent(uint64_t index)
{
    if (isOpen())
        listener_->onFetchSent(this, context_, index);
}

void RtmfpGroupHandle::notifyFetchFailed(uint64_t index)
{
    if (isOpen())
        listener_->onFetchFailed(this, context_, index);
}

void RtmfpGroupHandle::notifyObjectRequested(uint64_t index, RtmfpObjectRequest* request)
{
    if (isOpen())
        listener_->onObjectRequested(this, context_, index, request);
}

void RtmfpGroupHandle::notifyFetchResult(uint64_t index, const uint8_t* bytes, size_t length)
{
    if (isOpen())
        listener_->onFetchResult(this, context_, index, bytes, length);
}

} // namespace net
