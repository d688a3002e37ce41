#pragma once

#include "platform/ios/base/PlatformEvent.h"
#include "platform/ios/base/SocketPrimitives.h"
#include "platform/ios/base/TSafeThread.h"
#include "player/core/BufferedSocket.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace player {
class ASyncManager;
class CorePlayer;
} // namespace player

namespace platform {

// One TCP stream of the runtime, an asynchronous target of its manager. The attempt (resolution
// and connect) runs on a worker thread; state changes, sending, receiving and the hooks happen
// on the main thread in service(). The manager deletes it once it is closed and no worker runs.
class StreamSocket : public player::BufferedSocket
{
public:
    enum DataKind : int32_t { kDataReceived = 0, kReceiveError = 1 };
    static constexpr int32_t kThreadKind = 112;
    static constexpr int32_t kConnectTimeoutMs = 15000;
    static constexpr int32_t kNoPendingState = -1;

    // The content version picks the receive size: 1024 bytes up to version 8, 65536 after.
    StreamSocket(player::ASyncManager& manager, player::CorePlayer* player, int32_t contentVersion);
    // A connection a server socket accepted, connected and non-blocking.
    StreamSocket(player::ASyncManager& manager, player::CorePlayer* player, int32_t contentVersion, int32_t descriptor);
    ~StreamSocket() override;

    player::NetworkASync* asStreamSocket() override { return this; }

    // False unless closed.
    bool connect(const std::string& host, int32_t port);
    bool connectToAddress(const SocketAddress& address, const std::string& host, int32_t port);
    virtual void service();
    void shutdownNow();

    bool attemptRunning() const { return !idle.load(std::memory_order_acquire); }
    const std::string& host() const { return host_; }
    int32_t port() const { return port_; }
    const SocketAddress& address() const { return address_; }
    bool localAddressText(std::string* text, int32_t* family) const { return tcp_.localAddressText(text, family); }
    bool peerAddressText(std::string* text, int32_t* family) const { return tcp_.peerAddressText(text, family); }
    int32_t localPort() const { return tcp_.localPort(); }
    int32_t peerPort() const { return tcp_.peerPort(); }

protected:
    // failed false: connected; true: the attempt failed.
    void onConnectResult(bool) override {}
    void onClosed() override {}
    void onProgress(uint32_t, int32_t) override {}
    virtual void onData(int32_t kind, const uint8_t* buffer, size_t length) = 0;
    int32_t send(const uint8_t* bytes, uint32_t count) override { return tcp_.send(bytes, int32_t(count)); }
    void closeTransport(int32_t) override { shutdownNow(); }

private:
    static void connectWorker(void* self);
    void startWorker();

    int32_t contentVersion_;
    TSafeThread worker_ {kThreadKind};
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
};

// Services each open stream socket of the manager (of the player, when one is given), in order.
void serviceStreamSockets(player::ASyncManager& manager, player::CorePlayer* player);

} // namespace platform
