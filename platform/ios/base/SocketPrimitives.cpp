#include "platform/ios/base/SocketPrimitives.h"

#include "platform/host/darwin/SocketAddress.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

constexpr int32_t kInetLength = 16;
constexpr int32_t kInet6Length = 28;

// Converts a device-layout address for a Linux call; false for another family.
bool toLinux(const SocketAddress& address, sockaddr_storage* out, socklen_t* length)
{
    return address.isValid() && darwin::toLinuxSockaddr(address.storage(), out, length);
}

bool addressOf(int32_t descriptor, bool peer, std::string* text, int32_t* port, int32_t* family)
{
    text->clear();
    *port = 0;
    if (family)
        *family = 0;
    if (descriptor == -1)
        return false;
    sockaddr_storage address {};
    socklen_t length = sizeof address;
    auto* raw = reinterpret_cast<sockaddr*>(&address);
    if ((peer ? getpeername(descriptor, raw, &length) : getsockname(descriptor, raw, &length)) != 0)
        return false;
    uint8_t device[kInet6Length];
    if (!darwin::fromLinuxSockaddr(raw, length, device))
        return true;
    int32_t ignored = 0;
    return formatSockaddr(device, text, port, family ? family : &ignored);
}

} // namespace

// --- SocketAddress ---

std::string SocketAddress::toString() const
{
    return "<SocketAddress::toString not implemented>";
}

void SocketAddress::clear()
{
    valid_ = false;
    std::memset(storage_, 0, sizeof storage_);
    length_ = 0;
}

void SocketAddress::setFromSockaddr(const uint8_t* address, int32_t length)
{
    clear();
    if (!address || length < 0 || length > kStorageSize)
        return;
    std::memcpy(storage_, address, size_t(length));
    length_ = length;
    valid_ = true;
}

void SocketAddress::setFromLinux(const sockaddr* address, uint32_t length)
{
    uint8_t device[kInet6Length];
    if (length > uint32_t(kStorageSize) || !darwin::fromLinuxSockaddr(address, socklen_t(length), device)) {
        clear();
        return;
    }
    setFromSockaddr(device, device[0]);
}

void SocketAddress::setAny(int32_t family)
{
    clear();
    if (family == kFamilyInet6) {
        // in6addr_any is all zero bytes.
        storage_[0] = kInet6Length;
        storage_[1] = uint8_t(kFamilyInet6);
        length_ = kInet6Length;
        valid_ = true;
    } else if (family == kFamilyInet) {
        storage_[0] = kInetLength;
        storage_[1] = uint8_t(kFamilyInet);
        length_ = kInetLength;
        valid_ = true;
    }
}

void SocketAddress::setPort(int32_t port)
{
    if (!valid_ || (family() != kFamilyInet && family() != kFamilyInet6))
        return;
    storage_[2] = uint8_t(uint32_t(port) >> 8);
    storage_[3] = uint8_t(port);
}

int32_t SocketAddress::port() const
{
    return (int32_t(storage_[2]) << 8) | storage_[3];
}

SocketAddress SocketAddress::withPort(int32_t port) const
{
    SocketAddress copy(*this);
    copy.setPort(port);
    return copy;
}

bool SocketAddress::equals(const SocketAddress& a, const SocketAddress& b)
{
    if (!a.valid_ || !b.valid_)
        return a.valid_ == b.valid_;
    if (a.family() != b.family())
        return false;
    if (a.family() == kFamilyInet)
        return std::memcmp(a.storage_, b.storage_, kInetLength) == 0;
    if (a.family() == kFamilyInet6)
        return std::memcmp(a.storage_, b.storage_, kInet6Length) == 0;
    return false;
}

bool SocketAddress::equalsIgnoringPort(const SocketAddress& a, const SocketAddress& b)
{
    return equals(a.withPort(0), b.withPort(0));
}

// --- resolution and creation ---

int32_t resolveHostPort(const std::string& host, int32_t port, int32_t flags, bool stream, addrinfo** out)
{
    if (!out)
        return kResolveFail;
    *out = nullptr;
    std::string name = host;
    if (!name.empty() && name.front() == '[') {
        if (name.back() != ']' || name.size() < 2)
            return kResolveFail;
        name = name.substr(1, name.size() - 2);
    }
    addrinfo hints {};
    hints.ai_flags = darwin::toLinuxAddrinfoFlags(flags);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = stream ? SOCK_STREAM : SOCK_DGRAM;
    hints.ai_protocol = stream ? IPPROTO_TCP : IPPROTO_UDP;
    const std::string service = std::to_string(port);
    return darwin::toDarwinAddrinfoCode(getaddrinfo(name.c_str(), service.c_str(), &hints, out));
}

