#pragma once

#include "vm/concurrent/FixedHeapRef.h"
#include "vm/concurrent/SharedCondition.h"
#include "vm/objects/VMObject.h"

namespace vm {

class MutexObject;

// The native half of skellan.concurrent.Condition. A condition received from
// another isolate finds its Mutex object on first read.
class ConditionObject : public VMObject {
public:
    ConditionObject(VTable* vtable, VMObject* delegate);
    ~ConditionObject() override;

    SharedCondition* state() const { return state_.get(); }
    void bind(SharedCondition* state) { state_.set(state); }

    // --- natives ---
    // Error 1519 when unsupported; TypeError 2007 naming "mutex" for null.
    void ctor(VMObject* mutex);
    MutexObject* mutex();
    void notify();
    void notifyAll();
    // True when the time ran out.
    bool wait(double timeout);

private:
    void setMutex(MutexObject* mutex);

    MutexObject* mutex_ = nullptr;
    FixedHeapRef<SharedCondition> state_;
};

} // namespace vm
