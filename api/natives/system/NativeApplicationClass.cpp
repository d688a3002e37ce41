#include "api/natives/system/NativeApplicationClass.h"

#include "api/natives/system/NativeApplicationObject.h"

#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

NativeApplicationClass::NativeApplicationClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

NativeApplicationClass::~NativeApplicationClass()
{
    gc::RCObject::clearSlot(&instance_);
}

void NativeApplicationClass::setInstance(vm::VMObject* instance)
{
    gc::GC::writeBarrierRC(collector(), this, &instance_, instance);
}

vm::ClassClosure* NativeApplicationClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<NativeApplicationClass>(classVTable);
}

vm::VMObject* NativeApplicationClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<NativeApplicationObject>(classObject);
}

} // namespace api
