#include "platform/ios/process/DataInputBuffer.h"

#include "player/ScopedLock.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace platform {

namespace {

uint8_t* allocateStorage(uint32_t size)
{
    auto* storage = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (!storage)
        throw std::bad_alloc();
    return storage;
}

} // namespace

DataInputBuffer::DataInputBuffer(vm::Toplevel* owner, uint32_t capacity)
    : data_(allocateStorage(capacity))
    , capacity_(capacity)
    , owner_(owner)
{
}

DataInputBuffer::~DataInputBuffer()
{
    std::free(data_);
}

uint32_t DataInputBuffer::available()
{
    player::ScopedLock hold(lock_);
    return count_;
}

uint32_t DataInputBuffer::capacity()
{
    player::ScopedLock hold(lock_);
    return capacity_;
}

uint32_t DataInputBuffer::readPosition()
{
    player::ScopedLock hold(lock_);
    return readPosition_;
}

uint32_t DataInputBuffer::writePosition()
{
    player::ScopedLock hold(lock_);
    return writePosition_;
}

void DataInputBuffer::read(void* destination, uint32_t count)
{
    if (count == 0)
        return;
    {
        player::ScopedLock hold(lock_);
        if (count <= count_) {
            copyOut(static_cast<uint8_t*>(destination), count);
            readPosition_ = uint32_t((uint64_t(readPosition_) + count) % capacity_);
            count_ -= count;
            notifyListener();
            return;
        }
    }
    // Raised outside the lock: the error unwinds through script frames.
    throwEOFError();
}

void DataInputBuffer::copyOut(uint8_t* destination, uint32_t count)
{
    const uint32_t toEnd = capacity_ - readPosition_;
    if (readPosition_ >= writePosition_ && toEnd < count) {
        std::memmove(destination, data_ + readPosition_, toEnd);
        std::memmove(destination + toEnd, data_, count - toEnd);
        return;
    }
    std::memmove(destination, data_ + readPosition_, count);
}

void DataInputBuffer::reset()
{
    player::ScopedLock hold(lock_);
    readPosition_ = 0;
    writePosition_ = 0;
    count_ = 0;
    notifyListener();
}

void DataInputBuffer::writableSpan(uint8_t** span, uint32_t* size)
{
    player::ScopedLock hold(lock_);
    uint32_t length = writePosition_ < readPosition_ ? readPosition_ - writePosition_ : capacity_ - writePosition_;
    if (length == 0 && count_ == 0) {
        readPosition_ = 0;
        writePosition_ = 0;
        length = capacity_;
    }
    *span = data_ + writePosition_;
    *size = length;
}

void DataInputBuffer::commit(uint32_t count)
{
    if (count == 0)
        return;
    player::ScopedLock hold(lock_);
    writePosition_ = uint32_t((uint64_t(writePosition_) + count) % capacity_);
    count_ += count;
}

void DataInputBuffer::append(const void* bytes, uint32_t count)
{
    if (count == 0)
        return;
    player::ScopedLock hold(lock_);
    const uint32_t size = count_ + count;
    uint8_t* storage = allocateStorage(size);
    if (count_)
        copyOut(storage, count_);
    std::memcpy(storage + count_, bytes, count);
    std::free(data_);
    data_ = storage;
    capacity_ = size;
    count_ = size;
    readPosition_ = 0;
    writePosition_ = 0;
}

void DataInputBuffer::setListener(BufferSpaceListener* listener)
{
    player::ScopedLock hold(lock_);
    listener_ = listener;
}

void DataInputBuffer::notifyListener()
{
    if (listener_)
        listener_->onSpaceFreed(capacity_ - count_);
}

} // namespace platform
