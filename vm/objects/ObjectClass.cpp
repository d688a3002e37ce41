#include "vm/objects/ObjectClass.h"

#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

namespace vm {

ObjectClass::ObjectClass(VTable* classVTable) : ClassClosure(classVTable, createPlainInstance)
{
    toplevel()->setObjectClass(this);
    createDefaultPrototype();
}

ClassClosure* ObjectClass::create(VTable* classVTable, ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(ObjectClass), classVTable->traits());
    return ::new (memory) ObjectClass(classVTable);
}

} // namespace vm
