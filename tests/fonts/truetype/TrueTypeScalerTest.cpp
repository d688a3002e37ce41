#include "FontFaceFixture.h"
#include "truetype/RecordingSink.h"

#include "fonts/core/FontFace.h"
#include "fonts/scaler/OutlineSink.h"
#include "fonts/truetype/TrueTypeDriver.h"
#include "fonts/truetype/TrueTypeScaler.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace fonts::testing {
namespace {

TrueTypeGlyphRequest uprightRequest(int32_t ppem)
{
    return TrueTypeGlyphRequest{ppem << 16, 0, 0, ppem << 16, {0x10000, 0, 0, 0x10000}, 0, 0};
}

class TrueTypeScalerTest : public FontFaceFixture
{
protected:
    ~TrueTypeScalerTest() override
    {
        for (TrueTypeScaler* s : scalers_)
            s->release();
    }

    TrueTypeScaler* scalerFor(FontFace* face)
    {
        EngineError openError = 0;
        TrueTypeScaler* s = TrueTypeScaler::open(&allocator, &openError, face);
        EXPECT_EQ(openError, 0u);
        if (s)
            scalers_.push_back(s);
        return s;
    }

    FontFace* systemFace(const char* path)
    {
        auto bytes = readFile(path);
        if (bytes.empty())
            return nullptr;
        return openBytes(std::move(bytes));
    }

    std::vector<TrueTypeScaler*> scalers_;
};

TEST_F(TrueTypeScalerTest, MaxpMustBeExactlyThirtyTwoBytes)
{
    FontFace* face = openFace("composite3.ttf");
    ASSERT_NE(face, nullptr);
    auto bytes = readFile(fixturePath("composite3.ttf"));
    FontFace* face33 = nullptr;
    {
        // Rebuild the font with one byte more of "maxp".
        std::vector<uint8_t> maxp(33, 0);
        putU32(maxp, 0, 0x00010000);
        putU16(maxp, 4, 3);
        face33 = openBytes(replaceTable(bytes, "maxp", maxp));
    }
    ASSERT_NE(face33, nullptr);
    EngineError openError = 0;
    EXPECT_EQ(TrueTypeScaler::open(&allocator, &openError, face33), nullptr);
    EXPECT_EQ(errorKind(openError), ErrorKind::badFontData);
    EXPECT_NE(scalerFor(face), nullptr);
}

// 0x1400: maxp limits out of range, or glyph work memory above 512000 bytes.
TEST_F(TrueTypeScalerTest, MaxpLimitsOutOfRangeRefuseTheFont)
{
    const auto bytes = readFile(fixturePath("composite3.ttf"));
    const struct
    {
        const char* name;
        uint32_t offset, value;
    } cases[] = {
        {"maxPoints above 0xfff7", 6, 0xFFF8},
        {"maxContours of 0x8000", 8, 0x8000},
        {"glyph work above 512000 bytes", 10, 0xFFF0},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> maxp(32, 0);
        putU32(maxp, 0, 0x00010000);
        putU16(maxp, 4, 3);
        putU16(maxp, 6, 16);
        putU16(maxp, 8, 4);
        putU16(maxp, c.offset, c.value);
        FontFace* face = openBytes(replaceTable(bytes, "maxp", maxp));
        ASSERT_NE(face, nullptr) << c.name;
        TrueTypeScaler* scaler = scalerFor(face);
        ASSERT_NE(scaler, nullptr) << c.name;
        EXPECT_EQ(scaler->setUpInstance(), -1) << c.name;
        uint32_t glyphWork = 0, fontInstance = 0;
        EXPECT_EQ(scaler->driver->openFont(scaler->input, face, &glyphWork, &fontInstance), 0x1400) << c.name;
    }
}

TEST_F(TrueTypeScalerTest, CompositeLimitsAreAtLeastDepthOneAndThreeElements)
{
    // maxp says 0 elements and depth 0; three components one level deep still render.
    TrueTypeScaler* three = scalerFor(openFace("composite3.ttf"));
    ASSERT_NE(three, nullptr);
    three->setFlags(0);
    RecordingSink sink;
    int32_t ax = 0, ay = 0;
    EXPECT_EQ(three->runGlyph(2, uprightRequest(10), &sink, &ax, &ay), 0u);
    int moves = 0;
    for (const auto& e : sink.elements)
        moves += e.operation == OutlineElement::kMove;
    EXPECT_EQ(moves, 3);

    TrueTypeScaler* four = scalerFor(openFace("composite4.ttf"));
    ASSERT_NE(four, nullptr);
    four->setFlags(0);
    RecordingSink none;
    EXPECT_EQ(errorKind(four->runGlyph(2, uprightRequest(10), &none, &ax, &ay)), ErrorKind::limitExceeded);
    ASSERT_EQ(four->setUpInstance(), 0);
    TrueTypeGlyphResult result{};
    EXPECT_EQ(four->renderGlyph(2, &result), -8);
    TrueTypeDriver* driver = four->driver;
    TrueTypeDriverInput* in = four->input;
    in->glyph = 2;
    ASSERT_EQ(driver->newGlyph(in), 0);
    EXPECT_EQ(driver->contours(in, false, &result), int32_t(kDriverCompositeTooDeep));

    // A composite nested deeper than maxp allows is refused the same way.
    TrueTypeScaler* nested = scalerFor(openFace("composite-nested.ttf"));
    ASSERT_NE(nested, nullptr);
    nested->setFlags(0);
    RecordingSink deep;
    EXPECT_EQ(errorKind(nested->runGlyph(3, uprightRequest(10), &deep, &ax, &ay)), ErrorKind::limitExceeded);
}

TEST_F(TrueTypeScalerTest, CompatibilityModeStopsOnTheKnownControlValueTail)
{
    TrueTypeScaler* s = scalerFor(openFace("prep-s2.ttf"));
    ASSERT_NE(s, nullptr);
    s->setRenderMode(1);
    RecordingSink sink;
    int32_t ax = 0, ay = 0;
    EXPECT_EQ(s->runGlyph(1, uprightRequest(12), &sink, &ax, &ay), 0u);
    EXPECT_TRUE(s->resultFlags & kGridFittingOff);
    s->setRenderMode(0);
    EXPECT_EQ(s->runGlyph(1, uprightRequest(12), &sink, &ax, &ay), 0u);
    EXPECT_FALSE(s->resultFlags & kGridFittingOff);
}

TEST_F(TrueTypeScalerTest, InstanceSetUpPerRenderMode)
{
    TrueTypeScaler* s = scalerFor(openFace("composite3.ttf"));
    ASSERT_NE(s, nullptr);
    const struct
    {
        int32_t mode, renderingMode, xFactor, yFactor, largest;
    } cases[] = {{0, 0, 1, 1, 1}, {1, 7, 8, 1, 8}, {2, 7, 6, 1, 6}};
    for (const auto& c : cases) {
        s->setRenderMode(c.mode);
        ASSERT_EQ(s->setUpInstance(), 0);
        EXPECT_EQ(s->renderingMode, c.renderingMode);
        EXPECT_EQ(s->xFactor, c.xFactor);
        EXPECT_EQ(s->yFactor, c.yFactor);
        EXPECT_EQ(s->largestFactor, c.largest);
    }
    s->setRenderMode(3);
    s->overscale = 5;
    EXPECT_EQ(s->setUpInstance(), -13);
}

TEST(TrueTypeDarkening, CurveByStemWidth)
{
    // 12 ppem, stem 75: s = 900, so 350/12 − 7.5.
    EXPECT_NEAR(trueTypeDarkening(12, 75 << 16) / 65536.0, 350.0 / 12 - 7.5, 1e-3);
    EXPECT_NEAR(trueTypeDarkening(4, 75 << 16) / 65536.0, 75.0, 1e-3);
    EXPECT_EQ(trueTypeDarkening(40, 75 << 16), 0);
}

// FreeType reads the same files as the oracle: unhinted points agree within one 26.6 unit.
struct FreeTypeOracle
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;

