#include "player/SkellanString.h"

#include <cstring>
#include <limits>
#include <utility>

#include "player/CStringFunctions.h"
#include "player/NumberText.h"
#include "player/NumberUtils.h"
#include "player/SystemMemory.h"

namespace player {

namespace {

char sharedEmptyText[1] = {'\0'};

bool isAsciiAlphanumeric(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::size_t boundedLength(const char* text, std::int64_t maxLength)
{
    if (!text || maxLength == 0)
        return 0;
    if (maxLength < 0)
        return std::strlen(text);
    return strnlen(text, static_cast<std::size_t>(maxLength));
}

}  // namespace

SkellanString::SkellanString(SkellanString&& other) noexcept
    : m_text(std::exchange(other.m_text, nullptr))
    , m_length(std::exchange(other.m_length, 0))
    , m_capacity(std::exchange(other.m_capacity, 0))
{
}

SkellanString& SkellanString::operator=(const SkellanString& other)
{
    assignString(other);
    return *this;
}

SkellanString& SkellanString::operator=(SkellanString&& other) noexcept
{
    if (this != &other) {
        release();
        m_text = std::exchange(other.m_text, nullptr);
        m_length = std::exchange(other.m_length, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
    }
    return *this;
}

bool SkellanString::usesSharedEmptyText() const
{
    return m_text == sharedEmptyText;
}

void SkellanString::release()
{
    if (m_text && m_text != sharedEmptyText)
        systemFree(m_text);
    m_text = nullptr;
    m_length = 0;
    m_capacity = 0;
}

void SkellanString::initFromCString(const char* text)
{
    release();
    assign(text, -1);
}

void SkellanString::initCopy(const SkellanString& other)
{
    if (&other == this)
        return;
    release();
    assignString(other);
}

void SkellanString::initWithCapacity(std::int32_t capacity)
{
    if (capacity < 0)
        abortObjectTooLarge();
    release();
    m_capacity = capacity;
    if (capacity > 0) {
        m_text = static_cast<char*>(systemAlloc(static_cast<std::size_t>(capacity)));
        m_text[0] = '\0';
    }
}

void SkellanString::assign(const char* text, std::int32_t maxLength)
{
    std::size_t count = boundedLength(text, maxLength);
    if (count == 0) {
        release();
        m_text = sharedEmptyText;
        m_capacity = 1;
        return;
    }
    if (count >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        abortObjectTooLarge();
    if (static_cast<std::int64_t>(count) >= m_capacity) {
        char* buffer = static_cast<char*>(systemAlloc(count + 1));
        std::memcpy(buffer, text, count);
        release();
        m_text = buffer;
        m_capacity = static_cast<std::int32_t>(count + 1);
    } else {
        std::memmove(m_text, text, count);
    }
    m_length = static_cast<std::int32_t>(count);
    m_text[count] = '\0';
}

void SkellanString::assignString(const SkellanString& other)
{
    if (&other == this)
        return;
    if (!other.m_text) {
        clear();
        return;
    }
    assign(other.m_text, -1);
}

void SkellanString::clear()
{
    release();
}

void SkellanString::truncate(std::int32_t newLength)
{
    if (static_cast<std::uint32_t>(newLength) < static_cast<std::uint32_t>(m_length)) {
        m_text[newLength] = '\0';
        m_length = newLength;
    }
}

void SkellanString::growFor(std::int64_t newLength)
{
    std::int64_t newCapacity = newLength + (m_capacity < 1024 ? 257 : (m_capacity >> 1) + 1);
    if (newCapacity > std::numeric_limits<std::int32_t>::max())
        abortObjectTooLarge();
    char* buffer = static_cast<char*>(systemAlloc(static_cast<std::size_t>(newCapacity)));
    if (m_text)
        std::memcpy(buffer, m_text, static_cast<std::size_t>(m_length) + 1);
    else
        buffer[0] = '\0';
    std::int32_t keptLength = m_text ? m_length : 0;
    release();
    m_text = buffer;
    m_length = keptLength;
    m_capacity = static_cast<std::int32_t>(newCapacity);
}

void SkellanString::appendChar(char c)
{
    if (!(m_length + 1 < m_capacity))
        growFor(m_length);
    m_text[m_length++] = c;
    m_text[m_length] = '\0';
}

void SkellanString::appendBytes(const char* text, std::int64_t maxLength)
{
    std::size_t count = boundedLength(text, maxLength);
    if (count == 0)
        return;
    std::int64_t newLength = static_cast<std::int64_t>(m_length) + static_cast<std::int64_t>(count);
    if (newLength + 1 > std::numeric_limits<std::int32_t>::max())
        abortOutOfMemory();
    if (!(newLength + 1 < m_capacity))
        growFor(newLength);
    std::memcpy(m_text + m_length, text, count);
    m_length = static_cast<std::int32_t>(newLength);
    m_text[m_length] = '\0';
}

void SkellanString::appendCString(const char* text)
{
    appendBytes(text, -1);
}

void SkellanString::appendInteger(std::int64_t value, int radix)
{
    if (radix < 2 || radix > 36)
        return;
    if (value == 0) {
        appendChar('0');
        return;
    }
    std::uint64_t magnitude = static_cast<std::uint64_t>(value);
    if (value < 0 && radix == 10) {
        appendChar('-');
        magnitude = 0 - magnitude;
    }
    char digits[64];
    int count = 0;
    while (magnitude) {
        digits[count++] = "0123456789abcdefghijklmnopqrstuvwxyz"[magnitude % static_cast<unsigned>(radix)];
        magnitude /= static_cast<unsigned>(radix);
    }
    while (count)
        appendChar(digits[--count]);
}

void SkellanString::appendPadded(std::int32_t value, int width)
{
    SkellanString digits;
    digits.appendInteger(value, 10);
    for (int pad = width - digits.length(); pad > 0; --pad)
        appendChar('0');
    appendBytes(digits.text(), digits.length());
}

void SkellanString::appendThreeChars(const char* text)
{
    for (int i = 0; i < 3; ++i)
        appendChar(text[i]);
}

void SkellanString::appendHexByte(std::uint8_t byte)
{
    appendChar(hexDigitChar(byte >> 4));
    appendChar(hexDigitChar(byte));
}

void SkellanString::appendNumber(double value)
{
    char buffer[kNumberTextCapacity];
    std::size_t count = formatNumberText(value, buffer);
    if (count)
        appendBytes(buffer, static_cast<std::int64_t>(count));
}

void SkellanString::appendUrlEncoded(const char* text, int, bool spaceAsPlus, bool)
{
    // The system multibyte code page on this platform is UTF-8, so the content-version
    // conversion before encoding leaves the bytes as they are.
    if (!text)
        return;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
        if (isAsciiAlphanumeric(*c)) {
            appendChar(static_cast<char>(*c));
        } else if (*c == ' ' && spaceAsPlus) {
            appendChar('+');
        } else {
            appendChar('%');
            appendHexByte(*c);
        }
    }
}

void SkellanString::format(const char* format, ...)
{
    clear();
    std::va_list arguments;
    va_start(arguments, format);
    appendFormatV(format, arguments);
    va_end(arguments);
}

void SkellanString::appendFormat(const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    appendFormatV(format, arguments);
    va_end(arguments);
}

void SkellanString::appendFormatV(const char* format, std::va_list arguments)
{
    if (!format)
        return;
    std::va_list walk;
    va_copy(walk, arguments);
    for (const char* f = format; *f; ++f) {
        if (*f != '%') {
            appendChar(*f);
            continue;
        }
        ++f;
        switch (*f) {
        case '\0':
            va_end(walk);
            return;
        case '%':
            appendChar('%');
            break;
        case '2':
            appendPadded(va_arg(walk, int), 2);
            break;
        case '3':
            appendThreeChars(va_arg(walk, const char*));
            break;
        case 'b':
            appendChar(va_arg(walk, int) ? 't' : 'f');
            break;
        case 'c':
            appendChar(static_cast<char>(static_cast<signed char>(va_arg(walk, int))));
            break;
        case 'd':
            appendInteger(va_arg(walk, int), 10);
            break;
        case 'f':
            appendNumber(va_arg(walk, double));
            break;
        case 'p':
            appendBytes("0x", 2);
            appendInteger(static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(va_arg(walk, void*))), 16);
            break;
        case 's':
            appendCString(va_arg(walk, const char*));
            break;
        case 'x':
            appendInteger(static_cast<std::int64_t>(va_arg(walk, int)), 16);
            break;
        default:
            break;
        }
    }
    va_end(walk);
}

bool SkellanString::equals(const SkellanString& other) const
{
    if (&other == this || (!m_text && !other.m_text))
        return true;
    return m_text && other.m_text && std::strcmp(m_text, other.m_text) == 0;
}

bool SkellanString::equalsCString(const char* text) const
{
    if (m_text == text)
        return true;
    return m_text && text && std::strcmp(m_text, text) == 0;
}

bool SkellanString::lessThan(const SkellanString& other) const
{
    if (&other == this)
        return false;
    if (m_text && other.m_text)
        return std::strcmp(m_text, other.m_text) < 0;
    if (!other.m_text)
        return false;
    return other.m_text[0] != '\0';
}

double SkellanString::charCodeAt(std::int32_t index) const
{
    if (index < 0 || index >= m_length)
        return quietNaN();
    return static_cast<signed char>(m_text[index]);
}

SkellanString SkellanString::substring(std::int32_t first, std::int32_t last) const
{
    SkellanString result;
    if (last == -1)
        last = m_length - 1;
    if (first < 0 || first >= m_length || last >= m_length || last < first) {
        result.assign(nullptr, -1);
        return result;
    }
    result.assign(m_text + first, last - first + 1);
    return result;
}

void SkellanString::toLowerCase()
{
    for (std::int32_t i = 0; i < m_length; ++i)
        m_text[i] = static_cast<char>(foldToLower(static_cast<unsigned char>(m_text[i])));
}

void SkellanString::toUpperCase()
{
    for (std::int32_t i = 0; i < m_length; ++i)
        m_text[i] = static_cast<char>(foldToUpper(static_cast<unsigned char>(m_text[i])));
}

char* SkellanString::urlEscapeUtf8(bool strict) const
{
    if (m_length == 0)
        return nullptr;
    SkellanString escaped;
    const auto* bytes = reinterpret_cast<const unsigned char*>(m_text);
    for (std::int32_t i = 0; i < m_length;) {
        unsigned char lead = bytes[i];
        int sequence = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : lead < 0xFC ? 5 : 6;
        if (sequence == 1) {
            bool keep = !strict || isAsciiAlphanumeric(lead) || lead == '-' || lead == '.';
            if (keep) {
                escaped.appendChar(static_cast<char>(lead));
            } else {
                escaped.appendChar('%');
                escaped.appendHexByte(lead);
            }
            ++i;
            continue;
        }
        for (int k = 0; k < sequence; ++k, ++i) {
            if (i >= m_length || bytes[i] == 0)
                return duplicateBytes(escaped.text(), static_cast<std::size_t>(escaped.length()));
            escaped.appendChar('%');
            escaped.appendHexByte(bytes[i]);
        }
    }
    return duplicateBytes(escaped.text(), static_cast<std::size_t>(escaped.length()));
}

}  // namespace player
