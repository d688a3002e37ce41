#pragma once

#include "net/rtmp/DhcpMessage.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace net::rtmp {

// One connection attempt's ask of the local network for a proxy: a discovery request broadcast
// over UDP on IPv4 and IPv6, the answers of discovery servers collected for a while, the best of
// them chosen. Answers are never answered.
class ProxyDiscovery {
public:
    // `noise` gives the pseudo-random values of the request's id and of ties between answers.
    explicit ProxyDiscovery(std::function<uint32_t()> noise);
    // Closes both sockets and waits for the receive threads.
    ~ProxyDiscovery();
    ProxyDiscovery(const ProxyDiscovery&) = delete;
    ProxyDiscovery& operator=(const ProxyDiscovery&) = delete;

    // Sends the request to `port` and collects answers for `waitMs`.
    void discover(int32_t port, const std::string& uri, int32_t zone, int32_t waitMs, uint32_t clockMs);
    // The answer of the smallest affinity; none without answers. Stops collecting.
    std::optional<ProxyDiscoveryResponse> bestResponse();

private:
    void receive(int descriptor);
    void closeSockets();

    std::function<uint32_t()> noise_;
    std::mutex lock_;
    int sockets_[2] = {-1, -1};
    bool closed_ = false;
    std::vector<std::thread> threads_;
    std::vector<ProxyDiscoveryResponse> responses_;
};

} // namespace net::rtmp
