#include "api/natives/system/SystemClass.h"

#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

SystemClass::SystemClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable)
{
    createDefaultPrototype();
}

vm::ClassClosure* SystemClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(SystemClass), classVTable->traits());
    return ::new (memory) SystemClass(classVTable);
}

void SystemClass::exit(uint32_t code)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    player::PlayerSystemServices* services = toplevel->systemServices();
    if (!services)
        return;
    services->flushSharedObjects();
    services->closeDatabases();
    services->exitProcess(int32_t(code));
}

} // namespace api
