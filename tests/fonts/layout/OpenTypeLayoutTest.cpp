#include "FontFaceFixture.h"
#include "LayoutTestSupport.h"

#include "fonts/core/FontFace.h"
#include "fonts/layout/ElementArray.h"
#include "fonts/layout/OpenTypeLayout.h"
#include "fonts/layout/ParagraphAnalyzer.h"

#include <string>
#include <vector>

namespace fonts {
namespace {

constexpr uint32_t tag(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8
        | uint32_t(uint8_t(s[3]));
}

constexpr uint32_t kLatn = tag("latn");
constexpr uint32_t kDflt = tag("dflt");
// Glyph ids of the fixture fonts.
enum Glyph : uint32_t { A = 1, V = 2, B = 3, C = 4, D = 5, f = 6, i = 7, fi = 8, acute = 9, ffi = 11 };

class OpenTypeLayoutTest : public testing::FontFaceFixture
{
protected:
    ~OpenTypeLayoutTest() override { ElementArray::destroy(array); }

    // Analysed text mapped to the face's glyphs with their advances in font units.
    void shapeText(FontFace* face, const std::u16string& text)
    {
        ElementArray::destroy(array);
        array = testing::makeTextArray(&allocator, &array_error, text);
        ParagraphAnalyzer::analyze(array, 0, array->count);
        for (uint32_t k = 0; k < array->count; ++k) {
            array->setCode(k, face->glyphForChar(&error, array->code(k)));
            array->setKind(k, ElementArray::kGlyph);
            array->setAdvance(k, Fixed11(face->advanceWidth(&error, array->code(k))));
        }
    }

    uint32_t apply(FontFace* face, uint32_t table, std::vector<uint32_t> tags, const LayoutFilter* filter = nullptr)
    {
        return OpenTypeLayout::applyLayoutFeatures(face, table, kLatn, kDflt, tags.data(), uint32_t(tags.size()),
                                                   array, 0, array->count, 0, array->count, filter);
    }

    std::vector<uint32_t> glyphs() const
    {
        std::vector<uint32_t> result;
        for (uint32_t k = 0; k < array->count; ++k)
            result.push_back(array->code(k));
        return result;
    }

