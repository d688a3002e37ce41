#include "FontFaceFixture.h"
#include "RecordingPlayer.h"

#include "fonts/core/FontFace.h"
#include "fonts/scaler/CffScaler.h"
#include "fonts/scaler/GlyphBitmap.h"
#include "fonts/scaler/GlyphOutline.h"
#include "fonts/scaler/GlyphScaler.h"
#include "fonts/scaler/ScaledFontFace.h"
#include "display/SObject.h"
#include "display/StaticText.h"
#include "tools/moviewriter/MovieScript.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

namespace fonts {
namespace {

constexpr int32_t kUnit = 65536;

struct ReallocOutput : OutputAllocator
{
    ReallocOutput()
    {
        reallocate = [](OutputAllocator*, void* block, uint64_t size, const int32_t*) {
            return std::realloc(block, size);
        };
    }
};

// One element as fontTools writes it: an operation letter and its points in font units.
struct ExpectedElement
{
    char operation;
    std::vector<double> coordinates;
};

class CffGlyphScalerTest : public testing::FontFaceFixture
{
protected:
    ~CffGlyphScalerTest() override
    {
        for (GlyphScaler* scaler : scalers_)
            GlyphScaler::destroy(scaler);
        std::free(outline.buffer);
        std::free(bitmap.buffer);
    }

    GlyphScaler* scalerFor(const std::string& fixture, int32_t renderMode = 1, uint32_t flags = 0)
    {
        FontFace* face = openFace(fixture);
        EXPECT_TRUE(face) << error;
        if (!face)
            return nullptr;
        GlyphScaler* scaler = GlyphScaler::create(&allocator, &error, face, &output, renderMode, flags);
        EXPECT_TRUE(scaler) << error;
        if (scaler)
            scalers_.push_back(scaler);
        return scaler;
    }

    // Elements of the last outline as (operation, points in pixels).
    std::vector<ExpectedElement> elements() const
    {
        std::vector<ExpectedElement> out;
        static const char kLetters[] = {'?', 'M', 'L', 'Q', 'C'};
        for (uint64_t i = 0; i < outline.wordCount;) {
            const uint32_t op = outline.buffer[i++];
            const int points = op == 1 || op == 2 ? 1 : op == 3 ? 2 : 3;
            ExpectedElement element{kLetters[op <= 4 ? op : 0], {}};
            for (int p = 0; p < 2 * points; ++p)
                element.coordinates.push_back(int32_t(outline.buffer[i++]) / double(kUnit));
            out.push_back(element);
        }
        return out;
    }

