#include "vm/objects/FunctionClass.h"

#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/Toplevel.h"

namespace vm {

FunctionClass::FunctionClass(VTable* classVTable) : ClassClosure(classVTable)
{
    toplevel()->setFunctionClass(this);
    createDefaultPrototype();
}

ClassClosure* FunctionClass::create(VTable* classVTable, ClassClosure*)
{
    return vm::allocateClass<FunctionClass>(classVTable);
}

Atom FunctionClass::construct(int32_t, Atom*)
{
    toplevel()->throwError(19, 1066);
}

} // namespace vm
