#pragma once

#include "vm/concurrent/FixedHeapRef.h"
#include "vm/concurrent/SharedMutex.h"
#include "vm/objects/VMObject.h"

namespace vm {

// The native half of skellan.concurrent.Mutex: one isolate's object for a
// shared mutex.
class MutexObject : public VMObject {
public:
    MutexObject(VTable* vtable, VMObject* delegate);
    // A mutex that the finalizing thread still owns is released completely.
    ~MutexObject() override;

    SharedMutex* state() const { return state_.get(); }
    void bind(SharedMutex* state) { state_.set(state); }

    // --- natives ---
    // Error 1520 when workers are unsupported or the mutex cannot be made.
    void ctor();
    void lock();
    bool tryLock();
    // IllegalOperationError 1514 without a matching lock.
    void unlock();

private:
    FixedHeapRef<SharedMutex> state_;
};

} // namespace vm
