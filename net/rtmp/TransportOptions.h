#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace net::rtmp {

enum class Protocol : int32_t { kRtmp = 1, kRtmps = 4 };
// The connection's "proxyType": "none", "HTTP", "CONNECT", "best", "CONNECTOnly".
enum class ProxyType : int32_t { kNone, kHttp, kConnect, kBest, kConnectOnly };

// The HTTP proxy the platform's settings name for a destination; false for none.
using ProxyLookup = std::function<bool(const std::string& host, int32_t port, std::string& proxyHost, int32_t& proxyPort)>;

// How a connection may reach its server besides the direct link.
struct TransportOptions {
    Protocol protocol = Protocol::kRtmp;
    ProxyType proxyType = ProxyType::kNone;
    // Content before version 17 ends its CONNECT request line with a space.
    bool spaceBeforeLineEnd = false;
    ProxyLookup proxies;
};

} // namespace net::rtmp
