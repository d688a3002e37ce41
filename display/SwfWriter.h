#pragma once

#include <cstdint>

namespace display {

// Growable little-endian output with a bit packer and one open tag.
class SwfWriter {
public:
    SwfWriter() = default;
    ~SwfWriter();
    SwfWriter(const SwfWriter&) = delete;
    SwfWriter& operator=(const SwfWriter&) = delete;

    bool reserve(int32_t count);
    void writeU8(uint32_t value);
    void writeU16(uint32_t value);
    void writeU32(uint32_t value);
    void writeBytes(const uint8_t* bytes, int32_t count);
    void writeBits(uint32_t value, int count);
    void flushBits();
    void resetBits() { freeBits_ = 8; bitBuffer_ = 0; }
    void beginTag(int code, bool longForm);
    void endTag();
    void writeRect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax);
    void writeStraightEdge(int32_t delta, bool vertical);
    void writeBitmapFillMatrix();
    // Overwrites bytes already written.
    void patchU16(int32_t position, uint32_t value);
    void patchU32(int32_t position, uint32_t value);

    const uint8_t* data() const { return data_; }
    uint8_t* mutableData() { return data_; }
    int32_t length() const { return length_; }
    // Bits needed for the magnitude of a value.
    static int bitLength(uint32_t value);

private:
    int freeBits_ = 8;
    uint32_t bitBuffer_ = 0;
    uint8_t* data_ = nullptr;
    int32_t length_ = 0;
    int32_t capacity_ = 0;
    int tagCode_ = 0;
    int32_t tagStart_ = 0;
    bool longForm_ = false;
};

} // namespace display
