#include "vm/bytes/ObjectInputClass.h"

#include "vm/bytes/ObjectInputObject.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/VTable.h"

namespace vm {

ObjectInputClass::ObjectInputClass(VTable* classVTable)
    : ClassClosure(classVTable, [](ClassClosure* c) -> VMObject* { c->throwCantInstantiate(); })
{
    createDefaultPrototype();
}

ClassClosure* ObjectInputClass::create(VTable* classVTable, ClassClosure*)
{
    return vm::allocateClass<ObjectInputClass>(classVTable);
}

ObjectInputClass* ObjectInputClass::of(Toplevel* toplevel)
{
    ClassClosure* found = toplevel->getClass(kClassId);
    bool bound = found && found->vtable()->traits()->creator == reinterpret_cast<void (*)()>(&create);
    return bound ? static_cast<ObjectInputClass*>(found) : nullptr;
}

ObjectInputObject* ObjectInputClass::newInput(std::shared_ptr<ObjectInput> input)
{
    VTable* vtable = instanceVTable();
    return vm::allocateClass<ObjectInputObject>(vtable, prototype(), std::move(input));
}

} // namespace vm
