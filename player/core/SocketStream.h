#pragma once

#include "player/PlatformCriticalSection.h"

#include <cstdint>

namespace platform::cfnet {
class SocketStreamPair;
}

namespace player {

// A TCP connection over the platform's stream pair, read and written from network threads.
class SocketStream
{
public:
    static constexpr int32_t kSecureConnected = 10;
    static constexpr int32_t kPollMs = 20;
    static constexpr int32_t kOpenPollMs = 2;

    SocketStream() = default;
    ~SocketStream();
    SocketStream(const SocketStream&) = delete;
    SocketStream& operator=(const SocketStream&) = delete;

    bool connect(const char* host, int32_t port);
    // TLS 1.2 or later with the peer's chain and host name verified; 10 once the connection is
    // under way, 0 on failure. A request for the retired SSL 3 protocol is ignored.
    int32_t connectSecure(const char* host, int32_t port, bool enableSSLv3 = false);
    // On an open plain connection: TLS over it, the peer's certificate naming `host`. False when
    // the connection is not open.
    bool startSecure(const char* host);
    // Why a TLS connection did not open: 1 the TLS library failed, 2 an expired certificate, 3 an
    // invalid one, 4 one for another host, 5 a revoked one, 6 an untrusted signer, 7 a failed
    // handshake; 0 when TLS did not fail.
    int32_t secureFailure();
    // Bytes read; 0 when none are there yet (after waiting up to 20 ms for some); -1 without a
    // stream, or when it closed or failed. Waits in 20 ms steps while the connection is still opening.
    int32_t read(uint8_t* buffer, int32_t length);
    // True once the connection (and its TLS handshake) is open; false when it failed, closed or
    // is still opening after the time-out.
    bool waitUntilOpen(int32_t timeoutMs);
    // Bytes written; 0 while the stream accepts none; -1 without a stream or on error.
    int32_t write(const uint8_t* bytes, int32_t length);
    int32_t close();

    // This platform knows no interface or address details of a stream.
    const char* localAddress() const { return nullptr; }
    const char* remoteAddress() const { return nullptr; }
    int32_t interfaceCount() const { return 0; }

private:
    bool open(const char* host, int32_t port, bool secure);

    platform::cfnet::SocketStreamPair* streams_ = nullptr;
    PlatformCriticalSection lock_;
};

} // namespace player
