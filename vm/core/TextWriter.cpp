#include "vm/core/TextWriter.h"

#include "vm/abc/Multiname.h"
#include "vm/abc/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/UnicodeUtils.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NumberFormatter.h"
#include "vm/objects/VMObject.h"
#include "vm/types/Traits.h"

#include <cstring>

namespace vm {

namespace {
const char kHexDigits[] = "0123456789ABCDEF";
}

TextWriter::TextWriter(VMCore* core)
    : core(core), stream(&buffer), buffer(core->collector())
{
}

TextWriter& TextWriter::writeCString(const char* text)
{
    if (sink)
        sink->writeText(text);
    else if (stream)
        stream->write(text);
    return *this;
}

TextWriter& TextWriter::write(const char* text, size_t length)
{
    if (sink)
        sink->writeText(text, length);
    else if (stream)
        stream->write(text, length);
    return *this;
}

TextWriter& TextWriter::writeChar(char c)
{
    if (c)
        write(&c, 1);
    return *this;
}

TextWriter& TextWriter::writeCodePoint(uint32_t codePoint)
{
    if (codePoint < 128)
        return writeChar(char(codePoint));
    uint8_t bytes[6];
    int32_t length = Utf8EncodeOne(codePoint, bytes);
    return write(reinterpret_cast<const char*>(bytes), size_t(length));
}

TextWriter& TextWriter::writeUTF16(const char16_t* units, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        writeCodePoint(units[i]);
    return *this;
}

TextWriter& TextWriter::writeInt64(int64_t value)
{
    if (value == 0 || value == 1)
        return writeChar(char('0' + value));
    char text[kIntegerTextBufferSize];
    int32_t length = sizeof text;
    const char* start = integerToText(value, text, length, 10, false);
    return write(start, size_t(length));
}

TextWriter& TextWriter::writeUint64(uint64_t value)
{
    if (value == 0 || value == 1)
        return writeChar(char('0' + value));
    char text[kIntegerTextBufferSize];
    int32_t length = sizeof text;
    const char* start = integerToText(int64_t(value), text, length, 10, true);
    return write(start, size_t(length));
}

TextWriter& TextWriter::writeInt(int32_t value)
{
    return writeInt64(value);
}

TextWriter& TextWriter::writeUint(uint32_t value)
{
    return writeUint64(value);
}

TextWriter& TextWriter::writeHex(uint64_t value)
{
    char text[16];
    int count = 0;
    do {
        text[15 - count++] = kHexDigits[value & 15];
        value >>= 4;
    } while (value);
    return write(text + 16 - count, size_t(count));
}

TextWriter& TextWriter::writeHex64(uint64_t value)
{
    char text[16];
    for (int i = 15; i >= 0; --i, value >>= 4)
        text[i] = kHexDigits[value & 15];
    return write(text, 16);
}

TextWriter& TextWriter::writeHexDigit(uint32_t digit)
{
    return write(&kHexDigits[digit & 15], 1);
}

TextWriter& TextWriter::writeHexByte(uint32_t value)
{
    return writeHexDigit(value >> 4).writeHexDigit(value);
}

TextWriter& TextWriter::writeHex16(uint32_t value)
{
    return writeHexByte(value >> 8).writeHexByte(value);
}

TextWriter& TextWriter::writeDouble(double value)
{
    char text[kFormatDoubleBufferSize];
    int length = formatDouble(text, DoubleFormat::ToString, 15, value, false);
    return write(text, size_t(length));
}

TextWriter& TextWriter::writeString(const String* string)
{
    if (!string)
        return writeCString("(null)");
    string->print(*this);
    return *this;
}

TextWriter& TextWriter::writeNamespace(const Namespace* ns)
{
    if (!ns)
        return writeCString("null");
    return writeString(ns->uri());
}

TextWriter& TextWriter::writeObject(VMObject* object)
{
    if (!object)
        return writeCString("null");
    object->writeDebugText(*this);
    return *this;
}

TextWriter& TextWriter::writeMultiname(const Multiname* name)
{
    name->write(*this);
    return *this;
}

TextWriter& TextWriter::writeTraits(const Traits* traits)
{
    if (!traits)
        return writeChar('*');
    traits->writeName(*this);
    return *this;
}

TextWriter& TextWriter::writeAtom(Atom atom)
{
    if (atomIsNull(atom))
        return writeCString("null");
    switch (atomKind(atom)) {
    case kUndefinedTag:
        return writeCString("undefined");
    case kBooleanTag:
        return writeCString(atom == kTrueAtom ? "true" : "false");
    case kIntegerTag:
        return writeInt64(atomIntegerValue(atom));
    case kDoubleTag:
        return writeDouble(*static_cast<const double*>(atomPointer(atom)));
    case kStringTag:
        writeChar('"');
        writeString(static_cast<const String*>(atomPointer(atom)));
        return writeChar('"');
    case kNamespaceTag:
        return writeNamespace(static_cast<const Namespace*>(atomPointer(atom)));
    default:
        return writeObject(static_cast<VMObject*>(atomPointer(atom)));
    }
}

TextWriter& TextWriter::writeFormatted(const char* templateText, const String* a1, const String* a2, const String* a3)
{
    const char* runStart = templateText;
    const char* p = templateText;
    for (; *p; ++p) {
        if (*p != '%')
            continue;
        write(runStart, size_t(p - runStart));
        char next = p[1];
        if (next == 0)
            return *this;
        const String* argument = next == '1' ? a1 : next == '2' ? a2 : next == '3' ? a3 : nullptr;
        if (argument)
            writeString(argument);
        ++p;
        runStart = p + 1;
    }
    return write(runStart, size_t(p - runStart));
}

String* TextWriter::toString()
{
    return core->newStringUTF8(reinterpret_cast<const uint8_t*>(buffer.data()), buffer.length(), false);
}

} // namespace vm
