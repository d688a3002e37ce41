#include "vm/concurrent/MutexClass.h"

#include "vm/concurrent/IsolateLink.h"
#include "vm/concurrent/MutexObject.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VTable.h"

namespace vm {

MutexClass::MutexClass(VTable* classVTable) : ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

ClassClosure* MutexClass::create(VTable* classVTable, ClassClosure*)
{
    return vm::allocateClass<MutexClass>(classVTable);
}

VMObject* MutexClass::createInstance(ClassClosure* classObject)
{
    return vm::allocateInstance<MutexObject>(classObject);
}

MutexObject* MutexClass::newMutex()
{
    return static_cast<MutexObject*>(createInstance(this));
}

bool MutexClass::isSupported()
{
    return core()->isolateLink != nullptr;
}

MutexObject* MutexClass::objectFor(Toplevel* toplevel, SharedMutex* state)
{
    IsolateLink* link = toplevel->core()->isolateLink;
    if (VMObject* known = link->sharedObjectFor(state->serial()))
        return static_cast<MutexObject*>(known);
    MutexObject* mutex = static_cast<MutexClass*>(toplevel->getClass(kClassId))->newMutex();
    mutex->bind(state);
    link->enterSharedObject(state->serial(), mutex);
    return mutex;
}

} // namespace vm
