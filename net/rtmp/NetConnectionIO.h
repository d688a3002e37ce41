#pragma once

#include "net/rtmp/ChunkReader.h"
#include "net/rtmp/ChunkReaderSink.h"
#include "net/rtmp/ChunkWriter.h"
#include "net/rtmp/DhcpMessage.h"
#include "net/rtmp/RtmptTunnel.h"
#include "net/rtmp/StreamRouter.h"
#include "net/rtmp/TransportOptions.h"
#include "player/core/SocketStream.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace media {
class StreamMessage;
}

namespace net::rtmp {

class StreamMessageQueue;

// The transport of one RTMP connection: a TCP stream or an HTTP tunnel, the chunk reader on a
// receive thread and the chunk writer on a send thread. The send thread first tries the ports in turn, hands the
// connect command to the command queue once the link is up, and then sends what the writer's
// channels give; the receive thread assembles messages and leaves the connection's own (stream 0)
// in the command queue for the player's thread. Closed is final: a new connect needs a new one.
class NetConnectionIO final : private ChunkReaderSink {
public:
    using Clock = std::function<uint32_t()>;

    static constexpr int32_t kConnectTimeoutMs = 10000;

    NetConnectionIO(Clock clock, StreamMessageQueue& commands);
    // Closes and waits for both threads (see `threadsEnded`).
    ~NetConnectionIO() override;
    NetConnectionIO(const NetConnectionIO&) = delete;
    NetConnectionIO& operator=(const NetConnectionIO&) = delete;

    // The writer's channel for the command queue; the caller adds its other channels alike.
    ChunkWriter& writer() { return writer_; }
    // Kinds of transport.
    static constexpr int32_t kDirect = 0;
    static constexpr int32_t kTunnel = 1;
    static constexpr int32_t kSecureTunnel = 2;
    static constexpr int32_t kThroughProxy = 3;

    // Connects on the send thread: to `port` (-1: the protocol's, and for "rtmp:" then 443, 80 and
    // a tunnel on 80 in turn), directly, through an HTTP CONNECT proxy or tunnelled as the options
    // allow, first through a route that proxy discovery found when the options ask for one. Takes
    // both connect commands: the one for a discovered route and the other.
    void start(const std::string& host, int32_t port, media::StreamMessage* connectCommand, media::StreamMessage* routedConnectCommand,
               TransportOptions options);
    // Never waits: a stream still opening is closed by the connect thread when its opening returns.
    void close();
    // Both threads have finished: the transport can go without waiting.
    bool threadsEnded() const;
    // Where the streams' messages go (else they are dropped); once it returns, the old router is
    // called no more.
    void setStreamRouter(StreamRouter* router);
    // Wakes the send loop: work is queued.
    void wake();
    // While the application is in the background the receive thread reads no further: what it read
    // last waits, undispatched, until receiving resumes.
    void suspendReceiving(bool suspended);

    bool isOpen() const { return !closed_; }
    // The port the link came up on; 0 until then.
    int32_t connectedPort() const { return connectedPort_; }
    // Direct or through a proxy; the kind of the link that came up.
    int32_t kind() const { return kind_; }
    // The link runs TLS.
    bool secure() const { return secure_; }
    // The discovered route the link came up through; read once the connection is up.
    const std::optional<ProxyDiscoveryResponse>& route() const { return route_; }
    // "rtmp", or "rtmpt" and "rtmps" for the tunnels.
    const char* protocolName() const;
    // The attempts made, in order ("1935", "proxy:1935", ...), for the connection's log and its tests.
    std::string attempts() const;
    // The status codes the attempts raised (proxy and certificate failures), taken once.
    std::vector<std::string> takeErrors();
    const char* stopReason() const { return reader_.stopReason(); }

