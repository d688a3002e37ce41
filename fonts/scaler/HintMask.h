#pragma once

#include "fonts/core/EngineError.h"

#include <cstdint>

namespace fonts {

struct CharstringStream;

// A horizontal or vertical stem hint: character-space edges and, once a hint map placed it, the
// device positions later maps reuse so that hint replacement never moves a stem.
struct StemHint
{
    int32_t used;
    int32_t bottom, top;             // 16.16 character space
    int32_t bottomDevice, topDevice; // 16.16 device space
};

// Which stems are active; bit 0 is the most significant bit of byte 0, hstems before vstems.
struct HintMask
{
    static constexpr uint32_t kMaxBits = 96;

    EngineError* error;
    bool valid;
    bool isNew;
    uint32_t bitCount;
    uint32_t byteCount;
    uint8_t bytes[kMaxBits / 8];

    bool init(uint32_t bits);
    void read(CharstringStream* stream, uint32_t bits);
    void setAll(uint32_t bits);
    bool bit(uint32_t i) const { return i < bitCount && (bytes[i >> 3] & (0x80 >> (i & 7))) != 0; }
    void clearBit(uint32_t i) { bytes[i >> 3] &= uint8_t(~(0x80 >> (i & 7))); }
};

} // namespace fonts
