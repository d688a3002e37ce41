#pragma once

#include "platform/host/cfnet/SocketStreamPair.h"
#include "player/core/BufferedSocket.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// The runtime's TLS stream, under the socket policy files that ask for "tls-required": TLS 1.2
// or later over the platform's stream pair, open only once the peer's chain verified against the
// system store (and the host's CA file) and its certificate names the host. Like the plain
// stream socket it is an asynchronous target serviced on the player's thread, where its hooks run.
class SecureStreamSocket : public player::BufferedSocket
{
public:
    static constexpr size_t kReadSize = 65536;

    // Starts the connection; one that cannot start fails at the first service.
    SecureStreamSocket(player::ASyncManager& manager, const std::string& host, int32_t port);

    // One step: the handshake's progress, the waiting bytes sent, at most one read.
    void service();
    // Ends the connection and closes the target; the hooks hear nothing of it.
    void shutdownNow();

protected:
    // Bytes received while connected.
    virtual void onData(const uint8_t* bytes, size_t count) = 0;
    // The connection broke after the handshake (not an orderly end).
    virtual void onBroken() = 0;
    void onProgress(uint32_t, int32_t) override {}

private:
    int32_t send(const uint8_t* bytes, uint32_t count) override;
    void closeTransport(int32_t) override { pair_.close(); }

    cfnet::SocketStreamPair pair_;
    bool failed_ = false;
};

} // namespace platform