    ReallocOutput output;
    GlyphOutline outline{};
    GlyphBitmap bitmap{};

private:
    std::vector<GlyphScaler*> scalers_;
};

std::map<std::string, std::vector<ExpectedElement>> readExpectedOutlines()
{
    std::map<std::string, std::vector<ExpectedElement>> glyphs;
    std::ifstream in(testing::fixturePath("cff-outlines.txt"));
    std::string line, current;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string head;
        words >> head;
        if (head == "glyph") {
            std::string font, gid;
            words >> font >> gid;
            current = font + " " + gid;
            glyphs[current];
            continue;
        }
        ExpectedElement element{head[0], {}};
        double v;
        while (words >> v)
            element.coordinates.push_back(v);
        glyphs[current].push_back(element);
    }
    return glyphs;
}

// Advances come from the charstrings: "bars" carries its own width, the CID font's second FD has
// its own defaultWidthX.
void expectFontToolsOutlines(GlyphScaler* scaler, const std::string& font, GlyphOutline& outline,
                             const std::function<std::vector<ExpectedElement>()>& elements)
{
    static const auto expected = readExpectedOutlines();
    ASSERT_FALSE(expected.empty()) << "made at build time by make_cff_fonts.py";
    const std::map<std::string, int32_t> advances = {{"glyphs 3", 100}, {"cid 0", 500}, {"cid 1", 500},
                                                     {"cid 2", 700}, {"cid 3", 700}};
    EngineError error = 0;
    scaler->setOutlineType(&error, 2);
    const GlyphTransform oneUnitPerPixel{1000 * kUnit, 0, 0, 1000 * kUnit, 0, 0};
    for (uint32_t gid = 0; gid < scaler->glyphCount(); ++gid) {
        const std::string key = font + " " + std::to_string(gid);
        ASSERT_TRUE(expected.count(key)) << key;
        scaler->getOutline(&error, gid, oneUnitPerPixel, &outline);
        ASSERT_EQ(error, 0u) << key;
        const auto got = elements();
        const auto& want = expected.at(key);
        ASSERT_EQ(got.size(), want.size()) << key;
        for (size_t e = 0; e < got.size(); ++e) {
            ASSERT_EQ(got[e].operation, want[e].operation) << key << " element " << e;
            for (size_t c = 0; c < got[e].coordinates.size(); ++c)
                EXPECT_NEAR(got[e].coordinates[c], want[e].coordinates[c], 1.0 / 64) << key << " element " << e;
        }
        const auto advance = advances.count(key) ? advances.at(key) : 600;
        EXPECT_NEAR(outline.advanceX / double(kUnit), advance, 1.0 / 64) << key;
        EXPECT_EQ(outline.advanceY, 0) << key;
    }
}

TEST_F(CffGlyphScalerTest, UnhintedOutlinesMatchFontToolsPointForPoint)
{
    for (const char* font : {"glyphs", "cid"}) {
        GlyphScaler* scaler = scalerFor(std::string("cff-") + font + ".otf");
        ASSERT_TRUE(scaler);
        expectFontToolsOutlines(scaler, font, outline, [this] { return elements(); });
    }
}

// The movie writer embeds the font file whole; the font character the movie loader makes of it
// draws the file's own outlines.
TEST_F(CffGlyphScalerTest, EmbeddedFontOfAMovieKeepsTheFilesOutlines)
{
    tools::MovieWriter writer;
    auto compression = tools::MovieWriter::Compression::None;
    std::string message;
    ASSERT_TRUE(tools::MovieScript::parse("version 10\nfont glyphs version 4 name \"Glyphs\" data cff-glyphs.otf\nshowframe\n",
                                          writer, compression, message, "embedded", FONTS_FIXTURE_DIR))
        << message;
    const std::vector<uint8_t> movieBytes = writer.build(compression);
    displaytest::RecordingPlayer player;
    display::ScriptPlayer movie(&player);
    player.root = &movie;
    displaytest::deliver(movie, movieBytes);
    ASSERT_EQ(player.badContent, 0);
    const display::SCharacter* font = movie.findCharacter(1);
    ASSERT_TRUE(font && font->kind == display::SCharacter::Font && font->font && font->font->isFont4);
    EXPECT_EQ(font->font->name, "Glyphs");
    ASSERT_TRUE(font->movie && font->movie->movieBytes());
    const uint8_t* data = font->movie->movieBytes() + font->data.position;
    FontFace* face = openBytes(std::vector<uint8_t>(data, data + font->data.length));
    ASSERT_TRUE(face) << error;
    GlyphScaler* scaler = GlyphScaler::create(&allocator, &error, face, &output, 1, 0);
    ASSERT_TRUE(scaler) << error;
    expectFontToolsOutlines(scaler, "glyphs", outline, [this] { return elements(); });
    GlyphScaler::destroy(scaler);
}

// The player opens a copy of a fourth-form font's file; static text in that font reads its codes
// back from the file's character map.
TEST_F(CffGlyphScalerTest, StaticTextOfAnEmbeddedFileFontReadsItsCodesFromTheFile)
{
    struct FilePlayer : displaytest::RecordingPlayer {
        std::unique_ptr<display::FontFace> openFontFace(const display::SCharacter& font) override
        {
            return ScaledFontFace::openCopy(font.movie->movieBytes() + font.data.position, uint32_t(font.data.length));
        }
    };
    // Text 10 of glyphs 1 and 2 of font 1 at 1024 twips, placed at depth 1.
    tools::MovieWriter writer;
    auto compression = tools::MovieWriter::Compression::None;
    std::string message;
    ASSERT_TRUE(tools::MovieScript::parse(R"(version 10
font glyphs version 4 name "Glyphs" data cff-glyphs.otf
tag 11 0a 00 68 00 1f 40 00 07 d0 00 00 08 08 88 01 00 00 04 02 01 10 02 10 00
tag 26 02 01 00 0a 00
showframe
)", writer, compression, message, "embedded", FONTS_FIXTURE_DIR))
        << message;
    FilePlayer player;
    display::ScriptPlayer movie(&player);
    player.root = &movie;
    displaytest::deliver(movie, writer.build(compression));
    display::SObject* text = movie.displayObject()->firstChild;
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(display::staticTextOf(*text), u"AB");
    EXPECT_EQ(display::codeForGlyph(*movie.findCharacter(1), 0), display::noCode);
    EXPECT_EQ(ScaledFontFace::openCopy(reinterpret_cast<const uint8_t*>("not a font"), 10), nullptr);
}

TEST_F(CffGlyphScalerTest, HintingSnapsZoneEdgesAndKeepsStemWidths)
{
    GlyphScaler* scaler = scalerFor("cff-glyphs.otf", 1, 1);
    ASSERT_TRUE(scaler);
    scaler->setOutlineType(&error, 2);
    for (int32_t ppem : {9, 11, 12, 13, 16}) {
        scaler->getOutline(&error, 3, {ppem * kUnit, 0, 0, ppem * kUnit, 0, 0}, &outline);
        ASSERT_EQ(error, 0u);
        std::vector<double> ys;
        for (const auto& element : elements())
            ys.push_back(element.coordinates[1]);
        ASSERT_EQ(ys.size(), 10u);
        const double stem = 50.0 * ppem / 1000;
        // The baseline zone holds the lower bar's bottom, the top zone the upper bar's top.
        EXPECT_EQ(ys[0], 0) << ppem;
        EXPECT_EQ(ys[7], std::round(ys[7])) << ppem;
        EXPECT_NEAR(ys[7], 550.0 * ppem / 1000, 1.0) << "rounded, lifted by the overshoot boost";
        EXPECT_NEAR(ys[2] - ys[0], stem, 1.0 / 1024) << ppem;
        EXPECT_NEAR(ys[7] - ys[5], stem, 1.0 / 1024) << ppem;
    }
}

TEST_F(CffGlyphScalerTest, DarkeningGrowsInkWhateverTheDrawingDirection)
{
    GlyphScaler* plain = scalerFor("cff-glyphs.otf", 1, 0);
    GlyphScaler* darkened = scalerFor("cff-glyphs.otf", 1, 2);
    ASSERT_TRUE(plain && darkened);
    const GlyphTransform small{10 * kUnit, 0, 0, 10 * kUnit, 0, 0};
    for (uint32_t gid : {1u, 2u}) {
        plain->getOutline(&error, gid, small, &outline);
        const int32_t plainWidth = outline.xMax - outline.xMin, plainHeight = outline.yMax - outline.yMin;
        darkened->getOutline(&error, gid, small, &outline);
        ASSERT_EQ(error, 0u);
        EXPECT_GT(outline.xMax - outline.xMin, plainWidth) << "glyph " << gid;
        EXPECT_GT(outline.yMax - outline.yMin, plainHeight) << "glyph " << gid;
    }
}

TEST_F(CffGlyphScalerTest, TransformsRotateAndMirrorTheHintedGlyph)
{
    GlyphScaler* scaler = scalerFor("cff-glyphs.otf", 1, 1);
    ASSERT_TRUE(scaler);
    const int32_t s = 20 * kUnit;
    scaler->getOutline(&error, 1, {s, 0, 0, s, 0, 0}, &outline);
    const auto upright = elements();
    scaler->getOutline(&error, 1, {0, s, -s, 0, 0, 0}, &outline);
    const auto rotated = elements();
    scaler->getOutline(&error, 1, {s, 0, 0, -s, 3 * kUnit, 0}, &outline);
    const auto mirrored = elements();
    ASSERT_EQ(error, 0u);
    EXPECT_EQ(scaler->hintingMatrix.a, s);
    ASSERT_EQ(upright.size(), rotated.size());
    ASSERT_EQ(upright.size(), mirrored.size());
    for (size_t e = 0; e < upright.size(); ++e) {
        // A quarter turn: (x, y) → (−y, x); the mirror flips y and shifts by 3 pixels.
        EXPECT_EQ(rotated[e].coordinates[0], -upright[e].coordinates[1]);
        EXPECT_EQ(rotated[e].coordinates[1], upright[e].coordinates[0]);
        EXPECT_EQ(mirrored[e].coordinates[0], upright[e].coordinates[0] + 3);
        EXPECT_EQ(mirrored[e].coordinates[1], -upright[e].coordinates[1]);
    }
}

TEST_F(CffGlyphScalerTest, BitmapsInEveryRenderMode)
{
    GlyphScaler* scaler = scalerFor("cff-glyphs.otf", 1, 0);
    ASSERT_TRUE(scaler);
    // 10 ppem, y down: the square covers x 1..6 and rows −5..0, shifted by (2.5, 20).
    const GlyphTransform transform{10 * kUnit, 0, 0, -10 * kUnit, 2 * kUnit + kUnit / 2, 20 * kUnit};
    scaler->getBitmap(&error, 1, transform, &bitmap);
    ASSERT_EQ(error, 0u);
    EXPECT_EQ((std::vector{bitmap.width, bitmap.height, bitmap.left, bitmap.top, bitmap.rowBytes}),
              (std::vector{6, 5, 3, 15, 6}));
    // 0.001 as a 2.30 fraction times 10 ppem in 16.16 is 0.05% short of 0.01 pixel per unit.
    const std::vector<uint8_t> firstRow(bitmap.buffer, bitmap.buffer + 6);
    EXPECT_NEAR(firstRow[0], 128, 2);
    EXPECT_NEAR(firstRow[1], 255, 2);
    EXPECT_NEAR(firstRow[5], 128, 2);
    EXPECT_NEAR(bitmap.advanceX / double(kUnit), 8.5, 0.01) << "6 pixels plus the translation";

    scaler->setRenderMode(&error, 0);
    scaler->getBitmap(&error, 1, transform, &bitmap);
    EXPECT_EQ(bitmap.rowBytes, 1);
    uint8_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= firstRow[i] >= scaler->cff->monochromeThreshold ? 0x80 >> i : 0;
    EXPECT_EQ(bitmap.buffer[0], bits);
    EXPECT_GT(scaler->cff->monochromeThreshold, 0);

    scaler->setRenderMode(&error, 2);
    scaler->getBitmap(&error, 1, {10 * kUnit, 0, 0, -10 * kUnit, 0, 0}, &bitmap);
    ASSERT_EQ(error, 0u);
    EXPECT_EQ(bitmap.rowBytes, 3 * bitmap.width);
    EXPECT_EQ(bitmap.left, 0) << "15 subpixels padded by 2 to 3, floored to a whole pixel";
    EXPECT_EQ(bitmap.width, 7);
}

TEST_F(CffGlyphScalerTest, BadRequestsLeaveEmptyResults)
{
    GlyphScaler* scaler = scalerFor("cff-glyphs.otf");
    ASSERT_TRUE(scaler);
    const GlyphTransform tooLarge{2001 * kUnit, 0, 0, 12 * kUnit, 5 * kUnit, 7 * kUnit};
    scaler->getOutline(&error, 1, tooLarge, &outline);
    EXPECT_EQ(errorKind(error), ErrorKind::numericOverflow);
    EXPECT_EQ((std::vector{outline.advanceX, outline.advanceY}), (std::vector{5 * kUnit, 7 * kUnit}));
    EXPECT_EQ(outline.wordCount, 0u);

    error = 0;
    scaler->getBitmap(&error, scaler->glyphCount(), {12 * kUnit, 0, 0, 12 * kUnit, 0, 0}, &bitmap);
    EXPECT_EQ(errorKind(error), ErrorKind::invalidArgument);
    EXPECT_EQ(bitmap.width, 0);

    for (auto set : {+[](GlyphScaler* s, EngineError* e) { s->setRenderMode(e, 3); },
                     +[](GlyphScaler* s, EngineError* e) { s->setFlags(e, 16); },
                     +[](GlyphScaler* s, EngineError* e) { s->setOutlineType(e, 4); }}) {
        error = 0;
        set(scaler, &error);
        EXPECT_EQ(errorKind(error), ErrorKind::invalidArgument);
    }
    error = 0;
    OutputAllocator refusing{[](OutputAllocator*, void*, uint64_t, const int32_t*) -> void* { return nullptr; }};
    scaler->output = &refusing;
    scaler->getOutline(&error, 1, {12 * kUnit, 0, 0, 12 * kUnit, 0, 0}, &outline);
    EXPECT_EQ(errorKind(error), ErrorKind::resizeFailed);
    scaler->output = &output;
}

} // namespace
} // namespace fonts
