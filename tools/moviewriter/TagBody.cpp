#include "tools/moviewriter/TagBody.h"

#include <algorithm>

namespace tools {

TagBody& TagBody::u8(uint32_t value)
{
    data_.push_back(uint8_t(value));
    return *this;
}

TagBody& TagBody::u16(uint32_t value)
{
    return u8(value).u8(value >> 8);
}

TagBody& TagBody::u32(uint32_t value)
{
    return u16(value).u16(value >> 16);
}

TagBody& TagBody::bytes(const std::vector<uint8_t>& data)
{
    data_.insert(data_.end(), data.begin(), data.end());
    return *this;
}

TagBody& TagBody::bytes(const void* data, size_t count)
{
    const auto* begin = static_cast<const uint8_t*>(data);
    data_.insert(data_.end(), begin, begin + count);
    return *this;
}

TagBody& TagBody::string(const std::string& text)
{
    bytes(text.data(), text.size());
    return u8(0);
}

TagBody& TagBody::encodedU32(uint32_t value)
{
    do {
        uint8_t byte = value & 0x7F;
        value >>= 7;
        if (value)
            byte |= 0x80;
        u8(byte);
    } while (value);
    return *this;
}

TagBody& TagBody::bits(uint32_t value, int count)
{
    for (int i = count - 1; i >= 0; --i) {
        bitBuffer_ = bitBuffer_ << 1 | ((value >> i) & 1);
        if (++bitCount_ == 8) {
            u8(bitBuffer_);
            bitBuffer_ = 0;
            bitCount_ = 0;
        }
    }
    return *this;
}

TagBody& TagBody::signedBits(int32_t value, int count)
{
    return bits(uint32_t(value), count);
}

TagBody& TagBody::flushBits()
{
    if (bitCount_ > 0)
        u8(bitBuffer_ << (8 - bitCount_));
    bitBuffer_ = 0;
    bitCount_ = 0;
    return *this;
}

int TagBody::signedBitCount(int32_t value)
{
    if (value == 0)
        return 0;
    uint32_t magnitude = value < 0 ? uint32_t(~value) : uint32_t(value);
    int bits = 1;
    while (magnitude) {
        ++bits;
        magnitude >>= 1;
    }
    return bits;
}

int TagBody::signedBitCount(std::initializer_list<int32_t> values)
{
    int count = 0;
    for (int32_t value : values)
        count = std::max(count, signedBitCount(value));
    return count;
}

TagBody& TagBody::rect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax)
{
    int count = 0;
    for (int32_t value : {xmin, xmax, ymin, ymax})
        count = std::max(count, signedBitCount(value));
    bits(uint32_t(count), 5);
    for (int32_t value : {xmin, xmax, ymin, ymax})
        signedBits(value, count);
    return flushBits();
}

TagBody& TagBody::matrix(int32_t tx, int32_t ty, int32_t scaleX, int32_t scaleY)
{
    const bool scaled = scaleX != 0x10000 || scaleY != 0x10000;
    bits(scaled ? 1 : 0, 1);
    if (scaled) {
        const int count = std::max(signedBitCount(scaleX), signedBitCount(scaleY));
        bits(uint32_t(count), 5);
        signedBits(scaleX, count);
        signedBits(scaleY, count);
    }
    bits(0, 1);
    const int count = std::max(signedBitCount(tx), signedBitCount(ty));
    bits(uint32_t(count), 5);
    signedBits(tx, count);
    signedBits(ty, count);
    return flushBits();
}

TagBody& TagBody::matrix(const Matrix& m)
{
    const bool scaled = m.a != 0x10000 || m.d != 0x10000;
    bits(scaled ? 1 : 0, 1);
    if (scaled) {
        const int count = signedBitCount({m.a, m.d});
        bits(uint32_t(count), 5).signedBits(m.a, count).signedBits(m.d, count);
    }
    const bool rotated = m.b != 0 || m.c != 0;
    bits(rotated ? 1 : 0, 1);
    if (rotated) {
        const int count = signedBitCount({m.b, m.c});
        bits(uint32_t(count), 5).signedBits(m.b, count).signedBits(m.c, count);
    }
    const int count = signedBitCount({m.tx, m.ty});
    bits(uint32_t(count), 5).signedBits(m.tx, count).signedBits(m.ty, count);
    return flushBits();
}

TagBody& TagBody::colorTransform(const ColorTransform& cx, bool withAlpha)
{
    const int channels = withAlpha ? 4 : 3;
    bool hasMultipliers = false;
    bool hasOffsets = false;
    int count = 0;
    for (int i = 0; i < channels; ++i) {
        hasMultipliers |= cx.multiplier[i] != 256;
        hasOffsets |= cx.offset[i] != 0;
    }
    for (int i = 0; i < channels; ++i) {
        if (hasMultipliers)
            count = std::max(count, signedBitCount(cx.multiplier[i]));
        if (hasOffsets)
            count = std::max(count, signedBitCount(cx.offset[i]));
    }
    bits(hasOffsets ? 1 : 0, 1).bits(hasMultipliers ? 1 : 0, 1).bits(uint32_t(count), 4);
    for (int i = 0; hasMultipliers && i < channels; ++i)
        signedBits(cx.multiplier[i], count);
    for (int i = 0; hasOffsets && i < channels; ++i)
        signedBits(cx.offset[i], count);
    return flushBits();
}

TagBody& TagBody::color(uint32_t argb, bool withAlpha)
{
    u8(argb >> 16).u8(argb >> 8).u8(argb);
    return withAlpha ? u8(argb >> 24) : *this;
}

} // namespace tools