int32_t openSocketPreferIPv6(int32_t family, int32_t type, int32_t protocol)
{
    int descriptor;
    if (family == 0) {
        descriptor = socket(AF_INET6, type | SOCK_CLOEXEC, protocol);
        if (descriptor == -1)
            descriptor = socket(AF_INET, type | SOCK_CLOEXEC, protocol);
    } else {
        descriptor = socket(darwin::toLinuxFamily(family), type | SOCK_CLOEXEC, protocol);
    }
    suppressSigPipe(descriptor);
    return descriptor;
}

void suppressSigPipe(int32_t descriptor)
{
    if (descriptor == -1)
        return;
    static const bool ignored = [] {
        std::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)ignored;
}

// --- TcpSocket ---

TcpSocket::TcpSocket()
{
    pthread_mutex_init(&closeLock_, nullptr);
}

TcpSocket::~TcpSocket()
{
    close();
    pthread_mutex_destroy(&closeLock_);
}

int32_t TcpSocket::openForConnect(int32_t family)
{
    pthread_mutex_lock(&closeLock_);
    int32_t descriptor = -1;
    if (!cancelled()) {
        descriptor = openSocketPreferIPv6(family, SOCK_STREAM, IPPROTO_TCP);
        descriptor_.store(descriptor, std::memory_order_release);
    }
    pthread_mutex_unlock(&closeLock_);
    return descriptor;
}

void TcpSocket::closeDescriptor(int32_t descriptor)
{
    pthread_mutex_lock(&closeLock_);
    if (descriptor_.load(std::memory_order_acquire) == descriptor) {
        ::close(descriptor);
        descriptor_.store(-1, std::memory_order_release);
    }
    pthread_mutex_unlock(&closeLock_);
}

