#include "player/core/SocketStream.h"

#include "platform/host/cfnet/SocketStreamPair.h"
#include "player/ScopedLock.h"

#include <chrono>
#include <thread>

namespace player {

using platform::cfnet::SocketStreamPair;

namespace {

// Real time, whatever clock the player runs on: the wait is for a peer on the network.
void pause(int32_t milliseconds = SocketStream::kPollMs)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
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

bool SocketStream::startSecure(const char* host)
{
    ScopedLock hold(lock_);
    return streams_ && host && streams_->startSecurity(host);
}

int32_t SocketStream::secureFailure()
{
    ScopedLock hold(lock_);
    if (!streams_)
        return 0;
    using Failure = SocketStreamPair::TlsFailure;
    switch (streams_->tlsFailure()) {
    case Failure::none:
        return 0;
    case Failure::setupFailed:
        return 1;
    case Failure::expired:
        return 2;
    case Failure::invalid:
        return 3;
    case Failure::principalMismatch:
        return 4;
    case Failure::revoked:
        return 5;
    case Failure::untrustedSigner:
        return 6;
    case Failure::handshakeFailed:
        return 7;
    }
    return 0;
}

int32_t SocketStream::read(uint8_t* buffer, int32_t length)
{
    // The waits happen outside the lock, so the other thread's writes and a close go on meanwhile.
    for (;;) {
        int descriptor = -1;
        {
            ScopedLock hold(lock_);
            if (!streams_ || length < 0)
                return -1;
            const SocketStreamPair::Status status = streams_->status();
            if (status != SocketStreamPair::Status::opening) {
                if (status != SocketStreamPair::Status::open)
                    return -1;
                if (!streams_->hasBytesAvailable()) {
                    descriptor = streams_->descriptor();
                } else {
                    int64_t got = streams_->read(buffer, size_t(length));
                    // The end of the stream shows as a closed stream.
                    return got > 0 ? int32_t(got) : got == 0 && streams_->status() == SocketStreamPair::Status::open ? 0 : -1;
                }
            }
        }
        if (descriptor < 0) {
            pause();
            continue;
        }
        // Up to 20 ms, but no longer than until bytes arrive.
        SocketStreamPair::waitReadable(descriptor, kPollMs);
        return 0;
    }
}

bool SocketStream::waitUntilOpen(int32_t timeoutMs)
{
    for (int32_t waited = 0;; waited += kOpenPollMs) {
        {
            ScopedLock hold(lock_);
            if (!streams_)
                return false;
            const SocketStreamPair::Status status = streams_->status();
            if (status != SocketStreamPair::Status::opening)
                return status == SocketStreamPair::Status::open;
        }
        if (waited >= timeoutMs)
            return false;
        pause(kOpenPollMs);
    }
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
