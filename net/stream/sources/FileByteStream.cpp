#include "net/stream/sources/FileByteStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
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
    if (fd_ < 0) {
        if (position)
            *position = -1;
        return false;
    }
    const int posixWhence = whence == kFromBeginning ? SEEK_SET : whence == kFromEnd ? SEEK_END : SEEK_CUR;
    const off_t at = ::lseek(fd_, off_t(offset), posixWhence);
    if (position)
        *position = at;
    return at >= 0;
}

bool FileByteStream::read(uint8_t* destination, int32_t length, int32_t& count)
{
    count = 0;
    if (fd_ < 0 || length < 0)
        return false;
    while (count < length) {
        const ssize_t got = ::read(fd_, destination + count, size_t(length - count));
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

bool FileByteStream::write(const uint8_t* source, int64_t length)
{
    if (fd_ < 0 || !writable_ || length < 0)
        return false;
    for (int64_t written = 0; written < length;) {
        const ssize_t put = ::write(fd_, source + written, size_t(length - written));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        written += put;
    }
    return true;
}

bool FileByteStream::tell(int64_t& position)
{
    position = fd_ >= 0 ? int64_t(::lseek(fd_, 0, SEEK_CUR)) : -1;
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
