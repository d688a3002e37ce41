#include "platform/host/core/ManualClock.h"

#include "platform/host/core/MutexLocker.h"
#include "platform/host/core/SystemClock.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace platform::host {

namespace {

// How long an off-driving-thread wait sleeps for real before it looks at virtual time again; it
// bounds the delay of a wake-up that raced with the wait's start.
constexpr uint64_t kRealSliceNanoseconds = 5000000;
// The share of the watchdog's window the driving thread must spend working to count as busy
// rather than blocked: a blocked thread uses next to no processor time.
constexpr uint64_t kBusyDriverShare = 10;

void initMonotonicCondition(pthread_cond_t* condition)
{
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(condition, &attributes);
    pthread_condattr_destroy(&attributes);
}

[[noreturn]] void watchdogFired(uint64_t deadline, uint64_t now, uint64_t window)
{
    std::fprintf(stderr,
                 "ManualClock watchdog: a wait for virtual time %llu ns made no progress for %llu ms "
                 "(clock at %llu ns, nobody advances it)\n",
                 static_cast<unsigned long long>(deadline), static_cast<unsigned long long>(window / 1000000u),
                 static_cast<unsigned long long>(now));
    std::abort();
}

} // namespace

ManualClock::ManualClock(uint64_t watchdogNanoseconds) : drivingThread_(pthread_self()), watchdogNanoseconds_(watchdogNanoseconds)
{
    pthread_mutex_init(&lock_, nullptr);
}

ManualClock::~ManualClock()
{
    pthread_mutex_destroy(&lock_);
}

uint64_t ManualClock::monotonicNanoseconds() const
{
    return elapsed_.load(std::memory_order_acquire);
}

int64_t ManualClock::wallNanoseconds() const
{
    return kStartWallNanoseconds + int64_t(monotonicNanoseconds());
}

uint64_t ManualClock::workNanoseconds() const
{
    return SystemClock::threadCpuNanoseconds();
}

void ManualClock::setDrivingThread()
{
    MutexLocker hold(lock_);
    drivingThread_ = pthread_self();
}

bool ManualClock::onDrivingThread() const
{
    MutexLocker hold(lock_);
    return pthread_equal(drivingThread_, pthread_self());
}

uint64_t ManualClock::drivingThreadWorkNanoseconds() const
{
    pthread_t driver;
    {
        MutexLocker hold(lock_);
        driver = drivingThread_;
    }
    return SystemClock::threadCpuNanoseconds(driver);
}

size_t ManualClock::pendingAlarms() const
{
    MutexLocker hold(lock_);
    return alarms_.size();
}

void ManualClock::moveToLocked(uint64_t reading)
{
    if (reading <= elapsed_.load(std::memory_order_relaxed))
        return;
    elapsed_.store(reading, std::memory_order_release);
    for (Waiter* waiter : waiters_) {
        if (waiter->deadline <= reading)
            pthread_cond_broadcast(waiter->condition);
    }
}

void ManualClock::advance(uint64_t nanoseconds)
{
    advanceTo(monotonicNanoseconds() + nanoseconds);
}

void ManualClock::advanceTo(uint64_t target)
{
    pthread_mutex_lock(&lock_);
    while (!alarms_.empty() && alarms_.begin()->first.first <= target) {
        auto first = alarms_.begin();
        uint64_t deadline = first->first.first;
        Alarm alarm = std::move(first->second);
        alarms_.erase(first);
        alarmDeadlines_.erase(alarm.id);
        moveToLocked(deadline);
        pthread_mutex_unlock(&lock_);
        alarm.work();
        pthread_mutex_lock(&lock_);
    }
    moveToLocked(target);
    pthread_mutex_unlock(&lock_);
}

