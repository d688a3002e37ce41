#include "media/sound/StreamMessage.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace media {

StreamMessage* StreamMessage::create(int32_t payloadSize)
{
    if (payloadSize < 0)
        return nullptr;
    auto* message = new (std::nothrow) StreamMessage();
    if (!message)
        return nullptr;
    if (!message->allocate(payloadSize)) {
        delete message;
        return nullptr;
    }
    message->size_ = payloadSize;
    return message;
}

bool StreamMessage::allocate(int32_t capacity)
{
    std::unique_ptr<uint8_t[]> storage(new (std::nothrow) uint8_t[size_t(capacity) + 1]);
    if (!storage)
        return false;
    if (size_ > 0)
        std::memcpy(storage.get() + 1, payload_, size_t(std::min(size_, capacity)));
    storage_ = std::move(storage);
    payload_ = storage_.get() + 1;
    capacity_ = capacity;
    return true;
}

StreamMessage* StreamMessage::clone() const
{
    StreamMessage* message = create(0);
    if (message) {
        message->type = type;
        message->timestamp = timestamp;
        message->streamId = streamId;
    }
    return message;
}

StreamMessage* StreamMessage::copy() const
{
    StreamMessage* message = clone();
    if (message && !message->resizePayload(size_)) {
        message->release();
        return nullptr;
    }
    if (message && size_ > 0)
        std::memcpy(message->payload_, payload_, size_t(size_));
    return message;
}

void StreamMessage::release()
{
    if (--references_ == 0)
        delete this;
}

bool StreamMessage::resizePayload(int32_t size)
{
    if (size < 0)
        return false;
    if (size > capacity_ && !allocate(size))
        return false;
    size_ = size;
    return true;
}

} // namespace media
