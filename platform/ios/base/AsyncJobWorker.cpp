#include "platform/ios/base/AsyncJobWorker.h"

#include "platform/host/core/Clock.h"
#include "platform/host/darwin/SpinLock.h"
#include "platform/ios/base/AsyncJob.h"
#include "platform/ios/base/JobContext.h"
#include "platform/ios/base/PlatformFile.h"
#include "player/ScopedLock.h"
#include "player/core/ASyncManager.h"
#include "player/core/CorePlayer.h"
#include "player/core/NetworkASyncMessageImpl.h"

namespace platform {

namespace {

class IdleMessage final : public player::NetworkASyncMessageImpl
{
public:
    void deliver(player::NetworkASync* target) override { static_cast<AsyncJobWorker*>(target)->onIdleMessage(); }
};

class JobDoneMessage final : public player::NetworkASyncMessageImpl
{
public:
    explicit JobDoneMessage(AsyncJob* job) : job_(job) {}
    ~JobDoneMessage() override { delete job_; }
    void deliver(player::NetworkASync* target) override { static_cast<AsyncJobWorker*>(target)->onJobDone(job_); }

private:
    AsyncJob* job_;
};

} // namespace

JobContext::JobContext(AsyncJobWorker& worker) : worker_(worker) {}

JobContext::~JobContext() = default;

PlatformFile& JobContext::getFile()
{
    if (!file_)
        file_ = std::make_unique<PlatformFile>();
    return *file_;
}

AsyncJobWorker::AsyncJobWorker(player::CorePlayer* player)
    : NetworkASync(player->asyncManager(), player)
{
}

AsyncJobWorker::~AsyncJobWorker()
{
    thread_.stop(TSafeThread::kDestructorStopMs);
    while (AsyncJob* job = queueHead_) {
        queueHead_ = job->next;
        delete job;
    }
}

void AsyncJobWorker::start()
{
    {
        player::ScopedLock hold(manager().lock());
        idle = false;
    }
    thread_.start(&AsyncJobWorker::threadEntry, this, TSafeThread::kNormal, nullptr, 0, nullptr);
}

void AsyncJobWorker::threadEntry(void* self)
{
    auto* worker = static_cast<AsyncJobWorker*>(self);
    worker->workerLoop();
    // The sweep reads the flag under the manager lock on the main thread.
    player::ScopedLock hold(worker->manager().lock());
    worker->idle = true;
}

void AsyncJobWorker::enqueue(AsyncJob* job)
{
    player::ScopedLock hold(lock_);
    job->next = nullptr;
    bool wasEmpty = queueHead_ == nullptr;
    if (queueTail_)
        queueTail_->next = job;
    else
        queueHead_ = job;
    queueTail_ = job;
    signals_.fetch_add(1, std::memory_order_release);
    if (wasEmpty)
        Condition::notifyAll(wakeCondition_);
}

bool AsyncJobWorker::isQueueEmpty()
{
    player::ScopedLock hold(lock_);
    return queueHead_ == nullptr;
}

void AsyncJobWorker::wake()
{
    player::ScopedLock hold(lock_);
    signals_.fetch_add(1, std::memory_order_release);
    Condition::notifyAll(wakeCondition_);
}

void AsyncJobWorker::spinForWork(uint32_t seen)
{
    for (int32_t i = 0; i < spinsAfterJob && signals_.load(std::memory_order_acquire) == seen; ++i)
        darwin::spinPause();
}

void AsyncJobWorker::workerLoop()
{
    JobContext context(*this);
    host::Clock& clock = host::Clock::current();
    for (;;) {
        lock_.lock();
        // The idle time counts from when the queue ran dry: a wake-up with nothing to do (or a
        // spurious one) must not start it again, or a worker woken often would never retire.
        uint64_t idleDeadline = 0;
        while (!queueHead_) {
            if (stopping_) {
                waitTimedOut_ = false;
                lock_.unlock();
                onThreadExit();
                return;
            }
            uint64_t now = clock.monotonicNanoseconds();
            if (idleDeadline == 0)
                idleDeadline = now + uint64_t(idleTimeoutMs) * 1000000u;
            beforeWait();
            int32_t leftMs = now >= idleDeadline ? 0 : int32_t((idleDeadline - now + 999999) / 1000000);
            const bool timedOut = !Condition::wait(wakeCondition_, lock_, leftMs)
                || clock.monotonicNanoseconds() >= idleDeadline;
            // Only a job taken clears the flag: the idle message still in flight reads it.
            if (timedOut) {
                idleDeadline = 0;
                waitTimedOut_ = true;
                if (!queueHead_ && !stopping_ && pendingCompletions_ == 0)
                    postMessage(new IdleMessage);
            }
        }
        AsyncJob* job = queueHead_;
        queueHead_ = job->next;
        if (!queueHead_)
            queueTail_ = nullptr;
        job->next = nullptr;
        waitTimedOut_ = false;
        currentJob_ = job;
        lock_.unlock();

        job->run(context);

        lock_.lock();
        currentJob_ = nullptr;
        ++pendingCompletions_;
        // Read under the lock the job's end already takes: the main thread shares the line, so
        // taking it once more before looking would cost another hand-off.
        const bool lookForWork = spinsAfterJob > 0 && !queueHead_ && !stopping_;
        const uint32_t seen = signals_.load(std::memory_order_relaxed);
        lock_.unlock();
        postMessage(new JobDoneMessage(job));
        if (lookForWork)
            spinForWork(seen);
    }
}

void AsyncJobWorker::onIdleMessage()
{
    bool retireNow;
    {
        player::ScopedLock hold(lock_);
        retireNow = waitTimedOut_ && !queueHead_;
    }
    if (retireNow)
        retire();
}

AsyncJobWorker& AsyncJobWorker::sharedFor(player::CorePlayer* player)
{
    // The shared worker slot holds only job workers: they clear it themselves when they retire.
    auto* worker = static_cast<AsyncJobWorker*>(player->sharedJobWorker);
    if (!worker) {
        worker = new AsyncJobWorker(player);
        player->sharedJobWorker = worker;
        worker->start();
    }
    return *worker;
}

void AsyncJobWorker::onJobDone(AsyncJob* job)
{
    {
        player::ScopedLock hold(lock_);
        --pendingCompletions_;
    }
    job->complete(player);
}

void AsyncJobWorker::shutdown()
{
    // Only the shared worker is the player's; a worker of its own leaves that one alone.
    if (player::CorePlayer* owner = player; owner && owner->sharedJobWorker == this)
        owner->sharedJobWorker = nullptr;
    player::ScopedLock hold(lock_);
    if (currentJob_)
        currentJob_->cancel();
    AsyncJob* queued = queueHead_;
    queueHead_ = queueTail_ = nullptr;
    while (AsyncJob* job = queued) {
        queued = job->next;
        job->cancel();
        delete job;
    }
    stopping_ = true;
    signals_.fetch_add(1, std::memory_order_release);
    Condition::notifyAll(wakeCondition_);
}

void AsyncJobWorker::retire()
{
    close();
    shutdown();
}

void AsyncJobWorker::waitForThreadEnd()
{
    while (thread_.isRunning())
        thread_.stop(kThreadEndWaitMs);
}

} // namespace platform
