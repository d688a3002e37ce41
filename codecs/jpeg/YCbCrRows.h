#pragma once

#include <cstdint>

namespace codecs {

// Splits count interleaved sample triples into three planes' rows.
void splitTriples(const uint8_t* triples, int32_t count, uint8_t* first, uint8_t* second, uint8_t* third);

// Opaque 32-bit ARGB words from rows of luminance and colour differences, in 16.16 fixed point
// with the differences centred on 128 and each channel clamped to a byte.
void yCbCrToWords(const uint8_t* luminance, const uint8_t* blueDifference, const uint8_t* redDifference, int32_t count,
                  uint32_t* out);

}  // namespace codecs
