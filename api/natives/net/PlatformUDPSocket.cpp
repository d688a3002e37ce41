#include "api/natives/net/PlatformUDPSocket.h"

#include "api/natives/net/DatagramSocketBackend.h"

#include "player/core/CorePlayer.h"
#include "player/core/NetworkASyncMessageImpl.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace api {

namespace {

constexpr size_t kLargestDatagram = 65536;
constexpr int kReceiveWaitMs = 100;

class DatagramMessage final : public player::NetworkASyncMessageImpl {
public:
    void deliver(player::NetworkASync* target) override
    {
        static_cast<PlatformUDPSocket*>(target)->deliverDatagram(bytes.data(), bytes.size(), source, sourcePort, destination,
                                                                 destinationPort);
    }

    std::vector<uint8_t> bytes;
    std::string source;
    int32_t sourcePort = 0;
    std::string destination;
    int32_t destinationPort = 0;
};

class ErrorMessage final : public player::NetworkASyncMessageImpl {
public:
    explicit ErrorMessage(int32_t errorId) : errorId_(errorId) {}
    void deliver(player::NetworkASync* target) override { static_cast<PlatformUDPSocket*>(target)->deliverError(errorId_); }

private:
    int32_t errorId_;
};

bool describe(const sockaddr* address, socklen_t length, std::string& text, int32_t& port)
{
    char host[NI_MAXHOST];
    char service[NI_MAXSERV];
    if (getnameinfo(address, length, host, sizeof host, service, sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return false;
    text = host;
    port = int32_t(std::strtol(service, nullptr, 10));
    return true;
}

bool ownAddress(int descriptor, std::string& text, int32_t& port)
{
    sockaddr_storage address {};
    socklen_t length = sizeof address;
    return descriptor >= 0 && getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
           describe(reinterpret_cast<sockaddr*>(&address), length, text, port);
}

bool peerAddress(int descriptor, std::string& text, int32_t& port)
{
    sockaddr_storage address {};
    socklen_t length = sizeof address;
    return descriptor >= 0 && getpeername(descriptor, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
           describe(reinterpret_cast<sockaddr*>(&address), length, text, port);
}

bool isInternetFamily(int family)
{
    return family == AF_INET || family == AF_INET6;
}

} // namespace

PlatformUDPSocket::PlatformUDPSocket(player::CorePlayer& player, DatagramSocketBackend* backend)
    : NetworkASync(player.asyncManager(), &player), backend_(backend)
{
    idle = false;
}

PlatformUDPSocket::~PlatformUDPSocket()
{
    stopReceiving();
    closeDescriptor();
    if (DatagramSocketBackend* backend = backend_) {
        backend_ = nullptr;
        backend->socketWentAway();
    }
}

bool PlatformUDPSocket::bind(const addrinfo* addresses)
{
    for (const addrinfo* entry = addresses; entry; entry = entry->ai_next) {
        if (!isInternetFamily(entry->ai_family))
            continue;
        const int descriptor = ::socket(entry->ai_family, entry->ai_socktype, entry->ai_protocol);
        if (descriptor < 0)
            continue;
        const int on = 1;
        const bool usable =
            (entry->ai_family != AF_INET6 || setsockopt(descriptor, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) == 0) &&
            fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) | O_NONBLOCK) == 0 &&
            ::bind(descriptor, entry->ai_addr, entry->ai_addrlen) == 0;
        if (usable) {
            descriptor_ = descriptor;
            return true;
        }
        ::close(descriptor);
    }
    return false;
}

bool PlatformUDPSocket::connect(const addrinfo* addresses)
{
    for (const addrinfo* entry = addresses; entry; entry = entry->ai_next) {
        if (::connect(descriptor_, entry->ai_addr, entry->ai_addrlen) == 0)
            return true;
    }
    return false;
}

PlatformUDPSocket::SendResult PlatformUDPSocket::send(const uint8_t* bytes, size_t length, const addrinfo* addresses)
{
    if (!addresses) {
        if (::send(descriptor_, bytes, length, 0) >= 0)
            return SendResult::sent;
        return errno == EMSGSIZE ? SendResult::tooLong : SendResult::failed;
    }
    for (const addrinfo* entry = addresses; entry; entry = entry->ai_next) {
        if (::sendto(descriptor_, bytes, length, 0, entry->ai_addr, entry->ai_addrlen) >= 0)
            return SendResult::sent;
        if (errno == EMSGSIZE)
            return SendResult::tooLong;
    }
    return SendResult::failed;
}

void PlatformUDPSocket::startReceiving()
{
    if (receiver_.joinable() || descriptor_ < 0)
        return;
    stopRequested_ = false;
    receiver_ = std::thread([this] { receiveLoop(); });
}

void PlatformUDPSocket::receiveLoop()
{
    std::vector<uint8_t> buffer(kLargestDatagram);
    std::string local;
    int32_t localPort = 0;
    ownAddress(descriptor_, local, localPort);
    while (!stopRequested_) {
        pollfd waiting {descriptor_, POLLIN, 0};
        if (poll(&waiting, 1, kReceiveWaitMs) <= 0 || !(waiting.revents & POLLIN))
            continue;
        sockaddr_storage sender {};
        socklen_t senderLength = sizeof sender;
        const ssize_t received =
            ::recvfrom(descriptor_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&sender), &senderLength);
        if (received <= 0)
            continue;
        auto* message = new DatagramMessage;
        message->bytes.assign(buffer.begin(), buffer.begin() + received);
        describe(reinterpret_cast<sockaddr*>(&sender), senderLength, message->source, message->sourcePort);
        message->destination = local;
        message->destinationPort = localPort;
        postMessage(message);
    }
}

