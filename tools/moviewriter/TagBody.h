#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace tools {

// Affine matrix as the movie stores it: a, b, c, d in 16.16 fixed point, translation in twips.
struct Matrix {
    int32_t a = 0x10000;
    int32_t b = 0;
    int32_t c = 0;
    int32_t d = 0x10000;
    int32_t tx = 0;
    int32_t ty = 0;
};

// Colour transform: multipliers (8.8, 256 is 1.0) and offsets in the order red, green, blue, alpha.
struct ColorTransform {
    int32_t multiplier[4] = {256, 256, 256, 256};
    int32_t offset[4] = {0, 0, 0, 0};
};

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
    // MATRIX with the scale and rotate-skew parts only when they differ from the identity's.
    TagBody& matrix(const Matrix& m);
    // CXFORM (without alpha) or CXFORMWITHALPHA, each part only when it differs from the identity's.
    TagBody& colorTransform(const ColorTransform& cx, bool withAlpha);
    // RGB or RGBA of a 0xAARRGGBB colour.
    TagBody& color(uint32_t argb, bool withAlpha);

    const std::vector<uint8_t>& data() const { return data_; }
    size_t size() const { return data_.size(); }
    static int signedBitCount(int32_t value);
    static int signedBitCount(std::initializer_list<int32_t> values);

private:
    std::vector<uint8_t> data_;
    uint32_t bitBuffer_ = 0;
    int bitCount_ = 0;
};

} // namespace tools
