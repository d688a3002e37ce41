#include "vm/objects/DateObject.h"

#include "vm/core/TextWriter.h"
#include "vm/core/VMCore.h"
#include "vm/objects/DateTime.h"

namespace vm {

DateObject::DateObject(VTable* vtable, VMObject* delegate, double value) : VMObject(vtable, delegate), value_(value) {}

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
