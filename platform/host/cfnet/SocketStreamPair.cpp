#include "platform/host/cfnet/SocketStreamPair.h"

#include "platform/host/core/Host.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::cfnet {

namespace {

bool pollFor(int fd, short events)
{
    pollfd entry{fd, events, 0};
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & (events | POLLERR | POLLHUP));
}

std::string openSslError(const char* what)
{
    char text[256];
    unsigned long code = ERR_get_error();
    ERR_error_string_n(code, text, sizeof text);
    return std::string(what) + ": " + (code ? text : "unknown");
}

bool isAddressLiteral(const std::string& host)
{
    in6_addr address;
    return ::inet_pton(AF_INET, host.c_str(), &address) == 1 || ::inet_pton(AF_INET6, host.c_str(), &address) == 1;
}

SocketStreamPair::TlsFailure failureOf(long verify)
{
    using Failure = SocketStreamPair::TlsFailure;
    switch (verify) {
    case X509_V_OK:
        return Failure::handshakeFailed;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return Failure::expired;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return Failure::principalMismatch;
    case X509_V_ERR_CERT_REVOKED:
        return Failure::revoked;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
        return Failure::untrustedSigner;
    default:
        return Failure::invalid;
    }
}

} // namespace

SocketStreamPair::SocketStreamPair(std::string host, uint16_t port) : host_(std::move(host)), port_(port) {}

SocketStreamPair::~SocketStreamPair()
{
    close();
}

void SocketStreamPair::fail(std::string reason)
{
    error_ = std::move(reason);
    status_ = Status::error;
}

bool SocketStreamPair::open()
{
    if (status_ != Status::notOpen)
        return false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    std::string port = std::to_string(port_);
    if (::getaddrinfo(host_.c_str(), port.c_str(), &hints, &addresses_) != 0 || !addresses_) {
        addresses_ = nullptr;
        fail("cannot resolve " + host_);
        return false;
    }
    next_ = addresses_;
    if (!connectNext()) {
        fail("cannot connect to " + host_ + ": " + error_);
        return false;
    }
    status_ = Status::opening;
    return true;
}

bool SocketStreamPair::connectNext()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    for (; next_; next_ = next_->ai_next) {
        fd_ = ::socket(next_->ai_family, next_->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, next_->ai_protocol);
        if (fd_ < 0) {
            error_ = std::strerror(errno);
            continue;
        }
        if (::connect(fd_, next_->ai_addr, next_->ai_addrlen) == 0 || errno == EINPROGRESS) {
            next_ = next_->ai_next;
            return true;
        }
        error_ = std::strerror(errno);
        ::close(fd_);
        fd_ = -1;
    }
    return false;
}

SocketStreamPair::Status SocketStreamPair::status()
{
    if (status_ != Status::opening)
        return status_;
    if (!connected_) {
        if (!pollFor(fd_, POLLOUT))
            return status_;
        int socketError = 0;
        socklen_t size = sizeof socketError;
        if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &socketError, &size) != 0)
            socketError = errno;
        if (socketError != 0) {
            error_ = std::strerror(socketError);
            if (!connectNext())
                fail("connect: " + error_);
            return status_;
        }
        connected_ = true;
        ::freeaddrinfo(addresses_);
        addresses_ = next_ = nullptr;
        if (!secure_) {
            status_ = Status::open;
            return status_;
        }
    }
    advanceHandshake();
    return status_;
}

void SocketStreamPair::advanceHandshake()
{
    if (!ssl_) {
        context_ = SSL_CTX_new(TLS_client_method());
        if (!context_) {
            tlsFailure_ = TlsFailure::setupFailed;
            fail(openSslError("TLS context"));
            return;
        }
        SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
        SSL_CTX_set_default_verify_paths(context_);
        const host::Host* running = host::Host::current();
        if (running && !running->config().caFile.empty())
            SSL_CTX_load_verify_locations(context_, running->config().caFile.c_str(), nullptr);
        SSL_CTX_set_verify(context_, probe_ ? SSL_VERIFY_NONE : SSL_VERIFY_PEER, nullptr);
        ssl_ = SSL_new(context_);
        // An address names no server: its certificate must carry the address, and no name is sent.
        const bool named = ssl_ && (isAddressLiteral(host_)
                                        ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), host_.c_str()) == 1
                                        : SSL_set1_host(ssl_, host_.c_str()) == 1 && SSL_set_tlsext_host_name(ssl_, host_.c_str()) == 1);
        if (!named || SSL_set_fd(ssl_, fd_) != 1) {
            tlsFailure_ = TlsFailure::setupFailed;
            fail(openSslError("TLS set-up"));
            return;
        }
    }
    int result = SSL_connect(ssl_);
    if (result == 1) {
        status_ = Status::open;
        return;
    }
    int reason = SSL_get_error(ssl_, result);
    if (reason == SSL_ERROR_WANT_READ || reason == SSL_ERROR_WANT_WRITE)
        return;
    long verify = SSL_get_verify_result(ssl_);
    tlsFailure_ = failureOf(verify);
    fail(verify != X509_V_OK ? std::string("certificate: ") + X509_verify_cert_error_string(verify)
                             : openSslError("TLS handshake"));
}

