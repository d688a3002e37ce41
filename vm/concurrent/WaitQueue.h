#pragma once

#include "vm/concurrent/RecursiveMonitor.h"

namespace vm {

// A waiter of a WaitQueue, on the waiting thread's stack.
struct WaitNode {
    WaitNode* next = nullptr;
    // Inside InterruptibleWait::wait.
    bool waiting = false;
    // Chosen by notify or notifyAll; consumed by the wait it ends.
    bool notified = false;
};

// The threads waiting on a shared channel, mutex or condition, in arrival
// order. A notification marks the waiter it is meant for, so a wake for
// another reason (an interrupt meant for another isolate, a spurious one)
// never passes for a notification and nobody polls.
class WaitQueue {
public:
    RecursiveMonitor& monitor() { return monitor_; }

    // Under the monitor.
    void append(WaitNode* node);
    void remove(WaitNode* node);
    WaitNode* head() const { return head_; }

    // The longest waiting waiter proceeds.
    void notify();
    void notifyAll();
    // Wakes every waiter to check whether its isolate was interrupted.
    void wakeForInterrupt();

private:
    RecursiveMonitor monitor_;
    WaitNode* head_ = nullptr;
    WaitNode* tail_ = nullptr;
};

} // namespace vm
