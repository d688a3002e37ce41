#pragma once

#include <cstdint>

namespace display {

// Rectangle in twips; an empty rectangle has all four edges at emptyEdge.
struct SRECT {
    static constexpr int32_t emptyEdge = 0x7FFFFFF;
    int32_t xmin = emptyEdge;
    int32_t xmax = emptyEdge;
    int32_t ymin = emptyEdge;
    int32_t ymax = emptyEdge;

    bool isEmpty() const { return xmin == emptyEdge; }
    bool operator==(const SRECT&) const = default;
};

// Affine matrix: a, b, c, d in 16.16 fixed point, translation in twips.
struct MATRIX {
    int32_t a = 0x10000;
    int32_t b = 0;
    int32_t c = 0;
    int32_t d = 0x10000;
    int32_t tx = 0;
    int32_t ty = 0;
    int32_t mode = 0;

    bool operator==(const MATRIX&) const = default;
};

// Per-channel (multiplier, offset) pairs in the order alpha, red, green, blue.
struct ColorTransform {
    enum Flags : uint8_t { HasMultipliers = 1, HasOffsets = 2 };
    uint8_t flags = 0;
    int16_t multiplier[4] = {256, 256, 256, 256};
    int16_t offset[4] = {0, 0, 0, 0};

    bool operator==(const ColorTransform&) const = default;
};

struct SoundEnvelopePoint {
    uint32_t position44 = 0;
    uint16_t leftLevel = 0;
    uint16_t rightLevel = 0;
};

// SOUNDINFO as kept by the movie: sync bits are 2 for SyncStop, 1 for SyncNoMultiple.
struct SoundInfo {
    static constexpr int maxEnvelopePoints = 8;
    uint8_t syncFlags = 0;
    uint32_t inPoint = 0;
    uint32_t outPoint = 0;
    uint16_t loopCount = 0;
    uint8_t envelopeCount = 0;
    SoundEnvelopePoint envelope[maxEnvelopePoints];
};

} // namespace display
