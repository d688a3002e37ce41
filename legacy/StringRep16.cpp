#include "legacy/StringRep16.h"

#include <limits>

#include <unicode/uchar.h>

#include "platform/host/core/Utf8.h"

namespace legacy {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void appendUtf16(std::u16string& out, char32_t c)
{
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
        return;
    }
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
}

}  // namespace

std::string StringRep16::toUtf8(std::u16string_view units)
{
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = kReplacement;
        }
        platform::host::appendUtf8(out, c);
    }
    return out;
}

std::u16string StringRep16::fromUtf8(std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out += static_cast<char16_t>(lead);
            ++i;
            continue;
        }
        int extra = lead >= 0xF0 && lead < 0xF5 ? 3 : lead >= 0xE0 && lead < 0xF0 ? 2 : lead >= 0xC2 && lead < 0xE0 ? 1 : -1;
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= bytes.size()) {
            out += static_cast<char16_t>(kReplacement);
            ++i;
            continue;
        }
        char32_t c = lead & (0x3F >> extra);
        bool valid = true;
        for (int k = 1; k <= extra; ++k) {
            auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            c = c << 6 | (next & 0x3F);
        }
        bool overlong = (extra == 2 && c < 0x800) || (extra == 3 && (c < 0x10000 || c > 0x10FFFF));
        if (!valid || overlong) {
            out += static_cast<char16_t>(kReplacement);
            ++i;
            continue;
        }
        appendUtf16(out, c);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

std::u16string StringRep16::foldedAscii(std::u16string units)
{
    for (char16_t& unit : units) {
        if (unit >= u'A' && unit <= u'Z')
            unit = static_cast<char16_t>(unit + 32);
    }
    return units;
}

namespace {

template <bool Lower>
std::u16string mapCase(std::u16string_view units)
{
    std::u16string out(units);
    std::size_t i = 0;
    for (; i < out.size() && out[i] < 128; ++i) {
        char16_t& unit = out[i];
        if (Lower && unit >= u'A' && unit <= u'Z')
            unit = static_cast<char16_t>(unit + 32);
        else if (!Lower && unit >= u'a' && unit <= u'z')
            unit = static_cast<char16_t>(unit - 32);
    }
    for (; i < out.size(); ++i) {
        // Surrogates and mappings that leave the 16-bit range keep the unit.
        const UChar32 mapped = Lower ? u_tolower(out[i]) : u_toupper(out[i]);
        if (mapped <= 0xFFFF && (out[i] < 0xD800 || out[i] > 0xDFFF))
            out[i] = static_cast<char16_t>(mapped);
    }
    return out;
}

bool hasWideUnit(std::u16string_view units)
{
    for (char16_t unit : units) {
        if (unit >= 128)
            return true;
    }
    return false;
}

}  // namespace

std::u16string StringRep16::lowerCase(std::u16string_view units)
{
    return mapCase<true>(units);
}

std::u16string StringRep16::upperCase(std::u16string_view units)
{
    return mapCase<false>(units);
}

bool StringRep16::parseArrayIndex(std::u16string_view text, std::int32_t& out)
{
    std::size_t i = !text.empty() && text[0] == u'-' ? 1 : 0;
    if (i == text.size())
        return false;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
        value = value * 10 + (text[i] - u'0');
        if (value > std::int64_t{INT32_MAX} + 1)
            return false;
    }
    if (text[0] == u'-')
        value = -value;
    if (value > INT32_MAX)
        return false;
    out = static_cast<std::int32_t>(value);
    return true;
}

StringRep16::StringRep16(std::u16string units, bool oldContent)
    : m_units(std::move(units)), m_length(static_cast<std::uint32_t>(m_units.size())), m_oldContent(oldContent)
{
}

StringRep16::StringRep16(const StringRep16& left, const StringRep16& right)
    : m_left(&left), m_right(&right), m_length(left.m_length + right.m_length), m_oldContent(left.m_oldContent)
{
    // The right operand's text is shared, so it is made flat now; the left chain waits for a read.
    right.units();
}

const std::u16string& StringRep16::units() const
{
    if (m_left)
        flatten();
    return m_units;
}

