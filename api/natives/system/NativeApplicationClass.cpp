#include "api/natives/system/NativeApplicationClass.h"

#include "api/natives/system/NativeApplicationObject.h"

#include "vm/core/VMCore.h"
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
    void* memory = allocate(classVTable->core()->collector(), sizeof(NativeApplicationClass), classVTable->traits());
    return ::new (memory) NativeApplicationClass(classVTable);
}

vm::VMObject* NativeApplicationClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(NativeApplicationObject), vtable->traits());
    return ::new (memory) NativeApplicationObject(vtable, classObject->prototype());
}

} // namespace api