void PlatformUDPSocket::stopReceiving()
{
    if (!receiver_.joinable())
        return;
    // The loop looks at the request at least every receive wait, so the join is short.
    stopRequested_ = true;
    receiver_.join();
}

void PlatformUDPSocket::closeDescriptor()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
    descriptor_ = -1;
}

void PlatformUDPSocket::shutDown()
{
    stopReceiving();
    closeDescriptor();
    backend_ = nullptr;
    idle = true;
    if (!closed)
        close();
}

void PlatformUDPSocket::cancel(int, int)
{
    // Without a backend the socket was withdrawn already.
    if (DatagramSocketBackend* backend = backend_)
        backend->shutDown();
}

int PlatformUDPSocket::family() const
{
    sockaddr_storage address {};
    socklen_t length = sizeof address;
    if (descriptor_ < 0 || getsockname(descriptor_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return AF_UNSPEC;
    return address.ss_family;
}

std::string PlatformUDPSocket::localAddress() const
{
    std::string text;
    int32_t port = 0;
    return ownAddress(descriptor_, text, port) ? text : std::string();
}

int32_t PlatformUDPSocket::localPort() const
{
    std::string text;
    int32_t port = 0;
    return ownAddress(descriptor_, text, port) ? port : 0;
}

std::string PlatformUDPSocket::remoteAddress() const
{
    std::string text;
    int32_t port = 0;
    return peerAddress(descriptor_, text, port) ? text : std::string();
}

int32_t PlatformUDPSocket::remotePort() const
{
    std::string text;
    int32_t port = 0;
    return peerAddress(descriptor_, text, port) ? port : 0;
}

void PlatformUDPSocket::deliverDatagram(const uint8_t* bytes, size_t length, const std::string& source, int32_t sourcePort,
                                        const std::string& destination, int32_t destinationPort)
{
    if (backend_)
        backend_->deliverDatagram(bytes, length, source, sourcePort, destination, destinationPort);
}

void PlatformUDPSocket::deliverError(int32_t errorId)
{
    if (backend_)
        backend_->deliverError(errorId);
}

void PlatformUDPSocket::postError(int32_t errorId)
{
    postMessage(new ErrorMessage(errorId));
}

} // namespace api
