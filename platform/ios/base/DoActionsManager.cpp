#include "platform/ios/base/DoActionsManager.h"

namespace platform {

DoActionsManager::DoActionsManager(Host& host) : host_(host), stopAck_(this), done_(this) {}

DoActionsManager::~DoActionsManager()
{
    if (!thread_.isRunning())
        return;
    host_.waitSafely([this] {
        post(kStop, 0, 0);
        stopAck_.wait(PlatformEvent::kForever);
    });
    thread_.stop(TSafeThread::kDestructorStopMs);
}

void DoActionsManager::post(int32_t kind, int32_t a, int32_t b)
{
    {
        std::lock_guard<std::mutex> hold(queueLock_);
        queue_.push_back({kind, a, b});
    }
    queued_.notify_all();
}

bool DoActionsManager::pop(Event& out)
{
    std::lock_guard<std::mutex> hold(queueLock_);
    if (queue_.empty())
        return false;
    out = queue_.front();
    queue_.pop_front();
    return true;
}

DoActionsManager::Event DoActionsManager::waitForEvent()
{
    std::unique_lock<std::mutex> hold(queueLock_);
    queued_.wait(hold, [this] { return !queue_.empty(); });
    const Event event = queue_.front();
    queue_.pop_front();
    return event;
}

bool DoActionsManager::isManagerThread()
{
    return threaded_ && thread_.isRunning() && pthread_equal(thread_.handle(), currentThreadId());
}

void DoActionsManager::threadProcedure(void* manager) { static_cast<DoActionsManager*>(manager)->run(); }

void DoActionsManager::run()
{
    for (;;) {
        const Event event = waitForEvent();
        switch (event.kind) {
        case kHalt:
            doHaltWork(event.a);
            break;
        case kResume:
            done_.signal();
            break;
        case kStop:
            stopAck_.signal();
            return;
        default:
            break;
        }
    }
}

void DoActionsManager::doHaltWork(int32_t flag)
{
    // The poster waits for done without a limit: it is released however the work ends.
    struct Release {
        DoActionsManager& manager;
        ~Release()
        {
            manager.busy_ = false;
            manager.done_.signal();
        }
    } release {*this};
    busy_ = true;
    host_.haltWork(flag);
}

void DoActionsManager::postAndWait(int32_t kind, int32_t a, int32_t b)
{
    host_.waitSafely([&] {
        post(kind, a, b);
        done_.wait(PlatformEvent::kForever);
    });
}

void DoActionsManager::halt(int32_t flag)
{
    postAndWait(kHalt, flag, 0);
    afterWait();
}

bool DoActionsManager::waitForResume(int32_t token)
{
    host_.setHalted(true);
    if (!threaded_) {
        host_.serviceWhileHalted();
        if (token == kDebuggerToken)
            host_.sendContinued();
        return true;
    }
    Event event;
    for (;;) {
        bool stopped = false;
        host_.waitSafely([&] {
            done_.signal();
            event = waitForEvent();
            stopped = event.kind == kStop;
        });
        if (stopped) {
            // The thread body ends on it.
            post(kStop, 0, 0);
            return false;
        }
        if (event.kind == kResume && event.b == token)
            break;
    }
    if (token == kDebuggerToken)
        host_.sendContinued();
    return event.a != 0;
}

void DoActionsManager::resume(int32_t value, int32_t token)
{
    if (!threaded_) {
        host_.setHalted(false);
        return;
    }
    postAndWait(kResume, value, token);
}

void DoActionsManager::resumeAll()
{
    if (!threaded_) {
        host_.setHalted(false);
        return;
    }
    postAndWait(kResume, 1, kDebuggerToken);
    afterWait();
}

} // namespace platform
