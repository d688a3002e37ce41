#include "render/gpu/GPUGlyphSet.h"

#include "display/SCharacter.h"
#include "display/ScriptPlayer.h"
#include "render/gpu/GLRenderer.h"
#include "render/gpu/GPUCacheList.h"
#include "render/gpu/GPUShape.h"
#include "render/gpu/GPUShapeReader.h"

namespace render {

// One glyph as the cache holds it; the cache owns it, the set only finds it.
class GPUGlyphSet::Entry final : public GPUCacheEntry
{
public:
    Entry(GPUGlyphSet& set, int32_t index, std::unique_ptr<GPUShape> shape) : set_(set), index_(index), shape_(std::move(shape))
    {
        setCharge(shape_ ? shape_->memoryUsage() : 0);
    }
    ~Entry() override { set_.glyphs_.erase(index_); }

    GPUShape* shape() const { return shape_.get(); }

private:
    GPUGlyphSet& set_;
    int32_t index_;
    std::unique_ptr<GPUShape> shape_;
};

GPUGlyphSet::~GPUGlyphSet()
{
    while (!glyphs_.empty())
        delete glyphs_.begin()->second;
}

GPUShape* GPUGlyphSet::glyph(const display::SCharacter& font, int32_t index, int32_t shapeStart)
{
    if (const auto found = glyphs_.find(index); found != glyphs_.end()) {
        found->second->touch();
        return found->second->shape();
    }
    const display::SCharacter::Range& data = font.data;
    const uint8_t* bytes = font.movie ? font.movie->movieBytes() : nullptr;
    std::unique_ptr<GPUShape> shape;
    if (bytes) {
        // Glyph points stay well inside 16 bits: only outlines beyond them need wide differences.
        shape = GPUShapeReader::readGlyph(owner_.shapeBuilder(), bytes, shapeStart, data.position + data.length, false);
    }
    auto* entry = new Entry(*this, index, std::move(shape));
    glyphs_.emplace(index, entry);
    owner_.geometryCache().insert(entry);
    return entry->shape();
}

} // namespace render
