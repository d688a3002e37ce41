#pragma once

#include "display/MovieRecords.h"

#include <cstdint>
#include <string>

namespace display {

class MemoryAccounting;
class ReaderBuffer;

// Read cursor over a shared movie buffer. Reads never throw: a failed read yields 0
// and raises the sticky error flag, which the caller tests after a record or a tag.
class SwfReader {
public:
    static constexpr int32_t defaultEnd = 0x20000000;
    // readTagHeader results besides a tag code.
    static constexpr int tagIncomplete = -1;
    static constexpr int tagMalformed = -2;

    SwfReader() = default;
    ~SwfReader();
    SwfReader(const SwfReader&) = delete;
    SwfReader& operator=(const SwfReader&) = delete;

    void init(const uint8_t* data, int32_t start, int32_t length);
    void initFrom(const SwfReader& other, int32_t start, int32_t end);
    // Replaces the buffer record with one over data that is not owned / is owned.
    void wrap(const uint8_t* data, int32_t length);
    void adopt(uint8_t* data, int32_t length, int32_t capacity);
    void releaseBuffer();
    void setAccounting(MemoryAccounting* accounting);
    MemoryAccounting* accounting() const { return accounting_; }

    ReaderBuffer* buffer() const { return buffer_; }
    const uint8_t* data() const;
    int32_t bufferLength() const;
    bool unbounded() const;

    int32_t position() const { return position_; }
    void setPosition(int32_t position) { position_ = position; }
    int32_t tagStart() const { return tagStart_; }
    int32_t end() const { return end_; }
    void setEnd(int32_t end) { end_ = end; }
    uint16_t tagCode() const { return tagCode_; }
    bool error() const { return error_; }
    void setError() { error_ = true; }
    void clearError() { error_ = false; }
    // Whether the position has passed the buffer's length.
    bool pastBuffer() const;
    int32_t bytesLeftInTag() const { return end_ - position_; }

    uint8_t readU8();
    uint16_t readU16();
    uint32_t readU32();
    int32_t readBytes(void* destination, int32_t count);

    void resetBits() { bitBuffer_ = 0; bitCount_ = 0; }
    // Bits read ahead and not yet handed out.
    int32_t bufferedBits() const { return bitCount_; }
    uint32_t getBits(int n);
    int32_t getSBits(int n);
    uint32_t getBit() { return getBits(1); }
    void syncBits();

    SRECT readRect();
    MATRIX readMatrix();
    MATRIX readMatrixChecked();
    ColorTransform readColorTransform(bool withAlpha);
    ColorTransform readColorTransformChecked(bool withAlpha);
    uint32_t readColor(bool withAlpha);
    // Text in place, valid until the buffer is next grown; null when there is none.
    const char* readString();
    const char* readStringFast();
    bool copyString(std::string& out);
    void skipString();
    uint32_t readEncodedU32();
    void readSoundInfo(SoundInfo* info);
    bool checkOffsetTable(int count, bool wide);

    // Tag code (0 or more), tagIncomplete or tagMalformed.
    int readTagHeader(int32_t limit, int32_t* outLength);

    static bool isPng(const uint8_t* bytes, int32_t length);
    static bool isGif(const uint8_t* bytes, int32_t length);
    static bool isJpegXr(const uint8_t* bytes, int32_t length);
    static bool isQtf(const uint8_t* bytes, int32_t length);

private:
    bool has(int32_t count) const;
    const char* stringAt(bool raiseError);
    bool positionOutside() const;

    ReaderBuffer* buffer_ = nullptr;
    MemoryAccounting* accounting_ = nullptr;
    int32_t position_ = 0;
    int32_t tagStart_ = 0;
    int32_t end_ = 0;
    uint16_t tagCode_ = 0;
    bool error_ = false;
    uint32_t bitBuffer_ = 0;
    int32_t bitCount_ = 0;
};

// Skips a placement's filter list; an id without a kind stands alone, as the list reader takes it.
void skipFilterList(SwfReader& reader);

} // namespace display
