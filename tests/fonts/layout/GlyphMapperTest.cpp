#include "FontFaceFixture.h"

#include "fonts/core/FontFace.h"
#include "fonts/core/LocaleInfo.h"
#include "fonts/core/Utf16.h"
#include "fonts/layout/ElementArray.h"
#include "fonts/layout/FallbackFontRegistry.h"
#include "fonts/layout/FontCache.h"
#include "fonts/layout/FontRequestHost.h"
#include "fonts/layout/GlyphMapper.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace fonts {
namespace {

// Requests go to a font cache over the tests' private fontconfig setup.
class CacheHost : public FontRequestHost
{
public:
    explicit CacheHost(FontCache* cache) : cache_(cache) {}
    FontFace* requestFont(EngineAllocator*, EngineError* error, const FontNameRecord* name, int bold,
                          int italic) override
    {
        return FontCache::findFont(error, cache_, FontKey{name->name, int32_t(name->length), bold, italic});
    }

private:
    FontCache* cache_;
};

class GlyphMapperTest : public testing::FontFaceFixture
{
protected:
    static void SetUpTestSuite() { setenv("FONTCONFIG_FILE", testing::fixturePath("fonts.conf").c_str(), 1); }

    void SetUp() override
    {
        latin = openFace("latin-mapper.ttf");
        ASSERT_TRUE(latin) << error;
        cache = FontCache::create(&allocator, &error, nullptr);
        host = std::make_unique<CacheHost>(cache);
        registry = FallbackFontRegistry::create(&allocator, &error, host.get());
        registerDefaultFallbacks(registry, &error);
    }
    void TearDown() override
    {
        ElementArray::destroy(array);
        FallbackFontRegistry::destroy(registry);
        FontCache::destroy(cache);
    }

    // One run of text in the Latin face at 12 points, script and locale set as analysis would.
    void layOut(const std::u16string& text, uint32_t script)
    {
        array = ElementArray::create(&allocator, &error, 0);
        array->appendText(reinterpret_cast<const uint16_t*>(text.data()), 0, int32_t(text.size()), decodeUtf16, 0);
        for (uint32_t i = 0; i < array->count; ++i) {
            array->elements[i].font = latin;
            array->elements[i].fontSize = 12 * 2048;
            array->elements[i].object = const_cast<LocaleInfo*>(defaultLocaleInfo());
            array->setScriptCode(i, script);
            if (i == 0 || array->elements[i].code != 0x301)
                array->joints[i] |= ElementArray::kClusterBoundary;
        }
    }

    FontFace* latin = nullptr;
    FontCache* cache = nullptr;
    std::unique_ptr<CacheHost> host;
    FallbackFontRegistry* registry = nullptr;
    ElementArray* array = nullptr;
};

TEST_F(GlyphMapperTest, SpecialSpacesTakeTheSpaceGlyph)
{
    layOut(u"\u2003\u2007\u200B", 35);
    EXPECT_EQ(GlyphMapper::mapRun(array, 0, 3, registry), 3u);
    struct Case
    {
        uint32_t i;
        Fixed11 advance;
    };
    // One em of 12 points; the zero's 556 units of 1000 at 12 points; nothing for U+200B.
    for (const Case& c : {Case{0, 12 * 2048}, Case{1, 556 * 12 * 2048 / 1000}, Case{2, 0}}) {
        EXPECT_EQ(array->kind(c.i), ElementArray::kSpaceGlyph) << c.i;
        EXPECT_EQ(array->elements[c.i].code, 1u) << c.i;
        EXPECT_NEAR(array->elements[c.i].advance, c.advance, 1) << c.i;
        EXPECT_EQ(array->elements[c.i].trailingExtent, array->elements[c.i].advance);
    }
    EXPECT_EQ(array->error, 0u);
}

TEST_F(GlyphMapperTest, MissingMarkComposesWithItsBase)
{
    layOut(u"e\u0301e", 35);
    EXPECT_EQ(GlyphMapper::mapRun(array, 0, 3, registry), 2u);
    ASSERT_EQ(array->count, 2u);
    EXPECT_EQ(array->elements[0].code, 4u) << "the glyph of U+00E9";
    EXPECT_EQ(array->elements[1].code, 3u);
    EXPECT_EQ(array->kind(0), ElementArray::kGlyph);
}

TEST_F(GlyphMapperTest, ThaiFallsBackToTheThaiListFont)
{
    layOut(u"\u0E01e", 60);
    array->setScriptCode(1, 35);
    EXPECT_EQ(GlyphMapper::mapRun(array, 0, 2, registry), 2u);
    EXPECT_EQ(array->elements[0].code, 2u);
    EXPECT_TRUE(array->elements[0].flags & ElementArray::kFallbackFont);
    ASSERT_NE(array->face(0), latin);
    EXPECT_TRUE(array->face(0)->isSystemFont());
    EXPECT_EQ(array->face(1), latin);
    EXPECT_FALSE(array->elements[1].flags & ElementArray::kFallbackFont);
}

TEST_F(GlyphMapperTest, UnmappableClusterGetsTheMissingGlyph)
{
    layOut(u"\u4E00", 24);
    EXPECT_EQ(GlyphMapper::mapRun(array, 0, 1, registry), 1u);
    EXPECT_EQ(array->kind(0), ElementArray::kGlyph);
    EXPECT_EQ(array->error, 0u);
}

} // namespace
} // namespace fonts
