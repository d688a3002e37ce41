#include "vm/objects/UIntClass.h"

#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/Toplevel.h"

namespace vm {

UIntClass::UIntClass(VTable* classVTable) : ClassClosure(classVTable)
{
    toplevel()->setUintClass(this);
    createDefaultPrototype();
}

ClassClosure* UIntClass::create(VTable* classVTable, ClassClosure*)
{
    return vm::allocateClass<UIntClass>(classVTable);
}

Atom UIntClass::construct(int32_t argc, Atom* argv)
{
    if (argc == 0)
        return integerAtom(0);
    return core()->uintToAtom(uint32_t(core()->atomToInt32(argv[1])));
}

} // namespace vm
