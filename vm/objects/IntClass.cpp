#include "vm/objects/IntClass.h"

#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/Toplevel.h"

namespace vm {

IntClass::IntClass(VTable* classVTable) : ClassClosure(classVTable)
{
    toplevel()->setIntClass(this);
    createDefaultPrototype();
}

ClassClosure* IntClass::create(VTable* classVTable, ClassClosure*)
{
    return vm::allocateClass<IntClass>(classVTable);
}

Atom IntClass::construct(int32_t argc, Atom* argv)
{
    if (argc == 0)
        return integerAtom(0);
    return core()->intToAtom(core()->atomToInt32(argv[1]));
}

} // namespace vm
