#include "vm/objects/ClassClass.h"

#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/Toplevel.h"

namespace vm {

ClassClass::ClassClass(VTable* classVTable) : ClassClosure(classVTable)
{
    toplevel()->setClassClass(this);
    createDefaultPrototype();
}

ClassClosure* ClassClass::create(VTable* classVTable, ClassClosure*)
{
    return vm::allocateClass<ClassClass>(classVTable);
}

Atom ClassClass::construct(int32_t, Atom*)
{
    toplevel()->throwTypeError(1115, core()->constant(CoreString::ClassDollar));
}

} // namespace vm
