#include "vm/bytes/DataInput.h"

#include "vm/bytes/ByteArray.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vm {

void DataInput::readOrdered(void* value, uint32_t width)
{
    read(value, width);
    if (endian != kLittleEndian)
        std::reverse(static_cast<uint8_t*>(value), static_cast<uint8_t*>(value) + width);
}

bool DataInput::readBoolean()
{
    return readUnsignedByte() != 0;
}

int32_t DataInput::readByte()
{
    return int8_t(readUnsignedByte());
}

uint32_t DataInput::readUnsignedByte()
{
    uint8_t byte;
    read(&byte, 1);
    return byte;
}

int32_t DataInput::readShort()
{
    return int16_t(readUnsignedShort());
}

uint32_t DataInput::readUnsignedShort()
{
    uint16_t value;
    readOrdered(&value, 2);
    return value;
}

int32_t DataInput::readInt()
{
    return int32_t(readUnsignedInt());
}

uint32_t DataInput::readUnsignedInt()
{
    uint32_t value;
    readOrdered(&value, 4);
    return value;
}

double DataInput::readFloat()
{
    float value;
    readOrdered(&value, 4);
    return value;
}

double DataInput::readDouble()
{
    double value;
    readOrdered(&value, 8);
    return value;
}

String* DataInput::readUTFBytes(uint32_t length)
{
    if (bytesAvailable() < length)
        throwEOFError();
    std::vector<uint8_t> bytes;
    bytes.resize(size_t(length) + 1);
    read(bytes.data(), length);
    bytes[length] = 0;
    const uint8_t* text = bytes.data();
    if (length > 2 && text[0] == 0xEF && text[1] == 0xBB && text[2] == 0xBF)
        text += 3;
    auto textLength = int32_t(std::strlen(reinterpret_cast<const char*>(text)));
    return toplevel()->core()->newStringUTF8(text, textLength);
}

String* DataInput::readUTF()
{
    return readUTFBytes(readUnsignedShort());
}

String* DataInput::readMultiByte(uint32_t length, String* charSet)
{
    if (bytesAvailable() < length)
        throwEOFError();
    Toplevel* top = toplevel();
    return top->readMultiByte(top->charsetCodePage(charSet), length, *this);
}

void DataInput::readBytes(ByteArray& target, uint32_t offset, uint32_t length)
{
    uint32_t available = bytesAvailable();
    if (length == 0)
        length = available;
    if (available < length)
        throwEOFError();
    uint64_t end = uint64_t(offset) + length;
    if (end > 0xFFFFFFFFu)
        throwRangeError();
    if (end >= target.length())
        target.setLength(uint32_t(end));
    if (length == 0)
        return;
    uint8_t* data = target.writableData();
    read(data + offset, length);
}

Atom DataInput::readObject()
{
    return toplevel()->readObject(objectEncoding, *this);
}

} // namespace vm
