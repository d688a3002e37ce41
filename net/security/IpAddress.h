#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct sockaddr;

namespace net {

// An IPv4 or IPv6 literal in network byte order. The family numbers are this type's own; socket
// families are converted only in fromSocketAddress.
struct IpAddress {
    enum Family : int32_t { ipv4 = 1, ipv6 = 2, none = 3 };

    std::array<uint8_t, 16> bytes{};
    int32_t family = none;

    // IPv6 is tried first, then IPv4; bracketed IPv6 only with bracketsRequired, never without.
    bool parse(std::string_view text, bool bracketsRequired);
    bool fromSocketAddress(const sockaddr* address);
    // Dotted decimal, or bracketed IPv6 with every group written out; empty for family none.
    std::string toString() const;

    bool isLoopback() const;
    bool isUnspecified() const;
    bool isIpv4Compatible() const;
    bool isPrivate() const;
    bool isLinkLocal() const;

    void reset() { *this = IpAddress(); }
};

bool parseIpv4(std::string_view text, uint8_t out[4]);
bool parseIpv6(std::string_view text, uint8_t out[16]);

} // namespace net
