#include "vm/objects/StringClass.h"

#include "vm/core/AtomObject.h"
#include "vm/core/String.h"
#include "vm/core/StringNatives.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/Toplevel.h"

namespace vm {

StringClass::StringClass(VTable* classVTable) : ClassClosure(classVTable)
{
    toplevel()->recordBuiltinClass(kClassString, this);
    createDefaultPrototype();
}

ClassClosure* StringClass::create(VTable* classVTable, ClassClosure*)
{
    return vm::allocateClass<StringClass>(classVTable);
}

Atom StringClass::construct(int32_t argc, Atom* argv)
{
    VMCore* vm = core();
    return (argc == 0 ? vm->emptyString() : vm->atomToString(argv[1]))->toAtom();
}

Atom StringClass::call(int32_t argc, Atom* argv)
{
    return StringClass::construct(argc, argv);
}

String* StringClass::fromCharCode(const Atom* codes, int32_t count)
{
    return StringNatives::fromCharCode(core(), codes, count);
}

VMObject* StringClass::match(String* s, Atom pattern)
{
    return objectOrNull(StringNatives::match(toplevel(), s, pattern));
}

String* StringClass::replace(String* s, Atom pattern, Atom replacement)
{
    return StringNatives::replace(toplevel(), s, pattern, replacement);
}

int32_t StringClass::search(String* s, Atom pattern)
{
    return StringNatives::search(toplevel(), s, pattern);
}

VMObject* StringClass::split(String* s, Atom separator, uint32_t limit)
{
    return objectOrNull(StringNatives::split(toplevel(), s, separator, limit));
}

} // namespace vm
