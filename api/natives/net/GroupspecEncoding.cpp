#include "api/natives/net/GroupspecEncoding.h"

#include "net/rtmfp/RtmfpSha256.h"

#include <cctype>
#include <cmath>
#include <vector>

namespace api {

namespace {

using Fault = GroupspecEncoding::Fault;
using Result = GroupspecEncoding::Result;

constexpr uint32_t kMulticastAddressOption = 0x0a;
// Larger decimal or hexadecimal numbers only need to stay out of range.
constexpr uint32_t kNumberCap = 0x7fffffff;

Result encodingFault(Fault kind, const char* message = "")
{
    Result result;
    result.fault = kind;
    result.message = message;
    return result;
}

uint32_t parseCapped(const std::string& digits, uint32_t base)
{
    uint64_t value = 0;
    for (char c : digits) {
        const uint32_t digit = c <= '9' ? uint32_t(c - '0') : uint32_t((c | 0x20) - 'a' + 10);
        value = value * base + digit;
        if (value > kNumberCap)
            return kNumberCap;
    }
    return uint32_t(value);
}

// The script conversion of a port value to int: the low 32 bits of its integer part.
int32_t scriptInt32(double value)
{
    if (!std::isfinite(value))
        return 0;
    const double truncated = std::trunc(value);
    const double wrapped = std::fmod(truncated, 4294967296.0);
    return int32_t(uint32_t(int64_t(wrapped < 0 ? wrapped + 4294967296.0 : wrapped)));
}

// The port's two bytes; false when the port is outside 0..65535.
bool appendPort(int64_t port, std::string& out)
{
    return port >= 0 && GroupspecEncoding::hexByte(uint32_t(port / 256), out) && GroupspecEncoding::hexByte(uint32_t(port % 256), out);
}

double portFromText(const std::string& digits)
{
    return double(parseCapped(digits, 10));
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A run of decimal digits at `at`; its end, or npos when there is none.
size_t digitsAt(const std::string& text, size_t at)
{
    size_t end = at;
    while (end < text.size() && isDigit(text[end]))
        ++end;
    return end == at ? std::string::npos : end;
}

// Four decimal numbers joined by dots at `at` (each run taken whole, as a greedy match does);
// the numbers' texts go to `numbers`, the answer is the end or npos.
size_t dottedAt(const std::string& text, size_t at, std::vector<std::string>& numbers)
{
    numbers.clear();
    size_t position = at;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (position >= text.size() || text[position] != '.')
                return std::string::npos;
            ++position;
        }
        const size_t end = digitsAt(text, position);
        if (end == std::string::npos)
            return std::string::npos;
        numbers.push_back(text.substr(position, end - position));
        position = end;
    }
    return position;
}

// The first place in the text where a dotted address stands, bracketed or not, followed by ":"
// and a port when asked: the four numbers, then the port's digits.
bool findDotted(const std::string& text, bool bracketed, bool withPort, std::vector<std::string>& parts)
{
    for (size_t start = 0; start < text.size(); ++start) {
        size_t position = start;
        if (bracketed) {
            if (text[position] != '[')
                continue;
            ++position;
        }
        position = dottedAt(text, position, parts);
        if (position == std::string::npos)
            continue;
        if (bracketed) {
            if (position >= text.size() || text[position] != ']')
                continue;
            ++position;
        }
        if (withPort) {
            if (position >= text.size() || text[position] != ':')
                continue;
            const size_t end = digitsAt(text, position + 1);
            if (end == std::string::npos)
                continue;
            parts.push_back(text.substr(position + 1, end - position - 1));
        }
        return true;
    }
    return false;
}

// The tokens of an IPv6 text: "::", one of ":[]", a dotted IPv4 part or a run of hexadecimal
// digits, tried in that order at each place; other characters are skipped.
std::vector<std::string> ipv6Tokens(const std::string& text)
{
    std::vector<std::string> tokens;
    std::vector<std::string> unused;
    size_t position = 0;
    while (position < text.size()) {
        const char c = text[position];
        if (text.compare(position, 2, "::") == 0) {
            tokens.emplace_back("::");
            position += 2;
        } else if (c == ':' || c == '[' || c == ']') {
            tokens.emplace_back(1, c);
            ++position;
        } else if (const size_t end = dottedAt(text, position, unused); end != std::string::npos) {
            tokens.push_back(text.substr(position, end - position));
            position = end;
        } else if (std::isxdigit(static_cast<unsigned char>(c))) {
            size_t end = position;
            while (end < text.size() && std::isxdigit(static_cast<unsigned char>(text[end])))
                ++end;
            tokens.push_back(text.substr(position, end - position));
            position = end;
        } else {
            ++position;
        }
    }
    return tokens;
}

} // namespace

bool GroupspecEncoding::hexByte(uint32_t value, std::string& out)
{
    if (value > 255)
        return false;
    static constexpr char kDigits[] = "0123456789abcdef";
    out += kDigits[value >> 4];
    out += kDigits[value & 15];
    return true;
}

std::string GroupspecEncoding::vlu(uint32_t value)
{
    uint8_t groups[5];
    int count = 0;
    do {
        groups[count++] = uint8_t(value & 0x7f);
        value >>= 7;
    } while (value != 0);
    std::string out;
    for (int i = count - 1; i >= 0; --i)
        hexByte(groups[i] | (i > 0 ? 0x80u : 0u), out);
    return out;
}

std::string GroupspecEncoding::option(uint32_t type, const std::string& valueHex)
{
    const std::string typeHex = vlu(type);
    return vlu(uint32_t((typeHex.size() + valueHex.size()) / 2)) + typeHex + valueHex;
}

