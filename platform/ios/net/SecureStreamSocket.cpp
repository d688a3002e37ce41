#include "platform/ios/net/SecureStreamSocket.h"

namespace platform {

SecureStreamSocket::SecureStreamSocket(player::ASyncManager& manager, const std::string& host, int32_t port)
    : BufferedSocket(manager, nullptr, kOpeningSecure), pair_(host, uint16_t(port))
{
    pair_.setNegotiatedSecurity();
    if (port <= 0 || port > 65535 || !pair_.open())
        failed_ = true;
}

void SecureStreamSocket::service()
{
    if (failed_)
        return setState(kClosed, false);
    using Status = cfnet::SocketStreamPair::Status;
    if (state() == kOpeningSecure) {
        const Status status = pair_.status();
        if (status == Status::opening)
            return;
        setState(status == Status::open ? kConnected : kClosed, false);
        if (state() != kConnected)
            return;
    }
    flush();
    if (state() != kConnected)
        return;
    if (pair_.hasBytesAvailable()) {
        uint8_t buffer[kReadSize];
        const int64_t count = pair_.read(buffer, sizeof buffer);
        if (count > 0) {
            onData(buffer, size_t(count));
            return;
        }
    }
    const Status after = pair_.status();
    if (after == Status::atEnd)
        setState(kClosed, false);
    else if (after != Status::open)
        onBroken();
}

void SecureStreamSocket::shutdownNow()
{
    pair_.close();
    if (!closed)
        close();
}

int32_t SecureStreamSocket::send(const uint8_t* bytes, uint32_t count)
{
    return pair_.canAcceptBytes() ? int32_t(pair_.write(bytes, count)) : 0;
}

} // namespace platform
