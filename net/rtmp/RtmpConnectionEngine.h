#pragma once

#include "net/ConnectionEngine.h"
#include "net/rtmp/TransportOptions.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace diag {
class Telemetry;
}

namespace net::rtmp {

class NetConnectionIO;
class RtmpConnection;
class StreamMessageQueue;

// The player's connection core over RTMP: it makes the connections of the script NetConnections
// and services them each frame on the player's thread.
class RtmpConnectionEngine final : public ConnectionEngine {
public:
    using Clock = std::function<uint32_t()>;
    // Makes the core of an "rtmfp:" connection, which the connection hands itself to.
    using PeerToPeerCore = std::function<std::unique_ptr<HandedConnection>(ConnectionListener&)>;

    // `clock` is the player's millisecond clock; `playerVersion` goes with every connect command;
    // `proxies` names the HTTP proxy of a destination (none without it); `posts` makes the HTTP
    // requests of tunnels (none without it).
    RtmpConnectionEngine(Clock clock, std::string playerVersion, ProxyLookup proxies = nullptr, HttpPosts posts = nullptr);
    ~RtmpConnectionEngine() override;
    RtmpConnectionEngine(const RtmpConnectionEngine&) = delete;
    RtmpConnectionEngine& operator=(const RtmpConnectionEngine&) = delete;

    std::unique_ptr<ConnectionPeer> createPeer(ConnectionListener& listener) override;
    // The frame's service of every connection; transports whose threads have ended are deleted.
    void service();
    // A closed transport and its queue, kept until its threads end so the frame never waits for
    // them (a name lookup or a proxy's answer can take seconds).
    void retire(std::unique_ptr<NetConnectionIO> transport, std::unique_ptr<StreamMessageQueue> commands);
    // The transports still ending.
    size_t endingTransports() const;
    // Every connection, oldest first, reports "NetConnection.Connect.NetworkChange".
    void networkChanged() override;
    void playerPaused(bool paused) override;
    // Every connection the movie's code made closes, as its script would close it.
    void closeForUnload(const void* movie) override;
    // The player exits (the engine's destruction does this too): every transport closes, and
    // each gets up to kShutdownWaitMs to end its threads. One that does not (a name lookup that
    // hangs) is left running to the end of the process.
    void shutdownAll();
    static constexpr int32_t kShutdownWaitMs = 3000;

    // The player's telemetry session, read each frame (it connects and goes at any time).
    void setTelemetry(std::function<diag::Telemetry*()> telemetry) { telemetry_ = std::move(telemetry); }
    diag::Telemetry* telemetry() const { return telemetry_ ? telemetry_() : nullptr; }

    // Without a core of its own, "rtmfp:" fails to connect.
    void setPeerToPeerCore(PeerToPeerCore core) { peerToPeer_ = std::move(core); }
    const PeerToPeerCore& peerToPeerCore() const { return peerToPeer_; }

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
    std::function<diag::Telemetry*()> telemetry_;
    PeerToPeerCore peerToPeer_;
    std::vector<RtmpConnection*> connections_;
    struct Ending;
    std::vector<Ending> ending_;
};

} // namespace net::rtmp
