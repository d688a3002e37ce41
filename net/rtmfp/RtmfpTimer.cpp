#include "net/rtmfp/RtmfpTimer.h"

#include <cstdint>

namespace net {

namespace {

bool timerLess(const void* a, const void* b)
{
    auto* x = static_cast<const RtmfpTimer*>(a);
    auto* y = static_cast<const RtmfpTimer*>(b);
    if (x->dueTime() != y->dueTime())
        return timeBefore(x->dueTime(), y->dueTime());
    return reinterpret_cast<uintptr_t>(x) < reinterpret_cast<uintptr_t>(y);
}

bool timerEqual(const void* a, const void* b) { return a == b; }

} // namespace

bool RtmfpTimer::setDueTime(uint32_t time)
{
    if (flags_ & Cancelled)
        return false;
    if (!list_) {
        due_ = time;
        return true;
    }
    retain();
    RtmfpTimerList* list = list_;
    list->removeTimer(this);
    due_ = time;
    if (!list->addTimer(this))
        list_ = nullptr;
    flags_ |= Rescheduled;
    release();
    return true;
}

bool RtmfpTimer::fireAfter(uint32_t delay) { return list_ && list_->schedule(this, delay); }

void RtmfpTimer::cancel()
{
    flags_ |= Cancelled;
    if (list_)
        list_->removeTimer(this);
}

void RtmfpTimer::fire(uint32_t now)
{
    if ((flags_ & Cancelled) || timeBefore(now, dueTime()))
        return;
    flags_ &= static_cast<uint8_t>(~Rescheduled);
    onFire(now);
    if (interval_ < 1 || (flags_ & (Cancelled | Rescheduled)) || !list_)
        return;
    uint32_t due = dueTime();
    while (!timeBefore(now, due))
        due += static_cast<uint32_t>(interval_);
    due_ = due;
    list_->addTimer(this);
}

RtmfpCallbackTimer::RtmfpCallbackTimer(Callback callback, void* context, bool retainContext)
    : callback_(callback), context_(context), retainsContext_(retainContext && context)
{
    if (retainsContext_)
        static_cast<RtmfpObject*>(context_)->retain();
}

RtmfpCallbackTimer::~RtmfpCallbackTimer()
{
    if (retainsContext_)
        static_cast<RtmfpObject*>(context_)->release();
}

void RtmfpCallbackTimer::onFire(uint32_t now)
{
    if (callback_)
        callback_(this, now, context_);
}

RtmfpTimerList::RtmfpTimerList() : timers_(timerLess, timerEqual, rtmfpRetainItem, rtmfpReleaseItem) {}

bool RtmfpTimerList::removeTimer(RtmfpTimer* timer)
{
    if (!timer || !timers_.removeItem(timer))
        return false;
    scheduleChanged();
    return true;
}

bool RtmfpTimerList::removeFirst()
{
    if (!timers_.removeFirst())
        return false;
    scheduleChanged();
    return true;
}

bool RtmfpTimerList::addTimer(RtmfpTimer* timer)
{
    if (!timer || !timers_.insert(timer))
        return false;
    scheduleChanged();
    return true;
}

bool RtmfpTimerList::schedule(RtmfpTimer* timer, uint32_t delay)
{
    if (!timer || (timer->list_ && timer->list_ != this))
        return false;
    bool inNoList = !timer->list_;
    if (!timer->setDueTime(now() + delay))
        return false;
    if (inNoList) {
        if (!addTimer(timer))
            return false;
        timer->list_ = this;
    }
    return true;
}

bool RtmfpTimerList::armTimer(RtmfpTimer* timer, uint32_t firstDelay, int32_t interval)
{
    if (!timer || timer->isCancelled() || interval < 0)
        return false;
    timer->interval_ = interval;
    return schedule(timer, firstDelay);
}

int RtmfpTimerList::runDueTimers()
{
    uint32_t time = now();
    int fired = 0;
    while (RtmfpTimer* timer = firstTimer()) {
        if (timeBefore(time, timer->dueTime()))
            break;
        timer->retain();
        removeFirst();
        timer->fire(time);
        timer->release();
        ++fired;
    }
    return fired;
}

uint32_t RtmfpTimerList::timeUntilNext(uint32_t maximum)
{
    RtmfpTimer* timer = firstTimer();
    if (!timer)
        return maximum;
    uint32_t time = now();
    if (!timeBefore(time, timer->dueTime()))
        return 0;
    uint32_t wait = timer->dueTime() - time;
    return wait < maximum ? wait : maximum;
}

bool RtmfpTimerList::nextDueTime(uint32_t* due) const
{
    RtmfpTimer* timer = firstTimer();
    if (!timer)
        return false;
    if (due)
        *due = timer->dueTime();
    return true;
}

} // namespace net
