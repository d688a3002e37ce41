#include "display/ColorTransform.h"
#include "display/EditTextView.h"
#include "platform/host/testing/InkBounds.h"
#include "render/soft/layers/DeviceTextRaster.h"
#include "render/soft/text/SoftGlyphEngine.h"
#include "tests/display/RecordingPlayer.h"
#include "text/device/CGTextDevice.h"
#include "text/device/DeviceTextField.h"
#include "text/device/EChar.h"
#include "text/device/GlyphSettings.h"
#include "text/field/EmbeddedFontDevice.h"
#include "text/field/RichEdit.h"
#include "tools/moviewriter/FontBuilder.h"
#include "tools/moviewriter/MovieWriter.h"
#include "tools/moviewriter/TagBody.h"

#include "../raster/RasterFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace render {
namespace {

using tools::MovieWriter;
using tools::TagBody;

// A field drawn with embedded fonts by the software rasterizer at 1 pixel = 20 twips.
class EmbeddedField : public text::DeviceTextField {
 public:
    int32_t swfVersion() const override { return version; }
    int32_t textLanguage() const override { return 0; }
    const display::ColorTransform& colorTransform() const override { return transform; }
    void setColorTransform(const display::ColorTransform& t) override { transform = t; }
    double toDeviceLength(double twips) const override { return twips / 20; }
    bool usesEmbeddedFonts() const override { return true; }
    int32_t rasterScale() const override { return 1; }
    double deviceScaleX() const override { return 1.0 / 20; }
    text::DeviceRaster* raster() override { return target; }
    display::ScriptPlayer* movie() const override { return fonts; }
    void reportBadContent() override { ++badContent; }

    int32_t version = 10;
    display::ColorTransform transform;
    text::DeviceRaster* target = nullptr;
    display::ScriptPlayer* fonts = nullptr;
    int badContent = 0;
};

class DeviceTextRasterTest : public ::testing::Test {
 protected:
    static constexpr int32_t kSize = 24;

    DeviceTextRasterTest()
    {
        field.target = &raster;
        device->beginDraw(nullptr, nullptr);
    }
    ~DeviceTextRasterTest() override { device->release(); }

    // Paints what the device drew; answers the inked pixels' bounds: left, top, right, bottom.
    std::vector<int32_t> paintedBounds()
    {
        raster.addToPass();
        scene.paint();
        return platform::host::testing::inkBounds(kSize, kSize,
                                                  [&](int32_t x, int32_t y) { return scene.alphaAt(x, y) != 0; });
    }
    int32_t edgeCount(const display::REdge* edges) const
    {
        int32_t n = 0;
        for (; edges; edges = edges->next)
            ++n;
        return n;
    }

