#pragma once

// Style arrays and shape records written bit by bit for the shape reading and edge tests.

#include "display/SwfWriter.h"

#include <cstdint>
#include <vector>

namespace displaytest {

class ShapeBytes {
public:
    ShapeBytes& u8(uint32_t v) { writer.writeU8(v); return *this; }
    ShapeBytes& u16(uint32_t v) { writer.writeU16(v); return *this; }
    ShapeBytes& rgb(uint8_t r, uint8_t g, uint8_t b) { return u8(r).u8(g).u8(b); }
    ShapeBytes& rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return rgb(r, g, b).u8(a); }
    ShapeBytes& identityMatrix() { return u8(0); }
    ShapeBytes& solidFills(int count)
    {
        for (int i = 0; i < count; ++i)
            u8(0).rgb(uint8_t(i), 0, 0);
        return *this;
    }
    // Signed bits as the records store them.
    ShapeBytes& bits(int32_t v, int n) { writer.writeBits(uint32_t(v), n); return *this; }
    ShapeBytes& styleBits(int fillBits, int lineBits) { return bits(fillBits, 4).bits(lineBits, 4); }
    ShapeBytes& moveTo(int32_t x, int32_t y) { return bits(0, 1).bits(1, 5).bits(16, 5).bits(x, 16).bits(y, 16); }
    // A style change of fill0 and fill1 with fill bits n.
    ShapeBytes& useFills(int32_t fill0, int32_t fill1, int n) { return bits(0, 1).bits(6, 5).bits(fill0, n).bits(fill1, n); }
    ShapeBytes& useLine(int32_t lineIndex, int n) { return bits(0, 1).bits(8, 5).bits(lineIndex, n); }
    ShapeBytes& line(int32_t dx, int32_t dy) { return bits(1, 1).bits(1, 1).bits(15, 4).bits(1, 1).bits(dx, 17).bits(dy, 17); }
    ShapeBytes& curve(int32_t cx, int32_t cy, int32_t ax, int32_t ay)
    {
        return bits(1, 1).bits(0, 1).bits(15, 4).bits(cx, 17).bits(cy, 17).bits(ax, 17).bits(ay, 17);
    }
    ShapeBytes& end()
    {
        bits(0, 6);
        writer.flushBits();
        return *this;
    }

    std::vector<uint8_t> bytes() const { return {writer.data(), writer.data() + writer.length()}; }

    display::SwfWriter writer;
};

} // namespace displaytest
