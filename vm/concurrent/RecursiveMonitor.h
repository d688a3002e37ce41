#pragma once

#include <pthread.h>

#include <cstdint>

namespace vm {

// A recursive lock with one condition. lock, wait and the timed waits are
// safepoint-aware: a registered thread that has to block does so inside a
// safe region, so it never holds up a safepoint task.
class RecursiveMonitor {
public:
    RecursiveMonitor();
    virtual ~RecursiveMonitor();
    RecursiveMonitor(const RecursiveMonitor&) = delete;
    RecursiveMonitor& operator=(const RecursiveMonitor&) = delete;

    void lock();
    // Blocks without a safe region; for the safepoint manager's own monitor.
    void lockPlain();
    bool tryLock();
    void unlock();
    void wait();
    // Waits until signalled or until the monotonic deadline (nowMs) passed;
    // true when it passed.
    bool waitUntil(int64_t deadlineMs);
    void signal();
    void broadcast();

    // Milliseconds of the monotonic clock that waitUntil measures against.
    static int64_t nowMs();

private:
    static void blockOnLock(void* monitor);
    static void blockOnWait(void* monitor);
    static void blockOnTimedWait(void* call);

    pthread_mutex_t mutex_;
    pthread_cond_t condition_;
};

// Holds a monitor for a scope (safepoint-aware).
class MonitorLocker {
public:
    explicit MonitorLocker(RecursiveMonitor& monitor) : monitor_(monitor) { monitor_.lock(); }
    ~MonitorLocker() { monitor_.unlock(); }
    MonitorLocker(const MonitorLocker&) = delete;
    MonitorLocker& operator=(const MonitorLocker&) = delete;

private:
    RecursiveMonitor& monitor_;
};

} // namespace vm