    testing::Scene scene {FormatAlpha32, kSize, kSize, 1};
    DeviceTextRaster raster {scene.context, nullptr, nullptr, display::MATRIX::scaleFixed(0x10000 / 20, 0x10000 / 20)};
    EmbeddedField field;
    text::CGTextDevice* device = new text::CGTextDevice(&field, nullptr);
    // The base's rectangles and boxes (the CoreGraphics device's own draw into its context).
    text::EDevice& base = *device;
};

TEST_F(DeviceTextRasterTest, RectanglesFillTheFieldEdgesInTheirColour)
{
    base.fillRect(40, 60, 200, 160, 0xff00ff00);
    EXPECT_EQ(edgeCount(raster.fieldEdges()), 2);
    ASSERT_NE(raster.fills(), nullptr);
    EXPECT_EQ(raster.fills()->colorARGB(), 0xff00ff00u);
    // The same colour reuses its fill; a translucent one is premultiplied and translucent.
    EXPECT_EQ(device->solidFillFor(0xff00ff00, raster.fills()), raster.fills());
    display::RColor* half = device->solidFillFor(0x80ff0000, raster.fills());
    EXPECT_EQ(half->colorARGB(), 0x80800000u);
    EXPECT_TRUE(half->transparent());
    EXPECT_EQ(device->solidFillFor(0x80ff0000, raster.fills()), half);
    EXPECT_EQ(half->layerKey, 2);
    EXPECT_EQ(paintedBounds(), (std::vector<int32_t> {2, 3, 10, 8}));
}

TEST_F(DeviceTextRasterTest, LinesStrokeIntoTheFieldOrTheObjectEdges)
{
    device->drawLine(40, 100, 300, 100, 0xff000000, false);
    EXPECT_GT(edgeCount(raster.fieldEdges()), 0);
    EXPECT_EQ(raster.objectEdges(), nullptr);
    device->drawLine(40, 300, 300, 300, 0xff000000, true);
    EXPECT_GT(edgeCount(raster.objectEdges()), 0);
    // One pixel wide, from x = 2 to 15 at rows 5 and 15.
    const auto bounds = paintedBounds();
    EXPECT_LE(bounds[0], 2);
    EXPECT_GE(bounds[2], 15);
    EXPECT_LE(bounds[2], 16);
    EXPECT_GE(bounds[1], 4);
    EXPECT_LE(bounds[1], 5);
    EXPECT_GE(bounds[3], 15);
    EXPECT_LE(bounds[3], 16);
}

TEST_F(DeviceTextRasterTest, ClipsCutWhatTheFieldDraws)
{
    device->clipRect(0, 0, 100, 100);
    base.fillRect(0, 0, 400, 400, 0xffffffff);
    EXPECT_EQ(paintedBounds(), (std::vector<int32_t> {0, 0, 5, 5}));
}

TEST_F(DeviceTextRasterTest, BoxesFillTheBackgroundAndStrokeTheBorder)
{
    base.drawBox(40, 40, 400, 400, 0xff000000, 0xffffffff, false, false);
    EXPECT_EQ(raster.fieldEdges(), nullptr);
    base.drawBox(40, 40, 400, 400, 0xff000000, 0xffffffff, true, true);
    EXPECT_NE(device->borderStroker(), nullptr);
    // Background and border each have their fill.
    ASSERT_NE(raster.fills(), nullptr);
    EXPECT_NE(raster.fills()->next, nullptr);
    // From pixel 2 to 20, the border's pixel-wide stroke centred on the edges.
    const auto bounds = paintedBounds();
    for (int32_t low : {bounds[0], bounds[1]}) {
        EXPECT_GE(low, 1);
        EXPECT_LE(low, 2);
    }
    for (int32_t high : {bounds[2], bounds[3]}) {
        EXPECT_GE(high, 20);
        EXPECT_LE(high, 21);
    }
}

TEST_F(DeviceTextRasterTest, ObjectsThatDoNotDrawGetNoFills)
{
    raster.setNoDraw(true);
    base.fillRect(40, 60, 200, 160, 0xff00ff00);
    device->drawLine(40, 100, 300, 100, 0xff000000, false);
    EXPECT_EQ(raster.fills(), nullptr);
    EXPECT_EQ(raster.fieldEdges(), nullptr);
}

// Embedded fonts: a movie with font "F" (DefineFont2, 1024 units per em: 'A' 500, 'B' 600 and a
// no-break space 256 units wide, kerning A-B of -50, each glyph a square of 512 units on the baseline), font "P" (the
// same, pixel-aligned), font "G" (DefineFont3, 20480 units per em: 'A' 1024 wide) and font "E" (no
// glyphs at all).
class EmbeddedFontTest : public DeviceTextRasterTest {
 protected:
    EmbeddedFontTest()
    {
        player.root = &movie;
        MovieWriter writer(10);
        writer.setFrameRect(0, 2000, 0, 2000);
        addFont(writer, 6, 2, "F", 0, {{'A', 500}, {'B', 600}, {0xA0, 256}});
        addFont(writer, 7, 3, "G", 0, {{'A', 1024}});
        addFont(writer, 8, 2, "P", tools::FontBuilder::smallText, {{'A', 500}, {'B', 600}, {0xA0, 256}});
        addFont(writer, 9, 2, "E", 0, {});
        writer.showFrame();
        writer.end();
        displaytest::deliver(movie, writer.build(MovieWriter::Compression::None));
        field.fonts = &movie;
    }

