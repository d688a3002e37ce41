#pragma once

#include "display/render/GlyphCoverageEngine.h"
#include "render/soft/raster/GlyphList.h"
#include "render/soft/text/GlyphImageCache.h"
#include "render/soft/text/GlyphZones.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace render {

// The glyph outline of an embedded font's shape or an engine face, in font units with y up, with a
// fingerprint of its geometry.
struct ExtractedOutline {
    GlyphOutlineRecord record;
    uint64_t hash = 0;
};

// Reads a glyph's outline from its embedded font or its face; false when it has none.
bool extractGlyphOutline(const display::CoverageGlyph& glyph, ExtractedOutline& out);
// The zone keys of a run's fonts, each worked out once: a font's identity is its definition bytes for
// embedded fonts, a face is taken as itself; without fitting no key is needed.
class GlyphFontKeys {
 public:
    uint64_t keyOf(const display::CoverageGlyph& glyph, display::CoverageFitting fitting);

 private:
    std::unordered_map<const void*, uint64_t> keys_;
};

// The character code of an embedded font's glyph from its code table, or 0 when the font has none.
uint32_t embeddedGlyphCode(const display::SCharacter& font, int32_t glyph);

// The software rasterizer's anti-aliasing engine, one per process: each glyph is fitted to the pixel
// grid by its font's zones, rendered into a coverage image once and kept in a cache that every text
// object shares. Images are rendered as glyphs are placed, on the drawing thread.
class SoftGlyphEngine final : public display::GlyphCoverageEngine, public GlyphImageSource {
 public:
    static SoftGlyphEngine& shared();
    SoftGlyphEngine();
    ~SoftGlyphEngine() override;
    SoftGlyphEngine(const SoftGlyphEngine&) = delete;
    SoftGlyphEngine& operator=(const SoftGlyphEngine&) = delete;

    std::unique_ptr<display::GlyphCoverageRun> beginRun(int32_t pixelScale, display::CoverageFitting fitting) override;
    int32_t analysisState(const display::SCharacter& font) override;
    bool measureGlyph(const display::CoverageGlyph& glyph, int32_t pixelScale, display::CoverageFitting fitting,
                      display::CoverageAdvance& out) override;
    // Placing renders every image: a glyph without one has nothing to paint.
    bool renderImage(GlyphRecord& glyph) override;
    void releaseImage(GlyphRecord& glyph) override;

    // The glyph's coverage image and where it lies in pixels (no image for a glyph that inks nothing);
    // false when it has no outline or its matrix is not a plain positive scale. fontKey names the
    // glyph's font for its zones (0 without fitting).
    bool place(const display::CoverageGlyph& glyph, int32_t pixelScale, display::CoverageFitting fitting, uint64_t fontKey,
               GlyphRecord& out);

    uint32_t cachedImages() const { return cache_ ? cache_->entryCount() : 0; }
    uint32_t cacheHits() const { return cache_ ? cache_->hits() : 0; }

 private:
    // The zones of the glyph's font, analysed once per font; null when they cannot be had.
    FontZones* zonesFor(const display::CoverageGlyph& glyph, uint64_t fontKey);
    // The glyph's zones into its record when it is fitted (under the engine's lock).
    void fitZones(const display::CoverageGlyph& glyph, display::CoverageFitting fitting, uint64_t fontKey,
                  GlyphOutlineRecord& record);

    std::mutex engineLock_;
    std::unique_ptr<GlyphImageCache> cache_;
    std::unordered_map<uint64_t, std::unique_ptr<FontZones>> zones_;
    int32_t stamp_ = 0;
};

} // namespace render
