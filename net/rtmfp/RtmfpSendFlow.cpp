#include "net/rtmfp/RtmfpSendFlow.h"

#include "net/rtmfp/RtmfpBuffer.h"
#include "net/rtmfp/RtmfpCryptoProvider.h"
#include "net/rtmfp/RtmfpEngine.h"
#include "net/rtmfp/RtmfpFlowListener.h"
#include "net/rtmfp/RtmfpRecvFlow.h"
#include "net/rtmfp/RtmfpSession.h"
#include "net/rtmfp/RtmfpTimer.h"
#include "net/rtmfp/RtmfpVlu.h"

#include <algorithm>
#include <initializer_list>

namespace net {

namespace {

constexpr uint8_t kDataChunk = 0x10;
constexpr uint8_t kNextDataChunk = 0x11;
constexpr uint8_t kProbeChunk = 0x18;
constexpr uint8_t kAckBitmapChunk = 0x50;
constexpr uint64_t kReturnAssociationOption = 10;
constexpr uint64_t kMetadataOption = 0;
constexpr uint32_t kFirstProbeInterval = 1000;
constexpr uint32_t kMaximumProbeInterval = 60000;
constexpr uint32_t kLingerTime = 130000;

} // namespace

RtmfpSendFragment::~RtmfpSendFragment() { release(message); }

RtmfpSendFlow::RtmfpSendFlow(RtmfpEngine* engine, void* userContext, RtmfpBuffer* targetPeer, uint32_t bufferCapacity,
                             int priority)
    : RtmfpFlow(engine), targetPeer_(retain(targetPeer)), bufferCapacity_(bufferCapacity), priority_(priority)
{
    userContext_ = userContext;
}

RtmfpSendFlow::~RtmfpSendFlow()
{
    for (RtmfpTimer** timer : {&probeTimer_, &lingerTimer_}) {
        if (*timer) {
            (*timer)->cancel();
            (*timer)->release();
        }
    }
    for (RtmfpSendFragment* fragment : queue_)
        fragment->release();
    for (RtmfpSession* session : candidates_)
        session->release();
    release(options_);
    release(targetPeer_);
}

double RtmfpSendFlow::idleDeliveryRatio(uint32_t) const
{
    if (queue_.empty())
        return 1.0;
    return deliveredCount_ ? 1.0 : 0.0;
}

void RtmfpSendFlow::onPathChanged()
{
    if (isOpen())
        listener_->onSendFlowPathChanged(this, userContext_);
}

bool RtmfpSendFlow::addOption(uint64_t type, const uint8_t* value, uint32_t length)
{
    if (nextSequence_ != 1)
        return false;
    if (!options_)
        options_ = new RtmfpBuffer();
    return appendOption(type, value, length, options_);
}

bool RtmfpSendFlow::setMetadata(const uint8_t* bytes, uint32_t length) { return addOption(kMetadataOption, bytes, length); }

bool RtmfpSendFlow::associate(RtmfpRecvFlow* receiveFlow)
{
    if (!receiveFlow || !session_ || receiveFlow->session() != session_ || !session_->isOpen() || nextSequence_ != 1)
        return false;
    uint8_t value[10];
    size_t n = writeVlu(receiveFlow->flowId(), value);
    return addOption(kReturnAssociationOption, value, static_cast<uint32_t>(n));
}

bool RtmfpSendFlow::isWritable() const
{
    return session_ && session_->isOpen() && isOpen() && queuedBytes_ < bufferCapacity_;
}

void RtmfpSendFlow::requestWritable()
{
    flags_ |= WantsWritable;
    if (!(flags_ & WritablePosted) && isWritable()) {
        flags_ |= WritablePosted;
        engine_->postDeferred(DeferredWritable, this);
    }
}

void RtmfpSendFlow::notifyWritable()
{
    retain();
    while ((flags_ & WantsWritable) && isWritable()) {
        if (listener_->onWritable(this, userContext_))
            flags_ |= WantsWritable;
        else
            flags_ &= static_cast<uint8_t>(~WantsWritable);
    }
    flags_ &= static_cast<uint8_t>(~WritablePosted);
    release();
}

void RtmfpSendFlow::reportOpenFailure()
{
    if (isOpen())
        flags_ |= ReportOpenFailure;
}

bool RtmfpSendFlow::write(const uint8_t* data, size_t length, const int32_t* limits)
{
    if (!isOpen() || !session_ || !session_->isOpen() || (length && !data))
        return false;
    uint32_t size = options_ ? FragmentBytes - 1 - options_->length() : FragmentBytes;
    auto* message = new RtmfpSendMessage();
    if (limits) {
        message->startLimit = limits[0];
        message->finishLimit = limits[1];
        message->flags |= RtmfpSendMessage::LimitsApply;
    }
    uint32_t now = engine_->now();
    size_t offset = 0;
    do {
        size_t piece = std::min<size_t>(size, length - offset);
        auto* fragment = new RtmfpSendFragment();
        fragment->data.assign(data + offset, data + offset + piece);
        fragment->sequence = nextSequence_++;
        fragment->flow = this;
        fragment->message = static_cast<RtmfpSendMessage*>(retain(message));
        fragment->queuedAt = now;
        fragment->firstSentAt = now - 1;
        bool first = offset == 0;
        offset += piece;
        bool last = offset >= length;
        fragment->chunkFlags = first && last ? 0x00 : first ? Begin : last ? End : Middle;
        queue_.push_back(fragment);
        queuedBytes_ += piece;
    } while (offset < length);
    message->release();
    schedule();
    return true;
}

void RtmfpSendFlow::schedule()
{
    if (session_ && session_->isOpen() && (bytesInFlight_ < farWindow_ || (flags_ & Excepted) || farWindow_ == 0))
        session_->enqueueSendFlow(this, priority_);
}

bool RtmfpSendFlow::shouldAbandon(RtmfpSendFragment* fragment, uint32_t now) const
{
    RtmfpSendMessage* message = fragment->message;
    if (!message)
        return false;
    if (message->flags & RtmfpSendMessage::AbandonedMessage)
        return true;
    if (!(message->flags & RtmfpSendMessage::LimitsApply))
        return false;
    if (fragment->sendCount == 0)
        return message->startLimit != RtmfpSendMessage::NoLimit && message->startLimit >= 0 &&
               !timeBefore(now, fragment->queuedAt + static_cast<uint32_t>(message->startLimit));
    if (message->finishLimit == RtmfpSendMessage::NoLimit)
        return false;
    return message->finishLimit == -1 || !timeBefore(now, fragment->firstSentAt + static_cast<uint32_t>(message->finishLimit));
}

int RtmfpSendFlow::writeFragment(RtmfpSendFragment* fragment, bool continuation, bool withOptions, uint32_t now)
{
    if (fragment->inFlight())
        return 0;
    bool abandoned = fragment->chunkFlags & AbandonChunk;
    uint8_t flags = fragment->chunkFlags;
    if (withOptions)
        flags |= OptionsPresent;
    if (!engine_->beginChunk(continuation ? kNextDataChunk : kDataChunk) || !engine_->appendChunkBytes(&flags, 1))
    {
        engine_->cancelChunk();
        return 0;
    }
    bool ok = true;
    if (!continuation)
        ok = engine_->appendChunkVlu(flowId_) && engine_->appendChunkVlu(fragment->sequence) &&
             engine_->appendChunkVlu(fragment->sequence - forwardBase_);
    if (ok && withOptions)
        ok = engine_->appendChunkBytes(options_->data(), options_->length()) && engine_->appendChunkVlu(0);
    uint32_t carried = abandoned ? 0 : static_cast<uint32_t>(fragment->data.size());
    if (ok && carried)
        ok = engine_->appendChunkBytes(fragment->data.data(), carried);
    fragment->bytesCarried = carried;
    if (!ok || !session_->addOutstanding(fragment)) {
        engine_->cancelChunk();
        return 0;
    }
    if (fragment->sendCount == 0)
        fragment->firstSentAt = now;
    ++fragment->sendCount;
    fragment->transmissionMark = session_->transmissionNumber();
    bytesInFlight_ += carried;
    if (priority_ > 3) {
        engine_->setPacketFlags(engine_->packetFlags() | 0x80);
        session_->noteTimeCriticalSent(now);
    }
    return 1;
}

int RtmfpSendFlow::fillPacket(uint32_t now)
{
    if (bytesInFlight_ >= farWindow_ && !(flags_ & Excepted)) {
        if (farWindow_ == 0 && !probeTimer_ && session_->isOpen() && !(flags_ & (Lingering | Excepted)))
            startProbe();
        return NothingWritten;
    }
    bool written = false;
    bool leading = true;
    bool withOptions = sendOptions_ && options_;
    RtmfpSendFragment* lastAbandoned = nullptr;
    RtmfpSendFragment* previousWritten = nullptr;
    for (size_t i = 0; i < queue_.size(); ++i) {
        RtmfpSendFragment* fragment = queue_[i];
        if (fragment->inFlight()) {
            leading = false;
            previousWritten = nullptr;
            continue;
        }
        if (!(fragment->chunkFlags & AbandonChunk) && shouldAbandon(fragment, now)) {
            fragment->chunkFlags |= AbandonChunk;
            if (fragment->message)
                fragment->message->flags |= RtmfpSendMessage::AbandonedMessage;
            countTraffic(0, 0, 1, now);
        }
        if (fragment->chunkFlags & AbandonChunk) {
            if (leading) {
                forwardBase_ = std::max(forwardBase_, fragment->sequence);
                if (lastAbandoned) {
                    auto at = std::find(queue_.begin(), queue_.end(), lastAbandoned);
                    if (at != queue_.end()) {
                        queuedBytes_ -= lastAbandoned->data.size();
                        lastAbandoned->release();
                        queue_.erase(at);
                        --i;
                    }
                }
            }
            lastAbandoned = fragment;
            previousWritten = nullptr;
            continue;
        }
        leading = false;
        bool continuation = previousWritten && previousWritten->sequence + 1 == fragment->sequence;
        if (!writeFragment(fragment, continuation, withOptions && !written, now))
            return written ? Written : FirstDidNotFit;
        written = true;
        previousWritten = fragment;
    }
    if (!written && lastAbandoned) {
        if (!writeFragment(lastAbandoned, false, withOptions, now))
            return FirstDidNotFit;
        return Written;
    }
    return written ? Written : NothingWritten;
}

void RtmfpSendFlow::acknowledge(RtmfpSendFragment* fragment, uint64_t* bytes, uint64_t* count, uint64_t* highest)
{
    if (fragment->inFlight()) {
        session_->removeOutstanding(fragment);
        bytesInFlight_ -= std::min<uint64_t>(bytesInFlight_, fragment->bytesCarried);
        *highest = std::max(*highest, fragment->transmissionMark);
    }
    *bytes += fragment->data.size();
    *count += 1;
    queuedBytes_ -= std::min<uint64_t>(queuedBytes_, fragment->data.size());
}

bool RtmfpSendFlow::onAck(uint8_t chunkType, uint64_t window, uint64_t cumulative, const uint8_t* rest,
                          const uint8_t* end, uint64_t* highestTransmission)
{
    if (cumulative >= nextSequence_)
        return false;
    retain();
    sendOptions_ = false;
    farWindow_ = window;
    if (window && probeTimer_) {
        probeTimer_->cancel();
        probeTimer_->release();
        probeTimer_ = nullptr;
    }
    forwardBase_ = std::max(forwardBase_, cumulative);
    uint64_t bytes = 0, count = 0;
    while (!queue_.empty() && queue_.front()->sequence <= cumulative) {
        RtmfpSendFragment* fragment = queue_.front();
        queue_.pop_front();
        acknowledge(fragment, &bytes, &count, highestTransmission);
        fragment->release();
    }
    auto removeSequence = [&](uint64_t sequence) {
        auto at = std::lower_bound(queue_.begin(), queue_.end(), sequence,
                                   [](RtmfpSendFragment* f, uint64_t s) { return f->sequence < s; });
        if (at != queue_.end() && (*at)->sequence == sequence) {
            RtmfpSendFragment* fragment = *at;
            queue_.erase(at);
            acknowledge(fragment, &bytes, &count, highestTransmission);
            fragment->release();
        }
    };
    uint64_t lastQueued = queue_.empty() ? 0 : queue_.back()->sequence;
    if (chunkType == kAckBitmapChunk) {
        uint64_t sequence = cumulative + 2;
        for (const uint8_t* p = rest; p < end && !queue_.empty() && sequence <= lastQueued; ++p)
            for (int bit = 0; bit < 8; ++bit, ++sequence)
                if (*p & (1 << bit))
                    removeSequence(sequence);
    } else {
        uint64_t previousEnd = cumulative;
        const uint8_t* p = rest;
        while (p < end && !queue_.empty()) {
            uint64_t holes, received;
            size_t a = readVluChecked(p, &holes, end);
            size_t b = a ? readVluChecked(p + a, &received, end) : 0;
            if (!b)
                break;
            p += a + b;
            uint64_t start = previousEnd + holes + 2;
            uint64_t stop = start + received;
            if (start > lastQueued || stop < start)
                break;
            for (uint64_t s = start; s <= stop && s <= lastQueued; ++s)
                removeSequence(s);
            previousEnd = stop;
        }
    }
    countTraffic(bytes, count, 0, engine_->now());
    if (flags_ & WantsWritable)
        requestWritable();
    maybeStartLinger();
    schedule();
    release();
    return true;
}

void RtmfpSendFlow::onFragmentLost(RtmfpSendFragment* fragment)
{
    bytesInFlight_ -= std::min<uint64_t>(bytesInFlight_, fragment->bytesCarried);
    if (fragment->sendCount == 1)
        countTraffic(0, 0, 1, engine_->now());
    schedule();
}

void RtmfpSendFlow::startProbe()
{
    probeInterval_ = 0;
    probeTimer_ = engine_->startTimer(0, 0, [this](RtmfpTimer*, uint32_t) { onProbeTimer(); });
}

void RtmfpSendFlow::onProbeTimer()
{
    if (farWindow_ != 0 || !session_ || !session_->isOpen() || (flags_ & (Lingering | Excepted))) {
        if (probeTimer_) {
            probeTimer_->cancel();
            probeTimer_->release();
            probeTimer_ = nullptr;
        }
        return;
    }
    uint8_t payload[10];
    size_t n = writeVlu(flowId_, payload);
    session_->queueSessionChunk(kProbeChunk, payload, n);
    uint32_t next = probeInterval_ < kFirstProbeInterval ? kFirstProbeInterval
                                                         : static_cast<uint32_t>(probeInterval_ * 1.414);
    next = std::min(next, kMaximumProbeInterval);
    next = std::max(next, session_->erto());
    probeInterval_ = next;
    probeTimer_->fireAfter(next);
}

void RtmfpSendFlow::maybeStartLinger()
{
    if (isOpen() || (flags_ & Lingering) || !session_ || !session_->isOpen() || !queue_.empty())
        return;
    flags_ |= Lingering;
    RtmfpSession* session = session_;
    lingerTimer_ = engine_->startTimer(kLingerTime, 0, [this, session](RtmfpTimer*, uint32_t) {
        session->removeSendFlow(this, static_cast<int32_t>(flowId_));
    });
    if (holdsSession_) {
        holdsSession_ = false;
        session_->releaseSessionRef();
    }
}

void RtmfpSendFlow::queueFinal()
{
    RtmfpSendFragment* last = queue_.empty() ? nullptr : queue_.back();
    if (last && last->sendCount == 0 && last->sequence + 1 == nextSequence_) {
        last->chunkFlags |= FinalChunk;
    } else {
        auto* fragment = new RtmfpSendFragment();
        fragment->sequence = nextSequence_++;
        fragment->flow = this;
        fragment->queuedAt = engine_->now();
        fragment->firstSentAt = fragment->queuedAt - 1;
        fragment->chunkFlags = FinalChunk | AbandonChunk;
        queue_.push_back(fragment);
    }
    schedule();
}

void RtmfpSendFlow::close()
{
    if (!isOpen())
        return;
    retain();
    flags_ &= static_cast<uint8_t>(~OpenFlag);
    if (!session_) {
        releaseCandidates(nullptr);
        engine_->removePendingOpen(this);
    } else if (session_->isOpen() && nextSequence_ > 1) {
        queueFinal();
    } else {
        session_->removeSendFlow(this, static_cast<int32_t>(flowId_));
        if (holdsSession_) {
            holdsSession_ = false;
            session_->releaseSessionRef();
        }
    }
    release();
}

void RtmfpSendFlow::onException(uint64_t code)
{
    if (flags_ & Excepted)
        return;
    retain();
    flags_ |= Excepted;
    if (isOpen()) {
        close();
        listener_->onSendFlowException(this, userContext_, code);
    }
    for (RtmfpSendFragment* fragment : queue_) {
        fragment->chunkFlags |= AbandonChunk;
        if (fragment->message)
            fragment->message->flags |= RtmfpSendMessage::AbandonedMessage;
    }
    release();
}

void RtmfpSendFlow::releaseCandidates(RtmfpSession* keep)
{
    std::vector<RtmfpSession*> candidates;
    candidates.swap(candidates_);
    for (RtmfpSession* session : candidates) {
        if (session == keep) {
            candidates_.push_back(session);
            continue;
        }
        session->releaseSessionRef();
        session->release();
    }
}

void RtmfpSendFlow::openTo(const std::vector<RtmfpSocketAddress*>& addresses, uint32_t firstDelay, uint32_t step)
{
    if (RtmfpSession* existing = engine_->findSession(targetPeer_, addresses)) {
        if (existing->isOpen()) {
            bindSession(existing);
            engine_->removePendingOpen(this);
            return;
        }
    }
    auto addCandidate = [this](RtmfpSession* session) {
        if (std::find(candidates_.begin(), candidates_.end(), session) != candidates_.end())
            return;
        candidates_.push_back(static_cast<RtmfpSession*>(retain(session)));
        session->retainSessionRef();
    };
    uint32_t delay = firstDelay;
    if (targetPeer_ && targetPeer_->length()) {
        RtmfpSession* session = engine_->findOpeningByPeerId(targetPeer_);
        if (!session) {
            session = engine_->createSession();
            if (!session || !session->openAsInitiator(targetPeer_)) {
                if (session)
                    session->close(RtmfpSession::AbortKind);
                close();
                return;
            }
        }
        addCandidate(session);
        for (RtmfpSocketAddress* address : addresses) {
            session->addCandidateAddress(*address, delay);
            delay += step;
        }
        return;
    }
    for (RtmfpSocketAddress* address : addresses) {
        if (std::any_of(triedAddresses_.begin(), triedAddresses_.end(),
                        [&](const RtmfpAddressValue& a) { return a.value.equals(address); }))
            continue;
        triedAddresses_.push_back(RtmfpAddressValue(*address));
        RtmfpSession* session = engine_->findOpeningByAddress(*address);
        if (!session) {
            session = engine_->createSession();
            if (!session || !session->openAsInitiator(nullptr))
                continue;
            session->addCandidateAddress(*address, delay);
        }
        addCandidate(session);
        delay += step;
    }
    if (candidates_.empty())
        close();
}

void RtmfpSendFlow::bindSession(RtmfpSession* session)
{
    int32_t id = session->addSendFlow(this);
    if (id <= 0) {
        if (flags_ & ReportOpenFailure)
            listener_->onSendFlowException(this, userContext_, 0);
        flags_ &= static_cast<uint8_t>(~OpenFlag);
        return;
    }
    flowId_ = static_cast<uint32_t>(id);
    setSession(session);
    session->retainSessionRef();
    holdsSession_ = true;
    releaseCandidates(nullptr);
    triedAddresses_.clear();
    if (flags_ & WantsWritable)
        requestWritable();
    if (!queue_.empty())
        schedule();
}

void RtmfpSendFlow::onSessionReady(RtmfpSession* session, RtmfpSession* alternative, const RtmfpBuffer* peerId,
                                   const RtmfpSocketAddress* address)
{
    if (session_ || !isOpen())
        return;
    RtmfpCryptoProvider* crypto = engine_->cryptoProvider();
    auto isCandidate = [this](RtmfpSession* s) {
        return std::find(candidates_.begin(), candidates_.end(), s) != candidates_.end();
    };
    auto certificateMatches = [&](RtmfpSession* s) {
        return targetPeer_ && s->farCertificate() &&
               crypto->epdMatchesCertificate(targetPeer_->data(), targetPeer_->length(), s->farCertificate());
    };
    bool tried = address && std::any_of(triedAddresses_.begin(), triedAddresses_.end(),
                                        [&](const RtmfpAddressValue& a) { return a.value.equals(address); });
    bool matches = isCandidate(session) || (peerId && targetPeer_ && peerId->equals(targetPeer_)) ||
                   certificateMatches(session) || tried;
    if (!matches)
        return;
    if (alternative && !(isCandidate(alternative) || certificateMatches(alternative)))
        alternative = nullptr;
    RtmfpSession* chosen = session;
    if (!session->isOpen() && alternative &&
        (alternative->state() == RtmfpSession::Keying || alternative->isOpen()))
        chosen = alternative;
    retain();
    if (chosen->isOpen()) {
        bindSession(chosen);
        engine_->removePendingOpen(this);
    } else if (!isCandidate(chosen)) {
        candidates_.push_back(static_cast<RtmfpSession*>(retain(chosen)));
        chosen->retainSessionRef();
        releaseCandidates(chosen);
    } else {
        releaseCandidates(chosen);
    }
    release();
}

void RtmfpSendFlow::onSessionClosed(RtmfpSession* session)
{
    retain();
    if (session_ == session) {
        bool wasOpen = isOpen();
        flags_ &= static_cast<uint8_t>(~OpenFlag);
        holdsSession_ = false;
        for (RtmfpSendFragment* fragment : queue_)
            fragment->outstandingHandle = -1;
        if (wasOpen)
            listener_->onSendFlowException(this, userContext_, 0);
        release();
        return;
    }
    auto at = std::find(candidates_.begin(), candidates_.end(), session);
    if (at != candidates_.end()) {
        candidates_.erase(at);
        session->release();
        if (candidates_.empty() && !session_ && isOpen()) {
            flags_ &= static_cast<uint8_t>(~OpenFlag);
            engine_->removePendingOpen(this);
            if (flags_ & ReportOpenFailure)
                listener_->onSendFlowException(this, userContext_, 0);
        }
    }
    release();
}

} // namespace net
