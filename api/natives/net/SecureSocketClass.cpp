#include "api/natives/net/SecureSocketClass.h"

#include "api/natives/net/SocketObject.h"

#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

SecureSocketClass::SecureSocketClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* SecureSocketClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<SecureSocketClass>(classVTable);
}

vm::VMObject* SecureSocketClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<SocketObject>(classObject);
}

bool SecureSocketClass::get_isSupported()
{
    player::PlayerSystemServices* services = static_cast<player::PlayerToplevel*>(toplevel())->systemServices();
    return services && services->socketEngine();
}

} // namespace api
