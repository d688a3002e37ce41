#include "vm/types/GlobalFunctions.h"

#include "vm/core/CompatibilityFlags.h"
#include "vm/core/ErrorMessages.h"
#include "vm/core/String.h"
#include "vm/core/UnicodeUtils.h"
#include "vm/core/VMCore.h"
#include "vm/objects/MathUtils.h"
#include "vm/objects/NumberParser.h"

#include <cmath>
#include <string>

namespace vm {

namespace {

constexpr int32_t kInvalidUri = 1052;

const char kHexDigits[] = "0123456789ABCDEF";

bool isAlphaNumeric(uint32_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool isUriUnreserved(uint32_t c)
{
    if (c > 127)
        return false;
    return isAlphaNumeric(c) || (c != 0 && std::char_traits<char>::find("!'()*-._~", 9, char(c)) != nullptr);
}

bool isUriReserved(uint32_t c)
{
    return c != 0 && c < 128 && std::char_traits<char>::find("#$&+,/:;=?@", 11, char(c)) != nullptr;
}

bool isEscapeSafe(uint32_t c)
{
    if (c > 127)
        return false;
    return isAlphaNumeric(c) || (c != 0 && std::char_traits<char>::find("*+-./@_", 7, char(c)) != nullptr);
}

int32_t hexValue(uint32_t c)
{
    if (c >= '0' && c <= '9')
        return int32_t(c - '0');
    if (c >= 'A' && c <= 'F')
        return int32_t(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return int32_t(c - 'a' + 10);
    return -1;
}

String* orNullText(VMCore* core, String* text)
{
    return text ? text : core->constant(CoreString::Null);
}

String* fromUnits(VMCore* core, const std::u16string& units)
{
    if (units.empty())
        return core->emptyString();
    return core->newStringUTF16(units.data(), int32_t(units.size()));
}

void appendHexByte(std::u16string& out, uint32_t byte)
{
    out += u'%';
    out += char16_t(kHexDigits[(byte >> 4) & 15]);
    out += char16_t(kHexDigits[byte & 15]);
}

// The byte of "%XY" at i, or -1.
int32_t escapedByteAt(String* text, int32_t i)
{
    if (i + 2 >= text->length() || text->charAt(i) != '%')
        return -1;
    int32_t high = hexValue(text->charAt(i + 1));
    int32_t low = hexValue(text->charAt(i + 2));
    if (high < 0 || low < 0)
        return -1;
    return high * 16 + low;
}

bool numberStopsAtEnd(VMCore* core)
{
    CompatibilityFlags* flags = core->currentCompatibility();
    return flags && flags->stopsDecimalAtNumberEnd();
}

NumberText textOf(String* text)
{
    if (text->is8Bit())
        return NumberText::latin1(reinterpret_cast<const char*>(text->chars8()), text->length());
    return NumberText::utf16(text->chars16(), text->length());
}

} // namespace

String* GlobalFunctions::encode(VMCore* core, String* text, bool component)
{
    text = orNullText(core, text);
    std::u16string out;
    const int32_t length = text->length();
    for (int32_t i = 0; i < length; ++i) {
        uint32_t c = text->charAt(i);
        if (isUriUnreserved(c) || (!component && isUriReserved(c))) {
            out += char16_t(c);
            continue;
        }
        if (c >= 0xDC00 && c <= 0xDFFF)
            return nullptr;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= length)
                return nullptr;
            uint32_t low = text->charAt(i + 1);
            if (low < 0xDC00 || low > 0xDFFF)
                return nullptr;
            c = (c - 0xD800) * 0x400 + (low - 0xDC00) + 0x10000;
            ++i;
        }
        uint8_t bytes[6];
        int32_t count = Utf8EncodeOne(c, bytes);
        for (int32_t k = 0; k < count; ++k)
            appendHexByte(out, bytes[k]);
    }
    return fromUnits(core, out);
}

String* GlobalFunctions::decode(VMCore* core, String* text, bool component)
{
    text = orNullText(core, text);
    CompatibilityFlags* flags = core->currentCompatibility();
    const bool fourByteForms = flags && flags->longUtf8Forms();
    std::u16string out;
    out.reserve(size_t(text->length()));
    const int32_t length = text->length();
    for (int32_t i = 0; i < length; ++i) {
        uint32_t c = text->charAt(i);
        if (c != '%') {
            out += char16_t(c);
            continue;
        }
        int32_t first = escapedByteAt(text, i);
        if (first < 0)
            return nullptr;
        int32_t start = i;
        i += 2;
        if (first < 0x80) {
            if (!component && isUriReserved(uint32_t(first))) {
                for (int32_t k = start; k <= i; ++k)
                    out += char16_t(text->charAt(k));
            } else {
                out += char16_t(first);
            }
            continue;
        }
        int32_t n = 0;
        while (n < 8 && (first & (0x80 >> n)))
            ++n;
        if (n == 1 || n > 4 || (n == 4 && !fourByteForms))
            return nullptr;
        uint8_t bytes[4] = {uint8_t(first)};
        for (int32_t k = 1; k < n; ++k) {
            int32_t next = escapedByteAt(text, i + 1);
            if (next < 0 || (next & 0xC0) != 0x80)
                return nullptr;
            bytes[k] = uint8_t(next);
            i += 3;
        }
        uint32_t codePoint = 0;
        if (Utf8DecodeOne(bytes, n, codePoint, false) != n || codePoint > 0x10FFFF)
            return nullptr;
        if (codePoint > 0xFFFF) {
            codePoint -= 0x10000;
            out += char16_t(0xD800 + (codePoint >> 10));
            out += char16_t(0xDC00 + (codePoint & 0x3FF));
        } else {
            out += char16_t(codePoint);
        }
    }
    return fromUnits(core, out);
}

String* GlobalFunctions::encodeURI(VMCore* core, String* text)
{
    String* result = encode(core, text, false);
    if (!result)
        core->throwErrorOfType(BuiltinErrorClass::URIError, kInvalidUri, core->newStringLatin1("encodeURI"));
    return result;
}

String* GlobalFunctions::encodeURIComponent(VMCore* core, String* text)
{
    String* result = encode(core, text, true);
    if (!result)
        core->throwErrorOfType(BuiltinErrorClass::URIError, kInvalidUri, core->newStringLatin1("encodeURIComponent"));
    return result;
}

String* GlobalFunctions::decodeURI(VMCore* core, String* text)
{
    String* result = decode(core, text, false);
    if (!result)
        core->throwErrorOfType(BuiltinErrorClass::URIError, kInvalidUri, core->newStringLatin1("decodeURI"));
    return result;
}

String* GlobalFunctions::decodeURIComponent(VMCore* core, String* text)
{
    String* result = decode(core, text, true);
    if (!result)
        core->throwErrorOfType(BuiltinErrorClass::URIError, kInvalidUri, core->newStringLatin1("decodeURIComponent"));
    return result;
}

String* GlobalFunctions::escape(VMCore* core, String* text)
{
    text = orNullText(core, text);
    std::u16string out;
    for (int32_t i = 0; i < text->length(); ++i) {
        uint32_t c = text->charAt(i);
        if (isEscapeSafe(c)) {
            out += char16_t(c);
        } else if (c > 255) {
            out += u"%u";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += char16_t(kHexDigits[(c >> shift) & 15]);
        } else {
            appendHexByte(out, c);
        }
    }
    return fromUnits(core, out);
}

String* GlobalFunctions::unescape(VMCore* core, String* text)
{
    text = orNullText(core, text);
    std::u16string out;
    const int32_t length = text->length();
    for (int32_t i = 0; i < length; ++i) {
        uint32_t c = text->charAt(i);
        if (c != '%') {
            out += char16_t(c);
            continue;
        }
        bool wide = length - i >= 6 && text->charAt(i + 1) == 'u';
        int32_t first = wide ? i + 2 : i + 1;
        int32_t digits = wide ? 4 : 2;
        uint32_t unit = 0;
        bool valid = first + digits <= length;
        for (int32_t k = 0; valid && k < digits; ++k) {
            int32_t digit = hexValue(text->charAt(first + k));
            valid = digit >= 0;
            unit = unit * 16 + uint32_t(digit);
        }
        if (!valid) {
            out += u'%';
            continue;
        }
        out += char16_t(unit);
        i = first + digits - 1;
    }
    return fromUnits(core, out);
}

bool GlobalFunctions::isNaN(double value)
{
    return std::isnan(value);
}

bool GlobalFunctions::isFinite(double value)
{
    return std::isfinite(value);
}

double GlobalFunctions::parseInt(VMCore* core, String* text, int32_t radix)
{
    return parseRadixInteger(textOf(orNullText(core, text)), radix, false);
}

double GlobalFunctions::parseFloat(VMCore* core, String* text)
{
    double value = 0;
    if (!parseDecimal(textOf(orNullText(core, text)), value, false, numberStopsAtEnd(core)))
        return vmNaN();
    return value;
}

bool GlobalFunctions::isXMLName(VMCore* core, Atom value)
{
    return core->isXMLName(value);
}

} // namespace vm
