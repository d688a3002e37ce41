#pragma once

#include "display/render/CharacterGeometry.h"
#include "render/gpu/GPUCacheEntry.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace display {
class SCharacter;
}

namespace render {

class GLRenderer;
class GPUShape;

// The tessellated glyphs of one embedded font, kept with the font and shared by every text that
// draws it. Each glyph is an item of the geometry cache of its own, so that the cache evicts glyphs
// rather than whole fonts.
class GPUGlyphSet final : public display::CharacterGeometry
{
public:
    explicit GPUGlyphSet(GLRenderer& owner) : owner_(owner) {}
    ~GPUGlyphSet() override;
    GPUGlyphSet(const GPUGlyphSet&) = delete;
    GPUGlyphSet& operator=(const GPUGlyphSet&) = delete;

    const void* owner() const override { return &owner_; }

    // The glyph's shape, read from the font's movie on first use (shapeStart: where its records
    // begin); null when its records are malformed, which is remembered.
    GPUShape* glyph(const display::SCharacter& font, int32_t index, int32_t shapeStart);
    size_t size() const { return glyphs_.size(); }

private:
    class Entry;

    GLRenderer& owner_;
    std::unordered_map<int32_t, Entry*> glyphs_;
};

} // namespace render