    static void addFont(MovieWriter& writer, uint16_t id, int version, const char* name, uint8_t style,
                        const std::vector<std::pair<uint16_t, int32_t>>& glyphs)
    {
        tools::FontBuilder font(version, name);
        font.setStyle(style);
        for (auto [code, advance] : glyphs) {
            font.addGlyph(code, advance);
            tools::ShapeBuilder& outline = *font.lastGlyph().outline;
            outline.moveTo(0, 0);
            outline.lineBy(512, 0);
            outline.lineBy(0, -512);
            outline.lineBy(-512, 0);
            outline.lineBy(0, 512);
        }
        font.setLayout(800, 200, 0);
        font.addKerning('A', 'B', -50);
        ASSERT_TRUE(font.finish());
        TagBody body;
        body.u16(id).bytes(font.body().data());
        writer.tag(version == 3 ? 75 : 48, body);
    }
    // Selects a 12-point format of the font and measures the text.
    double measure(const char* name, const std::u16string& text, uint32_t flags = 0, int32_t spacing = 0,
                   uint32_t nextChar = 0, int32_t* kerning = nullptr, text::GlyphSettings* settings = nullptr,
                   display::GlyphCoverageEngine* engine = nullptr, int32_t x = 0)
    {
        text::ECharFormat format;
        format.set(name, -240, flags, 0xff000000, field.version);
        format.letterSpacing = spacing;
        device->selectFormat(format, field.version);
        std::vector<text::EChar> chars(text.size());
        for (size_t i = 0; i < text.size(); ++i)
            chars[i].code = text[i];
        return device->measureRun(chars.data(), nextChar, int32_t(chars.size()), kerning, settings, engine, x);
    }

    displaytest::RecordingPlayer player;
    display::ScriptPlayer movie {&player};
};

TEST_F(EmbeddedFontTest, RunsMeasureTheFontsAdvancesAtTheirSize)
{
    // 240 twips × 500 / 1024 = 117, × 600 / 1024 = 140; a code the font lacks adds nothing.
    EXPECT_EQ(measure("F", u"AB"), 257);
    EXPECT_EQ(measure("F", u"AZB"), 257);
    // Kerning and letter spacing from version 8: (500 - 50) gives 105.
    EXPECT_EQ(measure("F", u"AB", text::ECharFormat::kKerning, 10), 105 + 10 + 140 + 10);
    int32_t kerning = 0;
    measure("F", u"A", text::ECharFormat::kKerning, 0, 'B', &kerning);
    EXPECT_EQ(kerning, 11);
    // A font of 20480 units per em: 1024 units are a twentieth of the size.
    EXPECT_EQ(measure("G", u"A"), 12);
    EXPECT_EQ(measure("Missing", u"AB"), 0);

    int32_t ascent = 0, descent = 0, third = 0;
    measure("F", u"A");
    device->fontMetrics(&ascent, &descent, &third);
    EXPECT_EQ(ascent, 187);
    EXPECT_EQ(descent, 46);
    EXPECT_EQ(third, 116);
}

TEST_F(EmbeddedFontTest, Version7IgnoresKerningAndSpacingAndSnapsPixelAlignedAdvances)
{
    field.version = 7;
    EXPECT_EQ(measure("F", u"AB", text::ECharFormat::kKerning, 10), 257);
    // 117 rounds up to 120; 140 stays.
    EXPECT_EQ(measure("P", u"AB"), 260);
    field.version = 6;
    EXPECT_EQ(measure("P", u"AB"), 257);
}

// An engine that fits every glyph to 3/2 of its advance plus half a pixel, noting the pens it was asked at.
class FittingEngine final : public display::GlyphCoverageEngine {
public:
    std::unique_ptr<display::GlyphCoverageRun> beginRun(int32_t, display::CoverageFitting) override { return nullptr; }
    int32_t analysisState(const display::SCharacter&) override { return state; }
    bool measureGlyph(const display::CoverageGlyph& glyph, int32_t pixelScale, display::CoverageFitting,
                      display::CoverageAdvance& out) override
    {
        EXPECT_EQ(pixelScale, 20);
        pens.push_back(glyph.matrix.tx);
        out.ratio[0] = 3;
        out.ratio[1] = 2;
        out.pixelAddend = 0.5f;
        return true;
    }

