#include "vm/objects/ObjectClass.h"

#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/Toplevel.h"

namespace vm {

ObjectClass::ObjectClass(VTable* classVTable) : ClassClosure(classVTable, createPlainInstance)
{
    toplevel()->setObjectClass(this);
    createDefaultPrototype();
}

ClassClosure* ObjectClass::create(VTable* classVTable, ClassClosure*)
{
    return vm::allocateClass<ObjectClass>(classVTable);
}

} // namespace vm
