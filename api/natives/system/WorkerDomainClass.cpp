#include "api/natives/system/WorkerDomainClass.h"

#include "api/natives/net/ScriptCalls.h"
#include "api/natives/system/WorkerClass.h"

#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/bytes/ByteArrayObject.h"
#include "vm/concurrent/Aggregate.h"
#include "vm/concurrent/IsolateLink.h"
#include "vm/concurrent/WorkerNatives.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/objects/TypedVectorObject.h"
#include "vm/types/VTable.h"
#include "vm/types/VectorClass.h"

namespace api {

WorkerDomainClass::WorkerDomainClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* WorkerDomainClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<WorkerDomainClass>(classVTable);
}

vm::VMObject* WorkerDomainClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<WorkerDomainObject>(classObject);
}

bool WorkerDomainClass::get_isSupported()
{
    auto* workerClass = static_cast<WorkerClass*>(toplevel()->workerClass());
    return workerClass && workerClass->get_isSupported();
}

void WorkerDomainClass::publishCurrent(vm::Toplevel* toplevel)
{
    vm::ClassClosure* domainClass = toplevel->workerDomainClass();
    if (!domainClass)
        return;
    vm::Atom argv[1] = {domainClass->toAtom()};
    ScriptCalls::setSlot(domainClass, "_current", domainClass->construct(0, argv));
}

WorkerDomainObject::WorkerDomainObject(vm::VTable* vtable, vm::VMObject* delegate) : vm::VMObject(vtable, delegate) {}

vm::VMObject* WorkerDomainObject::createWorker(vm::VMObject* swf, bool giveAppPrivileges)
{
    auto* domainClass = static_cast<WorkerDomainClass*>(toplevel()->workerDomainClass());
    if (!domainClass || !domainClass->get_isSupported())
        return nullptr;
    vm::ByteArray* bytes = swf ? &static_cast<vm::ByteArrayObject*>(swf)->bytes() : nullptr;
    // Only the application's own content may pass its privileges on; a worker never runs in a
    // sandbox above its creator's either way.
    auto* caller = static_cast<player::PlayerToplevel*>(toplevel());
    player::PlayerSystemServices* services = caller->systemServices();
    const bool applicationContent =
        !services || services->sandboxType(caller->currentSecurityContext()) == player::PlayerSystemServices::kApplication;
    vm::FixedHeapRef<vm::Isolate> isolate(vm::WorkerNatives::createWorker(caller, bytes, giveAppPrivileges, applicationContent));
    vm::ClassClosure* workerClass = toplevel()->workerClass();
    vm::Atom argv[1] = {workerClass->toAtom()};
    auto* worker = static_cast<WorkerObject*>(ScriptCalls::objectOf(workerClass->construct(0, argv)));
    ScriptCalls::setSlot(worker, "_byteCode", swf->toAtom());
    if (isolate)
        worker->bind(isolate.get());
    return worker;
}

vm::TypedVectorObject* WorkerDomainObject::listWorkers()
{
    auto* vectors = static_cast<vm::VectorClass*>(toplevel()->getClass(vm::VectorClass::kVectorClassId));
    vm::ClassClosure* workerClass = toplevel()->workerClass();
    if (!vectors || !workerClass)
        return nullptr;
    vm::TypedVectorObject* workers = vectors->newVectorOf(workerClass, 0);
    vm::Isolate* caller = vm::IsolateLink::isolateOf(core());
    if (!caller)
        return workers;
    uint32_t count = 0;
    for (vm::FixedHeapRef<vm::Isolate>& running : caller->aggregate()->runningIsolates())
        if (WorkerObject* worker = WorkerClass::objectFor(toplevel(), running.get()))
            workers->setUintProperty(count++, worker->toAtom());
    return workers;
}

} // namespace api