    // Whole messages that crossed the link, by direction and by kind (audio type 8, video 9, every
    // other type), with their payload bytes; counted as the reader completes them and as the writer
    // finishes sending them, so handshake and chunk headers are not in them.
    enum Direction : uint8_t { kIn = 0, kOut = 1 };
    enum Kind : uint8_t { kOther = 0, kAudio = 1, kVideo = 2 };
    struct Traffic {
        uint64_t messages = 0;
        uint64_t bytes = 0;
    };
    Traffic traffic(Direction direction, Kind kind) const;

private:
    void connectThread(std::string host, int32_t port);
    bool connectWithProxy(const std::string& host, int32_t port, bool portGiven);
    // Connects through the best discovered route; `refused` when only a route may be used and none came.
    bool connectThroughRoute(const std::string& host, bool& refused);
    // `tlsPreferred` false makes "rtmps:" a tunnel over HTTPS whatever the proxy type.
    bool tryConnect(const std::string& host, int32_t port, Protocol protocol, bool viaProxy, bool tlsPreferred = true);
    bool isTunnel() const { return kind_ == kTunnel || kind_ == kSecureTunnel; }
    bool connectThroughProxy(const std::string& host, int32_t port);
    // Opens the stream unless the transport closed meanwhile, and waits for it.
    bool openStream(const std::string& host, int32_t port, bool secure);
    void queueError(std::string code);
    void sendLoop();
    void receiveLoop();
    size_t readInput(uint8_t* destination, size_t count, bool& more);
    size_t writeOutput(const uint8_t* bytes, size_t count);
    bool flush();
    void markClosed();
    void count(Direction direction, const media::StreamMessage& message);

    // --- ChunkReaderSink: all but user control go to the writer ---
    bool onVersion(uint8_t version) override;
    bool onLegacyHandshake() override;
    bool onS1(const uint8_t* s1, uint32_t duration) override;
    bool onS2(const uint8_t* s2) override;
    bool onAcknowledgementDue(uint32_t sequence) override;
    bool onPeerAcknowledgement(uint32_t sequence) override;
    bool onUserControl(const media::StreamMessage& message) override;
    bool onPeerBandwidth(uint32_t window, uint8_t limitType) override;
    bool onWindowSize(uint32_t window) override;
    bool wakeAfter(bool handled);
    // False without a router: the message stays the caller's.
    bool routeToStream(media::StreamMessage* message);

    Clock clock_;
    StreamMessageQueue& commands_;
    std::mutex routerLock_;
    StreamRouter* router_ = nullptr;
    ChunkReader reader_;
    ChunkWriter writer_;
    player::SocketStream stream_;
    std::unique_ptr<RtmptTunnel> tunnel_;
    std::atomic<bool> pollWanted_ {false};
    ChunkStream* commandChannel_ = nullptr;
    media::StreamMessage* connectCommand_ = nullptr;
    media::StreamMessage* routedConnectCommand_ = nullptr;
    std::optional<ProxyDiscoveryResponse> route_;
    TransportOptions options_;
    std::atomic<int32_t> kind_ {kDirect};
    std::atomic<bool> secure_ {false};
    // Held while the stream opens and while it closes, so a close never misses a stream.
    std::mutex closeLock_;
    std::mutex errorsLock_;
    std::vector<std::string> errors_;
    std::atomic<bool> closed_ {false};
    std::atomic<bool> threadsEnded_ {false};
    std::atomic<int32_t> connectedPort_ {0};
    mutable std::mutex attemptsLock_;
    std::string attempts_;
    std::mutex sendLock_;
    std::condition_variable sendEvent_;
    bool sendWanted_ = false;
    std::mutex suspendLock_;
    std::condition_variable resumeEvent_;
    bool receiveSuspended_ = false;
    std::thread sendThread_;
    std::thread receiveThread_;
    // A read takes what the socket holds, up to 64 KiB: a 4 KiB read cost a wait check and a
    // receive for each 4 KiB of a fast stream.
    uint8_t input_[65536];
    size_t inputLength_ = 0;
    size_t inputConsumed_ = 0;
    // Tunnels post up to twice as much at a time.
    uint8_t output_[8192];
    size_t outputCapacity_ = 4096;
    size_t outputLength_ = 0;
    // Written by one thread each (in by the receive thread, out by the send thread), read by any.
    std::atomic<uint64_t> messageCounts_[2][3] {};
    std::atomic<uint64_t> byteCounts_[2][3] {};
};

} // namespace net::rtmp
