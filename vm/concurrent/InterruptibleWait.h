#pragma once

#include "vm/concurrent/WaitQueue.h"

#include <cstdint>

namespace vm {

class Isolate;

// A scoped wait of one isolate's thread in a WaitQueue: it holds the queue's
// monitor from construction to destruction (except while blocked) and ends
// promptly when the isolate is interrupted or its script times out.
class InterruptibleWait {
public:
    static constexpr int32_t kNoLimit = -1;

    InterruptibleWait(WaitQueue& queue, Isolate* isolate);
    ~InterruptibleWait();
    InterruptibleWait(const InterruptibleWait&) = delete;
    InterruptibleWait& operator=(const InterruptibleWait&) = delete;

    // Until notified, interrupted or ms milliseconds passed (kNoLimit: no
    // time limit). Read interrupted() first: it wins over timedOut().
    void wait(int32_t ms);
    // Until this waiter is first in the queue, or interrupted.
    void waitForHead();
    bool interrupted() const { return interrupted_; }
    bool timedOut() const { return timedOut_; }
    bool atHead() const { return queue_.head() == &node_; }
    WaitQueue& queue() { return queue_; }

private:
    bool isolateInterrupted() const;

    bool interrupted_ = false;
    bool timedOut_ = false;
    Isolate* isolate_;
    WaitQueue& queue_;
    WaitNode node_;
};

} // namespace vm
