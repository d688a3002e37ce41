#include "vm/objects/StringClass.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

namespace vm {

StringClass::StringClass(VTable* classVTable) : ClassClosure(classVTable)
{
    toplevel()->recordBuiltinClass(kClassString, this);
    createDefaultPrototype();
}

ClassClosure* StringClass::create(VTable* classVTable, ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(StringClass), classVTable->traits());
    return ::new (memory) StringClass(classVTable);
}

Atom StringClass::construct(int32_t argc, Atom* argv)
{
    VMCore* vm = core();
    return (argc == 0 ? vm->emptyString() : vm->atomToString(argv[1]))->toAtom();
}

Atom StringClass::call(int32_t argc, Atom* argv)
{
    return construct(argc, argv);
}

} // namespace vm
