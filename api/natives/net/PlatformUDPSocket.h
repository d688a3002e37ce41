#pragma once

#include "player/core/ASyncOwner.h"
#include "player/core/NetworkASync.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

struct addrinfo;

namespace api {

class DatagramSocketBackend;

// The descriptor of a DatagramSocket, with the thread that receives on it. It is a message
// target of its player: datagrams and late errors reach the main thread through the player's
// queue, and only the player's message manager deletes it, once its backend has let it go. When
// the movie that made it is stopped, the socket is withdrawn through its backend, which so lets
// go of it before the manager may delete it.
class PlatformUDPSocket final : public player::NetworkASync, private player::ASyncAuxiliary {
public:
    enum class SendResult { sent, tooLong, failed };

    PlatformUDPSocket(player::CorePlayer& player, DatagramSocketBackend* backend);
    ~PlatformUDPSocket() override;

    // The first address of the list that a descriptor of its family binds to.
    bool bind(const addrinfo* addresses);
    bool connect(const addrinfo* addresses);
    // To the connected peer when addresses is null.
    SendResult send(const uint8_t* bytes, size_t length, const addrinfo* addresses);
    void startReceiving();
    // Stops the receive thread, closes the descriptor and leaves the backend; the socket is then
    // the message manager's to delete.
    void shutDown();

    player::ASyncAuxiliary* auxiliary() override { return this; }

    int family() const;
    std::string localAddress() const;
    int32_t localPort() const;
    std::string remoteAddress() const;
    int32_t remotePort() const;

    // Main thread, from the queue.
    void deliverDatagram(const uint8_t* bytes, size_t length, const std::string& source, int32_t sourcePort,
                         const std::string& destination, int32_t destinationPort);
    void deliverError(int32_t errorId);
    void postError(int32_t errorId);

private:
    void cancel(int reason, int detail) override;
    void receiveLoop();
    void stopReceiving();
    void closeDescriptor();

    DatagramSocketBackend* backend_;
    int descriptor_ = -1;
    std::thread receiver_;
    std::atomic<bool> stopRequested_ {false};
};

} // namespace api
