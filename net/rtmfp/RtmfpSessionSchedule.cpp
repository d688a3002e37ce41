#include "net/rtmfp/RtmfpEngine.h"
#include "net/rtmfp/RtmfpList.h"
#include "net/rtmfp/RtmfpRecvFlow.h"
#include "net/rtmfp/RtmfpSendFlow.h"
#include "net/rtmfp/RtmfpSession.h"
#include "net/rtmfp/RtmfpTimer.h"

#include <algorithm>

namespace net {

namespace {

constexpr uint64_t kMinimumWindow = 3072;
constexpr uint64_t kTimeoutWindow = 1024;
constexpr uint64_t kHalvingLimit = 67201;
constexpr uint32_t kMaximumBurst = 5;
constexpr uint32_t kLossAcknowledgements = 3;
constexpr uint32_t kTimeCriticalWindow = 800;
constexpr uint32_t kMaximumErtoFloor = 10000;

} // namespace

uint64_t RtmfpSession::bytesInFlight() const { return static_cast<uint64_t>(outstanding_->total()); }

bool RtmfpSession::enqueueSendFlow(RtmfpSendFlow* flow, int priority)
{
    if (!flow || priority < 0 || priority > 7)
        return false;
    auto& queue = sendQueues_[priority];
    if (std::find(queue.begin(), queue.end(), flow) == queue.end())
        queue.push_back(static_cast<RtmfpSendFlow*>(retain(flow)));
    if (bytesInFlight() < congestionWindow_ || (flags_ & LossAllowance))
        wakeQueues();
    return true;
}

bool RtmfpSession::wakeQueues()
{
    for (int priority = 7; priority >= 0; --priority)
        if (!sendQueues_[priority].empty() && !engine_->enqueueSender(this, priority, interfaceId_))
            return false;
    return true;
}

bool RtmfpSession::addOutstanding(RtmfpSendFragment* fragment)
{
    if (fragment->outstandingHandle >= 0)
        return false;
    int32_t handle = outstanding_->append(fragment);
    if (handle <= 0)
        return false;
    fragment->outstandingHandle = handle;
    fragment->laterAcks = 0;
    return true;
}

void RtmfpSession::removeOutstanding(RtmfpSendFragment* fragment)
{
    if (fragment->outstandingHandle < 0)
        return;
    int32_t handle = fragment->outstandingHandle;
    fragment->outstandingHandle = -1;
    outstanding_->remove(handle);
}

int RtmfpSession::serviceInterface(int32_t interfaceId, int32_t platformInterface, int priority)
{
    if (state_ != Open || interfaceId != interfaceId_) {
        if (state_ != Open) {
            for (RtmfpSendFlow* flow : sendQueues_[priority])
                flow->release();
            sendQueues_[priority].clear();
        }
        return NothingSent;
    }
    retain();
    engine_->beginPacket(PacketCapacity, false);
    bool acksWritten = false;
    if (flags_ & AcknowledgeNow)
        acksWritten = writeAcknowledgements();
    bool dataWritten = sendFromQueue(priority) > 0;
    if (dataWritten)
        armRetransmitTimer();
    if (dataWritten && !acksWritten)
        acksWritten = writeAcknowledgements();
    if (ackSet_.empty())
        flags_ &= static_cast<uint16_t>(~(AcknowledgeNow | DataSinceAck));
    int result = NothingSent;
    if (acksWritten || dataWritten) {
        finishHeader(true);
        if (engine_->finishPacket(crypto_, farSessionId_))
            engine_->writePacket(farAddress_, platformInterface);
        result = SentMore;
    }
    release();
    return result;
}

bool RtmfpSession::writeAcknowledgements()
{
    bool any = !ackSet_.empty();
    while (!ackSet_.empty()) {
        RtmfpRecvFlow* flow = ackSet_.front();
        if (!flow->writeAck())
            break;
        ackSet_.erase(ackSet_.begin());
        flow->release();
    }
    ackTimerBase_ = engine_->now();
    // A running acknowledgement timer would fire early now and re-arm for this base: it is moved
    // there instead, which is the moment it would act at, without the wake-up in between.
    if (ackTimer_ && ackTimer_->dueTime() != ackTimerBase_ + AckDelay)
        ackTimer_->setDueTime(ackTimerBase_ + AckDelay);
    return any;
}

int RtmfpSession::sendFromQueue(int priority)
{
    if ((bytesInFlight() >= congestionWindow_ && !(flags_ & LossAllowance)) || burstCount_ > kMaximumBurst)
        return 0;
    auto& queue = sendQueues_[priority];
    uint32_t now = engine_->now();
    while (!queue.empty()) {
        RtmfpSendFlow* flow = queue.front();
        int answer = flow->fillPacket(now);
        if (answer == RtmfpSendFlow::NothingWritten) {
            auto at = std::find(queue.begin(), queue.end(), flow);
            if (at != queue.end()) {
                queue.erase(at);
                flow->release();
            }
            continue;
        }
        if (answer == RtmfpSendFlow::FirstDidNotFit)
            return 0;
        auto at = std::find(queue.begin(), queue.end(), flow);
        if (at != queue.end()) {
            queue.erase(at);
            queue.push_back(flow);
        }
        ++transmissionNumber_;
        ++burstCount_;
        flags_ &= static_cast<uint16_t>(~LossAllowance);
        return 1;
    }
    return 0;
}

void RtmfpSession::armRetransmitTimer()
{
    uint32_t now = engine_->now();
    retransmitDeadline_ = now + erto_;
    // The timer follows the deadline both ways: left at an earlier one it would wake the thread
    // only to re-arm, once per timeout span for as long as the session keeps sending.
    if (retransmitTimer_) {
        if (retransmitTimer_->dueTime() != retransmitDeadline_)
            retransmitTimer_->setDueTime(retransmitDeadline_);
    } else {
        retransmitTimer_ = engine_->startTimer(erto_, 0, [this](RtmfpTimer*, uint32_t time) { onRetransmitTimer(time); });
    }
    if (!(flags_ & Unacknowledged)) {
        retransmitSince_ = now;
        flags_ |= Unacknowledged;
    }
}

void RtmfpSession::onRetransmitTimer(uint32_t now)
{
    retain();
    // The fired timer is spent; a new one is made whenever the session arms again.
    dropTimer(retransmitTimer_);
    if (state_ != Open) {
        release();
        return;
    }
    if ((flags_ & Unacknowledged) && !timeBefore(now, retransmitSince_ + retransmitLimit_)) {
        close(NearCloseKind);
        release();
        return;
    }
    if (timeBefore(now, retransmitDeadline_)) {
        retransmitTimer_ = engine_->startTimer(retransmitDeadline_ - now, 0,
                                               [this](RtmfpTimer*, uint32_t time) { onRetransmitTimer(time); });
        release();
        return;
    }
    bool hadOutstanding = outstanding_->count() > 0;
    slowStartThreshold_ = std::max(congestionWindow_ * 3 / 4, slowStartThreshold_);
    congestionWindow_ = hadOutstanding ? kTimeoutWindow : kMinimumWindow;
    windowCredit_ = 0;
    burstCount_ = 0;
    erto_ = std::min<uint32_t>(std::max<uint32_t>(rto_, kMaximumErtoFloor), static_cast<uint32_t>(erto_ * 1.414) + 1);
    while (outstanding_->count()) {
        auto* fragment = static_cast<RtmfpSendFragment*>(retain(static_cast<RtmfpObject*>(outstanding_->first())));
        fragment->outstandingHandle = -1;
        outstanding_->removeFirst();
        if (fragment->flow)
            fragment->flow->onFragmentLost(fragment);
        fragment->release();
    }
    if ((flags_ & PingOutstanding) && state_ == Open) {
        queueSessionChunk(0x01, nullptr, 0);
        armRetransmitTimer();
    } else if (state_ == Open) {
        wakeQueues();
    }
    release();
}

void RtmfpSession::noteTimeCriticalSent(uint32_t now)
{
    tcSentAt_ = now;
    if (tcSendTimer_)
        return;
    ++engine_->timeCriticalSenders();
    tcSendTimer_ = engine_->startTimer(kTimeCriticalWindow, 0, [this](RtmfpTimer* timer, uint32_t time) {
        if (timeBefore(time, tcSentAt_ + kTimeCriticalWindow)) {
            timer->setDueTime(tcSentAt_ + kTimeCriticalWindow);
            return;
        }
        --engine_->timeCriticalSenders();
        dropTimer(tcSendTimer_);
    });
}

bool RtmfpSession::mayGrow() const
{
    uint32_t now = engine_->now();
    return !timeBefore(now, tcrReceivedAt_ + kTimeCriticalWindow) && !tcSendTimer_ &&
           engine_->timeCriticalSenders() == 0;
}

void RtmfpSession::detectLoss(uint64_t highestAcknowledged, uint64_t bytesBefore)
{
    bool lost = false;
    bool passed = false;
    std::vector<RtmfpSendFragment*> losses;
    for (int32_t h = outstanding_->next(0); h > 0; h = outstanding_->next(h)) {
        auto* fragment = static_cast<RtmfpSendFragment*>(outstanding_->itemAt(h));
        if (fragment->transmissionMark > highestAcknowledged)
            break;
        passed = true;
        if (++fragment->laterAcks >= kLossAcknowledgements)
            losses.push_back(static_cast<RtmfpSendFragment*>(retain(fragment)));
    }
    for (RtmfpSendFragment* fragment : losses) {
        removeOutstanding(fragment);
        if (fragment->flow)
            fragment->flow->onFragmentLost(fragment);
        fragment->release();
        lost = true;
    }
    if (lost) {
        flags_ |= LossAllowance;
        updateWindow(true, bytesBefore);
    } else if (!passed) {
        updateWindow(false, bytesBefore);
    }
    wakeQueues();
    if (outstanding_->count())
        armRetransmitTimer();
}

void RtmfpSession::updateWindow(bool loss, uint64_t bytesBefore)
{
    bool grow = mayGrow();
    if (loss) {
        uint64_t w;
        if (tcSendTimer_)
            w = bytesBefore * 7 / 8;
        else if (bytesBefore < kHalvingLimit)
            w = bytesBefore / 2;
        else
            w = grow ? bytesBefore * 7 / 8 : bytesBefore / 2;
        congestionWindow_ = slowStartThreshold_ = std::max(w, kMinimumWindow);
        windowCredit_ = 0;
        return;
    }
    if (bytesBefore < congestionWindow_) {
        if (bytesBefore + kMinimumWindow >= congestionWindow_)
            return;
        if (!grow)
            congestionWindow_ -= 1;
        return;
    }
    uint64_t now = bytesInFlight();
    uint64_t acked = bytesBefore > now ? bytesBefore - now : 0;
    uint64_t step = std::max<uint64_t>(congestionWindow_ / 16, 64);
    bool slowStart = congestionWindow_ < slowStartThreshold_;
    uint64_t increase = 0;
    auto credit = [&](uint64_t unit, uint64_t perUnit) {
        windowCredit_ += acked;
        while (windowCredit_ >= unit) {
            windowCredit_ -= unit;
            increase += perUnit;
        }
    };
    if (grow) {
        if (slowStart)
            increase = acked;
        else
            credit(std::min<uint64_t>(step, 4800), 48);
    } else if (slowStart && tcSendTimer_) {
        increase = acked / 4 + 1;
    } else {
        uint64_t limit = slowStart ? 4800 : (tcSendTimer_ ? 2400 : 4800);
        credit(std::min<uint64_t>(step, limit), 24);
    }
    congestionWindow_ = std::max(congestionWindow_ + std::min<uint64_t>(increase, 1500), kMinimumWindow);
}

} // namespace net
