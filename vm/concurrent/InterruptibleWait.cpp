#include "vm/concurrent/InterruptibleWait.h"

#include "vm/concurrent/Isolate.h"
#include "vm/core/VMCore.h"

namespace vm {

namespace {

constexpr int32_t kScriptTimeout = 1;

} // namespace

InterruptibleWait::InterruptibleWait(WaitQueue& queue, Isolate* isolate) : isolate_(isolate), queue_(queue)
{
    if (isolate_) {
        MonitorLocker hold(isolate_->interruptLock());
        isolate_->setWaitingOn(&queue_);
        queue_.monitor().lock();
    } else {
        queue_.monitor().lock();
    }
    queue_.append(&node_);
}

InterruptibleWait::~InterruptibleWait()
{
    queue_.remove(&node_);
    queue_.monitor().unlock();
    if (isolate_) {
        MonitorLocker hold(isolate_->interruptLock());
        isolate_->setWaitingOn(nullptr);
    }
}

bool InterruptibleWait::isolateInterrupted() const
{
    if (!isolate_)
        return false;
    if (isolate_->isInterrupted())
        return true;
    VMCore* core = isolate_->core();
    return core && core->interruptRequest.load() == kScriptTimeout;
}

void InterruptibleWait::wait(int32_t ms)
{
    timedOut_ = false;
    if (isolateInterrupted()) {
        interrupted_ = true;
        return;
    }
    node_.waiting = true;
    // Those who wait for waiters to arrive look again; the other waiters
    // ignore a wake that marked nobody.
    queue_.monitor().broadcast();
    int64_t deadline = ms == kNoLimit ? 0 : RecursiveMonitor::nowMs() + ms;
    for (;;) {
        bool passed = false;
        if (ms == kNoLimit)
            queue_.monitor().wait();
        else
            passed = queue_.monitor().waitUntil(deadline);
        if (isolateInterrupted()) {
            interrupted_ = true;
            break;
        }
        if (node_.notified)
            break;
        if (passed || (ms != kNoLimit && RecursiveMonitor::nowMs() >= deadline)) {
            timedOut_ = true;
            break;
        }
    }
    node_.notified = false;
    node_.waiting = false;
}

} // namespace vm

namespace vm {

void InterruptibleWait::waitForHead()
{
    while (!atHead()) {
        if (isolateInterrupted()) {
            interrupted_ = true;
            return;
        }
        queue_.monitor().wait();
    }
}

} // namespace vm
