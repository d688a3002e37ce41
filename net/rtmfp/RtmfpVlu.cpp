#include "net/rtmfp/RtmfpVlu.h"

#include "net/rtmfp/RtmfpBuffer.h"

#include <cassert>
#include <cstring>

namespace net {

size_t writeVlu(uint64_t value, uint8_t* destination)
{
    uint8_t scratch[10];
    int i = 10;
    do {
        --i;
        scratch[i] = static_cast<uint8_t>((value & 0x7F) | (i < 9 ? 0x80 : 0));
        value >>= 7;
    } while (value && i > 0);
    size_t size = 10 - static_cast<size_t>(i);
    if (destination)
        std::memcpy(destination, scratch + i, size);
    return size;
}

size_t readVlu(const uint8_t* source, uint64_t* value, const uint8_t* end)
{
    if (!source || (end && source >= end))
        return 0;
    uint64_t accumulator = 0;
    bool overflow = false;
    for (const uint8_t* p = source;; ++p) {
        if (accumulator >> 57)
            overflow = true;
        accumulator = accumulator << 7 | (*p & 0x7F);
        if (!(*p & 0x80)) {
            if (value)
                *value = overflow ? UINT64_MAX : accumulator;
            return static_cast<size_t>(p - source) + 1;
        }
        if (end && p + 1 >= end)
            return 0;
    }
}

size_t readVluChecked(const uint8_t* source, uint64_t* value, const uint8_t* end)
{
    // The reader of received bytes: always bounded.
    assert(end);
    return readVlu(source, value, end);
}

size_t readVluLength(const uint8_t* source, uint32_t* length, const uint8_t* end)
{
    if (!end || !source || end < source)
        return 0;
    uint64_t value;
    size_t prefix = readVlu(source, &value, end);
    if (!prefix || value > static_cast<uint64_t>(end - source) - prefix)
        return 0;
    if (length)
        *length = static_cast<uint32_t>(value);
    return prefix;
}

int appendVlu(uint64_t value, RtmfpBuffer* buffer)
{
    uint8_t bytes[10];
    size_t size = writeVlu(value, bytes);
    return buffer && buffer->append(bytes, static_cast<uint32_t>(size)) ? 1 : 0;
}

int appendOption(uint64_t type, const void* value, uint32_t valueLength, RtmfpBuffer* buffer)
{
    if (!buffer)
        return 0;
    uint32_t old = buffer->length();
    size_t typeSize = writeVlu(type, nullptr);
    if (appendVlu(typeSize + valueLength, buffer) && appendVlu(type, buffer) &&
        (!valueLength || buffer->append(value, valueLength)))
        return 1;
    buffer->setLength(old);
    return 0;
}

size_t readOption(const uint8_t* source, const uint8_t* end, uint64_t* type, const uint8_t** value,
                  uint32_t* valueLength)
{
    uint32_t length;
    size_t prefix = readVluLength(source, &length, end);
    if (!prefix)
        return 0;
    if (!length) {
        *type = UINT64_MAX;
        *value = nullptr;
        *valueLength = 0;
        return prefix;
    }
    const uint8_t* optionEnd = source + prefix + length;
    size_t typeSize = readVlu(source + prefix, type, optionEnd);
    if (!typeSize)
        return 0;
    *value = source + prefix + typeSize;
    *valueLength = static_cast<uint32_t>(optionEnd - *value);
    return prefix + length;
}

} // namespace net