    int32_t state = 1;
    std::vector<int32_t> pens;
};

TEST_F(EmbeddedFontTest, AntiAliasedRunsMeasureInFractionsAndTakeTheEnginesFittedAdvances)
{
    // At 240 twips: 'B' 140.625, fitted 140.625 × 3/2 + 10 = 220.9375; 'A' (glyph 0) 117.1875 and
    // the no-break space 60 are never fitted.
    const struct {
        const char* font;
        int32_t mode;
        int32_t state;
        int32_t spacing;
        double width;
        std::vector<int32_t> pens;
    } cases[] = {
        {"F", 1, 1, 0, 220.9375 + 117.1875 + 60 + 220.9375, {100, 498}},
        {"F", 7, 1, 0, 220.9375 + 117.1875 + 60 + 220.9375, {100, 498}},
        {"F", 1, 1, 10, 230.9375 + 127.1875 + 70 + 230.9375, {100, 528}},
        {"F", 0, 1, 0, 140.625 + 117.1875 + 60 + 140.625, {}},
        // A font the engine cannot draw measures in whole twips.
        {"F", 1, 0, 0, 140 + 117 + 60 + 140, {}},
        // Pixel-aligned advances round each step up to a whole pixel.
        {"P", 1, 1, 0, 240 + 120 + 60 + 240, {100, 520}},
    };
    for (const auto& c : cases) {
        text::GlyphSettings settings;
        settings.antiAliasMode = c.mode;
        FittingEngine engine;
        engine.state = c.state;
        EXPECT_DOUBLE_EQ(measure(c.font, u"BA\u00A0B", text::ECharFormat::kKerning, c.spacing, 0, nullptr, &settings, &engine, 100),
                         c.width)
            << c.font << " mode " << c.mode << " state " << c.state;
        EXPECT_EQ(engine.pens, c.pens) << c.font << " mode " << c.mode;
    }
    field.version = 7;
    text::GlyphSettings settings;
    settings.antiAliasMode = 1;
    FittingEngine engine;
    EXPECT_DOUBLE_EQ(measure("P", u"B", 0, 0, 0, nullptr, &settings, &engine), 240) << "version 7 snaps too";
}

// A text field whose embedded runs the engine anti-aliases lays them out and places their glyphs
// with the engine's fitted advances, from the same pens, in twips; without the engine it keeps the
// font's advances in whole pixels.
TEST_F(EmbeddedFontTest, AFieldsAntiAliasedRunsAreLaidOutAndPlacedWithTheFittedAdvances)
{
    text::RichEdit shown(10);
    auto* embedded = new text::EmbeddedFontDevice(&shown, &movie);
    shown.setDevice(embedded);
    shown.setFlag(text::RichEdit::kEmbedFonts, true);
    text::ECharFormat format;
    format.set("F", -240, 0, 0xff000000, shown.swfVersion());
    shown.setDefaultCharFormat(format);
    shown.setBounds({0, 4000, 0, 800});
    shown.setText("BAB", false);
    // 140 + 117 + 140 twips are 20 whole pixels.
    EXPECT_EQ(shown.line(0).width, 400);

    FittingEngine engine;
    shown.setAntiAliasedRuns([&](text::GlyphSettings& settings) {
        settings.antiAliasMode = 1;
        return &engine;
    });
    // 'B' fitted to 220.9375, 'A' (glyph 0) never: 559.0625 twips.
    EXPECT_EQ(shown.line(0).width, 559);
    EXPECT_EQ(engine.pens, (std::vector<int32_t>{0, 338}));
    engine.pens.clear();
    display::EditTextPicture picture;
    embedded->setPicture(&picture);
    shown.paint(picture, false);
    embedded->setPicture(nullptr);
    std::vector<int32_t> xs;
    for (const display::EditTextGlyph& glyph : picture.glyphs)
        xs.push_back(glyph.x - text::RichEdit::kGutter);
    EXPECT_EQ(xs, (std::vector<int32_t>{0, 221, 338}));
    EXPECT_EQ(engine.pens, (std::vector<int32_t>{0, 338})) << "placed from the pens it was measured at";

    shown.setAntiAliasedRuns(nullptr);
    EXPECT_EQ(shown.line(0).width, 400) << "laid out again once the engine is gone";
}

TEST_F(EmbeddedFontTest, RunsDrawTheirGlyphOutlinesIntoTheFieldEdges)
{
    text::ECharFormat format;
    format.set("F", -240, 0, 0xff000000, 10);
    device->selectFormat(format, 10);
    const std::vector<text::EChar> run = {{'A', {0, 0}}, {'Z', {0, 0}}, {'B', {0, 0}}};
    // Squares of 120 twips (6 pixels) on the baseline at y = 300 twips, from x = 40 and then 117
    // twips further (the missing 'Z' moves nothing).
    device->drawRun(run.data(), 3, 0xff0000ff, 40, 300);
    EXPECT_EQ(raster.fills()->colorARGB(), 0xff0000ffu);
    EXPECT_EQ(paintedBounds(), (std::vector<int32_t> {2, 9, 14, 15}));
    EXPECT_EQ(field.badContent, 0);
    // The field's colour transform tints the run once.
    field.transform.offset[display::ColorTransform::Red] = 0x80;
    field.transform.updateFlags();
    device->drawRun(run.data(), 1, 0xff0000ff, 40, 300);
    EXPECT_EQ(raster.fills()->colorARGB(), 0xff8000ffu);
}

TEST_F(EmbeddedFontTest, PixelAlignedRunsStartOnWholePixels)
{
    field.version = 7;
    text::ECharFormat format;
    format.set("P", -240, 0, 0xff000000, 7);
    device->selectFormat(format, 7);
    const std::vector<text::EChar> run = {{'A', {0, 0}}};
    // 55 twips rounds up to 60 and 309 down to 300: the square covers pixels 3 to 9 and 9 to 15.
    device->drawRun(run.data(), 1, 0xff000000, 55, 309);
    EXPECT_EQ(paintedBounds(), (std::vector<int32_t> {3, 9, 9, 15}));
}

TEST_F(EmbeddedFontTest, GlyphsAreFoundByBinarySearch)
{
    int32_t tableOffset = 0;
    text::ECharFormat format;
    format.set("F", -240, 0, 0xff000000, 10);
    const display::SCharacter* font = device->findEmbeddedFont(format, &tableOffset);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(text::EDevice::glyphIndex(font, tableOffset, 'A'), 0);
    EXPECT_EQ(text::EDevice::glyphIndex(font, tableOffset, 'B'), 1);
    for (uint32_t missing : {uint32_t('0'), uint32_t('C'), 0xFFFFu})
        EXPECT_EQ(text::EDevice::glyphIndex(font, tableOffset, missing), text::EDevice::kNoGlyph);
    EXPECT_NE(device->kerningTable(format), nullptr);

    format.set("E", -240, 0, 0xff000000, 10);
    const display::SCharacter* empty = device->findEmbeddedFont(format, &tableOffset);
    ASSERT_NE(empty, nullptr);
    for (uint32_t code : {0u, uint32_t('A'), 0xFFFFu})
        EXPECT_EQ(text::EDevice::glyphIndex(empty, tableOffset, code), text::EDevice::kNoGlyph) << code;
    EXPECT_EQ(measure("E", u"AB"), 0);
    EXPECT_EQ(SoftGlyphEngine().analysisState(*empty), 0) << "nothing to draw anti-aliased";
    EXPECT_NE(SoftGlyphEngine().analysisState(*font), 0);
    EXPECT_EQ(field.badContent, 0);
}

// A field whose own movie lacks a font draws with the one another movie of the player's chain embeds.
class LentFontTest : public EmbeddedFontTest {
 protected:
    // A movie of the chain; it reads its tags through a player of its own.
    struct Lender {
        displaytest::RecordingPlayer player;
        display::ScriptPlayer movie {&player};
    };

