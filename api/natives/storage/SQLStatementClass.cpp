#include "api/natives/storage/SQLStatementClass.h"

#include "api/natives/media/ApplicationContentCheck.h"
#include "api/natives/storage/SQLStatementObject.h"

#include "player/core/script/PlayerToplevel.h"

#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

SQLStatementClass::SQLStatementClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* SQLStatementClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<SQLStatementClass>(classVTable);
}

vm::VMObject* SQLStatementClass::createInstance(vm::ClassClosure* classObject)
{
    requireApplicationSandbox(static_cast<player::PlayerToplevel*>(classObject->toplevel()));
    return vm::allocateInstance<SQLStatementObject>(classObject);
}

} // namespace api
