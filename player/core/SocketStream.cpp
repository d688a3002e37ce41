#include "player/core/SocketStream.h"

#include "platform/host/cfnet/SocketStreamPair.h"
#include "platform/host/core/Clock.h"
#include "player/ScopedLock.h"

namespace player {

using platform::cfnet::SocketStreamPair;

namespace {

void pause()
{
    platform::host::Clock::current().sleepFor(uint64_t(SocketStream::kPollMs) * 1000000);
}

} // namespace

SocketStream::~SocketStream()
{
    close();
}

bool SocketStream::open(const char* host, int32_t port, bool secure)
{
    if (!host || port <= 0 || port > 65535)
        return false;
    ScopedLock hold(lock_);
    delete streams_;
    streams_ = new SocketStreamPair(host, uint16_t(port));
    if (secure)
        streams_->setNegotiatedSecurity();
    if (streams_->open())
        return true;
    delete streams_;
    streams_ = nullptr;
    return false;
}

bool SocketStream::connect(const char* host, int32_t port)
{
    return open(host, port, false);
}

int32_t SocketStream::connectSecure(const char* host, int32_t port, bool)
{
    return open(host, port, true) ? kSecureConnected : 0;
}

int32_t SocketStream::read(uint8_t* buffer, int32_t length)
{
    ScopedLock hold(lock_);
    if (!streams_ || length < 0)
        return -1;
    SocketStreamPair::Status status;
    while ((status = streams_->status()) == SocketStreamPair::Status::opening)
        pause();
    if (status != SocketStreamPair::Status::open)
        return -1;
    if (streams_->hasBytesAvailable()) {
        int64_t got = streams_->read(buffer, size_t(length));
        // The end of the stream shows as a closed stream.
        return got > 0 ? int32_t(got) : got == 0 && streams_->status() == SocketStreamPair::Status::open ? 0 : -1;
    }
    pause();
    return 0;
}

int32_t SocketStream::write(const uint8_t* bytes, int32_t length)
{
    ScopedLock hold(lock_);
    if (!streams_ || length < 0)
        return -1;
    if (!streams_->canAcceptBytes())
        return streams_->status() == SocketStreamPair::Status::error ? -1 : 0;
    return int32_t(streams_->write(bytes, size_t(length)));
}

int32_t SocketStream::close()
{
    ScopedLock hold(lock_);
    if (streams_) {
        streams_->close();
        delete streams_;
        streams_ = nullptr;
    }
    return 1;
}

} // namespace player
