#include "net/security/IpAddress.h"

#include "net/text/AsciiText.h"
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

namespace net {

namespace {

bool allZero(const uint8_t* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (bytes[i])
            return false;
    return true;
}

} // namespace

bool parseIpv4(std::string_view text, uint8_t out[4])
{
    size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        if (part && (at >= text.size() || text[at++] != '.'))
            return false;
        size_t start = at;
        unsigned value = 0;
        while (at < text.size() && isAsciiDigit(text[at])) {
            value = value * 10 + unsigned(text[at++] - '0');
            if (value > 255)
                return false;
        }
        if (at == start)
            return false;
        out[part] = uint8_t(value);
    }
    return at == text.size();
}

bool parseIpv6(std::string_view text, uint8_t out[16])
{
    uint8_t bytes[16] = {};
    size_t filled = 0;
    int items = 0;
    long gap = -1;
    size_t at = 0;
    if (text.substr(0, 2) == "::") {
        gap = 0;
        at = 2;
        if (at == text.size()) {
            std::memcpy(out, bytes, 16);
            return true;
        }
    } else if (text.empty() || text[0] == ':') {
        return false;
    }
    while (at < text.size()) {
        if (++items > 8)
            return false;
        size_t end = text.find(':', at);
        std::string_view item = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        if (item.find('.') != std::string_view::npos) {
            // A dotted tail follows a group or the "::", and is last.
            if (end != std::string_view::npos || (items == 1 && gap < 0) || filled + 4 > 16)
                return false;
            if (!parseIpv4(item, bytes + filled))
                return false;
            filled += 4;
            break;
        }
        if (item.empty() || item.size() > 4 || filled + 2 > 16)
            return false;
        unsigned value = 0;
        for (char c : item) {
            int digit = hexDigitValue(c);
            if (digit < 0)
                return false;
            value = value * 16 + unsigned(digit);
        }
        bytes[filled++] = uint8_t(value >> 8);
        bytes[filled++] = uint8_t(value);
        if (end == std::string_view::npos)
            break;
        at = end + 1;
        if (at < text.size() && text[at] == ':') {
            if (gap >= 0)
                return false;
            gap = long(filled);
            ++at;
        } else if (at == text.size()) {
            return false;
        }
    }
    if (gap < 0) {
        if (filled != 16)
            return false;
    } else {
        if (filled > 14)
            return false;
        size_t tail = filled - size_t(gap);
        std::memmove(bytes + 16 - tail, bytes + gap, tail);
        std::memset(bytes + gap, 0, 16 - tail - size_t(gap));
    }
    std::memcpy(out, bytes, 16);
    return true;
}

bool IpAddress::parse(std::string_view text, bool bracketsRequired)
{
    reset();
    if (text.empty())
        return false;
    bool bracketed = text.size() >= 2 && text.front() == '[' && text.back() == ']';
    if (bracketed == bracketsRequired) {
        std::string_view inner = bracketed ? text.substr(1, text.size() - 2) : text;
        if (parseIpv6(inner, bytes.data())) {
            family = ipv6;
            return true;
        }
    }
    if (parseIpv4(text, bytes.data())) {
        family = ipv4;
        return true;
    }
    reset();
    return false;
}

bool IpAddress::fromSocketAddress(const sockaddr* address)
{
    reset();
    if (!address)
        return false;
    if (address->sa_family == AF_INET6) {
        std::memcpy(bytes.data(), &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, 16);
        family = ipv6;
        return true;
    }
    if (address->sa_family == AF_INET) {
        std::memcpy(bytes.data(), &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, 4);
        family = ipv4;
        return true;
    }
    return false;
}

std::string IpAddress::toString() const
{
    char text[64];
    if (family == ipv4) {
        std::snprintf(text, sizeof text, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
        return text;
    }
    if (family != ipv6)
        return {};
    if (isUnspecified())
        return "[::]";
    if (isLoopback())
        return "[::1]";
    const uint8_t* b = bytes.data();
    if (allZero(b, 10) && b[10] == 0xff && b[11] == 0xff) {
        std::snprintf(text, sizeof text, "[::ffff:%u.%u.%u.%u]", b[12], b[13], b[14], b[15]);
        return text;
    }
    if (isIpv4Compatible()) {
        std::snprintf(text, sizeof text, "[::%u.%u.%u.%u]", b[12], b[13], b[14], b[15]);
        return text;
    }
    std::string out = "[";
    for (int group = 0; group < 8; ++group) {
        std::snprintf(text, sizeof text, group ? ":%x" : "%x", unsigned(b[2 * group] << 8 | b[2 * group + 1]));
        out += text;
    }
    return out + "]";
}

bool IpAddress::isLoopback() const
{
    if (family == ipv4)
        return bytes[0] == 127 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 1;
    return family == ipv6 && allZero(bytes.data(), 15) && bytes[15] == 1;
}

bool IpAddress::isUnspecified() const
{
    if (family == ipv4)
        return allZero(bytes.data(), 4);
    return family == ipv6 && allZero(bytes.data(), 16);
}

bool IpAddress::isIpv4Compatible() const
{
    return family == ipv6 && allZero(bytes.data(), 12) && !isLoopback() && !isUnspecified();
}

bool IpAddress::isLinkLocal() const
{
    if (family == ipv4)
        return bytes[0] == 169 && bytes[1] == 254;
    return family == ipv6 && bytes[0] == 0xfe && (bytes[1] & 0xc0) == 0x80;
}

bool IpAddress::isPrivate() const
{
    if (family == ipv4)
        return isLinkLocal() || bytes[0] == 10 || (bytes[0] == 192 && bytes[1] == 168)
               || (bytes[0] == 172 && (bytes[1] & 0xf0) == 16);
    return family == ipv6 && bytes[0] == 0xfe && ((bytes[1] & 0xc0) == 0x80 || (bytes[1] & 0xc0) == 0xc0);
}

} // namespace net
