#include "render/gpu/PixelRows.h"

#include <cstring>

namespace render {

namespace {

// Whole words, four pixels at a time where the row allows: byte stores that may alias the source
// keep the compiler from vectorising, and such a loop runs at about an eighth of memcpy's speed.
template <typename Word>
Word swappedRedBlue(Word v)
{
    return (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
}

} // namespace

void copyRowSwappingRedBlue(const uint8_t* from, uint8_t* to, int32_t pixels)
{
    typedef uint32_t FourPixels __attribute__((vector_size(16)));
    int32_t x = 0;
    for (; x + 4 <= pixels; x += 4) {
        FourPixels v;
        std::memcpy(&v, from + 4 * size_t(x), sizeof v);
        v = swappedRedBlue(v);
        std::memcpy(to + 4 * size_t(x), &v, sizeof v);
    }
    for (; x < pixels; ++x) {
        uint32_t v;
        std::memcpy(&v, from + 4 * size_t(x), sizeof v);
        v = swappedRedBlue(v);
        std::memcpy(to + 4 * size_t(x), &v, sizeof v);
    }
}

} // namespace render
