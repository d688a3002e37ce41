#include "net/rtmfp/RtmfpRecvFlow.h"

#include "net/rtmfp/RtmfpBuffer.h"
#include "net/rtmfp/RtmfpEngine.h"
#include "net/rtmfp/RtmfpFlowListener.h"
#include "net/rtmfp/RtmfpMetadataCodec.h"
#include "net/rtmfp/RtmfpRangeSet.h"
#include "net/rtmfp/RtmfpSendFlow.h"
#include "net/rtmfp/RtmfpSession.h"
#include "net/rtmfp/RtmfpTimer.h"
#include "net/rtmfp/RtmfpVlu.h"

#include <cstring>
#include <initializer_list>

namespace net {

namespace {

constexpr uint8_t kAckRangesChunk = 0x51;
constexpr uint8_t kExceptionChunk = 0x5e;
constexpr uint32_t kForgetDelay = 120000;

} // namespace

RtmfpRecvFlow::RtmfpRecvFlow(RtmfpSession* session, uint64_t flowId, RtmfpSendFlow* association,
                             RtmfpFlowMetadata* metadata, bool ownsMetadata)
    : RtmfpFlow(session->engine()), flowId_(flowId), metadata_(metadata),
      association_(static_cast<RtmfpSendFlow*>(retain(association))), received_(new RtmfpRangeSet())
{
    setSession(session);
    if (ownsMetadata)
        flags_ |= OwnsMetadata;
}

RtmfpRecvFlow::~RtmfpRecvFlow()
{
    for (RtmfpTimer** timer : {&reportTimer_, &forgetTimer_}) {
        if (*timer) {
            (*timer)->cancel();
            (*timer)->release();
        }
    }
    if (metadata_ && (flags_ & OwnsMetadata))
        engine_->metadataCodec()->releaseFlowMetadata(metadata_);
    release(association_);
    received_->release();
}

void RtmfpRecvFlow::onPathChanged()
{
    if (isOpen())
        listener_->onReceiveFlowPathChanged(this, userContext_);
}

RtmfpSendFlow* RtmfpRecvFlow::associatedSendFlow() const
{
    return association_ && association_->isOpen() ? association_ : nullptr;
}

void RtmfpRecvFlow::announce()
{
    retain();
    listener_->onReceiveFlow(this);
    if (!(flags_ & Accepted))
        close();
    release();
}

bool RtmfpRecvFlow::accept(uint32_t bufferCapacity, void* userContext, int32_t mode)
{
    if (!(flags_ & Waiting))
        return false;
    flags_ = static_cast<uint8_t>((flags_ & ~Waiting) | Accepted);
    capacity_ = bufferCapacity;
    userContext_ = userContext;
    mode_ = mode;
    return true;
}

bool RtmfpRecvFlow::setDeliveryMode(int32_t mode)
{
    if (!(flags_ & Accepted))
        return false;
    if (mode != mode_) {
        mode_ = mode;
        engine_->postDeferred(DeferredDelivery, this);
    }
    return true;
}

void RtmfpRecvFlow::close()
{
    if (flags_ & ClosedFlag)
        return;
    flags_ = static_cast<uint8_t>((flags_ & ~(Accepted | Waiting)) | ClosedFlag);
    exceptionCode_ = 0;
    startReportTimer();
}

void RtmfpRecvFlow::startReportTimer()
{
    if ((flags_ & Complete) || reportTimer_ || !session_)
        return;
    reportTimer_ = engine_->startTimer(0, 0, [this](RtmfpTimer* timer, uint32_t) {
        if (!session_ || !session_->isOpen() || (flags_ & (Complete | ReportWithAck)))
            return;
        queueReport();
        timer->fireAfter(2 * session_->erto());
    });
}

void RtmfpRecvFlow::queueReport()
{
    uint8_t payload[20];
    size_t n = writeVlu(flowId_, payload);
    n += writeVlu(exceptionCode_, payload + n);
    session_->queueSessionChunk(kExceptionChunk, payload, n);
}

void RtmfpRecvFlow::onSessionClosed()
{
    if (flags_ & Accepted) {
        retain();
        flags_ = static_cast<uint8_t>((flags_ & ~Accepted) | ClosedFlag);
        listener_->onReceiveFlowClosed(this, userContext_, true);
        release();
    }
}

bool RtmfpRecvFlow::onData(const uint8_t* data, uint32_t length, uint8_t chunkFlags, uint64_t sequence,
                           uint64_t forward, uint32_t now)
{
    if (!received_->isEmpty() || lastWindow_ < 2)
        session_->requestAcknowledgeNow();
    if ((flags_ & FinalSeen) && sequence > finalSequence_)
        return false;
    if (sequence <= cumulative_ || received_->contains(sequence)) {
        session_->requestAcknowledgeNow();
        return true;
    }
    bool abandoned = chunkFlags & 0x02;
    bool final = chunkFlags & 0x01;
    if (!(abandoned && !final)) {
        // A fragment past the buffer is dropped unacknowledged and sent again later; the next one
        // in order is always taken, or fragments held further on could block delivery for good.
        if ((flags_ & Accepted) && !abandoned && storedBytes_ + length > capacity_ && sequence != cumulative_ + 1) {
            session_->requestAcknowledgeNow();
            return true;
        }
        received_->addValue(sequence);
        countTraffic(length, 1, 0, now);
        if (flags_ & Accepted) {
            uint8_t control = chunkFlags & 0x30;
            uint8_t fragmentFlags = 0;
            if (final)
                fragmentFlags |= FinalFragment;
            if (abandoned || control == 0x00)
                fragmentFlags |= Begins | Ends;
            else if (control == 0x10)
                fragmentFlags |= Begins;
            else if (control == 0x20)
                fragmentFlags |= Ends;
            if (abandoned)
                fragmentFlags |= Abandoned;
            Fragment& fragment = fragments_[sequence];
            fragment.data.assign(data, data + (abandoned ? 0 : length));
            fragment.flags = fragmentFlags;
            storedBytes_ += fragment.data.size();
            if (fragmentFlags & Ends)
                ++endsStored_;
        }
    }
    uint64_t cumulativeBefore = cumulative_;
    applyForward(forward);
    if (final && !(flags_ & FinalSeen)) {
        flags_ |= FinalSeen;
        finalSequence_ = sequence;
        session_->requestAcknowledgeNow();
    }
    if ((flags_ & FinalSeen) && received_->isEmpty() && cumulative_ >= finalSequence_ && !(flags_ & Complete))
        finishComplete();
    // Without a stored message end nothing can complete, unless the forward number skipped a run.
    if ((flags_ & Accepted) && (endsStored_ || forward > cumulativeBefore || (flags_ & Complete)))
        deliveryPass();
    if (flags_ & ClosedFlag) {
        flags_ |= ReportWithAck;
    }
    if (!(flags_ & Accepted) || !received_->isEmpty())
        session_->requestAcknowledgeNow();
    return true;
}

void RtmfpRecvFlow::applyForward(uint64_t forward)
{
    if (forward > cumulative_) {
        uint64_t missing = forward - cumulative_;
        RtmfpRangeSet below;
        below.addRange(cumulative_ + 1, forward);
        below.intersect(received_);
        uint64_t present = below.valueCount();
        if (missing > present)
            countTraffic(0, 0, missing - present, engine_->now());
        cumulative_ = forward;
    }
    if (cumulative_ > 0)
        received_->removeRange(0, cumulative_);
    const RtmfpRange* first = received_->firstRange();
    if (first && first->start <= cumulative_ + 1) {
        cumulative_ = first->end;
        received_->removeRange(first->start, first->end);
    }
}

void RtmfpRecvFlow::finishComplete()
{
    flags_ |= Complete;
    retain();
    forgetTimer_ = engine_->startTimer(kForgetDelay, 0, [this](RtmfpTimer*, uint32_t) {
        if (session_)
            session_->removeRecvFlow(flowId_, this);
    });
    if (holdsSession_) {
        holdsSession_ = false;
        session_->releaseSessionRef();
    }
    release();
}

bool RtmfpRecvFlow::deliverFrom(std::map<uint64_t, Fragment>::iterator first)
{
    if (mode_ == Paused)
        return false;
    if (!(first->second.flags & Begins)) {
        // A run cut from its message's start completes only if the fragment before it can still come.
        uint64_t lead = first->first;
        if (lead - 1 > cumulative_ || (first != fragments_.begin() && std::prev(first)->first == lead - 1))
            return false;
        auto it = first;
        uint64_t expected = lead;
        while (it != fragments_.end() && it->first == expected) {
            bool ends = it->second.flags & Ends;
            forget(it->second);
            it = fragments_.erase(it);
            if (ends)
                break;
            ++expected;
        }
        return true;
    }
    uint64_t sequence = first->first;
    auto last = first;
    bool abandoned = false;
    uint32_t count = 1;
    size_t total = first->second.data.size();
    while (!(last->second.flags & Ends)) {
        auto next = std::next(last);
        if (next == fragments_.end() || next->first != last->first + 1) {
            if (last->first < cumulative_) {
                uint64_t lastKey = last->first;
                for (auto it = first; it != fragments_.end() && it->first <= lastKey;) {
                    forget(it->second);
                    it = fragments_.erase(it);
                }
                return true;
            }
            return false;
        }
        last = next;
        ++count;
        total += last->second.data.size();
        abandoned |= last->second.flags & Abandoned;
    }
    abandoned |= first->second.flags & Abandoned;
    if (!(sequence <= cumulative_ || mode_ == AsComplete))
        return false;
    if (!abandoned) {
        if (count == 1) {
            listener_->onMessage(this, userContext_, first->second.data.data(), total, sequence, 1);
        } else {
            RtmfpBuffer* joined = engine_->reassemblyBuffer();
            if (!joined->setLength(static_cast<uint32_t>(total)))
                return false;
            size_t at = 0;
            for (auto it = first; it != std::next(last); ++it) {
                std::memcpy(joined->data() + at, it->second.data.data(), it->second.data.size());
                at += it->second.data.size();
            }
            listener_->onMessage(this, userContext_, joined->data(), total, sequence, count);
        }
    }
    uint64_t lastKey = last->first;
    for (auto it = fragments_.find(sequence); it != fragments_.end() && it->first <= lastKey;) {
        forget(it->second);
        it = fragments_.erase(it);
    }
    return true;
}

void RtmfpRecvFlow::forget(const Fragment& fragment)
{
    storedBytes_ -= fragment.data.size();
    if (fragment.flags & Ends)
        --endsStored_;
}

void RtmfpRecvFlow::deliveryPass()
{
    retain();
    while ((flags_ & Accepted) && !fragments_.empty()) {
        if (!deliverFrom(fragments_.begin()))
            break;
    }
    if ((flags_ & Accepted) && mode_ == AsComplete) {
        for (auto it = fragments_.begin(); it != fragments_.end() && (flags_ & Accepted);) {
            uint64_t key = it->first;
            if (deliverFrom(it))
                it = fragments_.lower_bound(key);
            else
                ++it;
        }
    }
    if ((flags_ & Complete) && fragments_.empty() && (flags_ & Accepted)) {
        flags_ = static_cast<uint8_t>((flags_ & ~Accepted) | ClosedFlag);
        listener_->onReceiveFlowClosed(this, userContext_, false);
    }
    release();
}

void RtmfpRecvFlow::deferredDelivery()
{
    uint64_t before = storedBytes_;
    deliveryPass();
    if (storedBytes_ != before && session_ && session_->isOpen()) {
        session_->requestAcknowledgeNow();
        session_->scheduleAck(this);
    }
}

uint32_t RtmfpRecvFlow::windowKiB() const
{
    uint64_t capacity = (uint64_t(capacity_) + 1023) / 1024;
    if (capacity > 0x3FFFFF)
        capacity = 0x3FFFFF;
    uint64_t stored = storedBytes_ / 1024;
    if (capacity > stored)
        return static_cast<uint32_t>(capacity - stored);
    return capacity_ && mode_ != Paused ? 1 : 0;
}

bool RtmfpRecvFlow::writeAck()
{
    if (!(flags_ & (Accepted | Complete)) || (flags_ & ReportWithAck)) {
        uint8_t payload[20];
        size_t n = writeVlu(flowId_, payload);
        n += writeVlu(exceptionCode_, payload + n);
        if (!engine_->beginChunk(kExceptionChunk) || !engine_->appendChunkBytes(payload, static_cast<uint32_t>(n))) {
            engine_->cancelChunk();
            return false;
        }
    }
    uint32_t window = windowKiB();
    if (!engine_->beginChunk(kAckRangesChunk) || !engine_->appendChunkVlu(flowId_) ||
        !engine_->appendChunkVlu(window) || !engine_->appendChunkVlu(cumulative_)) {
        engine_->cancelChunk();
        return false;
    }
    struct RangeWriter {
        RtmfpEngine* engine;
        uint64_t previousEnd;
    } writer{engine_, cumulative_};
    // Ranges that no longer fit are left out; a lone first value at the end is ignored by readers.
    received_->forEachRange(
        [](uint64_t start, uint64_t end, void* data) {
            auto* w = static_cast<RangeWriter*>(data);
            if (!w->engine->appendChunkVlu(start - w->previousEnd - 2) || !w->engine->appendChunkVlu(end - start))
                return false;
            w->previousEnd = end;
            return true;
        },
        &writer);
    lastWindow_ = window;
    return true;
}

} // namespace net
