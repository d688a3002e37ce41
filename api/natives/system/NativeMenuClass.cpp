#include "api/natives/system/NativeMenuClass.h"

#include "api/natives/system/NativeMenuObject.h"

#include "player/core/script/PlayerToplevel.h"

#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

NativeMenuClass::NativeMenuClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* NativeMenuClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<NativeMenuClass>(classVTable);
}

vm::VMObject* NativeMenuClass::createInstance(vm::ClassClosure* classObject)
{
    static_cast<player::PlayerToplevel*>(classObject->toplevel())->requirePrimordialPlayer();
    return vm::allocateInstance<NativeMenuObject>(classObject);
}

} // namespace api
