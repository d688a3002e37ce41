#pragma once

#include "net/rtmfp/RtmfpObject.h"

#include <cstdint>

namespace net {

// A fixed-length bit array; bit i is bit i mod 8 of byte i / 8. Bits past the length in the last
// byte are always zero.
class RtmfpBitArray : public RtmfpObject {
public:
    // Allocation failure aborts, as does a null source with a non-zero count.
    explicit RtmfpBitArray(uint64_t bitLength);
    RtmfpBitArray(const void* bytes, uint64_t count);
    ~RtmfpBitArray() override;

    bool setBitLength(uint64_t bits);
    bool assignBytes(const void* bytes, uint64_t count);
    bool setBit(bool value, uint64_t index);
    bool testBit(uint64_t index) const;

    uint64_t bitLength() const { return bits_; }
    uint64_t byteLength() const { return (bits_ + 7) / 8; }
    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }

private:
    uint8_t* data_ = nullptr;
    uint64_t bits_ = 0;
};

} // namespace net
