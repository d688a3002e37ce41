#pragma once

#include "display/render/GlyphCoverageEngine.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace render {

class GLRenderer;
class GPUImageAtlas;
class SoftGlyphEngine;
class EngineGlyphImage;

// Anti-aliased glyphs on the GPU: the software glyph engine places and renders each glyph's coverage
// image once, and the renderer's image atlas draws it as a tinted quad. An engine image keeps one
// atlas image for as long as the atlas holds it, so a glyph drawn again frame after frame is
// uploaded once.
class GPUGlyphCoverage
{
public:
    GPUGlyphCoverage(GPUImageAtlas& atlas, SoftGlyphEngine& engine);
    ~GPUGlyphCoverage();
    GPUGlyphCoverage(const GPUGlyphCoverage&) = delete;
    GPUGlyphCoverage& operator=(const GPUGlyphCoverage&) = delete;

    std::unique_ptr<display::GlyphCoverageRun> beginRun(int32_t pixelScale, display::CoverageFitting fitting);
    // Gives back to the engine the images the atlas no longer holds.
    void dropUnused();
    size_t imageCount() const { return images_.size(); }

private:
    class Run;

    GPUImageAtlas& atlas_;
    SoftGlyphEngine& engine_;
    // By the engine's image.
    std::unordered_map<const void*, EngineGlyphImage*> images_;
};

} // namespace render
