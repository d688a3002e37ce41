#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace platform::ns {
class RunLoop;
class Timer;
}

namespace platform::av {

// Ends the blocking reads of one worker: set from any thread, it wakes the worker's run loop.
class ReadInterrupt
{
public:
    // On the reading thread, before its first read; unbind before the thread ends.
    void bindToCurrentThread();
    void unbind();
    void fire();
    bool fired() const { return fired_.load(); }

private:
    std::atomic<bool> fired_ {false};
    std::mutex lock_;
    ns::RunLoop* loop_ = nullptr;
    // Keeps the reader's loop waiting for the transfer's events instead of returning at once.
    std::shared_ptr<ns::Timer> keepAlive_;
};

// The bytes of one media resource as the demuxer reads them, on the media worker thread.
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    // Bytes read at the position, 0 at the end, -1 on failure.
    virtual int32_t read(uint8_t* buffer, int32_t capacity) = 0;
    // Answers the new position, -1 when it cannot be reached.
    virtual int64_t seek(int64_t position) = 0;
    // -1 while unknown.
    virtual int64_t size() = 0;
};

// Opens a local file (a "file:" URL's path) for the media player; null when it cannot be read.
// The application layer decides which files may be read.
using FileOpener = std::function<std::unique_ptr<ByteSource>(const std::string& path)>;

// The bytes of an http or https URL through the host's verified HTTP streams. The whole body is
// kept as it arrives, past a few megabytes in a temporary file, so the demuxer may seek anywhere
// in it (a file whose index follows its samples is read to the index first). Reads block the reading thread until the bytes arrive,
// the transfer ends or the interrupt fires; the transfer's events come on that thread's loop.
std::unique_ptr<ByteSource> openHttpSource(const std::string& url, ReadInterrupt& interrupt);

// "http", "https", "file" ... in lower case, or empty when the URL names no scheme.
std::string urlScheme(const std::string& url);

} // namespace platform::av
