#include "vm/concurrent/RecursiveMonitor.h"

#include "vm/concurrent/SafepointManager.h"

#include "platform/host/core/Clock.h"

#include <cerrno>

namespace vm {

namespace {

struct TimedWaitCall {
    pthread_mutex_t* mutex;
    pthread_cond_t* condition;
    uint64_t deadline;
    bool timedOut;
};

} // namespace

RecursiveMonitor::RecursiveMonitor()
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&mutex_, &attributes);
    pthread_mutexattr_destroy(&attributes);
    pthread_condattr_t conditionAttributes;
    pthread_condattr_init(&conditionAttributes);
    pthread_condattr_setclock(&conditionAttributes, CLOCK_MONOTONIC);
    pthread_cond_init(&condition_, &conditionAttributes);
    pthread_condattr_destroy(&conditionAttributes);
}

RecursiveMonitor::~RecursiveMonitor()
{
    pthread_cond_destroy(&condition_);
    pthread_mutex_destroy(&mutex_);
}

int64_t RecursiveMonitor::nowMs()
{
    return int64_t(platform::host::Clock::current().monotonicNanoseconds() / 1000000u);
}

void RecursiveMonitor::blockOnLock(void* monitor)
{
    pthread_mutex_lock(&static_cast<RecursiveMonitor*>(monitor)->mutex_);
}

void RecursiveMonitor::blockOnWait(void* monitor)
{
    auto* self = static_cast<RecursiveMonitor*>(monitor);
    pthread_cond_wait(&self->condition_, &self->mutex_);
}

void RecursiveMonitor::blockOnTimedWait(void* call)
{
    auto* wait = static_cast<TimedWaitCall*>(call);
    wait->timedOut = platform::host::Clock::current().waitUntil(wait->condition, wait->mutex, wait->deadline) == ETIMEDOUT;
}

void RecursiveMonitor::lock()
{
    if (pthread_mutex_trylock(&mutex_) == 0)
        return;
    SafepointManager::blockInSafeRegion(&RecursiveMonitor::blockOnLock, this);
}

void RecursiveMonitor::lockPlain()
{
    pthread_mutex_lock(&mutex_);
}

bool RecursiveMonitor::tryLock()
{
    return pthread_mutex_trylock(&mutex_) == 0;
}

void RecursiveMonitor::unlock()
{
    pthread_mutex_unlock(&mutex_);
}

void RecursiveMonitor::wait()
{
    SafepointManager::blockInSafeRegion(&RecursiveMonitor::blockOnWait, this);
}

bool RecursiveMonitor::waitUntil(int64_t deadlineMs)
{
    uint64_t deadline = deadlineMs < 0 ? 0 : uint64_t(deadlineMs) * 1000000u;
    TimedWaitCall call {&mutex_, &condition_, deadline, false};
    SafepointManager::blockInSafeRegion(&RecursiveMonitor::blockOnTimedWait, &call);
    return call.timedOut;
}

void RecursiveMonitor::signal()
{
    pthread_cond_signal(&condition_);
}

void RecursiveMonitor::broadcast()
{
    pthread_cond_broadcast(&condition_);
}

} // namespace vm
