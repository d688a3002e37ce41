#include "vm/objects/DateClass.h"

#include "gc/DiagnosticsHooks.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/DateObject.h"
#include "vm/objects/DateTime.h"
#include "vm/objects/MathUtils.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/objects/NumberParser.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VTable.h"

namespace vm {

namespace {

constexpr int32_t kCorruptData = 1107;

DateObject* makeDate(VTable* vtable, VMObject* delegate, double value)
{
    gc::SamplerPseudoFrame frame(vtable->core()->sampler, "Date");
    return vm::allocateClass<DateObject>(vtable, delegate, value);
}

double parseText(String* text)
{
    if (text->is8Bit())
        return DateTime::parse(NumberText::latin1(reinterpret_cast<const char*>(text->chars8()), text->length()));
    return DateTime::parse(NumberText::utf16(text->chars16(), text->length()));
}

// Seven local components from the arguments: missing date 1, others 0.
double fromArguments(VMCore* core, int32_t argc, const Atom* args)
{
    double parts[7] = {0, 0, 1, 0, 0, 0, 0};
    for (int32_t i = 0; i < argc && i < 7; ++i)
        parts[i] = core->atomToNumber(args[i]);
    return DateTime::fromComponents(true, parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], parts[6]);
}

} // namespace

DateClass::DateClass(VTable* classVTable) : ClassClosure(classVTable, createInstance)
{
    setPrototype(makeDate(instanceVTable(), toplevel()->objectPrototype(), vmNaN()));
}

VMObject* DateClass::createInstance(ClassClosure* classObject)
{
    classObject->toplevel()->throwTypeError(kCorruptData);
}

ClassClosure* DateClass::create(VTable* classVTable, ClassClosure*)
{
    return vm::allocateClass<DateClass>(classVTable);
}

DateObject* DateClass::newDate(double value)
{
    return makeDate(instanceVTable(), prototype(), value);
}

Atom DateClass::construct(int32_t argc, Atom* argv)
{
    VMCore* vm = core();
    double value;
    if (argc == 0) {
        value = DateTime::now();
    } else if (argc == 1) {
        Atom argument = argv[1];
        if (atomKind(argument) == kStringTag && !atomIsNull(argument))
            value = parseText(static_cast<String*>(atomPointer(argument)));
        else
            value = vm->atomToNumber(argument);
        value = DateTime::timeClip(value);
    } else {
        value = fromArguments(vm, argc, argv + 1);
    }
    return newDate(value)->toAtom();
}

Atom DateClass::call(int32_t, Atom*)
{
    char16_t units[DateTime::kFormatBufferSize];
    int32_t length = DateTime::format(DateTime::now(), DateTime::kToString, units);
    return core()->newStringUTF16(units, length)->toAtom();
}

double DateClass::parse(Atom text)
{
    return parseText(core()->atomToString(text));
}

double DateClass::UTC(double year, double month, double date, double hours, double minutes, double seconds,
                      double milliseconds, const Atom*, int32_t)
{
    return DateTime::fromComponents(false, year, month, date, hours, minutes, seconds, milliseconds);
}

} // namespace vm
