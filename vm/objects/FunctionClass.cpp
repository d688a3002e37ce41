#include "vm/objects/FunctionClass.h"

#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

namespace vm {

FunctionClass::FunctionClass(VTable* classVTable) : ClassClosure(classVTable)
{
    toplevel()->setFunctionClass(this);
    createDefaultPrototype();
}

ClassClosure* FunctionClass::create(VTable* classVTable, ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(FunctionClass), classVTable->traits());
    return ::new (memory) FunctionClass(classVTable);
}

Atom FunctionClass::construct(int32_t, Atom*)
{
    toplevel()->throwError(19, 1066);
}

} // namespace vm
