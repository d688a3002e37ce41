#include "api/natives/events/SensorClass.h"

#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VTable.h"

#include <new>

namespace api {

SensorClass::SensorClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* SensorClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(SensorClass), classVTable->traits());
    return ::new (memory) SensorClass(classVTable);
}

vm::VMObject* SensorClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(SensorObject), vtable->traits());
    return ::new (memory) SensorObject(vtable, classObject->prototype());
}

void SensorObject::setRequestedUpdateInterval(double interval)
{
    if (interval < 0)
        toplevel()->throwArgumentError(1508, core()->internStringLatin1("interval"));
}

} // namespace api
