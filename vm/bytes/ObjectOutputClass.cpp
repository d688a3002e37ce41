#include "vm/bytes/ObjectOutputClass.h"

#include "vm/bytes/ObjectOutputObject.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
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
    return vm::allocateClass<ObjectOutputClass>(classVTable);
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
    return vm::allocateClass<ObjectOutputObject>(vtable, prototype(), std::move(output));
}

} // namespace vm
