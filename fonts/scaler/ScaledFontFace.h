#pragma once

#include "display/FontFace.h"
#include "fonts/core/EngineError.h"
#include "fonts/scaler/GlyphOutline.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace fonts {

struct EngineAllocator;
struct FontFace;
struct GlyphScaler;

// A face of the font engine as the display tree's font characters use it: glyph lookup through
// the face's character map and quadratic outlines through the glyph scaler. The face and the
// allocator are borrowed; the scaler is made on the first outline.
class ScaledFontFace final : public display::FontFace {
public:
    ScaledFontFace(EngineAllocator* allocator, fonts::FontFace* face);
    ~ScaledFontFace() override;
    // A face over a copy of a font file (the font of a movie's fourth-form font character) that owns
    // the copy, its allocator and what it opens; null when the bytes hold no font.
    static std::unique_ptr<ScaledFontFace> openCopy(const uint8_t* bytes, uint32_t length);
    ScaledFontFace(const ScaledFontFace&) = delete;
    ScaledFontFace& operator=(const ScaledFontFace&) = delete;

    bool glyphForCode(uint32_t code, uint16_t& glyph) override;
    bool outline(uint16_t glyph, const int32_t matrix[4], std::vector<display::OutlineCommand>& out) override;
    uint32_t glyphCount() override;

private:
    bool ensureScaler();

    struct OwnedFile;
    std::unique_ptr<OwnedFile> owned_;

    EngineAllocator* allocator_;
    fonts::FontFace* face_;
    GlyphScaler* scaler_ = nullptr;
    OutputAllocator output_;
    GlyphOutline outline_{};
};

} // namespace fonts
