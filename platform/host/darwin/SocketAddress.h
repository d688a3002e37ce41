#pragma once

#include <cstdint>
#include <sys/socket.h>

struct group_source_req;

namespace platform::darwin {

// The device's socket-address bytes (length byte, family 2 or 30, port, address) and Linux's
// (16-bit family 2 or 10, the rest laid out alike), converted at each socket call.
constexpr uint8_t kDarwinInet = 2;
constexpr uint8_t kDarwinInet6 = 30;

// False for a family other than 2 or 30.
bool toLinuxSockaddr(const uint8_t* darwin, sockaddr_storage* linuxAddress, socklen_t* length);
// Writes 16 or 28 bytes; false for a family other than AF_INET or AF_INET6.
bool fromLinuxSockaddr(const sockaddr* linuxAddress, socklen_t length, uint8_t darwin[28]);
// A numeric IPv4 or IPv6 host with a port, in the device's layout; false for any other text.
bool fromNumericHost(const char* text, uint16_t port, uint8_t darwin[28]);

// Families 2/30 and AF_INET/AF_INET6 (0 stays 0); other values pass unchanged.
int toLinuxFamily(int darwinFamily);
int toDarwinFamily(int linuxFamily);
// getaddrinfo flags in, result codes out.
int toLinuxAddrinfoFlags(int darwinFlags);
int toDarwinAddrinfoCode(int linuxCode);

// Multicast membership options at IPPROTO_IP (IP_ADD/DROP_MEMBERSHIP) and IPPROTO_IPV6
// (IPV6_JOIN/LEAVE_GROUP), both 12 to join and 13 to leave on the device; -1 for another.
constexpr int kDarwinJoinGroup = 12;
constexpr int kDarwinLeaveGroup = 13;
int toLinuxMembershipOption(int level, int darwinOption);

// The device's MCAST_JOIN_SOURCE_GROUP and its packed request: interface index, then the group's
// and the source's 128-byte storage in the device's layout.
constexpr int kDarwinJoinSourceGroup = 82;
constexpr int kDarwinSourceGroupRequestSize = 260;
// False when either address is of another family than 2 or 30.
bool toLinuxSourceGroupRequest(const uint8_t* darwin, group_source_req* request);

} // namespace platform::darwin
