#include "api/natives/system/NativeMenuClass.h"

#include "api/natives/system/NativeMenuObject.h"

#include "player/core/script/PlayerToplevel.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

NativeMenuClass::NativeMenuClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* NativeMenuClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(NativeMenuClass), classVTable->traits());
    return ::new (memory) NativeMenuClass(classVTable);
}

vm::VMObject* NativeMenuClass::createInstance(vm::ClassClosure* classObject)
{
    static_cast<player::PlayerToplevel*>(classObject->toplevel())->requirePrimordialPlayer();
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(NativeMenuObject), vtable->traits());
    return ::new (memory) NativeMenuObject(vtable, classObject->prototype());
}

} // namespace api
