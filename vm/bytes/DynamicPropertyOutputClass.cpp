#include "vm/bytes/DynamicPropertyOutputClass.h"

#include "vm/bytes/DynamicPropertyOutputObject.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/VTable.h"

namespace vm {

DynamicPropertyOutputClass::DynamicPropertyOutputClass(VTable* classVTable)
    : ClassClosure(classVTable, [](ClassClosure* c) -> VMObject* { c->throwCantInstantiate(); })
{
    createDefaultPrototype();
}

ClassClosure* DynamicPropertyOutputClass::create(VTable* classVTable, ClassClosure*)
{
    void* memory =
        allocate(classVTable->core()->collector(), sizeof(DynamicPropertyOutputClass), classVTable->traits());
    return ::new (memory) DynamicPropertyOutputClass(classVTable);
}

DynamicPropertyOutputClass* DynamicPropertyOutputClass::of(Toplevel* toplevel)
{
    ClassClosure* found = toplevel->getClass(kClassId);
    bool bound = found && found->vtable()->traits()->creator == reinterpret_cast<void (*)()>(&create);
    return bound ? static_cast<DynamicPropertyOutputClass*>(found) : nullptr;
}

DynamicPropertyOutputObject* DynamicPropertyOutputClass::newOutput(DynamicPropertySink* writer)
{
    VTable* vtable = instanceVTable();
    void* memory =
        VMObject::allocate(vtable->core()->collector(), sizeof(DynamicPropertyOutputObject), vtable->traits());
    return ::new (memory) DynamicPropertyOutputObject(vtable, prototype(), writer);
}

} // namespace vm
