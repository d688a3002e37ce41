#include "media/sound/StreamMessage.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace media {

namespace {

std::atomic<int64_t> gLivePayloadBytes {0};

} // namespace

int64_t StreamMessage::livePayloadBytes()
{
    return gLivePayloadBytes.load(std::memory_order_relaxed);
}

StreamMessage::~StreamMessage()
{
    gLivePayloadBytes.fetch_sub(capacity_, std::memory_order_relaxed);
}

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
    // Four zero bytes after the payload let decoders read a 32-bit word at its end unchecked.
    std::unique_ptr<uint8_t[]> storage(new (std::nothrow) uint8_t[size_t(capacity) + 5]);
    if (!storage)
        return false;
    std::memset(storage.get() + 1 + capacity, 0, 4);
    if (size_ > 0)
        std::memcpy(storage.get() + 1, payload_, size_t(std::min(size_, capacity)));
    storage_ = std::move(storage);
    payload_ = storage_.get() + 1;
    gLivePayloadBytes.fetch_add(int64_t(capacity) - capacity_, std::memory_order_relaxed);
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

bool StreamMessage::reserve(int32_t capacity)
{
    if (capacity <= capacity_)
        return true;
    return allocate(capacity);
}

StreamMessage::Kind StreamMessage::kind() const
{
    const uint8_t masked = type & 0xdf;
    if (masked == kVideo)
        return Kind::kVideo;
    if (masked == kAudio)
        return Kind::kAudio;
    return type == kAggregate ? Kind::kAggregate : Kind::kData;
}

int32_t StreamMessage::codecId() const
{
    if (size_ < 1)
        return -1;
    const uint8_t masked = type & 0xdf;
    if (masked == kAudio)
        return payload_[0] >> 4;
    if (masked == kVideo)
        return payload_[0] & 15;
    return -1;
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
