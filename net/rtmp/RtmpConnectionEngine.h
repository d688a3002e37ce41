#pragma once

#include "net/ConnectionEngine.h"
#include "net/rtmp/TransportOptions.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace net::rtmp {

class RtmpConnection;

// The player's connection core over RTMP: it makes the connections of the script NetConnections
// and services them each frame on the player's thread.
class RtmpConnectionEngine final : public ConnectionEngine {
public:
    using Clock = std::function<uint32_t()>;

    // `clock` is the player's millisecond clock; `playerVersion` goes with every connect command;
    // `proxies` names the HTTP proxy of a destination (none without it); `posts` makes the HTTP
    // requests of tunnels (none without it).
    RtmpConnectionEngine(Clock clock, std::string playerVersion, ProxyLookup proxies = nullptr, HttpPosts posts = nullptr);
    ~RtmpConnectionEngine() override;
    RtmpConnectionEngine(const RtmpConnectionEngine&) = delete;
    RtmpConnectionEngine& operator=(const RtmpConnectionEngine&) = delete;

    std::unique_ptr<ConnectionPeer> createPeer(ConnectionListener& listener) override;
    void service();
    // Every connection, oldest first, reports "NetConnection.Connect.NetworkChange".
    void networkChanged() override;

    uint32_t now() const { return clock_(); }
    const Clock& clock() const { return clock_; }
    const std::string& playerVersion() const { return playerVersion_; }
    const ProxyLookup& proxies() const { return proxies_; }
    const HttpPosts& posts() const { return posts_; }
    // The live connections, oldest first.
    const std::vector<RtmpConnection*>& connections() const { return connections_; }

private:
    friend class RtmpConnection;

    Clock clock_;
    std::string playerVersion_;
    ProxyLookup proxies_;
    HttpPosts posts_;
    std::vector<RtmpConnection*> connections_;
};

} // namespace net::rtmp
