#pragma once

#include "render/soft/raster/LanePixel.h"

#include <cstdint>

namespace render {

// The blending of pre-rendered glyph coverage into span pixels: greyscale coverage (fill kind 4) and
// per-channel coverage for sub-pixel text (fill kind 3), each plain or gamma-correct.

// round(255 (i / 255)^1.8) and its inverse curve, i = 0..255.
const uint8_t* gammaToLinear();
const uint8_t* gammaFromLinear();
// The coverage curve of colour class 1..7: classes 1 and 2 darken mid coverage, 3 is linear, 4 to 7
// brighten it progressively; every curve rises from 0 to 255.
const uint8_t* glyphCoverageCurve(int32_t colourClass);

// 1..7 by the brightness 3R + 6G + B of a colour.
int32_t textColourClass(uint32_t colour);

// Blends coverage v (0..255) of a premultiplied glyph colour into a pixel.
void blendGreyCoverage(LanePixel& pixel, uint32_t colour, uint32_t coverage, bool gammaBlend, int32_t colourClass);

// Blends one image row of per-channel coverage entries (a zero top byte: red, green, blue coverage in
// bytes 2, 1, 0; else the entry stands for top byte + 1 uncovered pixels) of a glyph whose first column
// lies at x = left into the buffer pixels of [x0, x1) (buffer[0] is x0). phase 1 or 2 shifts the channels
// by thirds of a pixel, which reaches one pixel past the image.
void blendLcdCoverageRow(const uint32_t* entries, int32_t width, int32_t left, int32_t x0, int32_t x1, uint32_t colour,
            int32_t phase, bool gammaBlend, LanePixel* buffer);

} // namespace render
