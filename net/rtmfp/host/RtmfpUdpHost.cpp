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
#include <vector>
#include <cstring>

namespace net {

namespace {

constexpr size_t kDatagramCapacity = 8192;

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
    closeSockets();
}

void RtmfpUdpHost::closeSockets()
{
    for (int* fd : {&sockets_[0], &sockets_[1], &pipe_[0], &pipe_[1]}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
    for (MulticastSocket& socket : multicast_) {
        if (socket.fd >= 0)
            close(socket.fd);
        socket.fd = -1;
    }
}

int32_t RtmfpUdpHost::openMulticast(RtmfpGroupManager*, void*, const RtmfpSocketAddress& address,
                                    const RtmfpSocketAddress* source, int32_t index)
{
    sockaddr_storage group;
    socklen_t groupLength;
    if (!platform::darwin::toLinuxSockaddr(address.sockaddrPointer(), &group, &groupLength))
        return -1;
    bool v4 = group.ss_family == AF_INET;
    if (source && source->family() != address.family())
        return -1;
    int fd = socket(group.ss_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    if (!v4)
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    // Bound to the group itself, so that only its datagrams arrive here.
    bool joined = bind(fd, reinterpret_cast<sockaddr*>(&group), groupLength) == 0;
    int level = v4 ? IPPROTO_IP : IPPROTO_IPV6;
    if (joined && source) {
        // The device's packed request, converted field by field.
        uint8_t request[platform::darwin::kDarwinSourceGroupRequestSize] = {};
        std::memcpy(request + 4, address.sockaddrPointer(), address.sockaddrLength());
        std::memcpy(request + 4 + 128, source->sockaddrPointer(), source->sockaddrLength());
        group_source_req linux = {};
        joined = platform::darwin::toLinuxSourceGroupRequest(request, &linux)
            && setsockopt(fd, level, MCAST_JOIN_SOURCE_GROUP, &linux, sizeof linux) == 0;
    } else if (joined && v4) {
        ip_mreq membership = {};
        membership.imr_multiaddr = reinterpret_cast<sockaddr_in*>(&group)->sin_addr;
        membership.imr_interface.s_addr = htonl(INADDR_ANY);
        joined = setsockopt(fd, level, platform::darwin::toLinuxMembershipOption(level, platform::darwin::kDarwinJoinGroup),
                            &membership, sizeof membership) == 0;
    } else if (joined) {
        ipv6_mreq membership = {};
        membership.ipv6mr_multiaddr = reinterpret_cast<sockaddr_in6*>(&group)->sin6_addr;
        joined = setsockopt(fd, level, platform::darwin::toLinuxMembershipOption(level, platform::darwin::kDarwinJoinGroup),
                            &membership, sizeof membership) == 0;
    }
    if (!joined) {
        close(fd);
        return -1;
    }
    multicast_.push_back({fd, index});
    return static_cast<int32_t>(multicast_.size());
}

void RtmfpUdpHost::closeMulticast(RtmfpGroupManager*, void*, int32_t socket)
{
    if (socket < 1 || size_t(socket) > multicast_.size() || multicast_[size_t(socket) - 1].fd < 0)
        return;
    // Closing the socket leaves its group.
    close(multicast_[size_t(socket) - 1].fd);
    multicast_[size_t(socket) - 1].fd = -1;
}

void RtmfpUdpHost::sendMulticast(RtmfpGroupManager*, void*, const uint8_t* bytes, size_t length,
                                 const RtmfpSocketAddress& address)
{
    writeDirect(bytes, length, address.sockaddrPointer());
}

void RtmfpUdpHost::receiveMulticast(size_t slot)
{
    uint8_t datagram[kDatagramCapacity];
    for (int round = 0; round < 32; ++round) {
        sockaddr_storage from;
        socklen_t fromLength = sizeof from;
        ssize_t n = recvfrom(multicast_[slot].fd, datagram, sizeof datagram, MSG_DONTWAIT,
                             reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n < 0)
            return;
        uint8_t darwin[28];
        RtmfpSocketAddress source;
        if (groupManager_ && platform::darwin::fromLinuxSockaddr(reinterpret_cast<sockaddr*>(&from), fromLength, darwin)
            && source.setSockaddr(darwin))
            groupManager_->onMulticastDatagram(datagram, size_t(n), source, multicast_[slot].index);
        if (multicast_[slot].fd < 0)
            return;
    }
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

void RtmfpUdpHost::wake()
{
    uint8_t wake = 1;
    ssize_t written = write(pipe_[1], &wake, 1);
    (void)written;
}

void RtmfpUdpHost::notifyWhenWritable(int32_t platformInterface)
{
    if (platformInterface == IPv4Interface || platformInterface == IPv6Interface)
        wantsWritable_[platformInterface - 1] = true;
}

namespace {

constexpr size_t kWriteBatch = 16;

} // namespace

void RtmfpUdpHost::writePacket(const uint8_t* bytes, size_t length, const uint8_t* socketAddress, size_t, int32_t)
{
    if (relay_ && relay_->isAllocated()) {
        RtmfpSocketAddress destination;
        if (destination.setSockaddr(socketAddress) && !destination.equals(relay_->serverAddress())) {
            relay_->send(bytes, length, socketAddress);
            return;
        }
    }
    writeDirect(bytes, length, socketAddress);
}

void RtmfpUdpHost::sendToServer(RtmfpTurnClient*, void*, const uint8_t* data, size_t length, const uint8_t* serverSockaddr,
                                size_t)
{
    writeDirect(data, length, serverSockaddr);
}

void RtmfpUdpHost::onRelayData(RtmfpTurnClient*, void*, const uint8_t* data, size_t length, const uint8_t* peerSockaddr,
                               size_t, int32_t interfaceTag)
{
    if (engine_)
        engine_->receivePacket(data, length, peerSockaddr, interfaceTag);
}

void RtmfpUdpHost::writeDirect(const uint8_t* bytes, size_t length, const uint8_t* socketAddress)
{
    // The family byte, not the interface, picks the socket: a session's path may change family.
    int fd = socketAddress[1] == platform::darwin::kDarwinInet ? sockets_[0]
           : socketAddress[1] == platform::darwin::kDarwinInet6 ? sockets_[1] : -1;
    sockaddr_storage address;
    socklen_t addressLength;
    if (fd < 0 || length > kDatagramCapacity || !platform::darwin::toLinuxSockaddr(socketAddress, &address, &addressLength) ||
        addressLength > sizeof(PendingWrite::address))
        return;
    if (pendingWrites_.size() == kWriteBatch)
        flushWrites();
    writeArea_.resize(kWriteBatch * kDatagramCapacity);
    PendingWrite write = {fd, addressLength, static_cast<uint32_t>(length), {}};
    std::memcpy(write.address, &address, addressLength);
    std::memcpy(writeArea_.data() + pendingWrites_.size() * kDatagramCapacity, bytes, length);
    pendingWrites_.push_back(write);
    if (!inTurn_)
        flushWrites();
}

void RtmfpUdpHost::flushWrites()
{
    // One call per run of datagrams for the same socket; a datagram the socket cannot take now
    // is lost as on the wire, and the protocol recovers it.
    for (size_t first = 0; first < pendingWrites_.size();) {
        size_t end = first + 1;
        while (end < pendingWrites_.size() && pendingWrites_[end].fd == pendingWrites_[first].fd)
            ++end;
        mmsghdr messages[kWriteBatch] = {};
        iovec vectors[kWriteBatch];
        for (size_t i = first; i < end; ++i) {
            vectors[i - first] = {writeArea_.data() + i * kDatagramCapacity, pendingWrites_[i].length};
            msghdr& header = messages[i - first].msg_hdr;
            header.msg_iov = &vectors[i - first];
            header.msg_iovlen = 1;
            header.msg_name = pendingWrites_[i].address;
            header.msg_namelen = pendingWrites_[i].addressLength;
        }
        for (size_t sent = 0; sent < end - first;) {
            int count = sendmmsg(pendingWrites_[first].fd, messages + sent, static_cast<unsigned>(end - first - sent), 0);
            sent += count > 0 ? static_cast<size_t>(count) : 1;
        }
        first = end;
    }
    pendingWrites_.clear();
}

void RtmfpUdpHost::receiveFrom(int32_t platformInterface)
{
    // One call takes a whole burst (a session sends at most six data packets between
    // acknowledgements); a short batch means the socket is drained.
    constexpr unsigned kBatch = 8;
    constexpr size_t kDatagram = kDatagramCapacity;
    int fd = socketOf(platformInterface);
    receiveArea_.resize(kBatch * kDatagram);
    const RtmfpSocketAddress* server = relay_ ? relay_->serverAddress() : nullptr;
    bool relayed = server && server->family() == (platformInterface == IPv4Interface ? platform::darwin::kDarwinInet
                                                                                      : platform::darwin::kDarwinInet6);
    for (int round = 0; round < 8; ++round) {
        mmsghdr messages[kBatch] = {};
        iovec vectors[kBatch];
        sockaddr_storage from[kBatch];
        for (unsigned i = 0; i < kBatch; ++i) {
            vectors[i] = {receiveArea_.data() + i * kDatagram, kDatagram};
            messages[i].msg_hdr.msg_iov = &vectors[i];
            messages[i].msg_hdr.msg_iovlen = 1;
            messages[i].msg_hdr.msg_name = &from[i];
            messages[i].msg_hdr.msg_namelen = sizeof from[i];
        }
        int count = recvmmsg(fd, messages, kBatch, MSG_DONTWAIT, nullptr);
        if (count <= 0)
            return;
        for (int i = 0; i < count; ++i) {
            uint8_t darwin[28];
            if (!platform::darwin::fromLinuxSockaddr(reinterpret_cast<sockaddr*>(&from[i]),
                                                     messages[i].msg_hdr.msg_namelen, darwin))
                continue;
            const uint8_t* bytes = static_cast<const uint8_t*>(vectors[i].iov_base);
            int32_t interfaceId = interfaceIds_[platformInterface - 1];
            if (relayed)
                relay_->handleDatagram(bytes, messages[i].msg_len, darwin, darwin[0], interfaceId);
            else
                engine_->receivePacket(bytes, messages[i].msg_len, darwin, interfaceId);
        }
        if (static_cast<unsigned>(count) < kBatch)
            return;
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
    std::vector<pollfd> fds(3 + multicast_.size());
    int count = 0;
    for (int i = 0; i < 2; ++i) {
        fds[size_t(count)] = {sockets_[i], static_cast<short>(POLLIN | (wantsWritable_[i] ? POLLOUT : 0)), 0};
        ++count;
    }
    fds[size_t(count++)] = {pipe_[0], POLLIN, 0};
    for (const MulticastSocket& socket : multicast_)
        fds[size_t(count++)] = {socket.fd, POLLIN, 0};
    int ready = poll(fds.data(), static_cast<nfds_t>(count), static_cast<int>(wait));
    turnTime_ = readClock();
    inTurn_ = true;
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
    if (ready > 0)
        for (size_t i = 0; i < multicast_.size() && 3 + i < fds.size(); ++i)
            if (multicast_[i].fd >= 0 && (fds[3 + i].revents & POLLIN))
                receiveMulticast(i);
    if (!deferred_.empty() || (ready > 0 && (fds[2].revents & POLLIN)))
        runDeferred();
    runQueuedWork();
    engine_->serviceTimers();
    flushWrites();
    inTurn_ = false;
}

} // namespace net
