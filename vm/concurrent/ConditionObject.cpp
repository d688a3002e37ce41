#include "vm/concurrent/ConditionObject.h"

#include "vm/concurrent/IsolateLink.h"
#include "vm/concurrent/MutexClass.h"
#include "vm/concurrent/MutexObject.h"
#include "vm/core/ErrorMessages.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

#include <cmath>

namespace vm {

namespace {

constexpr int32_t kErrorConditionInit = 1519;
constexpr int32_t kErrorInvalidTimeout = 1515;
constexpr int32_t kErrorNotifyNotOwned = 1516;
constexpr int32_t kErrorNotifyAllNotOwned = 1517;
constexpr int32_t kErrorWaitNotOwned = 1518;

[[noreturn]] void throwIllegalOperation(Toplevel* toplevel, int32_t errorId)
{
    toplevel->throwError(int32_t(BuiltinErrorClass::IllegalOperationError), errorId);
}

// Rounded up to whole milliseconds, saturating; NaN gives 0.
int32_t timeoutMs(double timeout)
{
    if (std::isnan(timeout))
        return 0;
    double ms = std::ceil(timeout);
    if (ms >= 2147483647.0)
        return 2147483647;
    return int32_t(ms);
}

} // namespace

ConditionObject::ConditionObject(VTable* vtable, VMObject* delegate) : VMObject(vtable, delegate) {}

ConditionObject::~ConditionObject()
{
    gc::RCObject::clearSlot(&mutex_);
}

void ConditionObject::setMutex(MutexObject* mutex)
{
    gc::GC::writeBarrierRC(collector(), this, &mutex_, mutex);
}

void ConditionObject::ctor(VMObject* mutexObject)
{
    // The invoker has coerced the argument to Mutex.
    auto* mutex = static_cast<MutexObject*>(mutexObject);
    VMCore* vm = core();
    if (!vm->isolateLink)
        toplevel()->throwError(kClassError, kErrorConditionInit);
    if (!mutex)
        toplevel()->throwTypeError(2007, vm->newConstantString("mutex"));
    setMutex(mutex);
    state_ = FixedHeapRef<SharedCondition>(new SharedCondition(mutex->state()));
    vm->isolateLink->enterSharedObject(state_->serial(), this);
}

MutexObject* ConditionObject::mutex()
{
    if (!mutex_)
        setMutex(MutexClass::objectFor(toplevel(), state_->mutex()));
    return mutex_;
}

void ConditionObject::notify()
{
    if (!state_->mutex()->ownedByCallingThread())
        throwIllegalOperation(toplevel(), kErrorNotifyNotOwned);
    state_->notify();
}

void ConditionObject::notifyAll()
{
    if (!state_->mutex()->ownedByCallingThread())
        throwIllegalOperation(toplevel(), kErrorNotifyAllNotOwned);
    state_->notifyAll();
}

bool ConditionObject::wait(double timeout)
{
    if (timeout < 0 && timeout != -1)
        toplevel()->throwArgumentError(kErrorInvalidTimeout);
    if (!state_->mutex()->ownedByCallingThread())
        throwIllegalOperation(toplevel(), kErrorWaitNotOwned);
    int32_t ms = timeout == -1 ? -1 : timeoutMs(timeout);
    return state_->wait(toplevel(), IsolateLink::isolateOf(core()), ms);
}

} // namespace vm
