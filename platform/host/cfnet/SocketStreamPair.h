#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;
struct addrinfo;

namespace platform::cfnet {

// The read and write stream pair of one TCP connection, opened without blocking: the addresses a
// host name resolves to (IPv6 and IPv4, in the resolver's order) are tried in turn until one
// connects. With the
// negotiated security level the connection speaks TLS 1.2 or later and is open only once the
// peer's chain verified against the system store (and the host's CA file) and its certificate
// names the host.
class SocketStreamPair
{
public:
    enum class Status { notOpen, opening, open, atEnd, closed, error };
    // Why a TLS connection failed to open.
    enum class TlsFailure { none, setupFailed, expired, invalid, principalMismatch, revoked, untrustedSigner, handshakeFailed };

    SocketStreamPair(std::string host, uint16_t port);
    ~SocketStreamPair();
    SocketStreamPair(const SocketStreamPair&) = delete;
    SocketStreamPair& operator=(const SocketStreamPair&) = delete;

    // Starts the connection; false when the host cannot be resolved or none of its addresses
    // can be connected to at once.
    bool open();
    // Before open: the connection negotiates TLS and verifies the peer.
    void setNegotiatedSecurity() { secure_ = true; }
    // On an open plain connection (one a proxy tunnels): TLS starts over it, and the peer's
    // certificate must name `host`. False when the connection is not open and plain.
    bool startSecurity(const std::string& host);
    // Before open: TLS as setNegotiatedSecurity, but the handshake completes whatever the peer's
    // chain, whose verdict peerVerifyResult then gives. Only for asking the user about a server:
    // such a connection carries no data.
    void setUnverifiedProbe() { secure_ = probe_ = true; }
    // The X509_V_* verdict on the peer's chain and name once the handshake completed.
    long peerVerifyResult() const;
    // The peer certificate's public key as a pin: "sha256//" and the base64 of the SHA-256 of its
    // DER SubjectPublicKeyInfo; empty before a completed handshake.
    std::string peerPublicKeyPin() const;

    // Advances a connection in progress without blocking.
    Status status();
    bool hasBytesAvailable();
    // Bytes read, 0 at the end of the stream, -1 on error.
    int64_t read(uint8_t* buffer, size_t length);
    bool canAcceptBytes();
    // Waits up to `timeoutMs` for bytes (or the end) on an open connection, without the caller's
    // lock: `descriptor` is read under it, and a close meanwhile ends the wait.
    int descriptor() const { return fd_; }
    static void waitReadable(int descriptor, int32_t timeoutMs);
    // Bytes written, -1 on error.
    int64_t write(const uint8_t* bytes, size_t length);
    void close();

    // The reason of the last failure, for logs.
    const std::string& error() const { return error_; }
    TlsFailure tlsFailure() const { return tlsFailure_; }

private:
    void fail(std::string reason);
    void advanceHandshake();
    // Starts connecting to the next address not yet tried; false when none is left.
    bool connectNext();

    std::string host_;
    uint16_t port_;
    addrinfo* addresses_ = nullptr;
    addrinfo* next_ = nullptr;
    int fd_ = -1;
    bool secure_ = false;
    bool probe_ = false;
    bool connected_ = false;
    Status status_ = Status::notOpen;
    SSL_CTX* context_ = nullptr;
    SSL* ssl_ = nullptr;
    std::string error_;
    TlsFailure tlsFailure_ = TlsFailure::none;
};

} // namespace platform::cfnet
