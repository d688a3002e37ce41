#include "net/stream/sources/FileByteStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace net {

FileByteStream::~FileByteStream()
{
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    if (fd_ >= 0)
        ::close(fd_);
}

bool FileByteStream::seek(int64_t offset, Whence whence, int64_t* position)
{
    int64_t base = 0;
    if (whence == kFromCurrent)
        base = position_;
    else if (whence == kFromEnd && !size(base))
        base = -1;
    const bool moved = fd_ >= 0 && base >= 0 && base + offset >= 0;
    if (moved)
        position_ = base + offset;
    if (position)
        *position = moved ? position_ : -1;
    return moved;
}

bool FileByteStream::readFile(int64_t at, uint8_t* destination, int32_t length, int32_t& count)
{
    count = 0;
    while (count < length) {
        const ssize_t got = ::pread(fd_, destination + count, size_t(length - count), off_t(at + count));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        count += int32_t(got);
    }
    return true;
}

bool FileByteStream::read(uint8_t* destination, int32_t length, int32_t& count)
{
    count = 0;
    if (fd_ < 0 || length < 0)
        return false;
    while (count < length) {
        const int64_t inWindow = position_ - windowStart_;
        if (inWindow >= 0 && inWindow < windowLength_) {
            const int32_t taken = int32_t(std::min<int64_t>(length - count, windowLength_ - inWindow));
            std::memcpy(destination + count, window_.get() + inWindow, size_t(taken));
            count += taken;
            position_ += taken;
            continue;
        }
        // A read as long as the window goes straight to the file.
        if (length - count >= kWindowSize) {
            int32_t got = 0;
            const bool read = readFile(position_, destination + count, length - count, got);
            count += got;
            position_ += got;
            return read;
        }
        if (!window_)
            window_ = std::make_unique<uint8_t[]>(size_t(kWindowSize));
        windowStart_ = position_;
        if (!readFile(windowStart_, window_.get(), kWindowSize, windowLength_)) {
            windowLength_ = 0;
            return false;
        }
        // The end of what the file holds so far.
        if (windowLength_ == 0)
            break;
    }
    return true;
}

bool FileByteStream::write(const uint8_t* source, int64_t length)
{
    if (fd_ < 0 || !writable_ || length < 0)
        return false;
    // A window that ended short, or that the write covers, no longer tells the file.
    if (position_ < windowStart_ + kWindowSize && position_ + length > windowStart_)
        windowLength_ = 0;
    for (int64_t written = 0; written < length;) {
        const ssize_t put = ::pwrite(fd_, source + written, size_t(length - written), off_t(position_));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        written += put;
        position_ += put;
    }
    return true;
}

bool FileByteStream::tell(int64_t& position)
{
    position = fd_ >= 0 ? position_ : -1;
    return position >= 0;
}

bool FileByteStream::size(int64_t& size)
{
    struct stat status {};
    if (fd_ < 0 || ::fstat(fd_, &status) != 0) {
        size = 0;
        return false;
    }
    size = int64_t(status.st_size);
    return true;
}

bool ReadOnlyFileByteStream::open()
{
    if (fd_ < 0)
        fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    return fd_ >= 0;
}

bool TempFileByteStream::open()
{
    if (fd_ >= 0)
        return true;
    std::string pattern = folder_ + "/SkellanTmp.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0)
        return false;
    // Nothing else opens it: the file goes with its handle.
    ::unlink(name.data());
    writable_ = true;
    return true;
}

} // namespace net
