#include "api/natives/system/SecurityDomainClass.h"

#include "api/natives/system/SecurityDomainObject.h"

#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"
#include "player/core/script/SecurityDomainRecord.h"

#include "gc/GC.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

namespace {

// The default domain record of the running code; SecurityError 2000 when no code runs.
std::shared_ptr<player::SecurityDomainRecord> currentRecord(vm::ClassClosure* classObject)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(classObject->toplevel());
    player::SecurityContext* context = toplevel->currentSecurityContext();
    player::PlayerSystemServices* services = toplevel->systemServices();
    return services ? services->securityDomainRecord(context) : nullptr;
}

} // namespace

SecurityDomainClass::SecurityDomainClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* SecurityDomainClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<SecurityDomainClass>(classVTable);
}

vm::VMObject* SecurityDomainClass::createInstance(vm::ClassClosure* classObject)
{
    std::shared_ptr<player::SecurityDomainRecord> record = currentRecord(classObject);
    if (record) {
        if (!record->constructionPermitted)
            classObject->throwCantInstantiate();
        record->constructionPermitted = false;
    }
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(SecurityDomainObject), vtable->traits());
    auto* domain = ::new (memory) SecurityDomainObject(vtable, classObject->prototype(), record);
    if (record)
        gc::GC::writeBarrierRCNoContainer(&record->scriptObject, domain);
    return domain;
}

vm::VMObject* SecurityDomainClass::get_currentDomain()
{
    std::shared_ptr<player::SecurityDomainRecord> record = currentRecord(this);
    if (!record)
        return nullptr;
    if (!record->scriptObject) {
        record->constructionPermitted = true;
        vm::Atom argv[1] = {toAtom()};
        construct(0, argv);
    }
    return record->scriptObject;
}

} // namespace api
