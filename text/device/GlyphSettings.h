#pragma once

#include "display/render/GlyphCoverageEngine.h"

#include <cstdint>

namespace text {

// The glyph settings of a text object whose embedded runs the anti-aliasing engine draws. Measuring
// a glyph through the engine leaves in advance what fitting it to the pixel grid did to its advance.
struct GlyphSettings
{
    // 1: glyphs are fitted by the engine; 7: the engine's default, which is 1.
    int32_t antiAliasMode = 0;
    display::CoverageFitting fitting = display::CoverageFitting::Pixel;
    display::CoverageAdvance advance;

    int32_t resolvedMode() const { return antiAliasMode == 7 ? 1 : antiAliasMode; }
};

} // namespace text
