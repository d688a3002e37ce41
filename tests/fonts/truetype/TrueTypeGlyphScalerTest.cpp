#include "FontFaceFixture.h"

#include "fonts/core/FontFace.h"
#include "fonts/scaler/GlyphBitmap.h"
#include "fonts/scaler/GlyphOutline.h"
#include "fonts/scaler/GlyphScaler.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace fonts::testing {
namespace {

constexpr int32_t kUnit = 65536;
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct GrowingOutput : OutputAllocator
{
    GrowingOutput()
    {
        reallocate = [](OutputAllocator*, void* block, uint64_t size, const int32_t*) {
            return std::realloc(block, size);
        };
    }
};

class TrueTypeGlyphScalerTest : public FontFaceFixture
{
protected:
    ~TrueTypeGlyphScalerTest() override
    {
        if (scaler)
            GlyphScaler::destroy(scaler);
        std::free(outline.buffer);
        std::free(bitmap.buffer);
    }

    bool open(int32_t renderMode, uint32_t flags)
    {
        auto bytes = readFile(kDejaVu);
        if (bytes.empty())
            return false;
        face = openBytes(std::move(bytes));
        scaler = GlyphScaler::create(&allocator, &error, face, &output, renderMode, flags);
        return scaler != nullptr;
    }

    FontFace* face = nullptr;
    GlyphScaler* scaler = nullptr;
    GrowingOutput output;
    GlyphOutline outline{};
    GlyphBitmap bitmap{};
};

TEST_F(TrueTypeGlyphScalerTest, OutlinesInDeviceSpaceWithTheTranslation)
{
    if (!open(1, 0))
        GTEST_SKIP() << "DejaVu Sans missing";
    const uint32_t h = face->glyphForChar(&error, 'H');
    ASSERT_NE(h, 0u);
    // y grows downward on the device: the letter stands above the baseline at y = 200.
    const GlyphTransform upright{16 * kUnit, 0, 0, -16 * kUnit, 100 * kUnit, 200 * kUnit};
    EngineError cell = 0;
    scaler->setOutlineType(&cell, 1);
    scaler->getOutline(&cell, h, upright, &outline);
    ASSERT_EQ(cell, 0u);
    EXPECT_GT(outline.moveCount, 0);
    EXPECT_GE(outline.xMin, 100 * kUnit);
    EXPECT_LE(outline.yMax, 200 * kUnit);
    EXPECT_LT(outline.yMin, 190 * kUnit);
    // 1540 units of 2048 at 16 pixels per em.
    EXPECT_NEAR(outline.advanceX / double(kUnit), 100 + 1540 * 16 / 2048.0, 1 / 64.0);
    EXPECT_EQ(outline.advanceY, 200 * kUnit);

    // The mirrored transform gives the mirrored outline of the same hinted glyph.
    const GlyphTransform down{16 * kUnit, 0, 0, -16 * kUnit, 0, 0};
    const GlyphTransform up{16 * kUnit, 0, 0, 16 * kUnit, 0, 0};
    scaler->getOutline(&cell, h, down, &outline);
    const int32_t downTop = outline.yMin, downBottom = outline.yMax;
    scaler->getOutline(&cell, h, up, &outline);
    ASSERT_EQ(cell, 0u);
    EXPECT_EQ(outline.yMax, -downTop);
    EXPECT_EQ(outline.yMin, -downBottom);
}

TEST_F(TrueTypeGlyphScalerTest, DarkeningAddsInk)
{
    if (!open(1, 1))
        GTEST_SKIP() << "DejaVu Sans missing";
    const GlyphTransform transform{12 * kUnit, 0, 0, -12 * kUnit, 0, 20 * kUnit};
    auto ink = [&](uint32_t flags, uint32_t glyph) {
        EngineError cell = 0;
        scaler->setFlags(&cell, flags);
        scaler->getBitmap(&cell, glyph, transform, &bitmap);
        EXPECT_EQ(cell, 0u);
        int64_t sum = 0;
        for (int32_t row = 0; row < bitmap.height; ++row)
            for (int32_t column = 0; column < bitmap.width; ++column)
                sum += bitmap.buffer[row * bitmap.rowBytes + column];
        return sum;
    };
    for (uint32_t code : {'H', 'o', 'e', 'l'}) {
        const uint32_t glyph = face->glyphForChar(&error, code);
        const int64_t plain = ink(1, glyph);
        const int64_t darkened = ink(3, glyph);
        EXPECT_GT(darkened, plain + plain / 20) << char(code);
    }
}

TEST_F(TrueTypeGlyphScalerTest, EveryGlyphRendersInEveryModeHinted)
{
    if (!open(0, 1))
        GTEST_SKIP() << "DejaVu Sans missing";
    const GlyphTransform transform{13 * kUnit, 0, 0, -13 * kUnit, kUnit / 3, 20 * kUnit};
    for (int32_t mode : {0, 1, 2}) {
        EngineError cell = 0;
        scaler->setRenderMode(&cell, mode);
        scaler->setFlags(&cell, 3);
        int drawn = 0;
        for (uint32_t g = 0; g < scaler->glyphCount(); g += 3) {
            cell = 0;
            scaler->getBitmap(&cell, g, transform, &bitmap);
            EXPECT_EQ(cell, 0u) << "glyph " << g << " mode " << mode;
            drawn += bitmap.width > 0 && bitmap.height > 0;
        }
        EXPECT_GT(drawn, 1000) << mode;
    }
}

} // namespace
} // namespace fonts::testing
