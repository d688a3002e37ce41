#include "vm/concurrent/RecursiveMonitor.h"

#include "vm/concurrent/SafepointManager.h"

#include <cerrno>
#include <ctime>

namespace vm {

namespace {

struct TimedWaitCall {
    pthread_mutex_t* mutex;
    pthread_cond_t* condition;
    timespec deadline;
    bool timedOut;
};

timespec deadlineAt(int64_t ms)
{
    timespec at;
    at.tv_sec = time_t(ms / 1000);
    at.tv_nsec = long(ms % 1000) * 1000000L;
    return at;
}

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
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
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
    wait->timedOut = pthread_cond_timedwait(wait->condition, wait->mutex, &wait->deadline) == ETIMEDOUT;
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
    TimedWaitCall call {&mutex_, &condition_, deadlineAt(deadlineMs), false};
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
