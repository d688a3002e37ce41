#include "platform/ios/base/StreamSocket.h"

#include "platform/ios/base/PlatformClock.h"
#include "player/core/ASyncManager.h"

#include <memory>

namespace platform {

StreamSocket::StreamSocket(player::ASyncManager& manager, player::CorePlayer* player, int32_t contentVersion)
    : BufferedSocket(manager, player), contentVersion_(contentVersion)
{
}

StreamSocket::StreamSocket(player::ASyncManager& manager, player::CorePlayer* player, int32_t contentVersion, int32_t descriptor)
    : BufferedSocket(manager, player, kConnected), contentVersion_(contentVersion)
{
    tcp_.adopt(descriptor);
    tcp_.setNonBlocking();
}

StreamSocket::~StreamSocket()
{
    tcp_.cancel();
    tcp_.close();
    event_.signal();
    // The close above ends a blocked connect, so the worker stops well within the wait.
    worker_.stop(TSafeThread::kDestructorStopMs);
}

bool StreamSocket::connect(const std::string& host, int32_t port)
{
    if (state() != kClosed)
        return false;
    host_ = host;
    port_ = port;
    byAddress_ = false;
    setState(kOpening, false);
    startWorker();
    return true;
}

bool StreamSocket::connectToAddress(const SocketAddress& address, const std::string& host, int32_t port)
{
    host_ = host;
    port_ = port;
    address_ = address;
    byAddress_ = true;
    setState(kOpeningSecure, false);
    startWorker();
    return true;
}

void StreamSocket::startWorker()
{
    workerStarted_.store(false, std::memory_order_relaxed);
    pendingState_.store(kNoPendingState, std::memory_order_relaxed);
    idle.store(false, std::memory_order_release);
    worker_.start(&StreamSocket::connectWorker, this, TSafeThread::kNormal, nullptr, 0, nullptr);
    if (!worker_.isRunning() && !idle.load(std::memory_order_acquire)) {
        // No thread: the attempt fails at the next service.
        pendingState_.store(kClosed, std::memory_order_release);
        idle.store(true, std::memory_order_release);
    }
}

void StreamSocket::connectWorker(void* argument)
{
    auto* self = static_cast<StreamSocket*>(argument);
    self->connectStartTick_.store(getTickMs(), std::memory_order_relaxed);
    self->workerStarted_.store(true, std::memory_order_release);
    int32_t result = kClosed;
    if (self->byAddress_) {
        if (self->tcp_.connectAddress(self->address_))
            result = self->tcp_.setNonBlocking() ? kConnected : kClosed;
    } else if (self->tcp_.connectHost(self->host_, self->port_, 0)) {
        self->address_ = self->tcp_.peer();
        result = self->tcp_.setNonBlocking() ? kConnected : kClosed;
    }
    self->pendingState_.store(result, std::memory_order_release);
    self->idle.store(true, std::memory_order_release);
}

void StreamSocket::shutdownNow()
{
    tcp_.cancel();
    tcp_.close();
}

void StreamSocket::service()
{
    const int32_t pending = pendingState_.load(std::memory_order_acquire);
    if (pending != kNoPendingState) {
        pendingState_.store(kNoPendingState, std::memory_order_relaxed);
        if (state() == kOpening && pending == kConnected)
            setState(kOpeningSecure, false);
        setState(pending, false);
    }
    switch (state()) {
    case kOpening:
    case kOpeningSecure:
        // A signed difference, so the tick counter's wrap does not end an attempt early.
        if (attemptRunning() && workerStarted_.load(std::memory_order_acquire)
            && int32_t(uint32_t(getTickMs()) - uint32_t(connectStartTick_.load(std::memory_order_relaxed))) > kConnectTimeoutMs)
            setState(kClosed, false);
        return;
    case kConnected:
        break;
    default:
        return;
    }
    // The pending error is unreadable only on a closed descriptor, so an idle pass makes one poll.
    if (!tcp_.isOpen()) {
        tcp_.close();
        setState(kClosed, false);
        return;
    }
    flush();
    if (state() != kConnected)
        return;
    switch (tcp_.readableNow()) {
    case 1: {
        const int32_t size = contentVersion_ > 8 ? 65536 : 1024;
        std::unique_ptr<uint8_t[]> buffer(new uint8_t[size_t(size)]);
        const int32_t count = tcp_.receive(buffer.get(), size);
        if (count < 1) {
            tcp_.close();
            setState(kClosed, false);
            return;
        }
        onData(kDataReceived, buffer.get(), size_t(count));
        return;
    }
    case -1:
        onData(kReceiveError, nullptr, 0);
        return;
    default:
        return;
    }
}

void serviceStreamSockets(player::ASyncManager& manager, player::CorePlayer* player)
{
    player::ASyncTargetIterator targets(manager, player);
    while (player::NetworkASync* target = targets.next()) {
        if (target->closed)
            continue;
        if (target->asStreamSocket())
            static_cast<StreamSocket*>(target)->service();
    }
}

} // namespace platform
