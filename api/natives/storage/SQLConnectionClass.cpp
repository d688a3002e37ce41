#include "api/natives/storage/SQLConnectionClass.h"

#include "api/natives/media/ApplicationContentCheck.h"
#include "api/natives/storage/SQLConnectionObject.h"

#include "player/core/script/PlayerToplevel.h"

#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

SQLConnectionClass::SQLConnectionClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* SQLConnectionClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<SQLConnectionClass>(classVTable);
}

vm::VMObject* SQLConnectionClass::createInstance(vm::ClassClosure* classObject)
{
    requireApplicationSandbox(static_cast<player::PlayerToplevel*>(classObject->toplevel()));
    return vm::allocateInstance<SQLConnectionObject>(classObject);
}

} // namespace api