    template <typename Fonts>
    static std::unique_ptr<Lender> lender(Fonts fonts)
    {
        auto made = std::make_unique<Lender>();
        made->player.root = &made->movie;
        MovieWriter writer(10);
        writer.setFrameRect(0, 2000, 0, 2000);
        fonts(writer);
        writer.showFrame();
        writer.end();
        displaytest::deliver(made->movie, writer.build(MovieWriter::Compression::None));
        return made;
    }
    static std::unique_ptr<Lender> squares(const char* name, int32_t advance)
    {
        return lender([&](MovieWriter& writer) {
            addFont(writer, 6, 2, name, 0, {{'A', advance}, {'B', 600}});
            addFont(writer, 7, 2, "F", 0, {{'A', 1024}});
        });
    }
    void chain(Lender* other)
    {
        player.levelChain = &movie;
        movie.nextLevel = other ? &other->movie : nullptr;
    }
    ~LentFontTest() override { movie.nextLevel = nullptr; }
};

TEST_F(LentFontTest, RunsMeasureAndDrawWithTheFontOfAnotherMovie)
{
    const auto other = squares("L", 500);
    chain(other.get());
    EXPECT_EQ(measure("L", u"AB"), 257) << "the other movie's L";
    EXPECT_EQ(measure("F", u"A"), 117) << "the field's own F wins over the other movie's";
    EXPECT_EQ(measure("Missing", u"AB"), 0);
    text::ECharFormat format;
    format.set("L", -240, 0, 0xff000000, 10);
    device->selectFormat(format, 10);
    const std::vector<text::EChar> run = {{'A', {0, 0}}, {'Z', {0, 0}}, {'B', {0, 0}}};
    device->drawRun(run.data(), 3, 0xff0000ff, 40, 300);
    EXPECT_EQ(paintedBounds(), (std::vector<int32_t> {2, 9, 14, 15})) << "as the field's own font F draws it";
    EXPECT_EQ(field.badContent, 0);

    // Loader movies lend theirs too.
    chain(nullptr);
    player.loaderChain = &other->movie;
    EXPECT_EQ(measure("L", u"AB"), 257);
}

TEST_F(LentFontTest, AMalformedCodeTableInTheLendingMovieDrawsNothing)
{
    const auto other = lender([](MovieWriter& writer) {
        tools::FontBuilder font(2, "M");
        font.addGlyph('A', 500);
        font.lastGlyph().outline->moveTo(0, 0);
        font.lastGlyph().outline->lineBy(512, 0);
        font.setLayout(800, 200, 0);
        ASSERT_TRUE(font.finish());
        std::vector<uint8_t> bytes = font.body().data();
        // The code table's offset, the offset table's last entry, far past the data.
        const size_t entry = (bytes[0] & 0x08) ? 4 : 2;
        const size_t table = 3 + bytes[2] + 2;
        bytes[table + entry] = 0xFF;
        bytes[table + entry + 1] = 0x7F;
        TagBody body;
        body.u16(10).bytes(bytes);
        writer.tag(48, body);
    });
    chain(other.get());
    EXPECT_EQ(measure("M", u"A"), 0);
    text::ECharFormat format;
    format.set("M", -240, 0, 0xff000000, 10);
    device->selectFormat(format, 10);
    const std::vector<text::EChar> run = {{'A', {0, 0}}};
    device->drawRun(run.data(), 1, 0xff0000ff, 40, 300);
    EXPECT_EQ(paintedBounds(), (std::vector<int32_t> {kSize, kSize, 0, 0})) << "nothing inked";
    EXPECT_GT(field.badContent + other->player.badContent, 0);
}

// A field never keeps the lending movie's font records once that movie is gone: the next layout
// finds the font no more, and a movie lending a font of that name again is read afresh.
TEST_F(LentFontTest, AFieldLetsGoOfTheFontsOfAnUnloadedMovie)
{
    auto other = squares("L", 1024);
    chain(other.get());
    text::RichEdit shown(10);
    auto* embedded = new text::EmbeddedFontDevice(&shown, &movie);
    shown.setDevice(embedded);
    shown.setFlag(text::RichEdit::kEmbedFonts, true);
    text::ECharFormat format;
    format.set("L", -240, 0, 0xff000000, shown.swfVersion());
    shown.setDefaultCharFormat(format);
    shown.setBounds({0, 4000, 0, 800});
    shown.setText("AA", false);
    EXPECT_EQ(shown.line(0).width, 480);

    chain(nullptr);
    other.reset();
    shown.setText("AA ", false);
    EXPECT_EQ(shown.line(0).width, 0) << "laid out without the unloaded movie's glyphs";
    display::EditTextPicture picture;
    embedded->setPicture(&picture);
    shown.paint(picture, false);
    embedded->setPicture(nullptr);
    EXPECT_TRUE(picture.glyphs.empty());

    other = squares("L", 512);
    chain(other.get());
    shown.setText("AA", false);
    EXPECT_EQ(shown.line(0).width, 240);
    chain(nullptr);
}

} // namespace
} // namespace render
