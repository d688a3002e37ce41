#include "net/stream/sources/MemoryByteStream.h"

#include <algorithm>
#include <cstring>

namespace net {

bool MemoryByteStream::open()
{
    open_ = true;
    return true;
}

bool MemoryByteStream::seek(int64_t offset, Whence whence, int64_t* position)
{
    int64_t target = position_;
    if (whence == kFromCurrent)
        target = position_ + offset;
    else if (whence == kFromBeginning)
        target = offset;
    else if (whence == kFromEnd)
        target = size_ + offset;
    position_ = std::clamp<int64_t>(target, 0, size_);
    if (position)
        *position = position_;
    return true;
}

bool MemoryByteStream::read(uint8_t* destination, int32_t length, int32_t& count)
{
    count = 0;
    if (length < 0)
        return false;
    const int64_t wanted = std::min<int64_t>(length, size_ - position_);
    while (count < wanted) {
        const int64_t offset = position_ % kBlockSize;
        const int64_t piece = std::min(wanted - count, kBlockSize - offset);
        std::memcpy(destination + count, blocks_[size_t(position_ / kBlockSize)].get() + offset, size_t(piece));
        count += int32_t(piece);
        position_ += piece;
    }
    return true;
}

bool MemoryByteStream::write(const uint8_t* source, int64_t length)
{
    if (length < 0 || position_ + length > kBlockSize * kBlockCount)
        return false;
    int64_t written = 0;
    while (written < length) {
        const size_t block = size_t(position_ / kBlockSize);
        if (blocks_.size() <= block)
            blocks_.resize(block + 1);
        if (!blocks_[block])
            blocks_[block] = std::make_unique<uint8_t[]>(size_t(kBlockSize));
        const int64_t offset = position_ % kBlockSize;
        const int64_t piece = std::min(length - written, kBlockSize - offset);
        std::memcpy(blocks_[block].get() + offset, source + written, size_t(piece));
        written += piece;
        position_ += piece;
    }
    size_ = std::max(size_, position_);
    return true;
}

bool MemoryByteStream::tell(int64_t& position)
{
    position = position_;
    return position_ >= 0;
}

bool MemoryByteStream::size(int64_t& size)
{
    size = size_;
    return size_ >= 0;
}

} // namespace net