void StringRep16::flatten() const
{
    std::u16string text(m_length, u'\0');
    const StringRep16* node = this;
    while (node->m_left) {
        const std::u16string& right = node->m_right->m_units;
        text.replace(node->m_left->m_length, right.size(), right);
        node = node->m_left;
    }
    text.replace(0, node->m_units.size(), node->m_units);
    m_units = std::move(text);
    // The operands are no longer needed: the collector may take them.
    m_left = nullptr;
    m_right = nullptr;
}

bool StringRep16::gcTrace(gc::GC* collector, std::size_t)
{
    collector->traceGCPointer(m_left);
    collector->traceGCPointer(m_right);
    collector->traceGCPointer(m_foldedKey);
    return false;
}

bool StringRep16::isFoldedAscii() const
{
    for (char16_t unit : units()) {
        if (unit >= 128 || (unit >= u'A' && unit <= u'Z'))
            return false;
    }
    return true;
}

double StringRep16::charCodeAt(std::int64_t index) const
{
    if (index < 0)
        return std::numeric_limits<double>::quiet_NaN();
    if (index >= m_length)
        return m_oldContent ? 0 : std::numeric_limits<double>::quiet_NaN();
    return units()[static_cast<std::size_t>(index)];
}

bool StringRep16::equalsUnits(std::u16string_view units, bool oldContent, const StringRep16& b)
{
    if (units.size() != b.m_length)
        return false;
    if (units.empty())
        return true;
    const std::u16string& other = b.units();
    if (units.data() == other.data())
        return true;
    if (oldContent != b.m_oldContent && (hasWideUnit(units) || hasWideUnit(other)))
        return false;
    return units == std::u16string_view(other);
}

bool StringRep16::equals(const StringRep16& a, const StringRep16& b)
{
    return &a == &b || equalsUnits(a.units(), a.m_oldContent, b);
}

bool StringRep16::regionEquals(std::int64_t start, std::int64_t end, const StringRep16& other) const
{
    if (end < 0 || end > m_length)
        end = m_length;
    if (start == end || m_length == 0 || start >= m_length)
        return other.empty();
    if (start < 0 || end < start)
        return false;
    std::u16string_view region = std::u16string_view(units()).substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
    if (m_oldContent || other.m_oldContent)
        return equalsUnits(region, m_oldContent, other);
    return region == std::u16string_view(other.units());
}

bool StringRep16::startsWithAscii(const char* prefix) const
{
    const std::u16string& text = units();
    std::size_t i = 0;
    for (; prefix[i]; ++i) {
        if (i >= text.size() || text[i] != static_cast<unsigned char>(prefix[i]))
            return false;
    }
    return true;
}

std::int64_t StringRep16::indexOfSeparator(char16_t unit, std::int64_t start) const
{
    const std::u16string& text = units();
    for (std::int64_t i = start < 0 ? 0 : start; i + 1 < static_cast<std::int64_t>(text.size()); ++i) {
        if (text[static_cast<std::size_t>(i)] == unit)
            return i - start;
    }
    return -1;
}

std::size_t StringRep16::encodedLength() const
{
    const std::u16string& text = units();
    std::size_t length = 0;
    if (m_oldContent) {
        for (char16_t unit : text)
            length += unit < 256 ? 1 : 2;
        return length;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t unit = text[i];
        bool pair = unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000;
        if (pair) {
            length += 4;
            ++i;
        } else {
            length += unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
        }
    }
    return length;
}

std::string StringRep16::encodeUnits(std::u16string_view units, bool oldContent)
{
    if (!oldContent)
        return toUtf8(units);
    std::string out;
    out.reserve(units.size());
    for (char16_t unit : units) {
        if (unit >= 256)
            out += static_cast<char>(unit >> 8);
        out += static_cast<char>(unit & 0xFF);
    }
    return out;
}

std::string StringRep16::newEncodedCopy() const
{
    return encodeUnits(units(), m_oldContent);
}

std::u16string StringRep16::decode(std::string_view bytes, int contentVersion)
{
    if (contentVersion >= 6) {
        std::u16string units = fromUtf8(bytes);
        if (!units.empty() && units.back() == 0)
            units.pop_back();
        return units;
    }
    // No byte of the system code page leads a two-byte character, so each byte is one unit.
    std::u16string out;
    out.reserve(bytes.size());
    for (char byte : bytes)
        out += static_cast<char16_t>(static_cast<unsigned char>(byte));
    return out;
}

}  // namespace legacy
