#include "platform/ios/process/ProcessPipes.h"

#include "platform/ios/process/DataInputBuffer.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace platform {

namespace {

void setNonBlocking(int descriptor)
{
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) | O_NONBLOCK);
}

constexpr int kWritePollMs = 50;

} // namespace

int InboundPipe::ensurePipe()
{
    if (!pipe_) {
        auto made = std::make_unique<ns::Pipe>();
        if (!made->valid())
            return -1;
        pipe_ = std::move(made);
        descriptor_ = pipe_->fileHandleForReading();
        setNonBlocking(descriptor_);
        error_ = false;
    }
    return pipe_->fileHandleForWriting();
}

void InboundPipe::releaseChildEnd()
{
    if (pipe_)
        pipe_->closeWriting();
}

void InboundPipe::close()
{
    pipe_.reset();
    descriptor_ = -1;
    // The buffer outlives the process (script reads what is left): it must not call back into it.
    if (buffer_)
        buffer_->setListener(nullptr);
    buffer_ = nullptr;
}

int32_t InboundPipe::readAvailable()
{
    if (error_ || !pipe_ || !buffer_ || buffer_->available() >= buffer_->capacity())
        return 0;
    uint8_t* span = nullptr;
    uint32_t size = 0;
    buffer_->writableSpan(&span, &size);
    ssize_t n;
    do {
        n = ::read(descriptor_, span, size);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        buffer_->commit(uint32_t(n));
        error_ = false;
    } else if (n == 0) {
        close();
    } else if (errno == EAGAIN) {
        return 0;
    } else {
        error_ = true;
    }
    return int32_t(n);
}

int32_t InboundPipe::readAll()
{
    if (error_ || !pipe_ || !buffer_)
        return 0;
    int32_t total = 0;
    uint8_t chunk[4096];
    for (;;) {
        const ssize_t n = ::read(descriptor_, chunk, sizeof chunk);
        if (n > 0) {
            buffer_->append(chunk, uint32_t(n));
            total += int32_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            close();
        else if (errno != EAGAIN)
            error_ = true;
        return total;
    }
}

int OutboundPipe::ensurePipe()
{
    std::lock_guard<std::mutex> hold(lock_);
    if (!pipe_) {
        auto made = std::make_unique<ns::Pipe>();
        if (!made->valid())
            return -1;
        pipe_ = std::move(made);
        descriptor_ = pipe_->fileHandleForWriting();
        setNonBlocking(descriptor_);
    }
    return pipe_->fileHandleForReading();
}

void OutboundPipe::releaseChildEnd()
{
    std::lock_guard<std::mutex> hold(lock_);
    if (pipe_)
        pipe_->closeReading();
}

bool OutboundPipe::isClosed()
{
    std::lock_guard<std::mutex> hold(lock_);
    return !pipe_;
}

void OutboundPipe::close()
{
    std::lock_guard<std::mutex> hold(lock_);
    pipe_.reset();
    descriptor_ = -1;
}

bool OutboundPipe::write(const void* bytes, uint32_t count)
{
    // A child that closed its input must not end the runtime with SIGPIPE: the signal is held
    // on this thread for the write, and one the write raised is taken before it is let go.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    sigset_t pending;
    sigpending(&pending);
    const bool alreadyPending = sigismember(&pending, SIGPIPE);
    const bool written = writeAll(bytes, count);
    if (!written && errno == EPIPE && !alreadyPending) {
        const timespec now{};
        sigtimedwait(&pipeSignal, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return written;
}

bool OutboundPipe::writeAll(const void* bytes, uint32_t count)
{
    const auto* next = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
        int waitOn;
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (!pipe_) {
                errno = EBADF;
                return false;
            }
            const ssize_t n = ::write(descriptor_, next, count);
            if (n > 0) {
                next += n;
                count -= uint32_t(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return false;
            waitOn = descriptor_;
        }
        // Waits outside the lock, so closing the input never waits for a child that does not read.
        pollfd entry{waitOn, POLLOUT, 0};
        poll(&entry, 1, kWritePollMs);
    }
    return true;
}

} // namespace platform
