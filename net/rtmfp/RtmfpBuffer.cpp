#include "net/rtmfp/RtmfpBuffer.h"

#include "net/rtmfp/RtmfpMemory.h"
#include "net/text/AsciiText.h"

#include <cstdlib>
#include <cstring>

namespace net {

RtmfpBuffer::RtmfpBuffer(const void* source, uint32_t length, unsigned flags)
{
    if (!init(source, length, flags))
        std::abort();
}

RtmfpBuffer::~RtmfpBuffer()
{
    if (flags_ & Owned)
        rtmfpFree(data_);
}

bool RtmfpBuffer::init(const void* source, uint32_t length, unsigned flags)
{
    if (data_ || ((flags & View) && !source))
        return false;
    if (flags & View) {
        data_ = static_cast<uint8_t*>(const_cast<void*>(source));
    } else {
        uint8_t* block = static_cast<uint8_t*>(rtmfpAllocateZeroed(length));
        if (!block)
            return false;
        if (source && length)
            std::memcpy(block, source, length);
        data_ = block;
        flags_ |= Owned | Growable;
    }
    length_ = capacity_ = length;
    if (flags & AddOwned)
        flags_ |= Owned;
    if (flags & AddGrowable)
        flags_ |= Growable;
    if (flags & AddLimited)
        flags_ |= Limited;
    return true;
}

bool RtmfpBuffer::setLength(uint32_t length)
{
    if (!data_)
        return init(nullptr, length, 0);
    if ((flags_ & Limited) && capacity_ < length)
        return false;
    if (length > length_) {
        // A view has no memory past its bytes: lengthening it would read and write beyond them.
        if (!(flags_ & Growable))
            return false;
        uint8_t* block = static_cast<uint8_t*>(rtmfpResize(data_, length));
        if (!block)
            return false;
        std::memset(block + length_, 0, length - length_);
        data_ = block;
    }
    length_ = length;
    return true;
}

bool RtmfpBuffer::append(const void* bytes, uint32_t count)
{
    uint32_t old = length_;
    if (!grow(count))
        return false;
    if (bytes && count)
        std::memcpy(data_ + old, bytes, count);
    return true;
}

bool RtmfpBuffer::appendBuffer(const RtmfpBuffer* other)
{
    return other && append(other->data_, other->length_);
}

bool RtmfpBuffer::appendHex(const char* text)
{
    if (!text)
        return true;
    size_t size = std::strlen(text);
    if (size % 2 || size / 2 > UINT32_MAX)
        return false;
    uint32_t old = length_;
    if (!grow(static_cast<uint32_t>(size / 2)))
        return false;
    for (size_t i = 0; i < size; i += 2) {
        int high = hexDigitValue(text[i]);
        int low = hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0) {
            length_ = old;
            return false;
        }
        data_[old + i / 2] = static_cast<uint8_t>(high << 4 | low);
    }
    return true;
}

bool RtmfpBuffer::appendHexOf(const void* bytes, uint32_t count)
{
    static const char digits[] = "0123456789abcdef";
    if (count > UINT32_MAX / 2)
        return false;
    uint32_t old = length_;
    if (!grow(2 * count))
        return false;
    const uint8_t* source = static_cast<const uint8_t*>(bytes);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t b = source ? source[i] : 0;
        data_[old + 2 * i] = static_cast<uint8_t>(digits[b >> 4]);
        data_[old + 2 * i + 1] = static_cast<uint8_t>(digits[b & 15]);
    }
    return true;
}

bool RtmfpBuffer::appendHexOfBuffer(const RtmfpBuffer* other)
{
    return other && appendHexOf(other->data_, other->length_);
}

uint32_t RtmfpBuffer::hashBytes(const void* bytes, size_t count)
{
    const int8_t* p = static_cast<const int8_t*>(bytes);
    uint32_t h = 0;
    if (!p)
        return 0;
    for (size_t i = 0; i < count; ++i)
        h = h * 65587u + static_cast<uint32_t>(static_cast<int32_t>(p[i]));
    return h;
}

uint32_t RtmfpBuffer::hash() const { return hashBytes(data_, length_); }

int RtmfpBuffer::compare(const void* bytes, uint32_t count) const
{
    if (count && !bytes)
        return 1;
    uint32_t common = length_ < count ? length_ : count;
    if (common) {
        int order = std::memcmp(data_, bytes, common);
        if (order)
            return order < 0 ? -1 : 1;
    }
    if (length_ == count)
        return 0;
    return length_ < count ? -1 : 1;
}

int RtmfpBuffer::compareBuffer(const RtmfpBuffer* other) const
{
    return other ? compare(other->data_, other->length_) : -1;
}

} // namespace net
