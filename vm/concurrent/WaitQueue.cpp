#include "vm/concurrent/WaitQueue.h"

namespace vm {

void WaitQueue::append(WaitNode* node)
{
    node->next = nullptr;
    if (tail_)
        tail_->next = node;
    else
        head_ = node;
    tail_ = node;
}

void WaitQueue::remove(WaitNode* node)
{
    WaitNode* previous = nullptr;
    for (WaitNode* at = head_; at; previous = at, at = at->next) {
        if (at != node)
            continue;
        if (previous)
            previous->next = at->next;
        else
            head_ = at->next;
        if (tail_ == at)
            tail_ = previous;
        at->next = nullptr;
        break;
    }
    // A new head may now proceed.
    monitor_.broadcast();
}

void WaitQueue::notify()
{
    MonitorLocker hold(monitor_);
    for (WaitNode* at = head_; at; at = at->next) {
        if (at->waiting && !at->notified) {
            at->notified = true;
            monitor_.broadcast();
            return;
        }
    }
}

void WaitQueue::notifyAll()
{
    MonitorLocker hold(monitor_);
    for (WaitNode* at = head_; at; at = at->next)
        if (at->waiting)
            at->notified = true;
    monitor_.broadcast();
}

void WaitQueue::wakeForInterrupt()
{
    MonitorLocker hold(monitor_);
    monitor_.broadcast();
}

} // namespace vm
