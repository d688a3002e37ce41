#pragma once

#include <cstdint>
#include <vector>

namespace render {

// One step of a glyph outline; curves are quadratic, their control point in controlX, controlY.
struct OutlineElement {
    enum Kind : int32_t { Move = 0, Line = 1, Curve = 2 };
    int32_t kind = Move;
    float x = 0;
    float y = 0;
    float controlX = 0;
    float controlY = 0;
};

// A glyph's outline in font units as the text engine extracts it, with the glyph's packed alignment
// zones (four Float16 values and a flags word).
struct GlyphOutlineRecord {
    static constexpr int32_t stroked = 1;
    int32_t kind = 0;
    float strokeWidth = 0;
    float minX = 0;
    float minY = 0;
    float maxX = 0;
    float maxY = 0;
    // Zone values are stored divided by it.
    float unitSize = 1;
    float carried = 0;
    std::vector<OutlineElement> elements;
    uint8_t packedZones[12] = {};
};

// Bit 0: the x zone (stem position and width) is known; bit 1: the y zone (base and height).
enum GlyphZoneFlags : uint32_t { xZonePresent = 1, yZonePresent = 2 };

// A glyph outline centred in the unit square, which it fills to 1/1.4, with its zones decoded.
struct NormalizedOutline {
    // "1PMI" in memory: renderers draw nothing from an outline without it.
    static constexpr uint32_t validMagic = 0x494D5031;
    uint32_t magic = validMagic;
    float carried = 0;
    float scale = 0;
    // scale × the record's unit size.
    float scaledUnit = 0;
    int32_t kind = 0;
    float strokeWidth = 0;
    float offsetX = 0;
    float offsetY = 0;
    float minX = 0;
    float minY = 0;
    float maxX = 0;
    float maxY = 0;
    float zoneX = 0;
    float zoneY = 0;
    float zoneXRange = 0;
    float zoneYRange = 0;
    uint32_t zoneFlags = 0;
    std::vector<OutlineElement> elements;

    bool isStroked() const { return kind == GlyphOutlineRecord::stroked; }
};

} // namespace render