long SocketStreamPair::peerVerifyResult() const
{
    return ssl_ && status_ == Status::open ? SSL_get_verify_result(ssl_) : X509_V_ERR_UNSPECIFIED;
}

std::string SocketStreamPair::peerPublicKeyPin() const
{
    if (!ssl_ || status_ != Status::open)
        return {};
    X509* certificate = SSL_get0_peer_certificate(ssl_);
    unsigned char* der = nullptr;
    const int length = certificate ? i2d_PUBKEY(X509_get0_pubkey(certificate), &der) : -1;
    if (length <= 0)
        return {};
    unsigned char digest[SHA256_DIGEST_LENGTH];
    unsigned int digestLength = 0;
    const bool digested = EVP_Digest(der, size_t(length), digest, &digestLength, EVP_sha256(), nullptr) == 1;
    OPENSSL_free(der);
    if (!digested)
        return {};
    unsigned char text[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
    EVP_EncodeBlock(text, digest, int(digestLength));
    return "sha256//" + std::string(reinterpret_cast<const char*>(text));
}

bool SocketStreamPair::startSecurity(const std::string& host)
{
    if (status() != Status::open || secure_)
        return false;
    secure_ = true;
    host_ = host;
    status_ = Status::opening;
    return true;
}

bool SocketStreamPair::hasBytesAvailable()
{
    if (status() != Status::open)
        return false;
    return (ssl_ && SSL_pending(ssl_) > 0) || pollFor(fd_, POLLIN);
}

int64_t SocketStreamPair::read(uint8_t* buffer, size_t length)
{
    if (status() != Status::open)
        return status_ == Status::atEnd ? 0 : -1;
    if (ssl_) {
        size_t got = 0;
        if (SSL_read_ex(ssl_, buffer, length, &got) == 1)
            return int64_t(got);
        int reason = SSL_get_error(ssl_, 0);
        if (reason == SSL_ERROR_WANT_READ || reason == SSL_ERROR_WANT_WRITE)
            return 0;
        if (reason == SSL_ERROR_ZERO_RETURN) {
            status_ = Status::atEnd;
            return 0;
        }
        fail(openSslError("TLS read"));
        return -1;
    }
    ssize_t got = ::recv(fd_, buffer, length, 0);
    if (got > 0)
        return got;
    if (got == 0) {
        status_ = Status::atEnd;
        return 0;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK)
        return 0;
    fail(std::string("read: ") + std::strerror(errno));
    return -1;
}

void SocketStreamPair::waitReadable(int descriptor, int32_t timeoutMs)
{
    pollfd entry{descriptor, POLLIN, 0};
    ::poll(&entry, 1, descriptor >= 0 ? timeoutMs : 0);
}

bool SocketStreamPair::canAcceptBytes()
{
    return status() == Status::open && pollFor(fd_, POLLOUT);
}

int64_t SocketStreamPair::write(const uint8_t* bytes, size_t length)
{
    if (status() != Status::open)
        return -1;
    if (ssl_) {
        size_t written = 0;
        if (SSL_write_ex(ssl_, bytes, length, &written) == 1)
            return int64_t(written);
        int reason = SSL_get_error(ssl_, 0);
        if (reason == SSL_ERROR_WANT_READ || reason == SSL_ERROR_WANT_WRITE)
            return 0;
        fail(openSslError("TLS write"));
        return -1;
    }
    ssize_t written = ::send(fd_, bytes, length, MSG_NOSIGNAL);
    if (written >= 0)
        return written;
    if (errno == EAGAIN || errno == EWOULDBLOCK)
        return 0;
    fail(std::string("write: ") + std::strerror(errno));
    return -1;
}

void SocketStreamPair::close()
{
    if (ssl_) {
        if (status_ == Status::open)
            SSL_shutdown(ssl_);
        SSL_free(ssl_);
        ssl_ = nullptr;
    }
    if (context_) {
        SSL_CTX_free(context_);
        context_ = nullptr;
    }
    if (fd_ >= 0) {
        // Wakes a reader waiting on the descriptor before it goes.
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        fd_ = -1;
    }
    if (addresses_) {
        ::freeaddrinfo(addresses_);
        addresses_ = next_ = nullptr;
    }
    if (status_ != Status::notOpen)
        status_ = Status::closed;
}

} // namespace platform::cfnet
