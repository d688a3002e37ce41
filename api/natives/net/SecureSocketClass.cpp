#include "api/natives/net/SecureSocketClass.h"

#include "api/natives/net/SocketObject.h"

#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

SecureSocketClass::SecureSocketClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* SecureSocketClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(SecureSocketClass), classVTable->traits());
    return ::new (memory) SecureSocketClass(classVTable);
}

vm::VMObject* SecureSocketClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(SocketObject), vtable->traits());
    return ::new (memory) SocketObject(vtable, classObject->prototype());
}

bool SecureSocketClass::get_isSupported()
{
    player::PlayerSystemServices* services = static_cast<player::PlayerToplevel*>(toplevel())->systemServices();
    return services && services->socketEngine();
}

} // namespace api
