#pragma once

#include "platform/ios/base/PlatformEvent.h"
#include "platform/ios/base/SocketPrimitives.h"
#include "platform/ios/base/TSafeThread.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// One TCP stream of the runtime. The attempt (resolution and connect) runs on a worker thread;
// state changes, sending, receiving and the hooks happen on the main thread in service().
class StreamSocket
{
public:
    enum State : int32_t { kClosed = 0, kResolving = 1, kConnecting = 2, kConnected = 3 };
    enum DataKind : int32_t { kDataReceived = 0, kReceiveError = 1 };
    static constexpr int32_t kThreadKind = 112;
    static constexpr int32_t kConnectTimeoutMs = 15000;
    static constexpr int32_t kNoPendingState = -1;

    // The content version picks the receive size: 1024 bytes up to version 8, 65536 after.
    explicit StreamSocket(int32_t contentVersion);
    // A connection a server socket accepted, connected and non-blocking.
    StreamSocket(int32_t contentVersion, int32_t descriptor);
    virtual ~StreamSocket();
    StreamSocket(const StreamSocket&) = delete;
    StreamSocket& operator=(const StreamSocket&) = delete;

    // False unless closed.
    bool connect(const std::string& host, int32_t port);
    bool connectToAddress(const SocketAddress& address, const std::string& host, int32_t port);
    virtual void service();
    void shutdownNow();

    // Bytes go out at the next service, or at flushSendStream.
    void queueSend(const uint8_t* bytes, size_t count);
    virtual void flushSendStream();
    size_t bytesQueued() const { return sendStream_.size() - sendOffset_; }

    State state() const { return state_; }
    // Closed and no worker runs: the owner may delete it.
    bool isClosedAndIdle() const { return targetClosed_ && workerDone_.load(std::memory_order_acquire); }
    bool targetClosed() const { return targetClosed_; }
    bool attemptRunning() const { return !workerDone_.load(std::memory_order_acquire); }
    const std::string& host() const { return host_; }
    int32_t port() const { return port_; }
    const SocketAddress& address() const { return address_; }
    bool localAddressText(std::string* text, int32_t* family) const { return tcp_.localAddressText(text, family); }
    bool peerAddressText(std::string* text, int32_t* family) const { return tcp_.peerAddressText(text, family); }
    int32_t localPort() const { return tcp_.localPort(); }
    int32_t peerPort() const { return tcp_.peerPort(); }

protected:
    // 0 connected, 1 the attempt failed.
    virtual void onConnectResult(int32_t) {}
    virtual void onClosed() {}
    virtual void onSendProgress(size_t, size_t) {}
    virtual void onData(int32_t kind, const uint8_t* buffer, size_t length) = 0;
    virtual int32_t sendRaw(const uint8_t* buffer, int32_t length) { return tcp_.send(buffer, length); }
    void setState(int32_t state, bool quiet);

private:
    static void connectWorker(void* self);
    void startWorker();

    int32_t contentVersion_;
    TSafeThread worker_ {kThreadKind};
    std::atomic<bool> workerDone_ {true};
    bool byAddress_ = false;
    TcpSocket tcp_;
    std::string host_;
    SocketAddress address_;
    int32_t port_ = -1;
    // The worker's one hand-over: stored last, after the address and the descriptor.
    std::atomic<int32_t> pendingState_ {kNoPendingState};
    std::atomic<int32_t> connectStartTick_ {0};
    std::atomic<bool> workerStarted_ {false};
    PlatformEvent event_;
    State state_ = kClosed;
    bool targetClosed_ = false;
    std::vector<uint8_t> sendStream_;
    size_t sendOffset_ = 0;
    size_t sendTotal_ = 0;
};

// Services each open socket once, in order.
void serviceStreamSockets(StreamSocket* const* sockets, size_t count);

} // namespace platform
