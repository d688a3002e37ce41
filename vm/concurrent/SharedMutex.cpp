#include "vm/concurrent/SharedMutex.h"

#include "vm/concurrent/Aggregate.h"
#include "vm/concurrent/InterruptibleWait.h"
#include "vm/concurrent/Isolate.h"

namespace vm {

namespace {

thread_local char threadIdentity;

} // namespace

const void* SharedMutex::callingThread()
{
    return &threadIdentity;
}

SharedMutex::SharedMutex()
{
    ready_ = pthread_mutex_init(&lock_, nullptr) == 0;
}

SharedMutex::~SharedMutex()
{
    if (ready_)
        pthread_mutex_destroy(&lock_);
}

bool SharedMutex::ownedByCallingThread() const
{
    return owner_.load() == callingThread();
}

void SharedMutex::acquireInOrder(InterruptibleWait& wait, Toplevel* toplevel, Isolate* isolate)
{
    for (;;) {
        if (wait.atHead() && pthread_mutex_trylock(&lock_) == 0)
            return;
        wait.wait(InterruptibleWait::kNoLimit);
        if (wait.interrupted())
            isolate->aggregate()->throwInterruption(toplevel);
    }
}

void SharedMutex::lock(Toplevel* toplevel, Isolate* isolate)
{
    if (!isolate)
        return;
    InterruptibleWait wait(queue_, isolate);
    if (!ownedByCallingThread())
        acquireInOrder(wait, toplevel, isolate);
    if (holdCount_.load() == 0)
        owner_.store(callingThread());
    holdCount_.fetch_add(1);
}

bool SharedMutex::tryLock()
{
    {
        // Anyone queued in lock, blocked or just woken, comes first.
        MonitorLocker hold(queue_.monitor());
        if (queue_.head())
            return false;
    }
    if (ownedByCallingThread()) {
        holdCount_.fetch_add(1);
        return true;
    }
    if (pthread_mutex_trylock(&lock_) != 0)
        return false;
    owner_.store(callingThread());
    holdCount_.store(1);
    return true;
}

bool SharedMutex::unlock()
{
    if (!ownedByCallingThread())
        return false;
    if (holdCount_.fetch_sub(1) == 1) {
        owner_.store(nullptr);
        pthread_mutex_unlock(&lock_);
        queue_.notifyAll();
    }
    return true;
}

void SharedMutex::releaseAll()
{
    while (ownedByCallingThread())
        unlock();
}

int64_t SharedMutex::giveUp()
{
    int64_t holds = holdCount_.exchange(0);
    owner_.store(nullptr);
    pthread_mutex_unlock(&lock_);
    return holds;
}

void SharedMutex::takeBack(InterruptibleWait& wait, Toplevel* toplevel, Isolate* isolate, int64_t holds)
{
    acquireInOrder(wait, toplevel, isolate);
    owner_.store(callingThread());
    holdCount_.store(holds);
}

} // namespace vm
