#pragma once

#include "net/rtmfp/RtmfpSortedSet.h"

#include <cstdint>

namespace net {

class RtmfpTimerList;

// True when a comes before b on the wrapping 32-bit millisecond clock.
inline bool timeBefore(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }

// A protocol timer on a wrapping millisecond clock; periodic when its interval is 1 or more.
class RtmfpTimer : public RtmfpObject {
public:
    enum Flags : uint8_t {
        Cancelled = 1,
        Rescheduled = 2,
    };

    virtual void onFire(uint32_t) {}

    uint32_t dueTime() const { return static_cast<uint32_t>(due_); }
    int32_t interval() const { return interval_; }
    RtmfpTimerList* list() const { return list_; }
    bool isCancelled() const { return flags_ & Cancelled; }

    bool setDueTime(uint32_t time);
    bool fireAfter(uint32_t delay);
    void cancel();
    // Fires when due: the callback runs, then a periodic timer its callback left alone is due
    // at the first whole interval after now (missed periods are skipped).
    void fire(uint32_t now);

private:
    friend class RtmfpTimerList;

    uint64_t due_ = 0;
    int32_t interval_ = 0;
    RtmfpTimerList* list_ = nullptr;
    uint8_t flags_ = 0;
};

// A timer that calls a function; the context may be held for the timer's life.
class RtmfpCallbackTimer : public RtmfpTimer {
public:
    using Callback = void (*)(RtmfpCallbackTimer* timer, uint32_t now, void* context);

    // With retainContext the context is an RtmfpObject kept until the timer goes.
    RtmfpCallbackTimer(Callback callback, void* context, bool retainContext = false);
    ~RtmfpCallbackTimer() override;
    void onFire(uint32_t now) override;

private:
    Callback callback_;
    void* context_;
    bool retainsContext_;
};

// The timers of one engine, ordered by due time (address order between equal times).
class RtmfpTimerList : public RtmfpObject {
public:
    RtmfpTimerList();

    virtual uint32_t now() = 0;
    // Called after every successful addition or removal.
    virtual void scheduleChanged() {}

    virtual bool removeTimer(RtmfpTimer* timer);
    virtual RtmfpTimer* firstTimer() const { return static_cast<RtmfpTimer*>(timers_.first()); }
    virtual bool removeFirst();
    virtual bool addTimer(RtmfpTimer* timer);

    bool schedule(RtmfpTimer* timer, uint32_t delay);
    bool armTimer(RtmfpTimer* timer, uint32_t firstDelay, int32_t interval);
    int runDueTimers();
    uint32_t timeUntilNext(uint32_t maximum);
    bool nextDueTime(uint32_t* due) const;
    int32_t count() const { return timers_.count(); }

private:
    RtmfpSortedSet timers_;
};

} // namespace net
