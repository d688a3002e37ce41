#pragma once

#include "render/soft/text/GlyphZones.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>

namespace render {

// DejaVu Sans through FreeType: outlines in font units for the glyph pipeline, and FreeType's own
// metrics and bitmaps of the same glyphs to judge it by.
class DejaVuOutlines : public GlyphOutlineSource {
 public:
    DejaVuOutlines();
    ~DejaVuOutlines() override;

    bool loaded() const { return face_ != nullptr; }
    FT_Face face() const { return face_; }
    int32_t unitsPerEm() const { return face_->units_per_EM; }
    const GlyphOutlineRecord* outline(uint32_t code) override;
    void release(uint32_t, const GlyphOutlineRecord*) override {}
    // Codes the font is to pretend it lacks.
    void hide(uint32_t code) { hidden_[code] = true; }

 private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
    std::map<uint32_t, GlyphOutlineRecord> outlines_;
    std::map<uint32_t, bool> hidden_;
};

} // namespace render
