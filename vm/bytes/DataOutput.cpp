#include "vm/bytes/DataOutput.h"

#include "vm/bytes/ByteArray.h"
#include "vm/core/String.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/types/Toplevel.h"

#include <algorithm>
#include <cstring>

namespace vm {

void DataOutput::writeOrdered(const void* value, uint32_t width)
{
    uint8_t bytes[8];
    std::memcpy(bytes, value, width);
    if (endian != kLittleEndian)
        std::reverse(bytes, bytes + width);
    write(bytes, width);
}

void DataOutput::writeBoolean(bool value)
{
    writeByte(value ? 1 : 0);
}

void DataOutput::writeByte(int32_t value)
{
    auto byte = uint8_t(value);
    write(&byte, 1);
}

void DataOutput::writeShort(int32_t value)
{
    auto bits = uint16_t(value);
    writeOrdered(&bits, 2);
}

void DataOutput::writeInt(int32_t value)
{
    writeOrdered(&value, 4);
}

void DataOutput::writeUnsignedInt(uint32_t value)
{
    writeOrdered(&value, 4);
}

void DataOutput::writeFloat(double value)
{
    auto single = float(value);
    writeOrdered(&single, 4);
}

void DataOutput::writeDouble(double value)
{
    writeOrdered(&value, 8);
}

void DataOutput::writeUTFBytes(String* value)
{
    Utf8Buffer utf8(value);
    write(utf8.c_str(), uint32_t(utf8.length()));
}

void DataOutput::writeUTF(String* value)
{
    Utf8Buffer utf8(value);
    if (utf8.length() > 65535)
        throwRangeError();
    writeShort(utf8.length());
    write(utf8.c_str(), uint32_t(utf8.length()));
}

void DataOutput::writeMultiByte(String* value, String* charSet)
{
    Toplevel* top = toplevel();
    top->writeMultiByte(top->charsetCodePage(charSet), value, *this);
}

void DataOutput::writeBytes(ByteArray& source, uint32_t offset, uint32_t length)
{
    // An offset beyond the source is out of range even when the length defaults to the rest.
    if (offset > source.length())
        throwRangeError();
    uint32_t rest = source.length() - offset;
    if (length == 0)
        length = rest;
    if (length > rest)
        throwRangeError();
    if (length != 0)
        write(source.data() + offset, length);
}

void DataOutput::writeObject(Atom value)
{
    toplevel()->writeObject(objectEncoding, *this, value);
}

} // namespace vm
