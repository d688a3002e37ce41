#include "platform/ios/process/OSXProcess.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace platform {

// The owner has let the reader thread end first (it detaches and waits for it).
OSXProcess::~OSXProcess()
{
    detached_ = true;
    running_ = false;
    exitRequested_ = true;
    detachBuffers();
    wake();
    cleanup();
}

bool OSXProcess::start(const std::string& path, const std::vector<std::string>& arguments, const std::string& directory)
{
    if (running_ || exitRequested_)
        return false;
    executablePath_ = path;
    auto task = std::make_unique<CTTask>();
    task->setLaunchPath(path);
    task->setArguments(arguments);
    if (!directory.empty())
        task->setCurrentDirectoryPath(directory);
    const int childOutput = standardOutput_.ensurePipe();
    const int childError = standardError_.ensurePipe();
    const int childInput = standardInput_.ensurePipe();
    {
        std::lock_guard<std::mutex> hold(wakeLock_);
        int ends[2];
        if (wakeState_.readDescriptor < 0 && pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
            wakeState_.readDescriptor = ends[0];
            wakeState_.writeDescriptor = ends[1];
        }
    }
    if (childOutput < 0 || childError < 0 || childInput < 0 || wakeState_.readDescriptor < 0) {
        cleanup();
        return false;
    }
    task->setStandardOutput(childOutput);
    task->setStandardError(childError);
    task->setStandardInput(childInput);
    // The task answers isRunning false before this runs, so the woken loop sees the end.
    task->setWillExit([this] { wake(); });
    if (!task->launch()) {
        cleanup();
        return false;
    }
    // Only the child may hold its ends, or the streams would never reach their end.
    standardOutput_.releaseChildEnd();
    standardError_.releaseChildEnd();
    standardInput_.releaseChildEnd();
    task_ = std::move(task);
    running_ = true;
    return true;
}

void OSXProcess::setStandardOutputBuffer(DataInputBuffer* buffer)
{
    std::lock_guard<std::mutex> hold(pipesLock_);
    standardOutput_.setBuffer(buffer);
}

void OSXProcess::setStandardErrorBuffer(DataInputBuffer* buffer)
{
    std::lock_guard<std::mutex> hold(pipesLock_);
    standardError_.setBuffer(buffer);
}

void OSXProcess::onSpaceFreed(uint32_t freeBytes)
{
    // Only a loop that left a full stream out of its wait needs the wake; the others already
    // wait on that stream.
    if (freeBytes != 0 && streamStalled_.exchange(false))
        wake();
}

void OSXProcess::wake()
{
    std::lock_guard<std::mutex> hold(wakeLock_);
    if (wakeState_.writeDescriptor >= 0) {
        const char byte = 'x';
        [[maybe_unused]] const ssize_t written = ::write(wakeState_.writeDescriptor, &byte, 1);
    }
}

void OSXProcess::exit(bool force)
{
    std::lock_guard<std::mutex> hold(wakeLock_);
    if (!running_ || !task_ || exitRequested_)
        return;
    exitRequested_ = true;
    if (force)
        task_->terminate();
    else
        task_->interrupt();
}

void OSXProcess::detachBuffers()
{
    std::lock_guard<std::mutex> hold(pipesLock_);
    for (InboundPipe* pipe : {&standardOutput_, &standardError_}) {
        if (pipe->buffer())
            pipe->buffer()->setListener(nullptr);
        pipe->setBuffer(nullptr);
    }
}

void OSXProcess::detach()
{
    detachBuffers();
    detached_ = true;
    wake();
}

bool OSXProcess::readStream(InboundPipe& pipe, bool draining, ProcessCallbacks& callbacks, bool isOutput)
{
    if (detached_)
        return false;
    int32_t n = 0;
    bool error;
    bool closed;
    {
        std::lock_guard<std::mutex> hold(pipesLock_);
        if (!pipe.isClosed() && !pipe.hasError() && pipe.buffer())
            n = draining ? pipe.readAll() : pipe.readAvailable();
        error = pipe.hasError();
        closed = pipe.isClosed();
    }
    // Reported without the lock: a callback may wait for the player thread, which takes the lock
    // to detach.
    if (detached_)
        return n != 0;
    if (n != 0)
        isOutput ? callbacks.standardOutputData() : callbacks.standardErrorData();
    if (error)
        isOutput ? callbacks.standardOutputReadError() : callbacks.standardErrorReadError();
    else if (closed)
        isOutput ? callbacks.standardOutputClose() : callbacks.standardErrorClose();
    return n != 0;
}

