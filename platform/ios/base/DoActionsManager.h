#pragma once

#include "platform/ios/base/PlatformEvent.h"
#include "platform/ios/base/TSafeThread.h"
#include "player/TMutex.h"

#include <pthread.h>

#include <atomic>
#include <deque>
#include <functional>

namespace platform {

// The debugger's per-player thread object, as far as the platform layer needs it: a thread of
// kind 99 that runs queued actions, two events and the queue under a lock. The platform
// subclass says which thread is current and starts the thread.
class DoActionsManager
{
public:
    static constexpr int32_t kThreadKind = 99;
    using Action = std::function<void()>;

    DoActionsManager();
    virtual ~DoActionsManager();
    DoActionsManager(const DoActionsManager&) = delete;
    DoActionsManager& operator=(const DoActionsManager&) = delete;

    virtual pthread_t currentThreadId() = 0;
    virtual void startThread() = 0;

    // Queues an action for the manager's thread and wakes it.
    void post(Action action);
    // Waits until the thread has drained the queue once more (true on time-out).
    bool waitUntilDrained(uint32_t timeoutMs);
    bool onManagerThread();
    TSafeThread& thread() { return thread_; }

protected:
    // The thread procedure: runs the queued actions until the manager goes away.
    static void threadProcedure(void* manager);
    // Stops the thread; a subclass calls it first in its destructor, while its overrides exist.
    void stopThread();

private:
    TSafeThread thread_{kThreadKind};
    PlatformEvent workEvent_;
    PlatformEvent drainedEvent_;
    player::TMutex queueLock_;
    std::deque<Action> queue_;
    std::atomic<bool> stopping_{false};
};

} // namespace platform
