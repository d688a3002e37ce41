#include "platform/ios/base/PlatformFileHandle.h"

#include "platform/ios/base/FileErrors.h"
#include "platform/ios/base/PlatformFile.h"

#include <cerrno>
#include <cstdint>
#include <unistd.h>

namespace platform {

PlatformFileHandle::PlatformFileHandle(PlatformFile* owner, int fd, storage::SkellanFileString path, int64_t position)
    : owner_(owner), fd_(fd), path_(std::move(path)), position_(position)
{
    size_ = filePosition_ = seekToEnd();
}

PlatformFileHandle::~PlatformFileHandle()
{
    close(fd_);
    if (deleteOnClose_)
        unlink(path_.utf8());
}

int64_t PlatformFileHandle::seekToEnd()
{
    off_t end = lseek(fd_, 0, SEEK_END);
    return end < 0 ? 0 : int64_t(end);
}

bool PlatformFileHandle::position(int64_t* out)
{
    *out = position_;
    return true;
}

bool PlatformFileHandle::size(int64_t* out)
{
    *out = size_;
    return true;
}

bool PlatformFileHandle::seek(int64_t offset, int32_t origin, int64_t* out)
{
    int64_t base = origin == 1 ? 0 : origin == 2 ? size_ : position_;
    uint64_t target = uint64_t(base) + uint64_t(offset);
    bool overflow = offset >= 0 ? target < uint64_t(base) || target > uint64_t(INT64_MAX) : -offset > base;
    if (overflow) {
        lastError_ = kFileIoError;
        position_ = 0;
        *out = 0;
        return false;
    }
    position_ = int64_t(target);
    lastError_ = 0;
    *out = position_;
    return true;
}

bool PlatformFileHandle::syncFilePosition(bool force)
{
    if (!force && position_ == filePosition_)
        return true;
    if (lseek(fd_, off_t(position_), SEEK_SET) < 0)
        return false;
    filePosition_ = position_;
    return true;
}

bool PlatformFileHandle::read(void* buffer, uint32_t count, uint32_t* done)
{
    bool hadError = lastError_ != 0;
    lastError_ = 0;
    if (position_ >= size_) {
        *done = 0;
        return true;
    }
    syncFilePosition(hadError);
    ssize_t got;
    do {
        got = ::read(fd_, buffer, count);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        *done = 0;
        lastError_ = fileErrorFromErrno(errno);
        return false;
    }
    *done = uint32_t(got);
    position_ += got;
    filePosition_ += got;
    return true;
}

bool PlatformFileHandle::write(const void* buffer, uint32_t length)
{
    bool hadError = lastError_ != 0;
    lastError_ = 0;
    if (size_ < position_) {
        if (ftruncate(fd_, off_t(position_)) != 0) {
            lastError_ = fileErrorFromErrno(errno);
            return false;
        }
        syncFilePosition(true);
    } else {
        syncFilePosition(hadError);
    }
    const auto* bytes = static_cast<const char*>(buffer);
    for (uint32_t written = 0; written < length;) {
        ssize_t count = ::write(fd_, bytes + written, length - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            // A failed write is reported: nothing may look stored that is not.
            lastError_ = fileErrorFromErrno(count < 0 ? errno : ENOSPC);
            size_ = seekToEnd();
            filePosition_ = size_;
            position_ += written;
            return false;
        }
        written += uint32_t(count);
    }
    position_ += length;
    filePosition_ = size_ = seekToEnd();
    return true;
}

bool PlatformFileHandle::append(const void* buffer, uint32_t length)
{
    lastError_ = 0;
    position_ = filePosition_ = seekToEnd();
    return write(buffer, length);
}

bool PlatformFileHandle::hasSpace()
{
    double freeBytes = 0;
    double totalBytes = 0;
    return owner_->volumeSpace(path_, &freeBytes, &totalBytes) && freeBytes > totalBytes / 100;
}

bool PlatformFileHandle::writeIfSpace(const void* buffer, uint32_t length)
{
    return hasSpace() && write(buffer, length);
}

bool PlatformFileHandle::appendIfSpace(const void* buffer, uint32_t length)
{
    return hasSpace() && append(buffer, length);
}

bool PlatformFileHandle::truncate()
{
    lastError_ = 0;
    if (ftruncate(fd_, off_t(position_)) != 0) {
        lastError_ = fileErrorFromErrno(errno);
        return false;
    }
    filePosition_ = size_ = position_;
    lseek(fd_, off_t(position_), SEEK_SET);
    return true;
}

bool PlatformFileHandle::flush()
{
    // Data that never reached the disk must not be reported as saved.
    if (fsync(fd_) != 0) {
        lastError_ = fileErrorFromErrno(errno);
        return false;
    }
    lastError_ = 0;
    return true;
}

} // namespace platform
