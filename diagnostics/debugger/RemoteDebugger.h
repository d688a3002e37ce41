#pragma once

#include "diagnostics/debugger/DebuggerEvents.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace diag {

// The one TCP connection to the debugger client. A thread of its own reads it, splits the bytes
// into messages and routes them; sends come from the players' threads under a lock.
class RemoteDebugger
{
public:
    // A connection attempt gives up after this long: a host that drops packets must not hold the
    // player's first frame for minutes.
    static constexpr uint32_t kConnectTimeoutMs = 3000;

    // Receives each message and the end of the connection, on the reading thread.
    class Router
    {
    public:
        virtual void route(DebuggerEvent event) = 0;

    protected:
        ~Router() = default;
    };

    explicit RemoteDebugger(Router& router) : router_(router) {}
    // Closes the connection and joins the reading thread.
    ~RemoteDebugger();
    RemoteDebugger(const RemoteDebugger&) = delete;
    RemoteDebugger& operator=(const RemoteDebugger&) = delete;

    // Connects on the calling thread; true once connected and reading.
    bool connectTo(const std::string& host, int32_t port, uint32_t timeoutMs = kConnectTimeoutMs);
    // Takes over a connection accepted elsewhere.
    bool adopt(int32_t descriptor);
    // False when not connected or the peer is gone.
    bool send(const uint8_t* bytes, size_t count);
    // Ends the connection without a closed event; nothing when there is none.
    void close();
    bool isConnected() const { return connected_.load(std::memory_order_acquire); }

private:
    void startReading(int32_t descriptor);
    void readLoop();
    void stopReader();

    Router& router_;
    std::mutex sendLock_;
    std::atomic<int32_t> descriptor_ {-1};
    std::atomic<bool> connected_ {false};
    std::atomic<bool> stopping_ {false};
    std::thread reader_;
};

// Listens on host:port for one debugger and accepts it, waiting at most timeoutMs (negative:
// no limit). The accepted descriptor, -1 when none came, or -2 when the port cannot be listened on.
int32_t acceptDebuggerConnection(const std::string& host, int32_t port, int32_t timeoutMs);
constexpr int32_t kListenFailed = -2;

} // namespace diag
