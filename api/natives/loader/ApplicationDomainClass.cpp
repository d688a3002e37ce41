#include "api/natives/loader/ApplicationDomainClass.h"

#include "api/natives/loader/ApplicationDomainObject.h"

#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"
#include "player/core/script/SecurityDomainRecord.h"

#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

ApplicationDomainClass::ApplicationDomainClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* ApplicationDomainClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<ApplicationDomainClass>(classVTable);
}

vm::VMObject* ApplicationDomainClass::createInstance(vm::ClassClosure* classObject)
{
    return ApplicationDomainObject::create(classObject->instanceVTable(), classObject->prototype());
}

vm::VMObject* ApplicationDomainClass::get_currentDomain()
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    vm::DomainEnv* env = toplevel->currentDomainEnv();
    player::SecurityContext* context = toplevel->currentSecurityContext();
    player::PlayerSystemServices* services = toplevel->systemServices();
    ApplicationDomainObject* domain = ApplicationDomainObject::create(instanceVTable(), prototype());
    domain->bind(env, toplevel, context, services ? services->securityDomainRecord(context) : nullptr);
    return domain;
}

} // namespace api
