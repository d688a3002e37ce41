#pragma once

#include <cstdint>
#include <sys/socket.h>

namespace platform::darwin {

// The device's socket-address bytes (length byte, family 2 or 30, port, address) and Linux's
// (16-bit family 2 or 10, the rest laid out alike), converted at each socket call.
constexpr uint8_t kDarwinInet = 2;
constexpr uint8_t kDarwinInet6 = 30;

// False for a family other than 2 or 30.
bool toLinuxSockaddr(const uint8_t* darwin, sockaddr_storage* linuxAddress, socklen_t* length);
// Writes 16 or 28 bytes; false for a family other than AF_INET or AF_INET6.
bool fromLinuxSockaddr(const sockaddr* linuxAddress, socklen_t length, uint8_t darwin[28]);

// Families 2/30 and AF_INET/AF_INET6 (0 stays 0); other values pass unchanged.
int toLinuxFamily(int darwinFamily);
int toDarwinFamily(int linuxFamily);
// getaddrinfo flags in, result codes out.
int toLinuxAddrinfoFlags(int darwinFlags);
int toDarwinAddrinfoCode(int linuxCode);

} // namespace platform::darwin
