#include "platform/ios/base/TSafeThread.h"

#include "gc/GCHeap.h"
#include "gc/HeapEntryFrame.h"
#include "gc/HeapPlatform.h"
#include "platform/host/darwin/Threads.h"
#include "platform/ios/base/PlatformClock.h"
#include "platform/ios/base/ThreadList.h"
#include "player/LogFiles.h"
#include "player/ScopedLock.h"

#include <csetjmp>
#include <cstdint>
#include <cstring>

namespace platform {

namespace {

unsigned logId(const void* value)
{
    return unsigned(uintptr_t(value));
}

unsigned callerId()
{
    return unsigned(uintptr_t(pthread_self()));
}

} // namespace

TSafeThread::TSafeThread(int32_t kind) : kind_(kind)
{
    pthread_mutex_init(&suspendMutex_, nullptr);
    pthread_cond_init(&suspendCondition_, nullptr);
}

TSafeThread::~TSafeThread()
{
    // The body's epilogue still uses this object (list, lock, flags), and a time-out counted on a
    // stepped clock can pass before the body gets real time: keep asking until it has ended.
    while (!stop(kDestructorStopMs)) {
    }
    pthread_cond_destroy(&suspendCondition_);
    pthread_mutex_destroy(&suspendMutex_);
}

// Raised priority (mode 2) needs privileges on this host: the policy call succeeds without effect.
void TSafeThread::start(Entry entry, void* argument, int32_t, const char* name, int32_t, ThreadList* threadList)
{
    player::ScopedLock hold(lock_.section);
    player::writeLogMessage(player::kLogPlayerLifeEvents, "Thread Start: id=%x, instance=%x\n", callerId(), logId(this));
    entry_ = entry;
    argument_ = argument;
    if (threadList) {
        threadList_ = threadList;
        threadList->add(this);
    }
    std::memset(name_, 0, sizeof name_);
    if (name)
        std::strncpy(name_, name, sizeof name_ - 1);

    if (stopRequested_ || pthread_create(&thread_, nullptr, &TSafeThread::threadMain, this) != 0) {
        running_ = false;
        if (threadList_)
            threadList_->remove(this);
        threadList_ = nullptr;
        return;
    }
    hasThread_ = true;
    pthread_detach(thread_);
    running_ = true;
}

void* TSafeThread::threadMain(void* self)
{
    auto* thread = static_cast<TSafeThread*>(self);
    darwin::pthreadSetName(thread->name_);
    thread->runBody();
    return nullptr;
}

void TSafeThread::runBody()
{
    gc::platformEntryLock().lock();
    if (gc::GCHeap::entryRefused()) {
        gc::platformEntryLock().unlock();
    } else {
        gc::HeapEntryFrame frame;
        gc::platformEntryLock().unlock();
        // An out-of-memory abort jumps back here and ends the body.
        if (setjmp(frame.jumpBuffer()) == 0)
            entry_(argument_);
    }
    if (threadList_)
        threadList_->remove(this);
    // The flags are cleared even when the heap is already gone: an owner stopping the thread at
    // process teardown then returns at once instead of running out its time-out.
    player::ScopedLock hold(lock_.section);
    running_ = false;
    stopRequested_ = false;
}

bool TSafeThread::stop(uint32_t timeoutMs)
{
    {
        player::ScopedLock hold(lock_.section);
        if (!running_)
            return true;
        stopRequested_ = true;
    }
    int32_t deadline = int32_t(uint32_t(getTickMs()) + timeoutMs);
    if (deadline < 0)
        deadline = INT32_MAX;
    for (;;) {
        if (!isRunning())
            return true;
        platformSleepMs(kStopPollMs);
        if (getTickMs() >= deadline)
            return false;
    }
}

bool TSafeThread::isRunning()
{
    player::ScopedLock hold(lock_.section);
    return running_;
}

bool TSafeThread::isStopRequested()
{
    player::ScopedLock hold(lock_.section);
    return stopRequested_;
}

void TSafeThread::markForSuspend()
{
    pthread_mutex_lock(&suspendMutex_);
    player::writeLogMessage(player::kLogPlayerLifeEvents, "Mark thread for suspending: id=%x, instance=%x\n", callerId(),
                            logId(this));
    player::writeLogMessage(player::kLogPlayerLifeEvents, "TSafeThread %x: Marked for suspending\n", logId(this));
    suspendMark_ = 1;
    pthread_mutex_unlock(&suspendMutex_);
}

void TSafeThread::suspendIfMarked()
{
    pthread_mutex_lock(&suspendMutex_);
    if (suspendMark_) {
        player::writeLogMessage(player::kLogPlayerLifeEvents, "Thread Suspended: id=%x, instance=%x\n", callerId(),
                                logId(this));
        while (suspendMark_)
            pthread_cond_wait(&suspendCondition_, &suspendMutex_);
    }
    pthread_mutex_unlock(&suspendMutex_);
}

void TSafeThread::resume()
{
    pthread_mutex_lock(&suspendMutex_);
    suspendMark_ = 0;
    player::writeLogMessage(player::kLogPlayerLifeEvents, "Thread Resumed: id=%x, instance=%x\n", callerId(), logId(this));
    pthread_cond_signal(&suspendCondition_);
    pthread_mutex_unlock(&suspendMutex_);
}

void TSafeThread::cancel()
{
    if (hasThread_)
        pthread_cancel(thread_);
}

} // namespace platform
