#include "vm/bytes/ObjectOutputClass.h"

#include "vm/bytes/ObjectOutputObject.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/VTable.h"

namespace vm {

ObjectOutputClass::ObjectOutputClass(VTable* classVTable)
    : ClassClosure(classVTable, [](ClassClosure* c) -> VMObject* { c->throwCantInstantiate(); })
{
    createDefaultPrototype();
}

ClassClosure* ObjectOutputClass::create(VTable* classVTable, ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(ObjectOutputClass), classVTable->traits());
    return ::new (memory) ObjectOutputClass(classVTable);
}

ObjectOutputClass* ObjectOutputClass::of(Toplevel* toplevel)
{
    ClassClosure* found = toplevel->getClass(kClassId);
    bool bound = found && found->vtable()->traits()->creator == reinterpret_cast<void (*)()>(&create);
    return bound ? static_cast<ObjectOutputClass*>(found) : nullptr;
}

ObjectOutputObject* ObjectOutputClass::newOutput(std::shared_ptr<ObjectOutput> output)
{
    VTable* vtable = instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(ObjectOutputObject), vtable->traits());
    return ::new (memory) ObjectOutputObject(vtable, prototype(), std::move(output));
}

} // namespace vm
