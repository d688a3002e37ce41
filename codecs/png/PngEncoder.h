#pragma once

#include <cstdint>

namespace codecs {

class PixelSurface;
class PngSink;
struct PixelRect;

// Writes a rectangle of a 32-bit surface as a PNG stream: RGB, or RGBA when the surface has alpha and
// either fast is asked for or a pixel of the rectangle is not opaque. Fast compression uses filter
// type 0 and deflate level 1; otherwise every row takes the best of the five filters and level 9.
bool encodePng(PixelSurface& surface, const PixelRect& rect, PngSink& sink, bool fast);

// Writes one chunk (length, type, data, CRC); without data the 12 bytes go out in one write.
bool writePngChunk(const char* type, const uint8_t* data, uint32_t length, PngSink& sink);

}  // namespace codecs
