#pragma once

#include "vm/concurrent/FixedHeapRef.h"
#include "vm/concurrent/SharedMutex.h"
#include "vm/concurrent/ThreadSafeRefCounted.h"
#include "vm/concurrent/WaitQueue.h"

#include <cstdint>

namespace vm {

class Isolate;
class Toplevel;

// The condition behind a script Condition, bound to one shared mutex.
// notify lets the longest waiter proceed; after notifyAll the waiters take
// the mutex back in the order in which they began to wait.
class SharedCondition : public ThreadSafeRefCounted {
public:
    explicit SharedCondition(SharedMutex* mutex) : mutex_(mutex) {}

    SharedMutex* mutex() const { return mutex_.get(); }
    void notify() { queue_.notify(); }
    void notifyAll() { queue_.notifyAll(); }
    WaitQueue& queue() { return queue_; }
    // The caller owns the mutex. ms -1 waits without limit. True when the
    // time ran out; raises the interruption of the calling isolate (the
    // mutex then not held).
    bool wait(Toplevel* toplevel, Isolate* isolate, int32_t ms);

private:
    FixedHeapRef<SharedMutex> mutex_;
    WaitQueue queue_;
};

} // namespace vm
