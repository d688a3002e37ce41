#pragma once

#include "net/SocketEngine.h"
#include "player/core/ASyncManager.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

class SecureStream;

// The player's stream sockets over the platform's stream socket: connections attempted on
// workers, accepted on listener threads, and every call to their clients made from service(),
// which the player runs each frame on its own thread.
class DeviceSocketEngine final : public net::SocketEngine
{
public:
    // The content version, read at each connection, picks how much one service reads.
    explicit DeviceSocketEngine(std::function<int32_t()> contentVersion);
    ~DeviceSocketEngine() override;
    DeviceSocketEngine(const DeviceSocketEngine&) = delete;
    DeviceSocketEngine& operator=(const DeviceSocketEngine&) = delete;

    std::unique_ptr<net::SocketConnection> connect(const std::string& host, int32_t port, bool secure,
                                                   net::SocketClient& client) override;
    std::unique_ptr<net::ListeningSocket> bind(const std::string& address, int32_t port, BindFailure* why) override;

    // Services the open streams once each, then hands accepted connections to their listeners'
    // clients, then deletes the streams whose connections went.
    void service();
    // Connections whose handles are still held.
    size_t streamCount() const;

    class Stream;
    class Connection;
    class Listener;

private:
    friend class Connection;
    friend class Listener;

    void forget(Listener* listener);

    std::function<int32_t()> contentVersion_;
    // Owns the streams: deleted by its sweep, or at the engine's end.
    player::ASyncManager manager_;
    std::vector<Stream*> streams_;
    std::vector<SecureStream*> secure_;
    std::vector<Listener*> listeners_;
};

} // namespace platform
