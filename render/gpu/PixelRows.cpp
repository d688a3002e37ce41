#include "render/gpu/PixelRows.h"

#include "platform/host/core/ProcessorFeatures.h"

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

void copyWords(const uint8_t* from, uint8_t* to, int32_t pixels, int32_t x)
{
    typedef uint32_t FourPixels __attribute__((vector_size(16)));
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

#if defined(__x86_64__)
// One byte shuffle per eight pixels: the masks and shifts above are instruction-bound, at about
// half of memcpy's speed over a whole frame.
__attribute__((target("avx2"))) void copyShuffled(const uint8_t* from, uint8_t* to, int32_t pixels)
{
    typedef uint8_t EightPixels __attribute__((vector_size(32)));
#if !defined(__clang__)
    const EightPixels order = {2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15,
                               18, 17, 16, 19, 22, 21, 20, 23, 26, 25, 24, 27, 30, 29, 28, 31};
#endif
    int32_t x = 0;
    for (; x + 8 <= pixels; x += 8) {
        EightPixels v;
        std::memcpy(&v, from + 4 * size_t(x), sizeof v);
        // The fuzz builds use clang, whose shuffle takes its order as constants.
#if defined(__clang__)
        v = __builtin_shufflevector(v, v, 2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 18, 17, 16, 19, 22, 21, 20, 23, 26, 25, 24,
                                    27, 30, 29, 28, 31);
#else
        v = __builtin_shuffle(v, order);
#endif
        std::memcpy(to + 4 * size_t(x), &v, sizeof v);
    }
    copyWords(from, to, pixels, x);
}
#endif

} // namespace

void copyRowSwappingRedBlue(const uint8_t* from, uint8_t* to, int32_t pixels)
{
#if defined(__x86_64__)
    if (platform::host::processorHasAvx2()) {
        copyShuffled(from, to, pixels);
        return;
    }
#endif
    copyWords(from, to, pixels, 0);
}

} // namespace render
