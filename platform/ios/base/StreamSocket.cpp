#include "platform/ios/base/StreamSocket.h"

#include "platform/ios/base/PlatformClock.h"

#include <algorithm>
#include <memory>

namespace platform {

StreamSocket::StreamSocket(int32_t contentVersion) : contentVersion_(contentVersion) {}

StreamSocket::StreamSocket(int32_t contentVersion, int32_t descriptor) : contentVersion_(contentVersion)
{
    state_ = kConnected;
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
    if (state_ != kClosed)
        return false;
    host_ = host;
    port_ = port;
    byAddress_ = false;
    setState(kResolving, false);
    startWorker();
    return true;
}

bool StreamSocket::connectToAddress(const SocketAddress& address, const std::string& host, int32_t port)
{
    host_ = host;
    port_ = port;
    address_ = address;
    byAddress_ = true;
    setState(kConnecting, false);
    startWorker();
    return true;
}

void StreamSocket::startWorker()
{
    targetClosed_ = false;
    workerStarted_.store(false, std::memory_order_relaxed);
    pendingState_.store(kNoPendingState, std::memory_order_relaxed);
    workerDone_.store(false, std::memory_order_release);
    worker_.start(&StreamSocket::connectWorker, this, TSafeThread::kNormal, nullptr, 0, nullptr);
    if (!worker_.isRunning() && workerDone_.load(std::memory_order_acquire) == false) {
        // No thread: the attempt fails at the next service.
        workerDone_.store(true, std::memory_order_release);
        pendingState_.store(kClosed, std::memory_order_release);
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
    self->workerDone_.store(true, std::memory_order_release);
}

void StreamSocket::setState(int32_t state, bool quiet)
{
    const State before = state_;
    state_ = State(state);
    if (state == kConnected) {
        onConnectResult(0);
    } else if (state == kClosed) {
        if (before < kConnected)
            onConnectResult(1);
        else if (!quiet)
            onClosed();
        shutdownNow();
        targetClosed_ = true;
    }
}

void StreamSocket::shutdownNow()
{
    tcp_.cancel();
    tcp_.close();
}

void StreamSocket::queueSend(const uint8_t* bytes, size_t count)
{
    sendStream_.insert(sendStream_.end(), bytes, bytes + count);
    sendTotal_ += count;
}

void StreamSocket::flushSendStream()
{
    if (sendOffset_ == sendStream_.size())
        return;
    while (state_ == kConnected && sendOffset_ < sendStream_.size()) {
        const size_t chunk = std::min<size_t>(sendStream_.size() - sendOffset_, 1u << 30);
        const int32_t sent = sendRaw(sendStream_.data() + sendOffset_, int32_t(chunk));
        if (sent <= 0)
            break;
        sendOffset_ += size_t(sent);
    }
    if (sendOffset_ == sendStream_.size()) {
        sendStream_.clear();
        sendOffset_ = 0;
    }
    onSendProgress(bytesQueued(), sendTotal_);
}

void StreamSocket::service()
{
    const int32_t pending = pendingState_.load(std::memory_order_acquire);
    if (pending != kNoPendingState) {
        pendingState_.store(kNoPendingState, std::memory_order_relaxed);
        if (state_ == kResolving && pending == kConnected)
            setState(kConnecting, false);
        setState(pending, false);
    }
    switch (state_) {
    case kResolving:
    case kConnecting:
        // A signed difference, so the tick counter's wrap does not end an attempt early.
        if (!workerDone_.load(std::memory_order_acquire) && workerStarted_.load(std::memory_order_acquire)
            && int32_t(uint32_t(getTickMs()) - uint32_t(connectStartTick_.load(std::memory_order_relaxed))) > kConnectTimeoutMs)
            setState(kClosed, false);
        return;
    case kConnected:
        break;
    default:
        return;
    }
    if (tcp_.pendingError() == -1) {
        tcp_.close();
        setState(kClosed, false);
        return;
    }
    flushSendStream();
    if (state_ != kConnected)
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

void serviceStreamSockets(StreamSocket* const* sockets, size_t count)
{
    for (size_t at = 0; at < count; ++at) {
        if (!sockets[at]->targetClosed())
            sockets[at]->service();
    }
}

} // namespace platform
