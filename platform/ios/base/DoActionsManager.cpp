#include "platform/ios/base/DoActionsManager.h"

#include "player/ScopedLock.h"

namespace platform {

DoActionsManager::DoActionsManager() : workEvent_(this), drainedEvent_(this) {}

DoActionsManager::~DoActionsManager()
{
    stopThread();
}

void DoActionsManager::stopThread()
{
    // The body uses the manager until it returns: it must have ended before the manager goes.
    stopping_ = true;
    do {
        workEvent_.signal();
    } while (!thread_.stop(TSafeThread::kDestructorStopMs));
}

void DoActionsManager::post(Action action)
{
    {
        player::ScopedLock hold(queueLock_.section);
        queue_.push_back(std::move(action));
    }
    workEvent_.signal();
}

bool DoActionsManager::waitUntilDrained(uint32_t timeoutMs)
{
    return drainedEvent_.wait(timeoutMs);
}

bool DoActionsManager::onManagerThread()
{
    return thread_.isRunning() && pthread_equal(thread_.handle(), currentThreadId());
}

void DoActionsManager::threadProcedure(void* argument)
{
    auto* manager = static_cast<DoActionsManager*>(argument);
    while (!manager->stopping_ && !manager->thread_.isStopRequested()) {
        manager->workEvent_.wait(PlatformEvent::kForever);
        for (;;) {
            Action action;
            {
                player::ScopedLock hold(manager->queueLock_.section);
                if (manager->queue_.empty())
                    break;
                action = std::move(manager->queue_.front());
                manager->queue_.pop_front();
            }
            action();
        }
        manager->drainedEvent_.signal();
    }
}

} // namespace platform
