#pragma once

#include "vm/concurrent/ThreadSafeRefCounted.h"
#include "vm/concurrent/WaitQueue.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>

namespace vm {

class InterruptibleWait;
class Isolate;
class Toplevel;

// The lock behind a script Mutex, shared by every isolate that holds it.
// Holds are counted per owner; waiting threads get the lock strictly in
// arrival order, and a thread that arrives while others wait queues behind
// them even when the lock is momentarily free.
class SharedMutex : public ThreadSafeRefCounted {
public:
    SharedMutex();
    ~SharedMutex() override;

    bool ready() const { return ready_; }
    // Raises the interruption of the calling isolate when its wait is cut short.
    void lock(Toplevel* toplevel, Isolate* isolate);
    bool tryLock();
    // False when the calling thread is not the owner.
    bool unlock();
    bool ownedByCallingThread() const;
    // Releases every hold of the calling thread (finalization of its owner object).
    void releaseAll();
    WaitQueue& queue() { return queue_; }

    // For the condition: give up every hold and take them back.
    int64_t giveUp();
    void takeBack(InterruptibleWait& wait, Toplevel* toplevel, Isolate* isolate, int64_t holds);

    // An identity of the calling thread.
    static const void* callingThread();

private:
    void acquireInOrder(InterruptibleWait& wait, Toplevel* toplevel, Isolate* isolate);

    pthread_mutex_t lock_;
    std::atomic<int64_t> holdCount_ {0};
    std::atomic<const void*> owner_ {nullptr};
    bool ready_ = false;
    WaitQueue queue_;
};

} // namespace vm
