#pragma once

#include "render/soft/raster/FillPainter.h"

namespace render {

class GlyphList;

// The fills whose pixels come from glyph coverage images (kinds 3 and 4, data: a GlyphList) and from
// pixel shaders (kind 7, data: ShaderFillData). A raster context without a painter of its own uses the
// shared one; it keeps no state, the fills and their data carry it.
class SoftFillPainter final : public FillPainter {
 public:
    static SoftFillPainter& shared();

    void paintSpan(RColor& fill, int32_t x0, int32_t x1, LanePixel* buffer) override;
    LanePixel paintPixel(RColor& fill, int32_t x, const LanePixel& below) override;
    // A blend layer without a shader of its own composites normally.
    void blendShaderSpan(ShaderInterpreter* instance, const LanePixel* source, LanePixel* destination, int32_t count,
                         bool singleSource) override;
};

// Makes the fill a glyph coverage fill of kind 3 (sub-pixel) or 4 (grey) over the list, which its owner
// keeps. Coverage always blends over what lies below, so the fill is translucent.
void setGlyphFill(RColor& fill, uint8_t kind, GlyphList* glyphs);

} // namespace render
