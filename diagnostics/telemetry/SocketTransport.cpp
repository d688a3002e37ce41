#include "diagnostics/telemetry/SocketTransport.h"

#include "platform/host/core/Clock.h"
#include "platform/ios/base/StreamSocket.h"

namespace diag {

namespace {

// Receives in 64 KiB reads, as content of version 9 and later does.
constexpr int32_t kContentVersion = 10;

// A send per writer buffer (1 KiB unless the tool asks otherwise) costs more than making the
// records in it; bytes wait for a batch, the next flush, or the socket's service every frame.
constexpr uint32_t kSendBatch = 65536;

uint64_t microsecondsNow() { return platform::host::Clock::current().monotonicNanoseconds() / 1000; }

} // namespace

// The stream socket of one connection attempt; the manager deletes it once it is closed. A socket
// the transport let go of reports nothing more.
class TelemetrySocket final : public platform::StreamSocket
{
public:
    TelemetrySocket(player::ASyncManager& manager, player::CorePlayer* player, SocketTransport* owner)
        : StreamSocket(manager, player, kContentVersion), owner_(owner)
    {
    }

    void detach() { owner_ = nullptr; }

    void sendPending()
    {
        const uint64_t begin = microsecondsNow();
        flush();
        sendTime_ += microsecondsNow() - begin;
    }
    uint64_t takeSendTime()
    {
        const uint64_t taken = sendTime_;
        sendTime_ = 0;
        return taken;
    }

protected:
    void onConnectResult(bool failed) override
    {
        if (owner_)
            owner_->connectResult(failed);
    }
    void onClosed() override
    {
        if (owner_)
            owner_->closedHandling();
    }
    void onData(int32_t kind, const uint8_t* buffer, size_t length) override
    {
        if (owner_)
            owner_->received(kind == kReceiveError, buffer, uint32_t(length));
    }

private:
    SocketTransport* owner_;
    uint64_t sendTime_ = 0;
};

SocketTransport::SocketTransport(player::ASyncManager& manager, player::CorePlayer* player, std::string host, int32_t port)
    : manager_(manager), player_(player), host_(std::move(host)), port_(port)
{
}

SocketTransport::~SocketTransport()
{
    listener_ = nullptr;
    close();
}

bool SocketTransport::open()
{
    close();
    socket_ = new TelemetrySocket(manager_, player_, this);
    if (socket_->connect(host_, port_))
        return true;
    close();
    return false;
}

void SocketTransport::close()
{
    if (TelemetrySocket* socket = socket_) {
        socket_ = nullptr;
        socket->detach();
        socket->setState(player::BufferedSocket::kClosed, true);
        // Closing made it a target the manager deletes once its worker is idle.
        socket->close();
    }
    connected_ = false;
}

void SocketTransport::send(const uint8_t* bytes, uint32_t length)
{
    if (!socket_)
        return;
    socket_->writeBytes(bytes, length);
    if (socket_->unsentBytes() >= kSendBatch)
        socket_->sendPending();
}

void SocketTransport::flush()
{
    if (socket_)
        socket_->sendPending();
}

uint64_t SocketTransport::memorySize() const
{
    return host_.size() + (socket_ ? socket_->unsentBytes() + 1320 : 64);
}

uint32_t SocketTransport::unsentBytes() const { return socket_ ? socket_->unsentBytes() : 0; }

uint64_t SocketTransport::takeSendTime() { return socket_ ? socket_->takeSendTime() : 0; }

void SocketTransport::service()
{
    if (socket_)
        socket_->service();
}

void SocketTransport::connectResult(bool failed)
{
    if (failed) {
        closedHandling();
        return;
    }
    connected_ = true;
    if (listener_)
        listener_->connected();
}

void SocketTransport::closedHandling()
{
    if (captureOwner_)
        captureOwner_->stopCapture();
    connected_ = false;
    if (socket_ && listener_)
        listener_->closed();
}

void SocketTransport::received(bool error, const uint8_t* bytes, uint32_t length)
{
    if (error) {
        closedHandling();
        return;
    }
    if (listener_)
        listener_->data(bytes, length);
}

} // namespace diag
