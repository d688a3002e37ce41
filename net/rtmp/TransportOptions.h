#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace net::rtmp {

enum class Protocol : int32_t { kRtmp = 1, kRtmpt = 3, kRtmps = 4 };
// The connection's "proxyType": "none", "HTTP", "CONNECT", "best", "CONNECTOnly".
enum class ProxyType : int32_t { kNone, kHttp, kConnect, kBest, kConnectOnly };

// The HTTP proxy the platform's settings name for a destination; false for none.
using ProxyLookup = std::function<bool(const std::string& host, int32_t port, std::string& proxyHost, int32_t& proxyPort)>;

// One blocking HTTP POST of the platform's client, for the tunnel and for remoting calls.
class HttpPost {
public:
    virtual ~HttpPost() = default;
    // Posts the body; true once the server's answer has begun.
    virtual bool post(const std::string& host, int32_t port, const std::string& path, const uint8_t* body, size_t length, bool secure,
                      const std::string& contentType) = 0;
    // 1 to capacity bytes of the answer's body, or -1 at its end, on a failure or after the
    // client's time limit.
    virtual int32_t read(uint8_t* buffer, size_t capacity) = 0;
    // Ends a post or a read running on another thread.
    virtual void close() = 0;
    // The answer's header lines ("Name: value\r\n" each), once its first bytes were read.
    virtual std::string responseHeaderText() const = 0;
};
using HttpPosts = std::function<std::unique_ptr<HttpPost>()>;

// How a connection may reach its server besides the direct link.
struct TransportOptions {
    Protocol protocol = Protocol::kRtmp;
    ProxyType proxyType = ProxyType::kNone;
    // Content before version 17 ends its CONNECT request line with a space.
    bool spaceBeforeLineEnd = false;
    ProxyLookup proxies;
    // The tunnel's requests; without them no tunnel is tried.
    HttpPosts posts;
    // The content type of the tunnel's requests.
    std::string contentType = "application/x-qfv";
    // Proxy discovery on the local network: off while the zone is -1.
    int32_t discoveryZone = -1;
    int32_t discoveryPort = 67;
    // -1: 250 ms with discoveryOnly, else 100.
    int32_t discoveryWaitMs = -1;
    // Connect only through a discovered route.
    bool discoveryOnly = false;
    std::string discoveryUri;
};

} // namespace net::rtmp
