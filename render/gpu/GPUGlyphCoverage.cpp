#include "render/gpu/GPUGlyphCoverage.h"

#include "render/gpu/GPUImageAtlas.h"
#include "render/soft/text/SoftGlyphEngine.h"

#include <cstring>
#include <vector>

namespace render {

// One engine image as the atlas takes it: its rows top first, the engine's image held until the
// last reference goes.
class EngineGlyphImage final : public GPUGlyphImage
{
public:
    EngineGlyphImage(SoftGlyphEngine& engine, const GlyphRecord& record)
        : engine_(engine), record_(record), pixels_(size_t(record.imageWidth) * record.imageHeight)
    {
        // The engine's rows run bottom up.
        const auto* image = static_cast<const uint8_t*>(record.image);
        for (int32_t row = 0; row < record.imageHeight; ++row)
            std::memcpy(pixels_.data() + size_t(row) * record.imageWidth,
                        image + size_t(record.imageHeight - 1 - row) * record.imageWidth, record.imageWidth);
    }
    ~EngineGlyphImage() override { engine_.releaseImage(record_); }

    int32_t width() const override { return record_.imageWidth; }
    int32_t height() const override { return record_.imageHeight; }
    const uint8_t* pixels() const override { return pixels_.data(); }
    void retain() override { ++references_; }
    void release() override
    {
        if (--references_ == 0)
            delete this;
    }
    bool heldElsewhere() const { return references_ > 1; }

private:
    SoftGlyphEngine& engine_;
    GlyphRecord record_;
    std::vector<uint8_t> pixels_;
    int32_t references_ = 1;
};

class GPUGlyphCoverage::Run final : public display::GlyphCoverageRun
{
public:
    Run(GPUGlyphCoverage& owner, int32_t pixelScale, display::CoverageFitting fitting)
        : owner_(owner), pixelScale_(pixelScale), fitting_(fitting)
    {
    }

    bool addGlyph(const display::CoverageGlyph& glyph) override
    {
        GlyphRecord record;
        if (!owner_.engine_.place(glyph, pixelScale_, fitting_, fontKeys_.keyOf(glyph, fitting_), record))
            return false;
        if (!record.image)
            return true;
        EngineGlyphImage*& image = owner_.images_[record.source];
        if (image)
            owner_.engine_.releaseImage(record);
        else
            image = new EngineGlyphImage(owner_.engine_, record);
        owner_.atlas_.addQuad(*image, display::SRECT{record.left, record.right, record.top, record.bottom + 1}, glyph.color);
        return true;
    }

    // The quads are queued already: nothing reaches the software's fills.
    bool attachTo(display::RColor&, display::SRECT&) override { return false; }

private:
    GPUGlyphCoverage& owner_;
    int32_t pixelScale_;
    display::CoverageFitting fitting_;
    GlyphFontKeys fontKeys_;
};

GPUGlyphCoverage::GPUGlyphCoverage(GPUImageAtlas& atlas, SoftGlyphEngine& engine) : atlas_(atlas), engine_(engine) {}

GPUGlyphCoverage::~GPUGlyphCoverage()
{
    for (auto& [source, image] : images_)
        image->release();
}

std::unique_ptr<display::GlyphCoverageRun> GPUGlyphCoverage::beginRun(int32_t pixelScale, display::CoverageFitting fitting)
{
    return std::make_unique<Run>(*this, pixelScale, fitting);
}

void GPUGlyphCoverage::dropUnused()
{
    for (auto it = images_.begin(); it != images_.end();) {
        if (it->second->heldElsewhere()) {
            ++it;
            continue;
        }
        it->second->release();
        it = images_.erase(it);
    }
}

} // namespace render
