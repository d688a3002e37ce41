#include "api/natives/external/ExternalInterfaceQuoting.h"

#include <cstdio>

namespace api {

namespace {

void appendUnit(std::string& out, char16_t unit)
{
    // Units above 127 are written one at a time, surrogates included.
    if (unit < 0x80) {
        out += char(unit);
    } else if (unit < 0x800) {
        out += char(0xc0 | unit >> 6);
        out += char(0x80 | (unit & 0x3f));
    } else {
        out += char(0xe0 | unit >> 12);
        out += char(0x80 | (unit >> 6 & 0x3f));
        out += char(0x80 | (unit & 0x3f));
    }
}

void appendFullEscape(std::string& out, char16_t unit)
{
    switch (unit) {
    case 8: out += "\\b"; return;
    case 9: out += "\\t"; return;
    case 10: out += "\\n"; return;
    case 12: out += "\\f"; return;
    case 13: out += "\\r"; return;
    case 34: out += "\\\""; return;
    case 47: out += "\\/"; return;
    case 92: out += "\\\\"; return;
    default: break;
    }
    if (unit < 32) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04X", unsigned(unit));
        out += escape;
        return;
    }
    appendUnit(out, unit);
}

} // namespace

std::string ExternalInterfaceQuoting::quote(const std::u16string& text, int32_t contentVersion, bool fromError)
{
    std::string out = "\"";
    const bool full = contentVersion >= kFirstFullEscapeVersion;
    for (char16_t unit : text) {
        if (full)
            appendFullEscape(out, unit);
        else if (!fromError && unit == 10)
            out += "\\n";
        else if (!fromError && unit == 13)
            out += "\\r";
        else if (!fromError && unit == 34)
            out += "\\\"";
        else
            appendUnit(out, unit);
    }
    out += '"';
    return out;
}

} // namespace api
