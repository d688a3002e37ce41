#include "net/rtmp/ProxyDiscovery.h"

#include <netdb.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace net::rtmp {

namespace {

constexpr size_t kDatagramBytes = 1024;

int broadcastSocket(int family)
{
    const int descriptor = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return -1;
    const int on = 1;
    ::setsockopt(descriptor, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    return descriptor;
}

bool sendAll(int descriptor, const std::vector<uint8_t>& bytes, const sockaddr* to, socklen_t length)
{
    return ::sendto(descriptor, bytes.data(), bytes.size(), 0, to, length) == ssize_t(bytes.size());
}

} // namespace

ProxyDiscovery::ProxyDiscovery(std::function<uint32_t()> noise) : noise_(std::move(noise)) {}

ProxyDiscovery::~ProxyDiscovery()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        closeSockets();
    }
    for (std::thread& thread : threads_)
        thread.join();
    // Only now: a descriptor closed under a running receive could be reused meanwhile.
    for (int descriptor : sockets_) {
        if (descriptor >= 0)
            ::close(descriptor);
    }
}

void ProxyDiscovery::closeSockets()
{
    closed_ = true;
    for (int descriptor : sockets_) {
        if (descriptor >= 0)
            ::shutdown(descriptor, SHUT_RDWR);
    }
}

void ProxyDiscovery::discover(int32_t port, const std::string& uri, int32_t zone, int32_t waitMs, uint32_t clockMs)
{
    const std::vector<uint8_t> request = discoveryRequest(clockMs, zone, uri, noise_()).serialize();
    int sent[2] = {-1, -1};
    if (const int descriptor = broadcastSocket(AF_INET); descriptor >= 0) {
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_port = htons(uint16_t(port));
        to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
        if (sendAll(descriptor, request, reinterpret_cast<const sockaddr*>(&to), sizeof to))
            sent[0] = descriptor;
        else
            ::close(descriptor);
    }
    addrinfo hints {};
    hints.ai_family = AF_INET6;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* results = nullptr;
    if (::getaddrinfo("ff02::1", std::to_string(port).c_str(), &hints, &results) == 0) {
        for (addrinfo* entry = results; entry && sent[1] < 0; entry = entry->ai_next) {
            const int descriptor = broadcastSocket(entry->ai_family);
            if (descriptor < 0)
                continue;
            if (sendAll(descriptor, request, entry->ai_addr, entry->ai_addrlen))
                sent[1] = descriptor;
            else
                ::close(descriptor);
        }
        ::freeaddrinfo(results);
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (int family = 0; family < 2; ++family) {
            sockets_[family] = sent[family];
            if (sent[family] >= 0)
                threads_.emplace_back([this, descriptor = sent[family]] { receive(descriptor); });
        }
    }
    if (waitMs > 0 && (sent[0] >= 0 || sent[1] >= 0))
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    std::lock_guard<std::mutex> guard(lock_);
    closeSockets();
}

void ProxyDiscovery::receive(int descriptor)
{
    pthread_setname_np(pthread_self(), "QLAD");
    uint8_t datagram[kDatagramBytes];
    for (;;) {
        const ssize_t got = ::recv(descriptor, datagram, sizeof datagram, 0);
        if (got <= 0)
            return;
        std::lock_guard<std::mutex> guard(lock_);
        // A datagram that raced the close of its socket is not collected.
        if (closed_)
            return;
        if (std::optional<ProxyDiscoveryResponse> response = acceptDiscoveryAnswer(datagram, size_t(got)))
            responses_.push_back(std::move(*response));
    }
}

std::optional<ProxyDiscoveryResponse> ProxyDiscovery::bestResponse()
{
    std::lock_guard<std::mutex> guard(lock_);
    closeSockets();
    const ProxyDiscoveryResponse* best = nullptr;
    for (const ProxyDiscoveryResponse& response : responses_) {
        if (!best || int32_t(response.affinity) < int32_t(best->affinity) ||
            (response.affinity == best->affinity && (noise_() & 1) != 0))
            best = &response;
    }
    return best ? std::optional<ProxyDiscoveryResponse>(*best) : std::nullopt;
}

} // namespace net::rtmp
