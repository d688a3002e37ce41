#pragma once

#include "platform/host/core/Clock.h"

#include <atomic>
#include <map>
#include <utility>
#include <vector>

namespace platform::host {

// A clock that moves only when told to. The wall clock starts at 2014-06-02T12:00:00Z and the
// monotonic counter at zero; both move together.
//
// Alarms run inside advance/advanceTo on the advancing thread, in deadline order (ties in the
// order they were scheduled), each seeing the clock at its deadline. A sleep or timed wait on
// the driving thread (the one that made the clock) steps the clock to its deadline (a sleep also
// pauses for up to a real millisecond, so that polling loops let other threads progress); on other
// threads it ends when virtual time passes the deadline or on a signal. A virtual wait that sees
// no progress for 10 real seconds ends the process with a message: a test that waits for a step
// nobody will make fails instead of hanging. A driving thread that keeps working (a slow
// collection, say) counts as progress: it may yet step the clock, where a blocked one never will.
class ManualClock final : public Clock
{
public:
    static constexpr int64_t kStartWallNanoseconds = 1401710400LL * 1000000000LL;
    static constexpr uint64_t kWatchdogNanoseconds = 10ull * 1000000000u;
    // The real pause of a sleep on the driving thread.
    static constexpr uint64_t kDrivingSleepRealNanoseconds = 1000000;

    // The watchdog's real window may be shortened for a test of the watchdog itself.
    explicit ManualClock(uint64_t watchdogNanoseconds = kWatchdogNanoseconds);
    ~ManualClock() override;
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    uint64_t monotonicNanoseconds() const override;
    int64_t wallNanoseconds() const override;
    uint64_t workNanoseconds() const override;
    void sleepFor(uint64_t nanoseconds) override;
    int waitUntil(pthread_cond_t* condition, pthread_mutex_t* mutex, uint64_t deadline) override;
    uint64_t scheduleAlarm(uint64_t deadline, std::function<void()> work) override;
    void cancelAlarm(uint64_t alarm) override;

    void advance(uint64_t nanoseconds);
    // Moves to a monotonic reading; a reading in the past runs the alarms already due and leaves
    // the clock where it is.
    void advanceTo(uint64_t monotonicNanoseconds);

    // Makes the calling thread the driving thread.
    void setDrivingThread();
    bool onDrivingThread() const;
    size_t pendingAlarms() const;

private:
    struct Waiter
    {
        pthread_cond_t* condition;
        uint64_t deadline;
    };
    struct Alarm
    {
        uint64_t id;
        std::function<void()> work;
    };
    using AlarmKey = std::pair<uint64_t, uint64_t>; // deadline, id

    void moveToLocked(uint64_t reading);
    int waitOffDrivingThread(pthread_cond_t* condition, pthread_mutex_t* mutex, uint64_t deadline);
    uint64_t drivingThreadWorkNanoseconds() const;

    mutable pthread_mutex_t lock_;
    std::atomic<uint64_t> elapsed_{0};
    std::map<AlarmKey, Alarm> alarms_;
    std::map<uint64_t, uint64_t> alarmDeadlines_;
    std::vector<Waiter*> waiters_;
    uint64_t nextAlarmId_ = 1;
    pthread_t drivingThread_;
    const uint64_t watchdogNanoseconds_;
};

} // namespace platform::host
