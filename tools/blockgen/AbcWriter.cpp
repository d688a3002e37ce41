#include "tools/blockgen/AbcWriter.h"

#include <cstring>
#include <stdexcept>

namespace tools {

void AbcWriter::u16(uint16_t v) {
    bytes_.push_back(uint8_t(v));
    bytes_.push_back(uint8_t(v >> 8));
}

void AbcWriter::u32(uint32_t v) {
    do {
        uint8_t b = v & 0x7F;
        v >>= 7;
        if (v) b |= 0x80;
        bytes_.push_back(b);
    } while (v);
}

void AbcWriter::u30(uint32_t v) {
    if (v >= (1u << 30)) throw std::length_error("value " + std::to_string(v) + " does not fit a block index (u30)");
    u32(v);
}

void AbcWriter::s32(int32_t v) { u32(static_cast<uint32_t>(v)); }

void AbcWriter::d64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i) bytes_.push_back(uint8_t(bits >> (8 * i)));
}

void AbcWriter::string(const std::string& utf8) {
    u30(static_cast<uint32_t>(utf8.size()));
    bytes_.insert(bytes_.end(), utf8.begin(), utf8.end());
}

} // namespace tools
