#pragma once

#include "platform/ios/base/SocketPrimitives.h"

#include <cstdint>
#include <vector>

namespace platform {

// The addresses of the machine's interfaces (loopback and inactive ones included) of the family
// (0 both, 2 IPv4, 30 IPv6), in interface order, each with the socket's local port (0 for
// a closed or missing socket). False with none.
bool listLocalAddresses(const UdpSocket* socket, int32_t family, std::vector<SocketAddress>* addresses);

} // namespace platform
