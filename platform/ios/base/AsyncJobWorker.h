#pragma once

#include "platform/ios/base/Condition.h"
#include "platform/ios/base/TSafeThread.h"
#include "player/PlatformCriticalSection.h"
#include "player/core/NetworkASync.h"

#include <atomic>
#include <cstdint>

namespace platform {

class AsyncJob;
class JobContext;

// Runs blocking jobs on one background thread and hands each finished job back to the player's
// main thread as a message. A worker left without work for idleTimeoutMs retires; the base's idle
// flag (set when the thread has ended) lets the target manager delete it.
class AsyncJobWorker : public player::NetworkASync
{
public:
    static constexpr int32_t kIdleTimeoutMs = 10000;
    static constexpr int32_t kThreadKind = 98;
    static constexpr uint32_t kThreadEndWaitMs = 500000;

    explicit AsyncJobWorker(player::CorePlayer* player);
    ~AsyncJobWorker() override;

    // The player's shared worker, started when it has none (or its last one retired).
    static AsyncJobWorker& sharedFor(player::CorePlayer* player);

    void start();
    // Any thread.
    void enqueue(AsyncJob* job);
    bool isQueueEmpty();
    void wake();
    // Cancels the running job and every queued one (in order) and lets the thread end.
    virtual void shutdown();
    // Closes the target, then shuts down.
    virtual void retire();
    void waitForThreadEnd();

    // Main thread, from the worker's messages.
    void onIdleMessage();
    void onJobDone(AsyncJob* job);

    int32_t idleTimeoutMs = kIdleTimeoutMs;
    // After a job the thread looks this many times for the next one before it sleeps: work that
    // follows from the last one's completion (script chaining calls from its handlers) then
    // starts without a wake-up. Counted in pauses, not time, so a stopped clock cannot hold it.
    int32_t spinsAfterJob = 0;

protected:
    // Called with the lock held before each wait.
    virtual void beforeWait() {}
    virtual void onThreadExit() {}

    player::PlatformCriticalSection lock_;

private:
    static void threadEntry(void* self);
    void workerLoop();
    // Until a signal newer than seen or the spins run out.
    void spinForWork(uint32_t seen);

    AsyncJob* queueHead_ = nullptr;
    AsyncJob* queueTail_ = nullptr;
    AsyncJob* currentJob_ = nullptr;
    bool stopping_ = false;
    // The idle time passed and no job was taken since.
    bool waitTimedOut_ = false;
    int32_t pendingCompletions_ = 0;
    // Changed under the lock by everything that ends a wait; read without it while spinning.
    std::atomic<uint32_t> signals_{0};
    Condition wakeCondition_;
    TSafeThread thread_{kThreadKind};
};

} // namespace platform
