#include "net/rtmfp/host/RtmfpUdpHost.h"

#include "net/rtmfp/RtmfpEngine.h"
#include "platform/host/core/Clock.h"
#include "platform/host/darwin/SocketAddress.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace net {

namespace {

int openSocket(int family, uint16_t port)
{
    int fd = socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_storage address = {};
    socklen_t length;
    if (family == AF_INET) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        length = sizeof *v4;
    } else {
        int only = 1;
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        length = sizeof *v6;
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

bool RtmfpUdpHost::open(uint16_t ipv4Port, uint16_t ipv6Port)
{
    sockets_[0] = openSocket(AF_INET, ipv4Port);
    sockets_[1] = openSocket(AF_INET6, ipv6Port);
    if (pipe2(pipe_, O_NONBLOCK | O_CLOEXEC) != 0)
        return false;
    return sockets_[0] >= 0 || sockets_[1] >= 0;
}

RtmfpUdpHost::~RtmfpUdpHost()
{
    for (int fd : {sockets_[0], sockets_[1], pipe_[0], pipe_[1]})
        if (fd >= 0)
            close(fd);
}

uint32_t RtmfpUdpHost::readClock()
{
    return static_cast<uint32_t>(platform::host::Clock::current().monotonicNanoseconds() / 1000000);
}

void RtmfpUdpHost::attach(RtmfpEngine* engine)
{
    engine_ = engine;
    for (int i = 0; i < 2; ++i)
        if (sockets_[i] >= 0)
            interfaceIds_[i] = engine->addInterface(i + 1);
}

uint16_t RtmfpUdpHost::localPort(int32_t platformInterface) const
{
    int fd = socketOf(platformInterface);
    sockaddr_storage address = {};
    socklen_t length = sizeof address;
    if (fd < 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
}

int RtmfpUdpHost::socketOf(int32_t platformInterface) const
{
    return platformInterface == IPv4Interface ? sockets_[0] : platformInterface == IPv6Interface ? sockets_[1] : -1;
}

void RtmfpUdpHost::doLater(int32_t kind, RtmfpObject* item, void*)
{
    deferred_.emplace_back(kind, item);
    if (deferred_.size() == 1) {
        uint8_t wake = 1;
        ssize_t written = write(pipe_[1], &wake, 1);
        (void)written;
    }
}

void RtmfpUdpHost::notifyWhenWritable(int32_t platformInterface)
{
    if (platformInterface == IPv4Interface || platformInterface == IPv6Interface)
        wantsWritable_[platformInterface - 1] = true;
}

void RtmfpUdpHost::writePacket(const uint8_t* bytes, size_t length, const uint8_t* socketAddress, size_t, int32_t)
{
    // The family byte, not the interface, picks the socket: a session's path may change family.
    int fd = socketAddress[1] == platform::darwin::kDarwinInet ? sockets_[0]
           : socketAddress[1] == platform::darwin::kDarwinInet6 ? sockets_[1] : -1;
    sockaddr_storage address;
    socklen_t addressLength;
    if (fd < 0 || !platform::darwin::toLinuxSockaddr(socketAddress, &address, &addressLength))
        return;
    sendto(fd, bytes, length, 0, reinterpret_cast<sockaddr*>(&address), addressLength);
}

void RtmfpUdpHost::receiveFrom(int32_t platformInterface)
{
    int fd = socketOf(platformInterface);
    uint8_t datagram[8192];
    for (int i = 0; i < 64; ++i) {
        sockaddr_storage from;
        socklen_t fromLength = sizeof from;
        ssize_t n = recvfrom(fd, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n < 0)
            return;
        uint8_t darwin[28];
        if (platform::darwin::fromLinuxSockaddr(reinterpret_cast<sockaddr*>(&from), fromLength, darwin))
            engine_->receivePacket(datagram, static_cast<size_t>(n), darwin, interfaceIds_[platformInterface - 1]);
    }
}

void RtmfpUdpHost::runDeferred()
{
    uint8_t drain[64];
    while (read(pipe_[0], drain, sizeof drain) > 0) {
    }
    std::deque<std::pair<int32_t, RtmfpObject*>> work;
    work.swap(deferred_);
    for (auto& [kind, item] : work)
        engine_->dispatchDeferred(kind, item);
}

void RtmfpUdpHost::runOnce(uint32_t maximumWait)
{
    if (!engine_)
        return;
    turnTime_ = readClock();
    uint32_t wait = deferred_.empty() ? engine_->nextTimeout(false) : 0;
    if (wait > maximumWait)
        wait = maximumWait;
    pollfd fds[3];
    int count = 0;
    for (int i = 0; i < 2; ++i) {
        fds[count] = {sockets_[i], static_cast<short>(POLLIN | (wantsWritable_[i] ? POLLOUT : 0)), 0};
        ++count;
    }
    fds[count++] = {pipe_[0], POLLIN, 0};
    int ready = poll(fds, static_cast<nfds_t>(count), static_cast<int>(wait));
    turnTime_ = readClock();
    if (ready > 0) {
        for (int i = 0; i < 2; ++i) {
            if (sockets_[i] < 0)
                continue;
            if (fds[i].revents & POLLIN)
                receiveFrom(i + 1);
            if ((fds[i].revents & POLLOUT) && wantsWritable_[i]) {
                wantsWritable_[i] = false;
                // Several packets per wake-up; the engine answers false once nothing waits.
                for (int n = 0; n < 32; ++n) {
                    if (!engine_->onInterfaceWritable(interfaceIds_[i]))
                        break;
                    if (n == 31)
                        wantsWritable_[i] = true;
                }
            }
        }
    }
    if (!deferred_.empty() || (ready > 0 && (fds[2].revents & POLLIN)))
        runDeferred();
    engine_->serviceTimers();
}

} // namespace net
