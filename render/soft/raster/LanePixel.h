#pragma once

#include "display/render/LanePixel.h"

#include <cstdint>

namespace render {

using display::LanePixel;

// Span work is done in chunks of at most this many pixels, which bounds the scratch buffers.
constexpr int32_t spanChunkPixels = 256;

// Scratch pixels for one chunk, left unset: whoever uses them writes each pixel before reading it,
// and clearing 2 KB for every span would cost more than painting many of them.
struct SpanBuffer {
    SpanBuffer() {}
    operator LanePixel*() { return pixels; }
    union {
        LanePixel pixels[spanChunkPixels];
    };
};

// Source over destination with the format's division by 256: d = s + ((256 - sA)·d >> 8) per lane.
inline LanePixel overPixel(const LanePixel& s, const LanePixel& d)
{
    uint32_t k = 256 - s.a;
    return {uint16_t((s.b + ((k * d.b) >> 8)) & 0xff), uint16_t((s.g + ((k * d.g) >> 8)) & 0xff),
            uint16_t((s.r + ((k * d.r) >> 8)) & 0xff), uint16_t((s.a + ((k * d.a) >> 8)) & 0xff)};
}

} // namespace render