uint64_t ManualClock::scheduleAlarm(uint64_t deadline, std::function<void()> work)
{
    MutexLocker hold(lock_);
    uint64_t id = nextAlarmId_++;
    alarms_.emplace(AlarmKey(deadline, id), Alarm{id, std::move(work)});
    alarmDeadlines_.emplace(id, deadline);
    return id;
}

void ManualClock::cancelAlarm(uint64_t alarm)
{
    MutexLocker hold(lock_);
    auto found = alarmDeadlines_.find(alarm);
    if (found != alarmDeadlines_.end()) {
        alarms_.erase(AlarmKey(found->second, alarm));
        alarmDeadlines_.erase(found);
    }
}

void ManualClock::sleepFor(uint64_t nanoseconds)
{
    if (onDrivingThread()) {
        advance(nanoseconds);
        // A polling loop on the driving thread (a stop waiting for a thread to end) must leave
        // the other threads real time to get there.
        timespec pause{0, long(std::min(nanoseconds, kDrivingSleepRealNanoseconds))};
        nanosleep(&pause, nullptr);
        return;
    }
    uint64_t deadline = monotonicNanoseconds() + nanoseconds;
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t condition;
    initMonotonicCondition(&condition);
    pthread_mutex_lock(&mutex);
    while (waitOffDrivingThread(&condition, &mutex, deadline) != ETIMEDOUT) {
    }
    pthread_mutex_unlock(&mutex);
    pthread_cond_destroy(&condition);
}

int ManualClock::waitUntil(pthread_cond_t* condition, pthread_mutex_t* mutex, uint64_t deadline)
{
    if (deadline == kForever)
        return pthread_cond_wait(condition, mutex);
    if (!onDrivingThread())
        return waitOffDrivingThread(condition, mutex, deadline);
    if (monotonicNanoseconds() < deadline) {
        // Alarms may take the caller's mutex.
        pthread_mutex_unlock(mutex);
        advanceTo(deadline);
        pthread_mutex_lock(mutex);
    }
    return ETIMEDOUT;
}

int ManualClock::waitOffDrivingThread(pthread_cond_t* condition, pthread_mutex_t* mutex, uint64_t deadline)
{
    // What this thread's waits for one deadline have seen, for the watchdog across calls.
    thread_local struct
    {
        uint64_t deadline = 0;
        uint64_t seen = 0;
        uint64_t quietSince = 0;
        uint64_t driverWorkSince = 0;
    } watch;

    Waiter waiter{condition, deadline};
    {
        MutexLocker hold(lock_);
        if (monotonicNanoseconds() >= deadline)
            return ETIMEDOUT;
        waiters_.push_back(&waiter);
    }
    uint64_t wake = SystemClock::realMonotonicNanoseconds() + kRealSliceNanoseconds;
    timespec slice{time_t(wake / 1000000000u), long(wake % 1000000000u)};
    int result = pthread_cond_timedwait(condition, mutex, &slice);
    uint64_t now;
    {
        MutexLocker hold(lock_);
        waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &waiter));
        now = monotonicNanoseconds();
    }
    if (now >= deadline)
        return ETIMEDOUT;
    // A real slice that ran out may also have swallowed a signal: either way the caller looks at
    // its condition again, as after a spurious wake-up.
    uint64_t realNow = SystemClock::realMonotonicNanoseconds();
    if (result != ETIMEDOUT || watch.deadline != deadline || watch.seen != now) {
        watch.deadline = deadline;
        watch.seen = now;
        watch.quietSince = realNow;
        watch.driverWorkSince = drivingThreadWorkNanoseconds();
    } else if (realNow - watch.quietSince > watchdogNanoseconds_) {
        const uint64_t driverWork = drivingThreadWorkNanoseconds();
        if (driverWork < watch.driverWorkSince + watchdogNanoseconds_ / kBusyDriverShare)
            watchdogFired(deadline, now, watchdogNanoseconds_);
        watch.quietSince = realNow;
        watch.driverWorkSince = driverWork;
    }
    return 0;
}

} // namespace platform::host
