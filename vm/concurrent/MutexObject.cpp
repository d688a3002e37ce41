#include "vm/concurrent/MutexObject.h"

#include "vm/concurrent/IsolateLink.h"
#include "vm/core/ErrorMessages.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

namespace vm {

namespace {

constexpr int32_t kErrorMutexInit = 1520;
constexpr int32_t kErrorUnlockWithoutLock = 1514;

} // namespace

MutexObject::MutexObject(VTable* vtable, VMObject* delegate) : VMObject(vtable, delegate) {}

MutexObject::~MutexObject()
{
    if (state_)
        state_->releaseAll();
}

void MutexObject::ctor()
{
    VMCore* vm = core();
    FixedHeapRef<SharedMutex> made(new SharedMutex);
    if (!vm->isolateLink || !made->ready())
        toplevel()->throwError(kClassError, kErrorMutexInit);
    state_ = made;
    vm->isolateLink->enterSharedObject(made->serial(), this);
}

void MutexObject::lock()
{
    state_->lock(toplevel(), IsolateLink::isolateOf(core()));
}

bool MutexObject::tryLock()
{
    return state_->tryLock();
}

void MutexObject::unlock()
{
    if (!state_->unlock())
        toplevel()->throwError(int32_t(BuiltinErrorClass::IllegalOperationError), kErrorUnlockWithoutLock);
}

} // namespace vm
