#include "player/core/UrlVariables.h"

#include "player/CStringFunctions.h"

#include <cctype>
#include <cstring>

namespace player {

namespace {

bool isReserved(uint8_t byte)
{
    return byte == '%' || byte == '&' || byte == '+' || byte == '=';
}

int utf8SequenceLength(uint8_t lead)
{
    return lead <= 0xDF ? 2 : lead <= 0xEF ? 3 : lead <= 0xF7 ? 4 : lead <= 0xFB ? 5 : 6;
}

// Code-page content: every byte is one character of the first 256 code points.
std::string latin1ToUtf8(const std::string& bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out.push_back(char(c));
        } else {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::string lowerCased(const char* text)
{
    std::string out(text);
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A valid escape at p: its byte.
bool escapeAt(const unsigned char* p, uint8_t& byte)
{
    return p[0] == '%' && p[1] && parseHexByte(p[1], p[2], &byte) == 2;
}

bool keptAsWritten(uint8_t byte, int32_t contentVersion, uint32_t flags)
{
    if (byte == 0)
        return contentVersion >= 9 || (flags & urlDecoding::kKeepNul);
    return (flags & urlDecoding::kKeepReserved) && isReserved(byte);
}

std::string decodePart(const char* begin, const char* end, int32_t contentVersion, bool useCodepage, uint32_t flags)
{
    std::string part(begin, end);
    std::string out;
    for (const char* p = part.c_str(); *p;)
        p = decodeUrlCharacter(p, out, contentVersion, useCodepage, flags);
    return contentVersion < 6 || useCodepage ? latin1ToUtf8(out) : out;
}

} // namespace

const char* decodeUrlCharacter(const char* text, std::string& out, int32_t contentVersion, bool useCodepage,
                               uint32_t flags)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    if (contentVersion >= 6 && !useCodepage && p[0] >= 0xC0) {
        int length = utf8SequenceLength(p[0]);
        int i = 0;
        for (; i < length && p[i]; ++i)
            out.push_back(char(p[i]));
        return text + i;
    }
    if (p[0] == '+') {
        out.push_back((flags & urlDecoding::kKeepReserved) ? '+' : ' ');
        return text + 1;
    }
    if (p[0] != '%') {
        out.push_back(char(p[0]));
        return text + 1;
    }
    // A "%" that starts no valid escape is dropped with what it swallowed.
    if (!p[1])
        return text + 1;
    uint8_t byte = 0;
    int parsed = parseHexByte(p[1], p[2], &byte);
    if (parsed == 0)
        return text + (p[2] ? 2 : 1);
    if (parsed == 1)
        return text + (p[2] ? 3 : 2);
    if (keptAsWritten(byte, contentVersion, flags)) {
        out.append(text, 3);
        return text + 3;
    }
    if (!(flags & urlDecoding::kGatherSequences)) {
        out.push_back(char(byte));
        return text + 3;
    }
    // Consecutive escapes form one UTF-8 text.
    p += 3;
    out.push_back(char(byte));
    while (escapeAt(p, byte) && !keptAsWritten(byte, contentVersion, flags)) {
        out.push_back(char(byte));
        p += 3;
    }
    return reinterpret_cast<const char*>(p);
}

std::string decodeUrlEscape(const char* text, int32_t contentVersion, bool useCodepage)
{
    std::string out;
    for (const char* p = text; *p;) {
        if (*p != '%') {
            out.push_back(*p++);
            continue;
        }
        std::string decoded;
        p = decodeUrlCharacter(p, decoded, contentVersion, useCodepage, 0);
        out += contentVersion >= 6 && useCodepage ? latin1ToUtf8(decoded) : decoded;
    }
    return out;
}

void decodeUrlVariables(UrlVariableSink& sink, const char* text, bool useCodepage, int32_t contentVersion,
                        uint32_t flags)
{
    if (!text)
        return;
    std::string lower = lowerCased(text);
    for (size_t at = lower.find("clicktag"); at != std::string::npos; at = lower.find("clicktag", at + 1)) {
        if (at == 0 || lower[at - 1] == '&' || lower[at - 1] == ';') {
            sink.clickTagSeen(text);
            break;
        }
    }
    if (std::strchr(text, '%') || (flags & urlDecoding::kAllowCodepageSwitch)) {
        size_t at = lower.find("usecodepage");
        if (at != std::string::npos && lower.find("true", at) != std::string::npos)
            useCodepage = true;
    }
    const char* end = text + std::strlen(text);
    if (flags & urlDecoding::kStopAtFragment) {
        if (const char* fragment = std::strchr(text, '#'))
            end = fragment;
    }
    for (const char* pair = text; pair < end;) {
        const char* pairEnd = static_cast<const char*>(std::memchr(pair, '&', size_t(end - pair)));
        if (!pairEnd)
            pairEnd = end;
        const char* equals = static_cast<const char*>(std::memchr(pair, '=', size_t(pairEnd - pair)));
        const char* nameEnd = equals ? equals : pairEnd;
        std::string name = decodePart(pair, nameEnd, contentVersion, useCodepage, flags);
        if (!name.empty()) {
            std::string value = equals ? decodePart(equals + 1, pairEnd, contentVersion, useCodepage, flags) : std::string();
            sink.setVariable(name, value);
        }
        pair = pairEnd + 1;
    }
}

std::string percentEncoded(const std::string& bytes, const char* alsoKept)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) {
        const bool letterOrDigit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (letterOrDigit || (c != 0 && std::strchr(alsoKept, c))) {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

} // namespace player