    explicit FreeTypeOracle(const char* path)
    {
        FT_Init_FreeType(&library);
        FT_UInt version = 35;
        FT_Property_Set(library, "truetype", "interpreter-version", &version);
        if (FT_New_Face(library, path, 0, &face) != 0)
            face = nullptr;
    }
    ~FreeTypeOracle()
    {
        if (face)
            FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
};

struct Comparison
{
    int glyphs = 0;
    int glyphsDiffering = 0;
    int pointsDiffering = 0;
    int advancesDiffering = 0;
    std::string examples;
};

// Renders through the scaler's glyph entry without the density check, so that dense glyphs are not
// sent to double resolution and both sides run the same programs at the same size.
Comparison compareWithFreeType(TrueTypeScaler* scaler, FreeTypeOracle& oracle, int32_t ppem, bool hinted)
{
    Comparison c;
    FT_Set_Char_Size(oracle.face, 0, ppem * 64, 72, 72);
    scaler->setRenderMode(0);
    scaler->setFlags(hinted ? 1 : 0);
    EXPECT_EQ(scaler->setUpInstance(), 0);
    scaler->cacheDirty = false;
    TrueTypeMatrix matrix = TrueTypeMatrix::identity();
    matrix.m[0][0] = matrix.m[1][1] = ppem << 16;
    scaler->input->transform = matrix;
    scaler->input->resolutionFactor = 1;
    const uint32_t count = scaler->glyphCount();
    for (uint32_t g = 0; g < count; ++g) {
        const FT_Int32 flags = hinted ? FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP : FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;
        if (FT_Load_Glyph(oracle.face, g, flags) != 0)
            continue;
        scaler->requestOptions = hinted ? uint32_t(kRequestHinting) : 0;
        TrueTypeGlyphResult result{};
        if (scaler->renderGlyph(g, &result) != 0) {
            ++c.glyphsDiffering;
            continue;
        }
        ++c.glyphs;
        const FT_Outline& outline = oracle.face->glyph->outline;
        const HintZone& zone = *result.zone;
        const int32_t n = zone.outlinePoints();
        int differing = 0;
        if (outline.n_points == 0 ? n > 1 : outline.n_points != n) {
            differing = 1000;
        } else {
            for (int32_t i = 0; i < outline.n_points; ++i) {
                const long dx = (zone.x[i] >> 10) - outline.points[i].x;
                const long dy = (zone.y[i] >> 10) - outline.points[i].y;
                if (dx > 1 || dx < -1 || dy > 1 || dy < -1)
                    ++differing;
            }
        }
        if (std::labs((result.advanceX >> 10) - oracle.face->glyph->advance.x) > 1)
            ++c.advancesDiffering;
        if (differing) {
            ++c.glyphsDiffering;
            c.pointsDiffering += differing;
            if (c.examples.size() < 200)
                c.examples += " " + std::to_string(g);
        }
    }
    return c;
}

TEST_F(TrueTypeScalerTest, UnhintedOutlinesAgreeWithFreeType)
{
    for (const char* path : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                             "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
                             "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf"}) {
        FontFace* face = systemFace(path);
        if (face == nullptr)
            GTEST_SKIP() << path << " missing";
        FreeTypeOracle oracle(path);
        ASSERT_NE(oracle.face, nullptr);
        TrueTypeScaler* scaler = scalerFor(face);
        ASSERT_NE(scaler, nullptr);
        for (int32_t ppem : {11, 50}) {
            const Comparison c = compareWithFreeType(scaler, oracle, ppem, false);
            EXPECT_GT(c.glyphs, 100) << path;
            // Component offsets that scale to exactly half a unit round up here and away from zero
            // there; in nested composites two such halves part the outlines by two units.
            EXPECT_LE(c.glyphsDiffering, c.glyphs / 200) << path << " at " << ppem << ":" << c.examples;
            EXPECT_EQ(c.advancesDiffering, 0) << path << " at " << ppem;
        }
    }
}

