#include "display/SwfReader.h"

#include "display/ReaderBuffer.h"

#include <algorithm>
#include <cstring>

namespace display {

SwfReader::~SwfReader()
{
    releaseBuffer();
}

void SwfReader::releaseBuffer()
{
    if (buffer_)
        buffer_->release();
    buffer_ = nullptr;
}

void SwfReader::setAccounting(MemoryAccounting* accounting)
{
    accounting_ = accounting;
}

void SwfReader::init(const uint8_t* data, int32_t start, int32_t length)
{
    wrap(data, length < 0 ? ReaderBuffer::unboundedLength : length);
    position_ = start;
    end_ = length < 0 ? defaultEnd : length;
    resetBits();
}

void SwfReader::initFrom(const SwfReader& other, int32_t start, int32_t end)
{
    if (other.buffer_)
        other.buffer_->retain();
    releaseBuffer();
    buffer_ = other.buffer_;
    position_ = start;
    end_ = end < 0 ? defaultEnd : end;
    if (buffer_ && !buffer_->unbounded() && end_ > buffer_->length())
        end_ = buffer_->length();
    resetBits();
}

void SwfReader::wrap(const uint8_t* data, int32_t length)
{
    if (length < 0)
        return;
    releaseBuffer();
    buffer_ = ReaderBuffer::wrap(data, length, accounting_);
}

void SwfReader::adopt(uint8_t* data, int32_t length, int32_t capacity)
{
    if (length < 0)
        return;
    releaseBuffer();
    buffer_ = ReaderBuffer::adopt(data, length, capacity, accounting_);
}

const uint8_t* SwfReader::data() const
{
    return buffer_ ? buffer_->data() : nullptr;
}

int32_t SwfReader::bufferLength() const
{
    return buffer_ ? buffer_->length() : 0;
}

bool SwfReader::unbounded() const
{
    return buffer_ && buffer_->unbounded();
}

bool SwfReader::pastBuffer() const
{
    return !unbounded() && position_ > bufferLength();
}

bool SwfReader::positionOutside() const
{
    return position_ < 0 || pastBuffer();
}

bool SwfReader::has(int32_t count) const
{
    if (!buffer_ || position_ < 0)
        return false;
    if (buffer_->unbounded())
        return true;
    return int64_t(position_) + count <= buffer_->length();
}

uint8_t SwfReader::readU8()
{
    if (!has(1)) {
        error_ = true;
        return 0;
    }
    return data()[position_++];
}

uint16_t SwfReader::readU16()
{
    if (!has(2)) {
        error_ = true;
        return 0;
    }
    const uint8_t* p = data() + position_;
    position_ += 2;
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t SwfReader::readU32()
{
    if (!has(4)) {
        error_ = true;
        return 0;
    }
    const uint8_t* p = data() + position_;
    position_ += 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int32_t SwfReader::readBytes(void* destination, int32_t count)
{
    if (count > end_ - position_)
        count = end_ - position_;
    if (count < 0)
        count = 0;
    if (!has(count)) {
        error_ = true;
        return 0;
    }
    if (count >= 1) {
        std::memcpy(destination, data() + position_, size_t(count));
        position_ += count;
    }
    return count;
}

uint32_t SwfReader::getBits(int n)
{
    if (n <= 0)
        return 0;
    if (n > 32)
        n = 32;
    if (n <= bitCount_) {
        uint32_t result = bitBuffer_ >> (32 - n);
        bitBuffer_ = n == 32 ? 0 : bitBuffer_ << n;
        bitCount_ -= n;
        return result;
    }
    // Refill: the buffered bits become the high part of the result.
    const int missing = n - bitCount_;
    uint32_t result = bitCount_ ? (bitBuffer_ >> (32 - bitCount_)) << missing : 0;
    uint32_t word = 0;
    if (!buffer_ || position_ < 0 || pastBuffer()) {
        error_ = true;
    } else {
        const uint8_t* bytes = data();
        const int64_t length = buffer_->unbounded() ? INT64_MAX : buffer_->length();
        for (int i = 0; i < 4; ++i) {
            word <<= 8;
            if (position_ + i < length)
                word |= bytes[position_ + i];
        }
        position_ += 4;
    }
    result |= word >> (32 - missing);
    bitBuffer_ = missing == 32 ? 0 : word << missing;
    bitCount_ = 32 - missing;
    return result;
}

int32_t SwfReader::getSBits(int n)
{
    uint32_t value = getBits(n);
    if (n > 0 && n < 32 && (value & (1u << (n - 1))))
        value |= ~0u << n;
    return int32_t(value);
}

void SwfReader::syncBits()
{
    if (bitCount_ < 8)
        return;
    position_ -= bitCount_ / 8;
    bitCount_ %= 8;
    bitBuffer_ = bitCount_ ? bitBuffer_ & (~0u << (32 - bitCount_)) : 0;
}

SRECT SwfReader::readRect()
{
    resetBits();
    const int bits = int(getBits(5));
    SRECT rect;
    rect.xmin = getSBits(bits);
    rect.xmax = getSBits(bits);
    rect.ymin = getSBits(bits);
    rect.ymax = getSBits(bits);
    syncBits();
    return rect;
}

MATRIX SwfReader::readMatrix()
{
    MATRIX matrix;
    resetBits();
    if (getBit()) {
        const int bits = int(getBits(5));
        matrix.a = getSBits(bits);
        matrix.d = getSBits(bits);
    }
    if (getBit()) {
        const int bits = int(getBits(5));
        matrix.b = getSBits(bits);
        matrix.c = getSBits(bits);
    }
    const int bits = int(getBits(5));
    matrix.tx = getSBits(bits);
    matrix.ty = getSBits(bits);
    syncBits();
    if (pastBuffer())
        error_ = true;
    return matrix;
}

MATRIX SwfReader::readMatrixChecked()
{
    if (positionOutside()) {
        error_ = true;
        return MATRIX();
    }
    MATRIX matrix = readMatrix();
    if (position_ > end_)
        error_ = true;
    return matrix;
}

ColorTransform SwfReader::readColorTransform(bool withAlpha)
{
    ColorTransform cx;
    resetBits();
    const bool hasAdd = getBit();
    const bool hasMult = getBit();
    const int bits = int(getBits(4));
    cx.flags = int32_t((hasAdd ? ColorTransform::HasOffsets : 0) | (hasMult ? ColorTransform::HasMultipliers : 0));
    // Record order is red, green, blue, alpha; storage order is alpha, red, green, blue.
    static constexpr int slot[4] = {1, 2, 3, 0};
    const int channels = withAlpha ? 4 : 3;
    if (hasMult) {
        for (int i = 0; i < channels; ++i)
            cx.multiplier[slot[i]] = int16_t(getSBits(bits));
    }
    if (hasAdd) {
        for (int i = 0; i < channels; ++i)
            cx.offset[slot[i]] = int16_t(getSBits(bits));
    }
    syncBits();
    return cx;
}

ColorTransform SwfReader::readColorTransformChecked(bool withAlpha)
{
    if (positionOutside()) {
        error_ = true;
        return ColorTransform();
    }
    ColorTransform cx = readColorTransform(withAlpha);
    if (pastBuffer() || position_ > end_)
        error_ = true;
    return cx;
}

uint32_t SwfReader::readColor(bool withAlpha)
{
    const uint32_t r = readU8();
    const uint32_t g = readU8();
    const uint32_t b = readU8();
    const uint32_t a = withAlpha ? readU8() : 255;
    return a << 24 | r << 16 | g << 8 | b;
}

const char* SwfReader::stringAt(bool raiseError)
{
    if (!buffer_ || position_ < 0 || pastBuffer()) {
        if (raiseError)
            error_ = true;
        return nullptr;
    }
    // A string ends inside its tag: the zero byte is looked for before the tag's end.
    const uint8_t* bytes = data();
    const int32_t limit = buffer_->unbounded() ? end_ : std::min(buffer_->length(), end_);
    const void* zero = nullptr;
    if (position_ < limit) {
        const char* text = reinterpret_cast<const char*>(bytes + position_);
        const size_t room = size_t(limit - position_);
        const size_t length = strnlen(text, room);
        zero = length < room ? text + length : nullptr;
    }
    if (!zero) {
        if (raiseError)
            error_ = true;
        return nullptr;
    }
    const char* text = reinterpret_cast<const char*>(bytes + position_);
    position_ = int32_t(static_cast<const uint8_t*>(zero) - bytes) + 1;
    return text;
}

const char* SwfReader::readString()
{
    return stringAt(true);
}

const char* SwfReader::readStringFast()
{
    return stringAt(false);
}

bool SwfReader::copyString(std::string& out)
{
    const char* text = readString();
    if (!text)
        return false;
    out.assign(text);
    return true;
}

void SwfReader::skipString()
{
    stringAt(true);
}

uint32_t SwfReader::readEncodedU32()
{
    uint32_t value = 0;
    for (int i = 0; i < 5; ++i) {
        if (!has(1)) {
            // Leave the position past the buffer so that callers see the truncation.
            if (buffer_ && !buffer_->unbounded() && position_ >= 0)
                position_ = buffer_->length() + 1;
            return value;
        }
        const uint8_t byte = data()[position_++];
        value |= uint32_t(byte & 0x7F) << (7 * i);
        if (!(byte & 0x80))
            break;
    }
    return value;
}

void SwfReader::readSoundInfo(SoundInfo* info)
{
    const uint8_t flags = readU8();
    SoundInfo record;
    record.syncFlags = uint8_t((flags >> 4) & 3);
    if (flags & 0x01)
        record.inPoint = readU32();
    if (flags & 0x02)
        record.outPoint = readU32();
    if (flags & 0x04)
        record.loopCount = readU16();
    if (flags & 0x08) {
        const int points = readU8();
        record.envelopeCount = uint8_t(points < SoundInfo::maxEnvelopePoints ? points : SoundInfo::maxEnvelopePoints);
        for (int i = 0; i < points; ++i) {
            if (!info || i >= SoundInfo::maxEnvelopePoints) {
                if (!has(8))
                    error_ = true;
                else
                    position_ += 8;
                continue;
            }
            record.envelope[i].position44 = readU32();
            record.envelope[i].leftLevel = readU16();
            record.envelope[i].rightLevel = readU16();
        }
    }
    if (info)
        *info = record;
}

bool SwfReader::checkOffsetTable(int count, bool wide)
{
    const int64_t length = buffer_ ? (buffer_->unbounded() ? INT64_MAX : buffer_->length()) : 0;
    const int64_t start = position_;
    const int64_t tableEnd = start + int64_t(count) * (wide ? 4 : 2);
    bool ok = buffer_ && start >= 0 && count >= 0 && tableEnd <= end_ && tableEnd <= length;
    for (int i = 0; ok && i < count; ++i) {
        const uint8_t* p = data() + start + int64_t(i) * (wide ? 4 : 2);
        const int64_t offset = wide ? int64_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24)
                                    : int64_t(p[0] | p[1] << 8);
        if (start + offset >= end_ || start + offset >= length)
            ok = false;
    }
    if (!ok)
        error_ = true;
    return ok;
}

int SwfReader::readTagHeader(int32_t limit, int32_t* outLength)
{
    if (positionOutside()) {
        error_ = true;
        return tagMalformed;
    }
    tagStart_ = position_;
    if (int64_t(limit) - position_ < 2)
        return tagIncomplete;
    const uint16_t word = readU16();
    tagCode_ = word;
    int64_t length = word & 0x3F;
    const uint16_t code = uint16_t(word >> 6);
    if (length == 0x3F) {
        if (int64_t(limit) - position_ < 4) {
            position_ = tagStart_;
            return tagIncomplete;
        }
        const uint32_t longLength = readU32();
        if (longLength & 0x80000000u)
            return tagMalformed;
        length = longLength;
    }
    const int64_t end = int64_t(position_) + length;
    if (end > limit) {
        position_ = tagStart_;
        return tagIncomplete;
    }
    end_ = int32_t(end);
    if (outLength)
        *outLength = int32_t(length);
    tagCode_ = code;
    return code;
}

static bool startsWith(const uint8_t* bytes, int32_t length, const uint8_t* signature, int32_t size)
{
    return bytes && length >= size && std::memcmp(bytes, signature, size_t(size)) == 0;
}

bool SwfReader::isPng(const uint8_t* bytes, int32_t length)
{
    static constexpr uint8_t signature[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    return startsWith(bytes, length, signature, 8);
}

bool SwfReader::isGif(const uint8_t* bytes, int32_t length)
{
    return startsWith(bytes, length, reinterpret_cast<const uint8_t*>("GIF87a"), 6)
        || startsWith(bytes, length, reinterpret_cast<const uint8_t*>("GIF89a"), 6);
}

bool SwfReader::isJpegXr(const uint8_t* bytes, int32_t length)
{
    static constexpr uint8_t signature[] = {0x49, 0x49, 0xBC, 0x01};
    return startsWith(bytes, length, signature, 4);
}

bool SwfReader::isQtf(const uint8_t* bytes, int32_t length)
{
    return startsWith(bytes, length, reinterpret_cast<const uint8_t*>("QTF"), 3);
}

} // namespace display
