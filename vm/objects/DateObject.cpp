#include "vm/objects/DateObject.h"

#include "vm/core/TextWriter.h"
#include "vm/core/VMCore.h"
#include "vm/objects/DateTime.h"
#include "vm/types/CoreTypes.h"
#include "vm/types/Toplevel.h"

#include <cmath>

namespace vm {

DateObject::DateObject(VTable* vtable, VMObject* delegate, double value) : VMObject(vtable, delegate), value_(value) {}

DateObject* DateObject::fromAtom(Atom atom)
{
    if (atomKind(atom) != kObjectTag || atomIsNull(atom))
        return nullptr;
    VMObject* object = static_cast<VMObject*>(atomPointer(atom));
    Traits* dateTraits = object->core()->types->builtin(kBuiltinDate);
    return dateTraits && object->toplevel()->atomIsType(atom, dateTraits) ? static_cast<DateObject*>(object) : nullptr;
}

String* DateObject::toText(int32_t format)
{
    char16_t units[DateTime::kFormatBufferSize];
    int32_t length = DateTime::format(value_, format, units);
    if (length == 0)
        return core()->emptyString();
    return core()->newStringUTF16(units, length);
}

double DateObject::setTime(double value)
{
    value_ = DateTime::timeClip(value);
    return value_;
}

double DateObject::get(int32_t field) const
{
    return DateTime::getField(value_, field);
}

double DateObject::set(int32_t index, const double* args, int32_t argc)
{
    value_ = DateTime::setFields(value_, index, args, argc);
    return value_;
}

double DateObject::setFromAtoms(int32_t index, const Atom* args, int32_t argc)
{
    const int32_t first = (index < 0 ? -index : index) - 1;
    double numbers[7];
    int32_t count = 0;
    VMCore* vm = core();
    while (count < argc && first + count < 7) {
        numbers[count] = vm->atomToNumber(args[count]);
        if (std::isnan(numbers[count++]))
            break;
    }
    return set(index, numbers, count);
}

void DateObject::writeDebugText(TextWriter& writer)
{
    char16_t units[DateTime::kFormatBufferSize];
    int32_t length = DateTime::format(value_, DateTime::kToString, units);
    writer.writeChar('<');
    writer.writeUTF16(units, length);
    writer.writeCString(">@");
    writer.writeHex(toAtom());
}

} // namespace vm