// The hinted comparison lists where the two interpreters part; it fails only on a broad divergence.
// Advances may differ by whole pixels: the oracle takes hinted widths from "hdmx", we from the
// hinted phantom points.
TEST_F(TrueTypeScalerTest, HintedLiberationSansAgainstFreeType)
{
    const char* path = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
    FontFace* face = systemFace(path);
    if (face == nullptr)
        GTEST_SKIP() << path << " missing";
    FreeTypeOracle oracle(path);
    TrueTypeScaler* scaler = scalerFor(face);
    ASSERT_NE(scaler, nullptr);
    for (int32_t ppem = 9; ppem <= 16; ++ppem) {
        const Comparison c = compareWithFreeType(scaler, oracle, ppem, true);
        std::printf("hinted %d ppem: %d glyphs, %d differ (%d points), %d advances differ;%s\n", ppem, c.glyphs,
                    c.glyphsDiffering, c.pointsDiffering, c.advancesDiffering, c.examples.c_str());
        EXPECT_LT(c.glyphsDiffering, c.glyphs / 10) << ppem;
    }
}

// Dense glyphs at small sizes go through a double-resolution run and come back at their size.
TEST_F(TrueTypeScalerTest, DoubleResolutionRunsComeBackToSize)
{
    const char* path = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
    FontFace* face = systemFace(path);
    if (face == nullptr)
        GTEST_SKIP() << path << " missing";
    FreeTypeOracle oracle(path);
    TrueTypeScaler* scaler = scalerFor(face);
    ASSERT_NE(scaler, nullptr);
    FT_Set_Char_Size(oracle.face, 0, 9 * 64, 72, 72);
    int doubled = 0;
    for (uint32_t g = 1; g < 400; ++g) {
        RecordingSink sink;
        int32_t ax = 0, ay = 0;
        ASSERT_EQ(scaler->runGlyph(g, uprightRequest(9), &sink, &ax, &ay), 0u);
        EXPECT_EQ(scaler->input->resolutionFactor, 1);
        if (sink.elements.empty() || FT_Load_Glyph(oracle.face, g, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
            continue;
        doubled += scaler->driver->global.ppem() == 18;
        int32_t xMax = INT32_MIN, yMax = INT32_MIN;
        for (const auto& e : sink.elements) {
            xMax = std::max({xMax, e.pt1.x, e.operation == OutlineElement::kQuadratic ? e.pt2.x : INT32_MIN});
            yMax = std::max({yMax, e.pt1.y, e.operation == OutlineElement::kQuadratic ? e.pt2.y : INT32_MIN});
        }
        FT_BBox box;
        FT_Outline_Get_CBox(&oracle.face->glyph->outline, &box);
        // Hinting moves edges by up to two pixels at this size; a run left at double size would not fit.
        EXPECT_NEAR(xMax / 65536.0, box.xMax / 64.0, 2.5) << g;
        EXPECT_NEAR(yMax / 65536.0, box.yMax / 64.0, 2.5) << g;
    }
    EXPECT_GT(doubled, 0);
}

} // namespace
} // namespace fonts::testing
