#include "diagnostics/debugger/RemoteDebugger.h"

#include "diagnostics/debugger/DebuggerWire.h"
#include "platform/host/core/Clock.h"
#include "platform/ios/base/SocketPrimitives.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>


namespace diag {

namespace {

// How often the reading thread looks up from a quiet connection to see whether it must stop.
constexpr int kReadPollMs = 50;

bool setBlocking(int descriptor, bool blocking)
{
    const int flags = fcntl(descriptor, F_GETFL, 0);
    return flags >= 0 && fcntl(descriptor, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK) == 0;
}

uint64_t nowNanoseconds() { return platform::host::Clock::current().monotonicNanoseconds(); }

// A non-blocking connect to one address, waited for at most until the deadline.
int connectAddress(const addrinfo* entry, uint64_t deadline)
{
    const int descriptor = ::socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC, entry->ai_protocol);
    if (descriptor < 0)
        return -1;
    if (!setBlocking(descriptor, false)) {
        ::close(descriptor);
        return -1;
    }
    if (::connect(descriptor, entry->ai_addr, entry->ai_addrlen) != 0 && errno != EINPROGRESS) {
        ::close(descriptor);
        return -1;
    }
    pollfd wait {descriptor, POLLOUT, 0};
    for (;;) {
        const uint64_t now = nowNanoseconds();
        if (now >= deadline) {
            ::close(descriptor);
            return -1;
        }
        const int ready = ::poll(&wait, 1, int((deadline - now + 999999) / 1000000));
        if (ready > 0)
            break;
        if (ready < 0 && errno != EINTR) {
            ::close(descriptor);
            return -1;
        }
    }
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0 || !setBlocking(descriptor, true)) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

} // namespace

RemoteDebugger::~RemoteDebugger() { close(); }

bool RemoteDebugger::connectTo(const std::string& host, int32_t port, uint32_t timeoutMs)
{
    close();
    const uint64_t deadline = nowNanoseconds() + uint64_t(timeoutMs) * 1000000;
    addrinfo* list = nullptr;
    if (platform::resolveHostPort(host, port, 0, true, &list) != 0 || !list) {
        if (list)
            freeaddrinfo(list);
        return false;
    }
    int descriptor = -1;
    for (const addrinfo* entry = list; entry && descriptor < 0 && nowNanoseconds() < deadline; entry = entry->ai_next)
        descriptor = connectAddress(entry, deadline);
    freeaddrinfo(list);
    if (descriptor < 0)
        return false;
    startReading(descriptor);
    return true;
}

bool RemoteDebugger::adopt(int32_t descriptor)
{
    close();
    if (descriptor < 0 || !setBlocking(descriptor, true))
        return false;
    startReading(descriptor);
    return true;
}

void RemoteDebugger::startReading(int32_t descriptor)
{
    const int on = 1;
    setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    stopping_.store(false, std::memory_order_release);
    descriptor_.store(descriptor, std::memory_order_release);
    connected_.store(true, std::memory_order_release);
    reader_ = std::thread([this] { readLoop(); });
}

bool RemoteDebugger::send(const uint8_t* bytes, size_t count)
{
    std::lock_guard<std::mutex> hold(sendLock_);
    const int descriptor = descriptor_.load(std::memory_order_acquire);
    if (descriptor < 0 || !isConnected())
        return false;
    while (count > 0) {
        const ssize_t sent = ::send(descriptor, bytes, count, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes += sent;
        count -= size_t(sent);
    }
    return true;
}

void RemoteDebugger::readLoop()
{
    const int descriptor = descriptor_.load(std::memory_order_acquire);
    FrameAssembler frames([this](uint32_t type, const uint8_t* payload, uint32_t length) {
        DebuggerEvent event;
        event.type = type;
        event.payload.assign(payload, payload + length);
        router_.route(std::move(event));
    });
    uint8_t buffer[65536];
    while (!stopping_.load(std::memory_order_acquire)) {
        pollfd wait {descriptor, POLLIN, 0};
        const int ready = ::poll(&wait, 1, kReadPollMs);
        if (ready == 0 || (ready < 0 && errno == EINTR))
            continue;
        const ssize_t received = ready > 0 ? ::recv(descriptor, buffer, sizeof buffer, 0) : -1;
        if (received < 0 && errno == EINTR)
            continue;
        if (received <= 0 || !frames.append(buffer, uint32_t(received)))
            break;
    }
    connected_.store(false, std::memory_order_release);
    if (!stopping_.load(std::memory_order_acquire)) {
        // The client learns of the end now, not when the player next serves its session; the
        // descriptor itself stays until close, which joins this thread first.
        ::shutdown(descriptor, SHUT_RDWR);
        DebuggerEvent closed;
        closed.kind = DebuggerEvent::kClosed;
        router_.route(std::move(closed));
    }
}

void RemoteDebugger::close()
{
    stopReader();
    std::lock_guard<std::mutex> hold(sendLock_);
    const int descriptor = descriptor_.exchange(-1, std::memory_order_acq_rel);
    if (descriptor >= 0)
        ::close(descriptor);
    connected_.store(false, std::memory_order_release);
}

void RemoteDebugger::stopReader()
{
    if (!reader_.joinable())
        return;
    stopping_.store(true, std::memory_order_release);
    const int descriptor = descriptor_.load(std::memory_order_acquire);
    if (descriptor >= 0)
        ::shutdown(descriptor, SHUT_RDWR);
    if (reader_.get_id() == std::this_thread::get_id())
        reader_.detach();
    else
        reader_.join();
}

int32_t acceptDebuggerConnection(const std::string& host, int32_t port, int32_t timeoutMs)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    if (port <= 0 || port > 65535 || inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1)
        return kListenFailed;
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return kListenFailed;
    const int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 1) != 0) {
        ::close(listener);
        return kListenFailed;
    }
    pollfd wait {listener, POLLIN, 0};
    int ready;
    do
        ready = ::poll(&wait, 1, timeoutMs);
    while (ready < 0 && errno == EINTR);
    const int accepted = ready > 0 ? ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    ::close(listener);
    return accepted;
}

} // namespace diag
