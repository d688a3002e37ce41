#include "api/natives/storage/FileStreamClass.h"

#include "api/natives/storage/FileStreamObject.h"

#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

FileStreamClass::FileStreamClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* FileStreamClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<FileStreamClass>(classVTable);
}

vm::VMObject* FileStreamClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    auto* toplevel = static_cast<player::PlayerToplevel*>(classObject->toplevel());
    static_cast<player::PlayerQvmCore*>(vtable->core())->checkPermission(toplevel, "file", toplevel->currentSecurityContext());
    return vm::allocateClass<FileStreamObject>(vtable, classObject->prototype());
}

} // namespace api
