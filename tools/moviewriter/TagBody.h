#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// Little-endian byte and bit writer for the body of one movie tag.
class TagBody {
public:
    TagBody& u8(uint32_t value);
    TagBody& u16(uint32_t value);
    TagBody& u32(uint32_t value);
    TagBody& bytes(const std::vector<uint8_t>& data);
    TagBody& bytes(const void* data, size_t count);
    // Zero-terminated text.
    TagBody& string(const std::string& text);
    TagBody& encodedU32(uint32_t value);
    TagBody& bits(uint32_t value, int count);
    TagBody& signedBits(int32_t value, int count);
    TagBody& flushBits();
    // RECT with the fewest bits that hold its values.
    TagBody& rect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax);
    // MATRIX with translation only, or with a scale when it differs from 1.0 (16.16).
    TagBody& matrix(int32_t tx, int32_t ty, int32_t scaleX = 0x10000, int32_t scaleY = 0x10000);

    const std::vector<uint8_t>& data() const { return data_; }
    size_t size() const { return data_.size(); }
    static int signedBitCount(int32_t value);

private:
    std::vector<uint8_t> data_;
    uint32_t bitBuffer_ = 0;
    int bitCount_ = 0;
};

} // namespace tools
