#include "display/ReaderBuffer.h"

#include "display/MemoryAccounting.h"

#include <cstdlib>

namespace display {

ReaderBuffer* ReaderBuffer::wrap(const uint8_t* data, int32_t length, MemoryAccounting* accounting)
{
    auto* record = new ReaderBuffer();
    record->data_ = const_cast<uint8_t*>(data);
    record->length_ = length;
    record->capacity_ = length;
    record->accounting_ = accounting;
    return record;
}

ReaderBuffer* ReaderBuffer::adopt(uint8_t* data, int32_t length, int32_t capacity, MemoryAccounting* accounting)
{
    ReaderBuffer* record = wrap(data, length, accounting);
    record->owned_ = true;
    record->capacity_ = capacity;
    if (accounting)
        accounting->addExternalBytes(static_cast<size_t>(capacity));
    return record;
}

void ReaderBuffer::release()
{
    if (--refCount_ > 0)
        return;
    if (owned_) {
        std::free(data_);
        if (accounting_)
            accounting_->removeExternalBytes(static_cast<size_t>(capacity_));
    }
    delete this;
}

uint8_t* ReaderBuffer::detach()
{
    if (!owned_ || refCount_ != 1 || length_ == 0)
        return nullptr;
    uint8_t* data = data_;
    if (accounting_)
        accounting_->removeExternalBytes(static_cast<size_t>(capacity_));
    delete this;
    return data;
}

bool ReaderBuffer::reserve(int32_t capacity)
{
    if (!owned_)
        return false;
    if (capacity <= capacity_)
        return true;
    auto* grown = static_cast<uint8_t*>(std::realloc(data_, static_cast<size_t>(capacity)));
    if (!grown)
        return false;
    if (accounting_)
        accounting_->addExternalBytes(static_cast<size_t>(capacity - capacity_));
    data_ = grown;
    capacity_ = capacity;
    return true;
}

} // namespace display
