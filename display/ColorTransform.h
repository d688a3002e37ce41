#pragma once

#include <cstdint>

namespace display {

// Per-channel (multiplier in 1/256, offset) pairs in the order alpha, red, green, blue.
struct ColorTransform {
    enum Flags : int32_t { HasMultipliers = 1, HasOffsets = 2 };
    enum Channel { Alpha = 0, Red = 1, Green = 2, Blue = 3 };
    int32_t flags = 0;
    int16_t multiplier[4] = {256, 256, 256, 256};
    int16_t offset[4] = {0, 0, 0, 0};

    bool operator==(const ColorTransform&) const = default;
    bool isIdentity() const { return flags == 0; }
    // Only the alpha is scaled, and not above 1: the transform commutes with compositing.
    bool isAlphaMultiplyOnly() const;

    void updateFlags();
    // this applied after other, into this.
    void concat(const ColorTransform& other);
    // after applied after before.
    static ColorTransform concatInto(const ColorTransform& after, const ColorTransform& before);
    // Lanes of 16 bits in the order blue, green, red, alpha; count lane groups of four.
    void applyToLanes(uint16_t* lanes, int count) const;
};

} // namespace display
