#include "text/field/Utf16Text.h"

#include <cstdint>

namespace text {

std::u16string Utf16Text::fromUtf8(std::string_view bytes)
{
    std::u16string units;
    units.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        const uint8_t lead = uint8_t(bytes[i]);
        int32_t trail = lead < 0x80 ? 0 : lead >= 0xC2 && lead < 0xE0 ? 1 : lead >= 0xE0 && lead < 0xF0 ? 2
                                                                   : lead >= 0xF0 && lead < 0xF5   ? 3
                                                                                                   : -1;
        uint32_t code = trail == 0 ? lead : trail == 1 ? lead & 0x1F : trail == 2 ? lead & 0x0F : lead & 0x07;
        size_t next = i + 1;
        for (int32_t k = 0; k < trail; ++k, ++next) {
            if (next >= bytes.size() || (uint8_t(bytes[next]) & 0xC0) != 0x80) {
                trail = -1;
                break;
            }
            code = (code << 6) | (uint8_t(bytes[next]) & 0x3F);
        }
        const bool overlong = (trail == 2 && code < 0x800) || (trail == 3 && code < 0x10000);
        if (trail < 0 || overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            units += u'\uFFFD';
            i = trail < 0 ? i + 1 : next;
            continue;
        }
        if (code >= 0x10000) {
            code -= 0x10000;
            units += char16_t(0xD800 + (code >> 10));
            units += char16_t(0xDC00 + (code & 0x3FF));
        } else {
            units += char16_t(code);
        }
        i = next;
    }
    return units;
}

std::string Utf16Text::toUtf8(std::u16string_view units)
{
    std::string bytes;
    bytes.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t code = units[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        if (code < 0x80) {
            bytes += char(code);
        } else if (code < 0x800) {
            bytes += char(0xC0 | (code >> 6));
            bytes += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            bytes += char(0xE0 | (code >> 12));
            bytes += char(0x80 | ((code >> 6) & 0x3F));
            bytes += char(0x80 | (code & 0x3F));
        } else {
            bytes += char(0xF0 | (code >> 18));
            bytes += char(0x80 | ((code >> 12) & 0x3F));
            bytes += char(0x80 | ((code >> 6) & 0x3F));
            bytes += char(0x80 | (code & 0x3F));
        }
    }
    return bytes;
}

} // namespace text