void OSXProcess::drainOutputs(ProcessCallbacks& callbacks)
{
    while (!exitRequested_ && readStream(standardOutput_, true, callbacks, true)) {
    }
    while (!exitRequested_ && readStream(standardError_, true, callbacks, false)) {
    }
}

void OSXProcess::readLoop(ProcessCallbacks& callbacks)
{
    if (exitRequested_)
        return;
    {
        std::lock_guard<std::mutex> hold(pipesLock_);
        for (InboundPipe* pipe : {&standardOutput_, &standardError_}) {
            if (pipe->buffer())
                pipe->buffer()->setListener(this);
        }
    }
    bool ended = false;
    while (!ended) {
        int wakeDescriptor;
        {
            std::lock_guard<std::mutex> hold(wakeLock_);
            wakeDescriptor = wakeState_.readDescriptor;
        }
        pollfd entries[3];
        nfds_t count = 0;
        int outputEntry = -1;
        int errorEntry = -1;
        {
            std::lock_guard<std::mutex> hold(pipesLock_);
            for (InboundPipe* pipe : {&standardOutput_, &standardError_}) {
                DataInputBuffer* buffer = pipe->buffer();
                if (pipe->isClosed() || !buffer)
                    continue;
                if (buffer->available() >= buffer->capacity()) {
                    streamStalled_ = true;
                    // A read between the test and the flag would have found the flag clear.
                    if (buffer->available() >= buffer->capacity())
                        continue;
                }
                (pipe == &standardOutput_ ? outputEntry : errorEntry) = int(count);
                entries[count++] = pollfd{pipe->descriptor(), POLLIN, 0};
            }
        }
        const nfds_t wakeEntry = count;
        entries[count++] = pollfd{wakeDescriptor, POLLIN, 0};
        const int ready = poll(entries, count, -1);
        if (ready < 0 && errno != EINTR) {
            std::lock_guard<std::mutex> hold(pipesLock_);
            standardOutput_.close();
            standardError_.close();
        } else if (ready > 0) {
            if (outputEntry >= 0 && entries[outputEntry].revents)
                readStream(standardOutput_, false, callbacks, true);
            if (errorEntry >= 0 && entries[errorEntry].revents)
                readStream(standardError_, false, callbacks, false);
            if (entries[wakeEntry].revents & POLLIN) {
                char bytes[2];
                [[maybe_unused]] const ssize_t drained = ::read(wakeDescriptor, bytes, sizeof bytes);
            }
        }
        if (detached_)
            break;
        // An exit that was asked for still waits for the child to be reaped; it reports no code.
        if (!task_->isRunning()) {
            if (!exitRequested_) {
                drainOutputs(callbacks);
                const int32_t code = task_->terminationStatus();
                if (code != TaskHandler::kNoExitCode)
                    callbacks.exit(code);
            }
            ended = true;
        }
    }
    detachBuffers();
    cleanup();
}

void OSXProcess::cleanup()
{
    // The pipes' lock is never taken under the wake lock: a script read that frees space wakes
    // the loop under the buffer's lock, which the loop takes under the pipes' lock.
    {
        std::lock_guard<std::mutex> hold(pipesLock_);
        standardOutput_.close();
        standardError_.close();
    }
    standardInput_.close();
    std::unique_ptr<CTTask> ended;
    {
        std::lock_guard<std::mutex> hold(wakeLock_);
        ended = std::move(task_);
        for (int* descriptor : {&wakeState_.readDescriptor, &wakeState_.writeDescriptor}) {
            if (*descriptor >= 0)
                ::close(*descriptor);
            *descriptor = -1;
        }
    }
    // Outside the lock: the task's end wakes this process, which takes it.
    ended.reset();
    // Last: a start that finds the process not running finds nothing of this run left to close.
    exitRequested_ = false;
    running_ = false;
}

} // namespace platform
