#include "stage3d/qtf/QtfReader.h"

#include "stage3d/qtf/QtfBlockDecoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace stage3d::qtf {

namespace {

// Header forms newer than the content that carries them are refused.
constexpr int32_t kExtendedHeaderContent = 30;
constexpr int32_t kVersion3Content = 46;

void putWord(uint8_t* at, uint32_t value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
    at[2] = uint8_t(value >> 16);
    at[3] = uint8_t(value >> 24);
}

} // namespace

QtfReader::QtfReader(const uint8_t* bytes, uint64_t size, int32_t contentVersion, bool strict, uint8_t version)
    : start_(bytes), size_(bytes ? size : 0), contentVersion_(contentVersion), strict_(strict), version_(version)
{
}

QtfReader::~QtfReader()
{
    std::free(buffer_);
}

uint8_t QtfReader::readU8()
{
    return left() >= 1 ? start_[cursor_++] : 0;
}

uint32_t QtfReader::readU24()
{
    if (left() < 3)
        return 0;
    const uint8_t* p = start_ + cursor_;
    cursor_ += 3;
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

uint32_t QtfReader::readU32()
{
    if (left() < 4)
        return 0;
    const uint8_t* p = start_ + cursor_;
    cursor_ += 4;
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint32_t QtfReader::headerWord(int32_t index) const
{
    if (!buffer_ || index < 0 || index >= int32_t(kQtfHeaderSize / 4))
        return 0;
    const uint8_t* p = buffer_ + index * 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool QtfReader::isBlockFormat() const
{
    const int32_t code = formatCode();
    return (code >= kQtfPacked && code <= kQtfRawAlpha) || code >= kQtfPackedYCoCg;
}

bool QtfReader::anyLevelPresent() const
{
    for (int32_t level = 0; level < levelCount_ && level < 16; ++level)
        if (!emptyLevel_[level])
            return true;
    return false;
}

bool QtfReader::readHeader()
{
    if (size_ < 7 || std::memcmp(start_, "QTF", 3) != 0)
        return false;
    cursor_ = 3;
    const uint32_t word = readU32();
    if ((word & 0xFF) == 0xFF) {
        if (contentVersion_ < kExtendedHeaderContent)
            return false;
        version_ = readU8();
        if (version_ >= 3 && contentVersion_ < kVersion3Content)
            return false;
    } else {
        cursor_ = 3;
    }
    if (target_ == QtfTarget::GpuEtc2 && version_ < 3)
        return false;
    declaredLength_ = readLength();
    // The body must be all there before its size decides an allocation.
    if (declaredLength_ > left())
        return false;
    format_ = readU8();
    if (formatCode() >= (version_ < 3 ? 12 : 14))
        return false;
    log2Width_ = readU8();
    log2Height_ = readU8();
    if (log2Width_ > 12 || log2Height_ > 12)
        return false;
    if (left() < 1)
        return false;
    levelCount_ = readU8();
    if (levelCount_ < 1 || levelCount_ > 13 || (levelCount_ - 1 > log2Width_ && levelCount_ - 1 > log2Height_))
        return false;
    const int32_t code = formatCode();
    hasAlpha_ = code == kQtfRgba || code == kQtfPackedAlpha || code == kQtfRawAlpha || code == kQtfRgba4444Jxr ||
                code == kQtfPackedYCoCg || code == kQtfRawYCoCg || code == kQtfPackedAlphaEtc2Modes;
    etc2Modes_ = code == kQtfPackedEtc2Modes || code == kQtfPackedAlphaEtc2Modes;
    if (isBlockFormat() && log2Width_ == 11 && levelCount_ < 2)
        return false;
    if (!strict_ && (code == kQtfPackedAlpha || code == kQtfRawAlpha))
        return false;
    return true;
}

// Blocks of a record's grid at a level. PVRTC needs at least 2 x 2; the alpha formats' ETC1 and
// the YCoCg formats' PVRTC carry a second image of the same grid below the first.
uint64_t QtfReader::gridBlocks(int32_t record, int32_t level) const
{
    const uint32_t w = std::max(1u, width() >> level), h = std::max(1u, height() >> level);
    uint64_t blocksX = std::max(1u, w / 4), blocksY = std::max(1u, h / 4);
    if (record == kRecordPvrtc) {
        blocksX = pvrtcGridBlocks(w);
        blocksY = pvrtcGridBlocks(h);
        if (isYCoCg())
            blocksY *= 2;
    } else if (record == kRecordEtc1 && hasAlpha_) {
        blocksY *= 2;
    }
    return blocksX * blocksY;
}

uint64_t QtfReader::rawRecordBytes(int32_t record, int32_t level) const
{
    const uint64_t blocks = gridBlocks(record, level);
    const bool wide = hasAlpha_ && (record == kRecordDxt || record == kRecordEtc2);
    return blocks * (wide ? 16 : 8);
}

uint64_t QtfReader::levelBytes(int32_t level) const
{
    const uint64_t texels = uint64_t(std::max(1u, width() >> level)) * std::max(1u, height() >> level);
    const int32_t code = formatCode();
    if (code >= kQtfRgba4444Jxr && code <= kQtfRgb565)
        return 2 * texels;
    if (!isBlockFormat() || !isGpuTarget())
        return 4 * texels;
    const int32_t record = int32_t(target_);
    uint64_t bytes = rawRecordBytes(record, level);
    if (target_ == QtfTarget::GpuEtc2 && etc2Modes_)
        bytes += gridBlocks(record, level) / 4;
    return bytes;
}

void QtfReader::writeHeader()
{
    const int32_t code = formatCode();
    uint32_t pixelType = kPixelBgrx, bits = 32, masks[4] = {0xFF, 0xFF, 0xFF, 0};
    uint32_t flags = 0;
    if (code == kQtfRgba) {
        pixelType = kPixelBgra;
        masks[3] = 0xFF;
    } else if (code == kQtfRgba4444Jxr || code == kQtfRgba4444) {
        pixelType = kPixel4444;
        bits = 16;
        masks[0] = masks[1] = masks[2] = masks[3] = 0xF;
    } else if (code == kQtfRgb565Jxr || code == kQtfRgb565) {
        pixelType = kPixel565;
        bits = 16;
        masks[0] = 31, masks[1] = 63, masks[2] = 31;
    } else if (isBlockFormat() && isGpuTarget()) {
        bits = 4;
        masks[0] = masks[1] = 0xFFFFFFFF;
        masks[2] = 0;
        masks[3] = hasAlpha_ ? 0xFFFFFFFF : 0;
        switch (target_) {
        case QtfTarget::GpuDxt:
            pixelType = hasAlpha_ ? kPixelDxt5 : kPixelDxt1;
            bits = hasAlpha_ ? 8 : 4;
            break;
        case QtfTarget::GpuPvrtc:
            pixelType = kPixelPvrtc;
            flags |= kQtfFlagPvrtc | kQtfFlagFlipped;
            break;
        case QtfTarget::GpuEtc1:
            pixelType = kPixelEtc1;
            bits = hasAlpha_ ? 8 : 4;
            flags |= kQtfFlagFlipped;
            break;
        default:
            pixelType = hasAlpha_ ? kPixelEtc2Eac : kPixelEtc2;
            bits = hasAlpha_ ? 8 : 4;
            flags |= kQtfFlagFlipped;
            break;
        }
    }
    if (code >= kQtfRgba4444Jxr && code <= kQtfRgb565)
        flags |= kQtfFlagFlipped;
    if (isYCoCg())
        flags |= kQtfFlagYCoCg;
    if (levelCount_ > 1)
        flags |= kQtfFlagMipmapped;
    if (isCube())
        flags |= kQtfFlagCube;
    const uint32_t words[13] = {kQtfHeaderSize, height(), width(), uint32_t(levelCount_ - 1), flags | pixelType,
                                uint32_t(bufferSize_ - kQtfHeaderSize), bits, masks[0], masks[1], masks[2], masks[3],
                                0x21525650, 1};
    for (int32_t i = 0; i < 13; ++i)
        putWord(buffer_ + i * 4, words[i]);
}

bool QtfReader::decode(QtfTarget target)
{
    target_ = target;
    std::fill(std::begin(emptyLevel_), std::end(emptyLevel_), false);
    std::free(buffer_);
    buffer_ = nullptr;
    bufferSize_ = 0;
    cursor_ = 0;
    if (!readHeader())
        return false;
    uint64_t faceBytes = 0;
    for (int32_t level = 0; level < levelCount_; ++level)
        faceBytes += levelBytes(level);
    const uint64_t total = kQtfHeaderSize + faceBytes * uint64_t(faceCount());
    // Up to half a gigabyte from a few header bytes: a refusal, not an abort, when it is not there.
    buffer_ = static_cast<uint8_t*>(std::calloc(1, size_t(total)));
    if (!buffer_)
        return false;
    bufferSize_ = total;
    writeHeader();
    uint8_t* output = buffer_ + kQtfHeaderSize;
    for (int32_t face = 0; face < faceCount(); ++face) {
        for (int32_t level = 0; level < levelCount_; ++level) {
            if (!readLevel(level, output))
                return false;
            output += levelBytes(level);
        }
    }
    return true;
}

bool QtfReader::readLevel(int32_t level, uint8_t* output)
{
    if (!isBlockFormat())
        return readImage(level, output);
    const int32_t code = formatCode();
    const bool raw = code == kQtfRaw || code == kQtfRawAlpha || code == kQtfRawYCoCg;
    if (!raw)
        return readPackedLevel(level, output);
    return isGpuTarget() ? readRawBlocks(level, output) : decodeRawLevel(level, output);
}

bool QtfReader::readImage(int32_t level, uint8_t* output)
{
    const uint32_t length = readLength();
    emptyLevel_[level] = length == 0;
    if (length > left())
        return false;
    if (length == 0)
        return true;
    const int32_t code = formatCode();
    if (code == kQtfRgba4444 || code == kQtfRgb565) {
        if (length != levelBytes(level))
            return false;
        std::memcpy(output, start_ + cursor_, length);
        cursor_ += length;
        return true;
    }
    if (!readJxrLevel(level, length, output))
        return false;
    cursor_ += length;
    return true;
}

bool QtfReader::readRawBlocks(int32_t level, uint8_t* output)
{
    const int32_t chosen = int32_t(target_);
    for (int32_t record = 0; record < recordCount(); ++record) {
        const uint32_t length = readLength();
        if (record != chosen) {
            skip(length);
            continue;
        }
        emptyLevel_[level] = length == 0;
        if (length == 0)
            continue;
        if (length > left() || length != rawRecordBytes(record, level))
            return false;
        std::memcpy(output, start_ + cursor_, length);
        cursor_ += length;
    }
    return true;
}

void QtfReader::decodeRecord(int32_t record, const uint8_t* blocks, uint32_t w, uint32_t h, uint8_t* output) const
{
    switch (record) {
    case kRecordDxt:
        return (hasAlpha_ ? decodeDxt5 : decodeDxt1)(blocks, w, h, output);
    case kRecordPvrtc:
        return (isYCoCg() ? decodePvrtcWithAlpha : decodePvrtc)(blocks, w, h, output);
    case kRecordEtc1:
        return (hasAlpha_ ? decodeEtc1WithAlpha : decodeEtc1)(blocks, w, h, output);
    default:
        return (hasAlpha_ ? decodeEtc2Eac : decodeEtc2)(blocks, w, h, output);
    }
}

// `Decode` takes the first record that is not empty, reading none after it; the other targets
// read their own record only.
bool QtfReader::decodeRawLevel(int32_t level, uint8_t* output)
{
    const int32_t wanted = int32_t(target_) - int32_t(QtfTarget::DecodeDxt);
    bool found = false;
    for (int32_t record = 0; record < recordCount(); ++record) {
        const uint32_t length = readLength();
        if (target_ == QtfTarget::Decode ? found : record != wanted) {
            skip(length);
            continue;
        }
        if (length == 0)
            continue;
        if (length > left() || length != rawRecordBytes(record, level))
            return false;
        const uint32_t w = std::max(1u, width() >> level), h = std::max(1u, height() >> level);
        decodeRecord(record, start_ + cursor_, w, h, output);
        if (isYCoCg())
            yCoCgToBgra(output, uint64_t(w) * h);
        cursor_ += length;
        found = true;
    }
    emptyLevel_[level] = !found;
    return true;
}

const uint8_t* QtfReader::levelData(int32_t level, int32_t face) const
{
    if (!buffer_ || level < 0 || level >= levelCount_ || face < 0 || face >= faceCount())
        return nullptr;
    uint64_t faceBytes = 0, offset = 0;
    for (int32_t n = 0; n < levelCount_; ++n) {
        if (n == level)
            offset = faceBytes;
        faceBytes += levelBytes(n);
    }
    return buffer_ + kQtfHeaderSize + faceBytes * uint64_t(face) + offset;
}

} // namespace stage3d::qtf
