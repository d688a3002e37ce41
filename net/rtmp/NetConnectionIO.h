#pragma once

#include "net/rtmp/ChunkReader.h"
#include "net/rtmp/ChunkReaderSink.h"
#include "net/rtmp/ChunkWriter.h"
#include "player/core/SocketStream.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace media {
class StreamMessage;
}

namespace net::rtmp {

class StreamMessageQueue;

// The transport of one RTMP connection: a TCP stream, the chunk reader on a receive thread and
// the chunk writer on a send thread. The send thread first tries the ports in turn, hands the
// connect command to the command queue once the link is up, and then sends what the writer's
// channels give; the receive thread assembles messages and leaves the connection's own (stream 0)
// in the command queue for the player's thread. Closed is final: a new connect needs a new one.
class NetConnectionIO final : private ChunkReaderSink {
public:
    using Clock = std::function<uint32_t()>;

    static constexpr int32_t kConnectTimeoutMs = 10000;

    NetConnectionIO(Clock clock, StreamMessageQueue& commands);
    // Closes and waits for both threads.
    ~NetConnectionIO() override;
    NetConnectionIO(const NetConnectionIO&) = delete;
    NetConnectionIO& operator=(const NetConnectionIO&) = delete;

    // The writer's channel for the command queue; the caller adds its other channels alike.
    ChunkWriter& writer() { return writer_; }
    // Connects on the send thread: to `port`, or without one to 1935, 443 and 80 in turn. Takes
    // the connect command.
    void start(const std::string& host, int32_t port, media::StreamMessage* connectCommand);
    void close();
    // Wakes the send loop: work is queued.
    void wake();

    bool isOpen() const { return !closed_; }
    // The port the link came up on; 0 until then.
    int32_t connectedPort() const { return connectedPort_; }
    // The ports tried, in order, for the connection's log and its tests.
    std::string attempts() const;
    const char* stopReason() const { return reader_.stopReason(); }

private:
    void connectThread(std::string host, int32_t port);
    void sendLoop();
    void receiveLoop();
    size_t readInput(uint8_t* destination, size_t count, bool& more);
    size_t writeOutput(const uint8_t* bytes, size_t count);
    bool flush();
    void markClosed();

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

    StreamMessageQueue& commands_;
    ChunkReader reader_;
    ChunkWriter writer_;
    player::SocketStream stream_;
    ChunkStream* commandChannel_ = nullptr;
    media::StreamMessage* connectCommand_ = nullptr;
    std::atomic<bool> closed_ {false};
    std::atomic<int32_t> connectedPort_ {0};
    mutable std::mutex attemptsLock_;
    std::string attempts_;
    std::mutex sendLock_;
    std::condition_variable sendEvent_;
    bool sendWanted_ = false;
    std::thread sendThread_;
    std::thread receiveThread_;
    uint8_t input_[4096];
    size_t inputLength_ = 0;
    size_t inputConsumed_ = 0;
    uint8_t output_[4096];
    size_t outputLength_ = 0;
};

} // namespace net::rtmp
