#include "vm/objects/RegExpClass.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/objects/RegExpObject.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VTable.h"

namespace vm {

namespace {

constexpr int32_t kFlagsWithRegExp = 1100;
constexpr int32_t kRegExpCorruptData = 1107;

// A RegExp's destructor only drops the counts of its source and compiled pattern.
void* regExpMemory(VTable* vtable)
{
    return allocateFinalizedLazily(vtable->core()->collector(), sizeof(RegExpObject), vtable->traits());
}

RegExpObject* makeRegExp(VTable* vtable, VMObject* delegate, String* pattern, String* flags)
{
    return ::new (regExpMemory(vtable)) RegExpObject(vtable, delegate, pattern, flags);
}

} // namespace

RegExpClass::RegExpClass(VTable* classVTable) : ClassClosure(classVTable, createInstance)
{
    VMCore* vm = core();
    setPrototype(makeRegExp(instanceVTable(), toplevel()->objectPrototype(), vm->newStringLatin1("(?:)"),
                            vm->emptyString()));
}

VMObject* RegExpClass::createInstance(ClassClosure* classObject)
{
    classObject->toplevel()->throwTypeError(kRegExpCorruptData);
}

ClassClosure* RegExpClass::create(VTable* classVTable, ClassClosure*)
{
    return vm::allocateClass<RegExpClass>(classVTable);
}

RegExpObject* RegExpClass::newRegExp(String* pattern, String* flags)
{
    return makeRegExp(instanceVTable(), prototype(), pattern, flags);
}

Atom RegExpClass::construct(int32_t argc, Atom* argv)
{
    VMCore* vm = core();
    Atom pattern = argc >= 1 ? argv[1] : kUndefinedAtom;
    bool hasFlags = argc >= 2 && argv[2] != kUndefinedAtom;
    if (RegExpObject* other = RegExpObject::fromAtom(pattern)) {
        if (hasFlags)
            vm->throwTypeError(kFlagsWithRegExp);
        VTable* vtable = instanceVTable();
        return (::new (regExpMemory(vtable)) RegExpObject(vtable, prototype(), *other))->toAtom();
    }
    String* text = pattern == kUndefinedAtom ? vm->emptyString() : vm->atomToString(pattern);
    String* flags = hasFlags ? vm->atomToString(argv[2]) : nullptr;
    return newRegExp(text, flags)->toAtom();
}

Atom RegExpClass::call(int32_t argc, Atom* argv)
{
    bool hasFlags = argc >= 2 && argv[2] != kUndefinedAtom;
    if (argc >= 1 && !hasFlags && RegExpObject::fromAtom(argv[1]))
        return argv[1];
    return construct(argc, argv);
}

} // namespace vm