void TcpSocket::recordLocal(int32_t descriptor)
{
    sockaddr_storage address {};
    socklen_t length = sizeof address;
    if (getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        local_.setFromLinux(reinterpret_cast<sockaddr*>(&address), length);
}

bool TcpSocket::connectHost(const std::string& host, int32_t port, int32_t flags)
{
    close();
    addrinfo* list = nullptr;
    if (resolveHostPort(host, port, 0, true, &list) != 0 || !list) {
        if (list)
            freeaddrinfo(list);
        return false;
    }
    bool connected = false;
    for (addrinfo* entry = list; entry && !connected; entry = entry->ai_next) {
        const int32_t descriptor = openForConnect(darwin::toDarwinFamily(entry->ai_family));
        if (descriptor == -1) {
            if (cancelled())
                break;
            continue;
        }
        if (::connect(descriptor, entry->ai_addr, entry->ai_addrlen) == 0 && !cancelled()) {
            if (!(flags & 1)) {
                const int on = 1;
                setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            }
            recordLocal(descriptor);
            peer_.setFromLinux(entry->ai_addr, entry->ai_addrlen);
            blocking_ = true;
            connected = true;
            break;
        }
        closeDescriptor(descriptor);
        if (cancelled())
            break;
    }
    freeaddrinfo(list);
    return connected;
}

bool TcpSocket::connectAddress(const SocketAddress& address)
{
    close();
    sockaddr_storage target {};
    socklen_t length = 0;
    if (!toLinux(address, &target, &length))
        return false;
    const int32_t descriptor = openForConnect(address.family());
    if (descriptor == -1)
        return false;
    if (::connect(descriptor, reinterpret_cast<sockaddr*>(&target), length) != 0 || cancelled()) {
        closeDescriptor(descriptor);
        return false;
    }
    recordLocal(descriptor);
    blocking_ = true;
    return true;
}

void TcpSocket::adopt(int32_t descriptor)
{
    descriptor_.store(descriptor, std::memory_order_release);
    suppressSigPipe(descriptor);
    recordLocal(descriptor);
    sockaddr_storage address {};
    socklen_t length = sizeof address;
    if (getpeername(descriptor, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        peer_.setFromLinux(reinterpret_cast<sockaddr*>(&address), length);
}

bool TcpSocket::close()
{
    pthread_mutex_lock(&closeLock_);
    bool result = true;
    const int32_t descriptor = descriptor_.load(std::memory_order_acquire);
    if (descriptor != -1) {
        // Shutting down first also ends a connect blocked on another thread.
        shutdown(descriptor, SHUT_RDWR);
        result = ::close(descriptor) == 0;
        descriptor_.store(-1, std::memory_order_release);
    }
    pthread_mutex_unlock(&closeLock_);
    return result;
}

int32_t TcpSocket::receive(uint8_t* buffer, int32_t size)
{
    const ssize_t count = recv(descriptor(), buffer, size_t(size), 0);
    if (count == 0)
        return blocking_ ? -1 : 0;
    return int32_t(count);
}

int32_t TcpSocket::send(const uint8_t* buffer, int32_t length)
{
    return int32_t(::send(descriptor(), buffer, size_t(length), MSG_NOSIGNAL));
}

bool TcpSocket::setNonBlocking()
{
    int on = 1;
    const bool result = ioctl(descriptor(), FIONBIO, &on) == 0;
    blocking_ = false;
    return result;
}

int32_t TcpSocket::pendingError() const
{
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(descriptor(), SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return -1;
    return error;
}

int32_t TcpSocket::readableNow() const
{
    const int32_t descriptor = this->descriptor();
    if (descriptor == -1)
        return 0;
    pollfd entry {descriptor, POLLIN, 0};
    const int result = poll(&entry, 1, 0);
    // A descriptor that is no socket's fails the wait, as select would.
    if (result < 0 || (entry.revents & POLLNVAL))
        return -1;
    return result > 0 && (entry.revents & (POLLIN | POLLHUP | POLLERR)) ? 1 : 0;
}

bool TcpSocket::localAddressText(std::string* text, int32_t* family) const
{
    int32_t port = 0;
    return socketLocalAddress(descriptor(), text, &port, family);
}

bool TcpSocket::peerAddressText(std::string* text, int32_t* family) const
{
    int32_t port = 0;
    return socketPeerAddress(descriptor(), text, &port, family);
}

int32_t TcpSocket::localPort() const
{
    std::string text;
    int32_t port = 0;
    socketLocalAddress(descriptor(), &text, &port, nullptr);
    return port;
}

int32_t TcpSocket::peerPort() const
{
    std::string text;
    int32_t port = 0;
    socketPeerAddress(descriptor(), &text, &port, nullptr);
    return port;
}

// --- UdpSocket ---

bool UdpSocket::close()
{
    if (descriptor_ == -1)
        return true;
    const bool closed = ::close(descriptor_) == 0;
    descriptor_ = -1;
    return closed;
}

bool UdpSocket::open(int32_t family)
{
    family_ = family;
    if (descriptor_ == -1) {
        descriptor_ = openSocketPreferIPv6(family, SOCK_DGRAM, IPPROTO_UDP);
        if (descriptor_ == -1)
            return false;
    }
    blocking_ = false;
    const int flags = fcntl(descriptor_, F_GETFL);
    if (flags != -1)
        fcntl(descriptor_, F_SETFL, flags | O_NONBLOCK);
    const int receiveBuffer = 0x40000;
    setsockopt(descriptor_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    return true;
}

int32_t UdpSocket::receiveFrom(uint8_t* buffer, int32_t size, SocketAddress* from)
{
    sockaddr_storage sender {};
    socklen_t length = sizeof sender;
    const ssize_t count = recvfrom(descriptor_, buffer, size_t(size < 0 ? 0 : size), 0, reinterpret_cast<sockaddr*>(&sender), &length);
    if (count > 0 && from && length <= socklen_t(SocketAddress::kStorageSize))
        from->setFromLinux(reinterpret_cast<sockaddr*>(&sender), length);
    if (count == 0)
        return blocking_ ? -1 : 0;
    return int32_t(count);
}

int32_t UdpSocket::sendTo(const uint8_t* buffer, int32_t length, const SocketAddress& to)
{
    const int off = 0;
    if (setsockopt(descriptor_, SOL_SOCKET, SO_BROADCAST, &off, sizeof off) != 0)
        return 0;
    sockaddr_storage address {};
    socklen_t addressLength = 0;
    if (!toLinux(to, &address, &addressLength))
        return -1;
    return int32_t(sendto(descriptor_, buffer, size_t(length < 0 ? 0 : length), 0, reinterpret_cast<sockaddr*>(&address), addressLength));
}

int32_t UdpSocket::broadcast(const uint8_t* buffer, int32_t length, int32_t port, int32_t family)
{
    if (descriptor_ != -1)
        return 0;
    const size_t size = size_t(length < 0 ? 0 : length);
    const int on = 1;
    if (family == kFamilyInet6) {
        addrinfo hints {};
        hints.ai_family = AF_INET6;
        hints.ai_socktype = SOCK_DGRAM;
        hints.ai_protocol = IPPROTO_UDP;
        addrinfo* list = nullptr;
        if (getaddrinfo("ff02::1", std::to_string(port).c_str(), &hints, &list) != 0)
            return 0;
        int32_t sent = 0;
        for (addrinfo* entry = list; entry; entry = entry->ai_next) {
            close();
            descriptor_ = socket(entry->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            if (descriptor_ == -1)
                continue;
            suppressSigPipe(descriptor_);
            setsockopt(descriptor_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
            const ssize_t count = sendto(descriptor_, buffer, size, 0, entry->ai_addr, entry->ai_addrlen);
            if (count != -1) {
                sent = int32_t(count);
                break;
            }
        }
        freeaddrinfo(list);
        return sent;
    }
    close();
    descriptor_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (descriptor_ == -1)
        return 0;
    suppressSigPipe(descriptor_);
    if (setsockopt(descriptor_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
        return 0;
    sockaddr_in everyone {};
    everyone.sin_family = AF_INET;
    everyone.sin_port = htons(uint16_t(port));
    everyone.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    const ssize_t count = sendto(descriptor_, buffer, size, 0, reinterpret_cast<sockaddr*>(&everyone), sizeof everyone);
    return count < 0 ? 0 : int32_t(count);
}

bool UdpSocket::bind(const SocketAddress& address)
{
    sockaddr_storage linuxAddress {};
    socklen_t length = 0;
    return toLinux(address, &linuxAddress, &length)
        && ::bind(descriptor_, reinterpret_cast<sockaddr*>(&linuxAddress), length) == 0;
}

bool UdpSocket::setReuse(bool value)
{
    if (descriptor_ == -1)
        return false;
    const int option = value ? 1 : 0;
    const bool address = setsockopt(descriptor_, SOL_SOCKET, SO_REUSEADDR, &option, sizeof option) == 0;
    return setsockopt(descriptor_, SOL_SOCKET, SO_REUSEPORT, &option, sizeof option) == 0 && address;
}

bool UdpSocket::setGroupMembership(bool join, const SocketAddress& group)
{
    if (descriptor_ == -1 || !group.isValid())
        return false;
    const int darwinOption = join ? darwin::kDarwinJoinGroup : darwin::kDarwinLeaveGroup;
    if (family_ == kFamilyInet6) {
        if (group.family() != kFamilyInet6)
            return false;
        ipv6_mreq request {};
        std::memcpy(&request.ipv6mr_multiaddr, group.storage() + 8, sizeof request.ipv6mr_multiaddr);
        return setsockopt(descriptor_, IPPROTO_IPV6, darwin::toLinuxMembershipOption(IPPROTO_IPV6, darwinOption), &request,
                          sizeof request)
            == 0;
    }
    if (group.family() != kFamilyInet)
        return false;
    ip_mreq request {};
    std::memcpy(&request.imr_multiaddr, group.storage() + 4, sizeof request.imr_multiaddr);
    return setsockopt(descriptor_, IPPROTO_IP, darwin::toLinuxMembershipOption(IPPROTO_IP, darwinOption), &request, sizeof request)
        == 0;
}

bool UdpSocket::joinSourceGroup(bool, const SocketAddress& group, const SocketAddress& source)
{
    if (descriptor_ == -1 || !group.isValid() || !source.isValid() || source.family() != group.family())
        return false;
    constexpr int32_t kStorage = SocketAddress::kStorageSize;
    uint8_t darwinRequest[darwin::kDarwinSourceGroupRequestSize] = {};
    std::memcpy(darwinRequest + 4, group.storage(), size_t(group.length()));
    std::memcpy(darwinRequest + 4 + kStorage, source.storage(), size_t(source.length()));
    group_source_req request {};
    if (!darwin::toLinuxSourceGroupRequest(darwinRequest, &request))
        return false;
    const int level = group.family() == kFamilyInet6 ? IPPROTO_IPV6 : IPPROTO_IP;
    return setsockopt(descriptor_, level, MCAST_JOIN_SOURCE_GROUP, &request, sizeof request) == 0;
}

int32_t UdpSocket::localPort() const
{
    sockaddr_storage address {};
    socklen_t length = sizeof address;
    if (descriptor_ == -1 || getsockname(descriptor_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    SocketAddress local;
    local.setFromLinux(reinterpret_cast<sockaddr*>(&address), length);
    return local.isValid() ? local.port() : 0;
}

// --- WakePipe and SelectSet ---

WakePipe::WakePipe()
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) == 0) {
        readEnd_ = ends[0];
        writeEnd_ = ends[1];
    }
}

WakePipe::~WakePipe()
{
    if (readEnd_ != -1)
        ::close(readEnd_);
    if (writeEnd_ != -1)
        ::close(writeEnd_);
}

bool WakePipe::drain()
{
    uint8_t byte;
    return readEnd_ != -1 && read(readEnd_, &byte, 1) == 1;
}

bool WakePipe::wake()
{
    const uint8_t byte = 0;
    return writeEnd_ != -1 && write(writeEnd_, &byte, 1) == 1;
}

int32_t SelectSet::wait(int32_t ms, bool* failed)
{
    *failed = false;
    std::vector<pollfd> descriptors;
    std::vector<SelectEntry*> entries;
    int32_t counted = 0;
    for (SelectEntry* entry = head; entry; entry = entry->next) {
        const int32_t descriptor = entry->waitDescriptor();
        entry->number = counted + 1;
        if (descriptor < 0)
            continue;
        ++counted;
        descriptors.push_back(pollfd {descriptor, POLLIN, 0});
        entries.push_back(entry);
    }
    int result;
    do {
        result = poll(descriptors.data(), descriptors.size(), ms);
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        *failed = true;
        return 0;
    }
    if (result == 0)
        return 0;
    for (size_t at = 0; at < descriptors.size(); ++at) {
        if (!(descriptors[at].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        if (entries[at]->onReady())
            return entries[at]->number;
        break;
    }
    *failed = true;
    return 0;
}

// --- server helpers ---

bool serverSocketBind(int32_t* descriptor, const addrinfo* address)
{
    if (*descriptor != -1 || !address)
        return false;
    const int created = socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
    if (created == -1)
        return false;
    if (address->ai_family == AF_INET6) {
        const int on = 1;
        if (setsockopt(created, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) != 0) {
            ::close(created);
            return false;
        }
    }
    if (bind(created, address->ai_addr, address->ai_addrlen) != 0) {
        ::close(created);
        return false;
    }
    *descriptor = created;
    return true;
}

bool serverSocketListen(int32_t* descriptor, int32_t backlog)
{
    if (*descriptor == -1)
        return false;
    return listen(*descriptor, backlog <= 0 ? 128 : backlog) == 0;
}

int32_t serverSocketAccept(int32_t* descriptor)
{
    if (*descriptor == -1)
        return -1;
    const int accepted = accept4(*descriptor, nullptr, nullptr, SOCK_CLOEXEC);
    suppressSigPipe(accepted);
    return accepted;
}

bool serverSocketClose(int32_t* descriptor)
{
    const bool result = *descriptor != -1 && ::close(*descriptor) == 0;
    *descriptor = -1;
    return result;
}

addrinfo* resolvePassive(addrinfo** holder, const std::string& host, int32_t port, int32_t flags, int32_t family,
                         int32_t socktype, int32_t protocol)
{
    if (*holder)
        freeaddrinfo(*holder);
    *holder = nullptr;
    addrinfo hints {};
    hints.ai_flags = darwin::toLinuxAddrinfoFlags(flags) | AI_PASSIVE;
    hints.ai_family = darwin::toLinuxFamily(family);
    hints.ai_socktype = socktype;
    hints.ai_protocol = protocol;
    const std::string service = std::to_string(port);
    if (getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, holder) != 0) {
        if (*holder)
            freeaddrinfo(*holder);
        *holder = nullptr;
    }
    return *holder;
}

bool socketLocalAddress(int32_t descriptor, std::string* text, int32_t* port, int32_t* family)
{
    return addressOf(descriptor, false, text, port, family);
}

bool socketPeerAddress(int32_t descriptor, std::string* text, int32_t* port, int32_t* family)
{
    return addressOf(descriptor, true, text, port, family);
}

bool formatSockaddr(const uint8_t* address, std::string* text, int32_t* port, int32_t* family)
{
    text->clear();
    *port = 0;
    *family = 0;
    char buffer[64] = {};
    if (address[1] == kFamilyInet6) {
        inet_ntop(AF_INET6, address + 8, buffer, sizeof buffer);
        *family = kFamilyInet6;
    } else if (address[1] == kFamilyInet) {
        inet_ntop(AF_INET, address + 4, buffer, sizeof buffer);
        *family = kFamilyInet;
    } else {
        return true;
    }
    *text = buffer;
    *port = (int32_t(address[2]) << 8) | address[3];
    return true;
}

} // namespace platform