    EngineError array_error = 0;
    ElementArray* array = nullptr;
};

using Glyphs = std::vector<uint32_t>;

TEST_F(OpenTypeLayoutTest, LookupsRunInListOrderAndASharedLookupOnce)
{
    FontFace* face = openFace("ot-order.ttf");
    ASSERT_TRUE(face) << error;
    shapeText(face, u"A");
    std::vector<std::vector<uint32_t>> calls;
    LayoutFilter filter{[](void* context, ElementArray*, const uint32_t*, uint32_t, const uint32_t* features,
                           uint32_t count) {
                            static_cast<std::vector<std::vector<uint32_t>>*>(context)->emplace_back(features,
                                                                                                   features + count);
                            return 1;
                        },
                        &calls};
    apply(face, OpenTypeLayout::kGpos, {tag("mark"), tag("kern")}, &filter);
    // Lookup 0 (kern only), lookup 1 (both, in the order asked), lookup 2 (mark only).
    EXPECT_EQ(calls, (std::vector<std::vector<uint32_t>>{{1}, {0, 1}, {0}}));
    EXPECT_EQ(array->xOffset(0), 111);
    EXPECT_EQ(array->error, 0u);
}

TEST_F(OpenTypeLayoutTest, SelectionFallsBackToTheDefaultScript)
{
    FontFace* face = openFace("ot-pair.ttf");
    ASSERT_TRUE(face) << error;
    const uint32_t kern = tag("kern");
    EXPECT_TRUE(OpenTypeLayout::hasLayoutFeatures(face, &error, OpenTypeLayout::kGpos, tag("cyrl"), kDflt, &kern, 1));
    EXPECT_FALSE(OpenTypeLayout::hasLayoutFeatures(face, &error, OpenTypeLayout::kGpos, kLatn, kDflt, nullptr, 0));
    EXPECT_EQ(errorKind(error), ErrorKind::invalidArgument);
    error = 0;
    EXPECT_FALSE(OpenTypeLayout::hasLayoutFeatures(face, &error, OpenTypeLayout::kGsub, kLatn, kDflt, &kern, 1));
    EXPECT_FALSE(OpenTypeLayout::hasLayoutScript(&error, face, false, tag("cyrl")));
}

TEST_F(OpenTypeLayoutTest, IgnoreMarksLigatureKeepsTheMarkWithItsComponent)
{
    FontFace* face = openFace("ot-ligature.ttf");
    ASSERT_TRUE(face) << error;
    shapeText(face, u"f\u0301i\u0301");
    EXPECT_EQ(apply(face, OpenTypeLayout::kGsub, {tag("liga")}), 3u);
    EXPECT_EQ(glyphs(), (Glyphs{fi, acute, acute}));
    EXPECT_EQ(array->componentCount(0), 2u);
    EXPECT_EQ(array->markComponent(1), 0u);
    EXPECT_EQ(array->markComponent(2), 1u);
}

TEST_F(OpenTypeLayoutTest, MultipleSubstitutionGrowsTheRange)
{
    FontFace* face = openFace("ot-multiple.ttf");
    ASSERT_TRUE(face) << error;
    shapeText(face, u"AA");
    EXPECT_EQ(apply(face, OpenTypeLayout::kGsub, {tag("ccmp")}), 6u);
    EXPECT_EQ(glyphs(), (Glyphs{A, B, C, A, B, C})); // the second A was not reached through the first's output
}

TEST_F(OpenTypeLayoutTest, UnsupportedSubtableIsReportedAndTheNextOneRuns)
{
    FontFace* face = openFace("ot-type8.ttf");
    ASSERT_TRUE(face) << error;
    shapeText(face, u"AC");
    apply(face, OpenTypeLayout::kGsub, {tag("ccmp")});
    EXPECT_EQ(errorKind(array->error), ErrorKind::unsupportedFormat);
    EXPECT_EQ(glyphs(), (Glyphs{A, D}));
}

TEST_F(OpenTypeLayoutTest, MarkToBaseAlignsTheAnchors)
{
    FontFace* face = openFace("ot-mark.ttf");
    ASSERT_TRUE(face) << error;
    shapeText(face, u"A\u0301");
    apply(face, OpenTypeLayout::kGpos, {tag("mark")});
    EXPECT_EQ(array->xOffset(1), -300);
    EXPECT_EQ(array->yOffset(1), 50);
    EXPECT_TRUE(array->isAttached(1));

    // Where every element starts a cluster the mark lookups are skipped.
    shapeText(face, u"A\u0301");
    array->setBoundary(1, ElementArray::kClusterBoundary, true);
    apply(face, OpenTypeLayout::kGpos, {tag("mark")});
    EXPECT_EQ(array->xOffset(1), 0);
}

TEST_F(OpenTypeLayoutTest, PairKerningChains)
{
    FontFace* face = openFace("ot-pair.ttf");
    ASSERT_TRUE(face) << error;
    shapeText(face, u"AVA");
    apply(face, OpenTypeLayout::kGpos, {tag("kern")});
    EXPECT_EQ(array->advance(0), 600 - 80);
    EXPECT_EQ(array->advance(1), 600 - 70);
    EXPECT_EQ(array->advance(2), 600);
}

TEST_F(OpenTypeLayoutTest, LigatureCaretsFromGdef)
{
    FontFace* face = openFace("ot-carets.ttf");
    ASSERT_TRUE(face) << error;
    int32_t carets[4] = {};
    EXPECT_EQ(OpenTypeLayout::ligatureCarets(&error, face, ffi, carets, 4), 2);
    EXPECT_EQ(carets[0], 200);
    EXPECT_EQ(carets[1], 400);
    EXPECT_EQ(OpenTypeLayout::ligatureCarets(&error, face, A, carets, 4), 0);
}

} // namespace
} // namespace fonts
