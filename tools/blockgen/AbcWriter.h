#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// Appends the primitive encodings of a block: u8, u16, u30/u32/s32 (7 bits a byte, lowest
// group first), little-endian doubles, and length-prefixed UTF-8 strings.
class AbcWriter {
public:
    void u8(uint8_t v) { bytes_.push_back(v); }
    void u16(uint16_t v);
    void u32(uint32_t v);
    // Values of 2^30 and above are not representable; the builder never produces them.
    void u30(uint32_t v);
    void s32(int32_t v);
    void d64(double v);
    void string(const std::string& utf8);
    void append(const std::vector<uint8_t>& bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    std::vector<uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

} // namespace tools
