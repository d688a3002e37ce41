#pragma once

#include <cstdint>

namespace stage3d::qtf {

struct QtfPlaneImage;

enum QtfFormat : int32_t {
    kQtfRgb = 0,
    kQtfRgba = 1,
    kQtfPacked = 2,
    kQtfRaw = 3,
    kQtfPackedAlpha = 4,
    kQtfRawAlpha = 5,
    kQtfRgba4444Jxr = 6,
    kQtfRgba4444 = 7,
    kQtfRgb565Jxr = 8,
    kQtfRgb565 = 9,
    kQtfPackedYCoCg = 10,
    kQtfRawYCoCg = 11,
    kQtfPackedEtc2Modes = 12,
    kQtfPackedAlphaEtc2Modes = 13,
};

// The sub-format records of a block format's level, in container order.
enum QtfRecord : int32_t { kRecordDxt = 0, kRecordPvrtc = 1, kRecordEtc1 = 2, kRecordEtc2 = 3 };

enum class QtfTarget : int32_t { GpuDxt, GpuPvrtc, GpuEtc1, GpuEtc2, Decode, DecodeDxt, DecodePvrtc, DecodeEtc1 };

// Pixel types of the upload buffer's header.
enum QtfPixelType : uint32_t {
    kPixel4444 = 0x10,
    kPixelBgra = 0x12,
    kPixel565 = 0x13,
    kPixelBgrx = 0x15,
    kPixelPvrtc = 0x19,
    kPixelDxt1 = 0x20,
    kPixelDxt5 = 0x24,
    kPixelEtc1 = 0x36,
    kPixelEtc2 = 0x37,
    kPixelEtc2Eac = 0x38,
};

constexpr uint32_t kQtfFlagMipmapped = 0x100;
constexpr uint32_t kQtfFlagPvrtc = 0x200;
constexpr uint32_t kQtfFlagCube = 0x1000;
constexpr uint32_t kQtfFlagFlipped = 0x10000;
constexpr uint32_t kQtfFlagYCoCg = 0x20000;
constexpr uint32_t kQtfHeaderSize = 52;

// Reads a texture container into one upload buffer for one target: a 52-byte header in the
// layout GPU texture headers use, then every face's levels, finest first. The container's bytes
// are not owned and must outlive each decode. One reader serves one thread at a time.
class QtfReader {
public:
    // `contentVersion` is the movie's version, which decides the header forms it may use;
    // `strict` admits the raw and packed alpha formats; `version` is the container version the
    // caller read (0 for the legacy header); an extended header overwrites it.
    QtfReader(const uint8_t* bytes, uint64_t size, int32_t contentVersion, bool strict, uint8_t version);
    ~QtfReader();
    QtfReader(const QtfReader&) = delete;
    QtfReader& operator=(const QtfReader&) = delete;

    // True when the whole container was read into the buffer for `target`. Each call starts over.
    bool decode(QtfTarget target);
    // That level of that face in the buffer; null past the last level or face.
    const uint8_t* levelData(int32_t level, int32_t face) const;

    const uint8_t* buffer() const { return buffer_; }
    uint64_t bufferSize() const { return bufferSize_; }
    uint32_t headerWord(int32_t index) const;
    uint32_t width() const { return 1u << log2Width_; }
    uint32_t height() const { return 1u << log2Height_; }
    int32_t levelCount() const { return levelCount_; }
    int32_t faceCount() const { return (format_ & 0x80) ? 6 : 1; }
    int32_t formatCode() const { return format_ & 0x7F; }
    bool isCube() const { return (format_ & 0x80) != 0; }
    bool hasAlpha() const { return hasAlpha_; }
    bool isYCoCg() const { return formatCode() == kQtfPackedYCoCg || formatCode() == kQtfRawYCoCg; }
    uint8_t version() const { return version_; }
    uint32_t declaredLength() const { return declaredLength_; }
    // The chosen sub-format's data of this level was empty (a cube reports its last face).
    bool emptyLevel(int32_t level) const { return level >= 0 && level < 16 && emptyLevel_[level]; }
    bool anyLevelPresent() const;
    // Bytes of one face's level in the buffer.
    uint64_t levelBytes(int32_t level) const;

private:
    uint32_t readU32();
    uint32_t readU24();
    uint32_t readLength() { return version_ != 0 ? readU32() : readU24(); }
    uint8_t readU8();
    uint64_t left() const { return size_ - cursor_; }
    void skip(uint64_t count) { cursor_ = count < left() ? cursor_ + count : size_; }

    bool readHeader();
    void writeHeader();
    bool readLevel(int32_t level, uint8_t* output);
    bool readRawBlocks(int32_t level, uint8_t* output);
    // Packed levels: the chosen record's planes put back together into blocks, decoded in
    // software for the decode targets.
    bool readPackedLevel(int32_t level, uint8_t* output);
    bool readPackedRecord(int32_t record, int32_t level, uint8_t* blocks, bool skipping, bool& empty);
    // A plane of `blockCount` elements at the cursor placed into the blocks; the cursor stays.
    bool unpackLzmaPlane(int32_t plane, uint32_t length, uint64_t blockCount, uint32_t blockBytes, uint8_t* blocks);
    // A JPEG XR image at the cursor in exactly that pixel format and at most that size, placed
    // through `image`; the cursor stays.
    bool decodeJxrPlane(uint32_t length, int32_t format, uint32_t maxWidth, uint32_t maxHeight, QtfPlaneImage& image);
    bool readJxrLevel(int32_t level, uint32_t length, uint8_t* output);
    bool decodeRawLevel(int32_t level, uint8_t* output);
    // One record's blocks of a `w` x `h` level decoded in software.
    void decodeRecord(int32_t record, const uint8_t* blocks, uint32_t w, uint32_t h, uint8_t* output) const;
    bool readImage(int32_t level, uint8_t* output);
    bool isBlockFormat() const;
    bool isGpuTarget() const { return target_ <= QtfTarget::GpuEtc2; }
    int32_t recordCount() const { return version_ >= 3 ? 4 : 3; }
    uint64_t rawRecordBytes(int32_t record, int32_t level) const;
    uint64_t gridBlocks(int32_t record, int32_t level) const;

    const uint8_t* start_;
    uint64_t size_;
    uint64_t cursor_ = 0;
    int32_t contentVersion_;
    bool strict_;
    uint8_t version_;
    QtfTarget target_ = QtfTarget::GpuDxt;
    uint8_t format_ = 0;
    int32_t log2Width_ = 0;
    int32_t log2Height_ = 0;
    int32_t levelCount_ = 0;
    bool hasAlpha_ = false;
    bool etc2Modes_ = false;
    uint32_t declaredLength_ = 0;
    uint8_t* buffer_ = nullptr;
    uint64_t bufferSize_ = 0;
    bool emptyLevel_[16] = {};
};

} // namespace stage3d::qtf
