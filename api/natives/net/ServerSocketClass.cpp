#include "api/natives/net/ServerSocketClass.h"

#include "api/natives/media/ApplicationContentCheck.h"
#include "api/natives/net/ServerSocketObject.h"

#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

ServerSocketClass::ServerSocketClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* ServerSocketClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<ServerSocketClass>(classVTable);
}

vm::VMObject* ServerSocketClass::createInstance(vm::ClassClosure* classObject)
{
    requireApplicationSandbox(static_cast<player::PlayerToplevel*>(classObject->toplevel()));
    return vm::allocateInstance<ServerSocketObject>(classObject);
}

bool ServerSocketClass::get_isSupported()
{
    player::PlayerSystemServices* services = static_cast<player::PlayerToplevel*>(toplevel())->systemServices();
    return services && services->socketEngine();
}

} // namespace api
