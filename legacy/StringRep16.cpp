#include "legacy/StringRep16.h"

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

std::size_t StringRep16::encodedLength() const
{
    if (m_oldContent)
        return m_units.size();
    std::size_t length = 0;
    for (std::size_t i = 0; i < m_units.size(); ++i) {
        char16_t unit = m_units[i];
        bool pair = unit >= 0xD800 && unit < 0xDC00 && i + 1 < m_units.size() && m_units[i + 1] >= 0xDC00 && m_units[i + 1] < 0xE000;
        if (pair) {
            length += 4;
            ++i;
        } else {
            length += unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
        }
    }
    return length;
}

std::string StringRep16::newEncodedCopy() const
{
    if (!m_oldContent)
        return toUtf8(m_units);
    std::string out;
    out.reserve(m_units.size());
    for (char16_t unit : m_units)
        out += unit < 256 ? static_cast<char>(unit) : '?';
    return out;
}

std::u16string StringRep16::decode(std::string_view bytes, int contentVersion)
{
    if (contentVersion >= 6)
        return fromUtf8(bytes);
    std::u16string out;
    out.reserve(bytes.size());
    for (char byte : bytes)
        out += static_cast<char16_t>(static_cast<unsigned char>(byte));
    return out;
}

}  // namespace legacy
