// Datagrams from the local network as proxy discovery reads them: any bytes parse as a DHCP
// message or not, a parsed one serializes to bytes that parse to the same message, and an
// accepted answer always names a host and a port.

#include "net/rtmp/DhcpMessage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    net::rtmp::DhcpMessage message;
    if (message.parse(data, size)) {
        const std::vector<uint8_t> bytes = message.serialize();
        net::rtmp::DhcpMessage again;
        if (!again.parse(bytes.data(), bytes.size()) || again.serialize() != bytes)
            std::abort();
    }
    if (const auto response = net::rtmp::acceptDiscoveryAnswer(data, size)) {
        if (response->host.empty() || response->port == 0 || response->port > 65535)
            std::abort();
    }
    return 0;
}
