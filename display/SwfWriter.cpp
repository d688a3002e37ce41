#include "display/SwfWriter.h"

#include <cstdlib>
#include <initializer_list>
#include <cstring>

namespace display {

SwfWriter::~SwfWriter()
{
    std::free(data_);
}

bool SwfWriter::reserve(int32_t count)
{
    const int64_t needed = int64_t(length_) + count;
    if (needed <= capacity_)
        return true;
    int64_t capacity = capacity_ <= 65536 ? int64_t(capacity_) * 2 : int64_t(capacity_) + 65536;
    if (capacity < 256)
        capacity = 256;
    if (capacity < needed)
        capacity = needed + 1024;
    if (capacity > 0x7FFFFFFF)
        return false;
    auto* grown = static_cast<uint8_t*>(std::realloc(data_, size_t(capacity)));
    if (!grown)
        return false;
    data_ = grown;
    capacity_ = int32_t(capacity);
    return true;
}

void SwfWriter::writeU8(uint32_t value)
{
    if (reserve(1))
        data_[length_++] = uint8_t(value);
}

void SwfWriter::writeU16(uint32_t value)
{
    if (!reserve(2))
        return;
    data_[length_++] = uint8_t(value);
    data_[length_++] = uint8_t(value >> 8);
}

void SwfWriter::writeU32(uint32_t value)
{
    if (!reserve(4))
        return;
    for (int i = 0; i < 4; ++i)
        data_[length_++] = uint8_t(value >> (8 * i));
}

void SwfWriter::writeBytes(const uint8_t* bytes, int32_t count)
{
    if (count <= 0 || !reserve(count))
        return;
    std::memcpy(data_ + length_, bytes, size_t(count));
    length_ += count;
}

void SwfWriter::writeBits(uint32_t value, int count)
{
    for (int i = count - 1; i >= 0; --i) {
        bitBuffer_ = (bitBuffer_ << 1) | ((value >> i) & 1);
        if (--freeBits_ == 0) {
            writeU8(bitBuffer_);
            resetBits();
        }
    }
}

void SwfWriter::flushBits()
{
    if (freeBits_ < 8)
        writeU8(bitBuffer_ << freeBits_);
    resetBits();
}

void SwfWriter::patchU16(int32_t position, uint32_t value)
{
    if (position < 0 || position + 2 > length_)
        return;
    data_[position] = uint8_t(value);
    data_[position + 1] = uint8_t(value >> 8);
}

void SwfWriter::patchU32(int32_t position, uint32_t value)
{
    if (position < 0 || position + 4 > length_)
        return;
    for (int i = 0; i < 4; ++i)
        data_[position + i] = uint8_t(value >> (8 * i));
}

void SwfWriter::beginTag(int code, bool longForm)
{
    tagCode_ = code;
    tagStart_ = length_;
    longForm_ = longForm;
    writeU16(0);
    if (longForm)
        writeU32(0);
}

void SwfWriter::endTag()
{
    if (longForm_) {
        patchU16(tagStart_, uint32_t(tagCode_ * 64 + 63));
        patchU32(tagStart_ + 2, uint32_t(length_ - tagStart_ - 6));
    } else {
        patchU16(tagStart_, uint32_t(length_ - tagStart_ - 2) | uint32_t(tagCode_) << 6);
    }
    tagCode_ = 0;
}

int SwfWriter::bitLength(uint32_t value)
{
    int bits = 0;
    while (value) {
        ++bits;
        value >>= 1;
    }
    return bits;
}

void SwfWriter::writeRect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax)
{
    resetBits();
    uint32_t largest = 0;
    for (int32_t value : {xmin, xmax, ymin, ymax}) {
        const uint32_t magnitude = value < 0 ? uint32_t(-int64_t(value)) : uint32_t(value);
        if (magnitude > largest)
            largest = magnitude;
    }
    int bits = bitLength(largest) + 1;
    if (bits < 15)
        bits = 15;
    writeBits(uint32_t(bits), 5);
    for (int32_t value : {xmin, xmax, ymin, ymax})
        writeBits(uint32_t(value), bits);
    flushBits();
}

void SwfWriter::writeStraightEdge(int32_t delta, bool vertical)
{
    const int32_t step = delta < 0 ? -32767 : 32767;
    while (delta > 32767 || delta < -32767) {
        writeStraightEdge(step, vertical);
        delta -= step;
    }
    int length = bitLength(uint32_t(delta < 0 ? -delta : delta));
    if (length == 0)
        length = 1;
    writeBits(1, 1);
    writeBits(1, 1);
    writeBits(uint32_t(length - 1), 4);
    writeBits(0, 1);
    writeBits(vertical ? 1 : 0, 1);
    writeBits(uint32_t(delta), length + 1);
}

void SwfWriter::writeBitmapFillMatrix()
{
    static constexpr uint8_t matrix[] = {0xD9, 0x40, 0x00, 0x05, 0x00, 0x00, 0x00};
    writeBytes(matrix, sizeof matrix);
}

} // namespace display
