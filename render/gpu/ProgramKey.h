#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace render {

// Everything that selects one of the renderer's GLSL programs: family, feature flags, blend mode,
// geometry and gradient type, the renderer that builds it, and optional extra words (filters).
struct ProgramKey
{
    // Families.
    static constexpr uint32_t kSolidFill = 0x10000;
    static constexpr uint32_t kBitmapFill = 0x20000;
    static constexpr uint32_t kGradientFill = 0x30000;
    static constexpr uint32_t kTextureCopy = 0x1000000;
    static constexpr uint32_t kTextureCopyWithOffsets = 0x1000001;
    static constexpr uint32_t kTintedMask = 0x2000000;

    // Feature flags.
    static constexpr uint16_t kColorTransform = 0x0001;
    static constexpr uint16_t kScale9 = 0x0002;
    static constexpr uint16_t kProjective = 0x0004;
    static constexpr uint16_t kRepeat = 0x0008;
    static constexpr uint16_t kSwapRedBlue = 0x0010;
    static constexpr uint16_t kScale9Mapping = 0x0020;
    static constexpr uint16_t kYuvOpaque = 0x0040;
    static constexpr uint16_t kYuvWithAlpha = 0x0080;
    static constexpr uint16_t kYuvFullRange = 0x0100;
    static constexpr uint16_t kPerVertexProjective = 0x1000;
    static constexpr uint16_t kAlphaOnlyTransform = 0x2000;

    uint32_t kind = 0;
    uint16_t flags = 0;
    uint8_t blendMode = 0;
    // High nibble the geometry type, low nibble the gradient type.
    uint8_t shape = 0;
    uint64_t owner = 0;
    std::optional<std::vector<uint32_t>> extra;

    // A fill family from the fill type (0 solid, 1 bitmap, 2 gradient).
    static uint32_t fillKind(int32_t fillType) { return uint32_t(fillType + 1) << 16; }

    int32_t geometryType() const { return shape >> 4; }
    int32_t gradientType() const { return shape & 0xF; }
    uint32_t secondWord() const { return uint32_t(flags) | uint32_t(blendMode) << 16 | uint32_t(shape) << 24; }
    uint32_t hash() const
    {
        uint32_t h = kind ^ secondWord() ^ uint32_t(owner);
        if (extra)
            for (size_t i = 0; i < extra->size(); ++i) {
                const uint32_t word = (*extra)[i];
                const uint32_t shift = uint32_t(i % 16);
                h ^= (word >> shift) ^ (word << shift);
            }
        return h;
    }
    // Whether a probe finds this stored key: a stored key without extra words matches on the fixed
    // fields alone.
    bool matches(const ProgramKey& probe) const
    {
        if (kind != probe.kind || secondWord() != probe.secondWord() || owner != probe.owner)
            return false;
        return !extra || (probe.extra && *extra == *probe.extra);
    }
};

} // namespace render
