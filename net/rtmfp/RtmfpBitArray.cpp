#include "net/rtmfp/RtmfpBitArray.h"

#include "net/rtmfp/RtmfpMemory.h"

#include <cstdlib>
#include <cstring>

namespace net {

RtmfpBitArray::RtmfpBitArray(uint64_t bitLength)
{
    if (!setBitLength(bitLength))
        std::abort();
}

RtmfpBitArray::RtmfpBitArray(const void* bytes, uint64_t count)
{
    if (!assignBytes(bytes, count))
        std::abort();
}

RtmfpBitArray::~RtmfpBitArray() { rtmfpFree(data_); }

bool RtmfpBitArray::setBitLength(uint64_t bits)
{
    static const uint8_t lastByteMask[8] = {0xFF, 0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F};
    if (bits == bits_ && data_)
        return true;
    uint64_t oldBytes = byteLength();
    uint64_t newBytes = (bits + 7) / 8;
    if (newBytes > SIZE_MAX)
        return false;
    if (newBytes != oldBytes || !data_) {
        uint8_t* block = data_ ? static_cast<uint8_t*>(rtmfpResize(data_, newBytes))
                               : static_cast<uint8_t*>(rtmfpAllocateZeroed(newBytes));
        if (!block)
            return false;
        if (newBytes > oldBytes && data_)
            std::memset(block + oldBytes, 0, newBytes - oldBytes);
        data_ = block;
    }
    if (newBytes <= oldBytes && newBytes)
        data_[newBytes - 1] &= lastByteMask[bits % 8];
    bits_ = bits;
    return true;
}

bool RtmfpBitArray::assignBytes(const void* bytes, uint64_t count)
{
    if ((!bytes && count) || count > UINT64_MAX / 8 || !setBitLength(8 * count))
        return false;
    if (count)
        std::memcpy(data_, bytes, count);
    return true;
}

bool RtmfpBitArray::setBit(bool value, uint64_t index)
{
    if (index >= bits_)
        return false;
    uint8_t mask = static_cast<uint8_t>(1u << (index % 8));
    if (value)
        data_[index / 8] |= mask;
    else
        data_[index / 8] &= static_cast<uint8_t>(~mask);
    return true;
}

bool RtmfpBitArray::testBit(uint64_t index) const
{
    return index < bits_ && (data_[index / 8] >> (index % 8)) & 1;
}

} // namespace net