std::string GroupspecEncoding::hexOf(const uint8_t* bytes, size_t count)
{
    std::string out;
    out.reserve(count * 2);
    for (size_t i = 0; i < count; ++i)
        hexByte(bytes[i], out);
    return out;
}

Result GroupspecEncoding::ipv4(const std::string& address, const Port& port)
{
    std::vector<std::string> match;
    const bool withPort = !port.given;
    if (!findDotted(address, true, withPort, match) && !findDotted(address, false, withPort, match))
        return encodingFault(Fault::kArgument, "Invalid address");
    Result result;
    for (int group = 0; group < 4; ++group) {
        if (!hexByte(parseCapped(match[group], 10), result.hex))
            return encodingFault(Fault::kRange);
    }
    const int32_t portValue = port.given ? scriptInt32(port.value) : int32_t(parseCapped(match[4], 10));
    if (!appendPort(portValue, result.hex))
        return encodingFault(Fault::kRange);
    return result;
}

Result GroupspecEncoding::ipv6(const std::string& address, const Port& port)
{
    std::string head;
    std::string tail;
    bool colonSeen = false;
    bool doubleColonSeen = false;
    bool afterBracket = false;
    bool anyToken = false;
    bool portGiven = port.given;
    double portValue = port.value;
    std::vector<std::string> numbers;
    for (const std::string& text : ipv6Tokens(address)) {
        anyToken = true;
        if (text == "]") {
            afterBracket = true;
        } else if (text == "::") {
            if (doubleColonSeen)
                return encodingFault(Fault::kRange);
            doubleColonSeen = colonSeen = true;
        } else if (text == ":") {
            colonSeen = true;
        } else if (text == "[") {
        } else if (afterBracket) {
            if (port.truthy)
                return encodingFault(Fault::kArgument);
            portGiven = true;
            portValue = portFromText(text);
        } else if (dottedAt(text, 0, numbers) == text.size()) {
            if (!colonSeen || (!doubleColonSeen && head.size() != 24))
                return encodingFault(Fault::kArgument);
            for (const std::string& number : numbers) {
                if (!hexByte(parseCapped(number, 10), tail))
                    return encodingFault(Fault::kRange);
            }
            afterBracket = true;
        } else {
            const uint32_t group = parseCapped(text, 16);
            if (group > 0xffff)
                return encodingFault(Fault::kRange);
            std::string& half = doubleColonSeen ? tail : head;
            hexByte(group >> 8, half);
            hexByte(group & 0xff, half);
        }
    }
    if (!anyToken || !colonSeen)
        return encodingFault(Fault::kArgument);
    if (head.size() + tail.size() > 32)
        return encodingFault(Fault::kRange);
    head.append(32 - head.size() - tail.size(), '0');
    if (!portGiven)
        return encodingFault(Fault::kArgument);
    Result result;
    result.hex = head + tail;
    if (!appendPort(scriptInt32(portValue), result.hex))
        return encodingFault(Fault::kRange);
    return result;
}

Result GroupspecEncoding::multicastAddress(const std::string& address, const Port& port, const std::string* source)
{
    bool isIpv6 = true;
    Result group = ipv6(address, port);
    if (group.fault != Fault::kNone) {
        isIpv6 = false;
        group = ipv4(address, port);
        if (group.fault != Fault::kNone)
            return group;
    }
    if (source && !source->empty()) {
        const Port zero {true, false, 0};
        Result from = isIpv6 ? ipv6(*source, zero) : ipv4(*source, zero);
        if (from.fault != Fault::kNone)
            return from;
        group.hex += from.hex.substr(0, from.hex.size() - 4);
    }
    group.hex = option(kMulticastAddressOption, group.hex);
    return group;
}

std::string GroupspecEncoding::sha256Hex(const std::string& bytes)
{
    uint8_t digest[32] = {};
    net::sha256(bytes.data(), bytes.size(), digest);
    return hexOf(digest, sizeof digest);
}

std::string GroupspecEncoding::saltedSha256(const std::string* salt, const std::string& password)
{
    if (!salt || salt->empty())
        return sha256Hex(password);
    return hexOf(*salt) + sha256Hex(*salt + password);
}

std::string GroupspecEncoding::withoutAuthorizations(const std::string& specifier)
{
    static constexpr uint32_t kPublishPassword = 0x15;
    static constexpr uint32_t kPostingPassword = 0x17;
    const std::string prefix = specifier.substr(0, 2);
    std::string kept = prefix;
    size_t position = 2;
    // A number of the text at the position, in hexadecimal byte pairs, seven bits a byte.
    auto readVlu = [&](uint32_t& value) {
        value = 0;
        for (;;) {
            if (position + 2 > specifier.size() || !std::isxdigit(static_cast<unsigned char>(specifier[position]))
                || !std::isxdigit(static_cast<unsigned char>(specifier[position + 1])) || value > (kNumberCap >> 7))
                return false;
            const uint32_t byte = parseCapped(specifier.substr(position, 2), 16);
            position += 2;
            value = (value << 7) | (byte & 0x7f);
            if (!(byte & 0x80))
                return true;
        }
    };
    while (position < specifier.size()) {
        const size_t start = position;
        uint32_t length = 0;
        if (!readVlu(length))
            return prefix;
        if (length == 0) {
            kept += specifier.substr(start, position - start);
            continue;
        }
        const size_t valueStart = position;
        uint32_t type = 0;
        if (!readVlu(type) || valueStart + size_t(length) * 2 > specifier.size())
            return prefix;
        position = valueStart + size_t(length) * 2;
        if (type != kPublishPassword && type != kPostingPassword)
            kept += specifier.substr(start, position - start);
    }
    return kept;
}

} // namespace api
