#include "tests/api/script/TextEngineScriptFixture.h"
#include "tests/display/RecordingPlayer.h"
#include "tests/display/render/RenderMovie.h"
#include "tests/text/natives/PassRecorder.h"

#include "api/natives/text_engine/PlayerTextHost.h"
#include "api/natives/text_engine/ScriptTextLine.h"

#include "display/DisplayList.h"
#include "display/RenderRoot.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/SObjectAuxiliaryData.h"
#include "display/ScriptPlayer.h"
#include "display/bitmap/SBitmapCore.h"
#include "display/render/RColor.h"
#include "display/render/REdge.h"
#include "display/render/RenderTransform.h"
#include "display/render/TextLineDraw.h"
#include "display/TextLineView.h"
#include "text/natives/TextEngineGlobals.h"
#include "text/natives/TextEngineLock.h"
#include "text/natives/TextLineSurface.h"
#include "gc/GCRoot.h"
#include "player/core/script/PlayerCodeContext.h"
#include "vm/core/MethodFrame.h"
#include "platform/host/testing/PrivateFonts.h"
#include "tools/moviewriter/MovieScript.h"
#include "tools/moviewriter/MovieWriter.h"

#include <algorithm>
#include <cstdio>

namespace api::testing {
namespace {

class TextLineScriptTest : public TextBlockClassTest {
protected:
    void SetUp() override
    {
        platform::host::testing::usePrivateFonts();
        TextBlockClassTest::SetUp();
        enterMovieCode();
        root_ = std::make_unique<gc::GCRoot>(collector, held_, sizeof held_);
    }
    void TearDown() override
    {
        root_.reset();
        TextBlockClassTest::TearDown();
    }

    // A block kept alive for the test; it keeps its lines.
    vm::Atom keep(vm::Atom block)
    {
        held_[heldCount_++ % kHeld] = block;
        return block;
    }
    vm::Atom blockOf(vm::Atom content) { return keep(construct(ClassId::TextBlock, {content})); }
    vm::Atom blockOf(const char* content) { return blockOf(formatted(content, format())); }
    vm::Atom format(const char* fontName = nullptr, uint32_t color = 0)
    {
        const vm::Atom description =
            fontName ? construct(ClassId::FontDescription, {string(fontName)}) : vm::kNullObjectAtom;
        return construct(ClassId::ElementFormat, {description, number(12), number(color)});
    }
    vm::Atom formatted(const char* value, vm::Atom elementFormat)
    {
        return construct(ClassId::TextElement, {string(value), elementFormat});
    }
    vm::Atom formatted(const std::u16string& value, vm::Atom elementFormat)
    {
        const vm::Atom units = core->newStringUTF16(value.data(), int32_t(value.size()))->toAtom();
        return construct(ClassId::TextElement, {units, elementFormat});
    }
    vm::Atom create(vm::Atom block, vm::Atom previous, double width, double offset = 0, bool fit = false)
    {
        return invoke(block, "createTextLine", {previous, number(width), number(offset), fit ? vm::kTrueAtom : vm::kFalseAtom});
    }
    // Lines until null, each after the one before.
    std::vector<vm::Atom> allLines(vm::Atom block, double width)
    {
        std::vector<vm::Atom> lines;
        vm::Atom previous = vm::kNullObjectAtom;
        for (vm::Atom line = create(block, previous, width); !vm::atomIsNull(line) && lines.size() < 100;
             line = create(block, previous, width)) {
            lines.push_back(line);
            previous = line;
        }
        return lines;
    }
    static ScriptTextLine* lineOf(vm::Atom line) { return static_cast<ScriptTextLine*>(vm::atomPointer(line)); }
    int32_t integer(vm::Atom object, const char* name) { return core->atomToInt32(get(object, name)); }
    double atomLeft(vm::Atom line, int32_t atom) { return field(invoke(line, "getAtomBounds", {number(atom)}), "x"); }
    bool traced(const std::string& text) const
    {
        return std::any_of(traces.begin(), traces.end(), [&](const std::string& t) { return t.find(text) != std::string::npos; });
    }

private:
    static constexpr int kHeld = 8;
    vm::Atom held_[kHeld] = {};
    int heldCount_ = 0;
    std::unique_ptr<gc::GCRoot> root_;
};

TEST_F(TextLineScriptTest, LinesFollowEachOtherUntilTheTextIsComplete)
{
    const vm::Atom block = blockOf("The quick brown fox jumps over the lazy dog again and again");
    const std::vector<vm::Atom> lines = allLines(block, 80);
    ASSERT_GE(lines.size(), 3u) << (traces.empty() ? "" : traces.front());
    EXPECT_EQ(word(block, "textLineCreationResult"), "complete");
    int32_t expected = 0;
    for (vm::Atom line : lines) {
        EXPECT_EQ(integer(line, "textBlockBeginIndex"), expected);
        EXPECT_EQ(word(line, "validity"), "valid");
        EXPECT_EQ(get(line, "textBlock"), block);
        expected += integer(line, "rawTextLength");
    }
    EXPECT_EQ(expected, 59);
    EXPECT_EQ(get(block, "firstLine"), lines.front());
    EXPECT_EQ(get(block, "lastLine"), lines.back());
    EXPECT_EQ(get(lines[1], "previousLine"), lines[0]);
    EXPECT_EQ(get(lines[0], "nextLine"), lines[1]);
    EXPECT_TRUE(traces.empty());
}

TEST_F(TextLineScriptTest, NarrowLinesAreCutOrRefused)
{
    const vm::Atom block = blockOf("Incomprehensibilities");
    const vm::Atom cut = create(block, vm::kNullObjectAtom, 1, 0, true);
    ASSERT_FALSE(vm::atomIsNull(cut));
    EXPECT_EQ(word(block, "textLineCreationResult"), "emergency");
    EXPECT_EQ(integer(cut, "rawTextLength"), 1);

    const vm::Atom other = blockOf("Incomprehensibilities");
    EXPECT_TRUE(vm::atomIsNull(create(other, vm::kNullObjectAtom, 1)));
    EXPECT_EQ(word(other, "textLineCreationResult"), "insufficientWidth");
}

TEST_F(TextLineScriptTest, ContentErrorsAreReportedNotThrown)
{
    struct Case {
        vm::Atom content;
        const char* report;
    };
    const Case cases[] = {
        {construct(ClassId::TextElement, {string("no format")}), "Error #2175"},
        {formatted(std::u16string(u"a\xD800z"), format()), "Error: Error #2192"},
    };
    for (const Case& c : cases) {
        traces.clear();
        const vm::Atom block = blockOf(c.content);
        vm::Atom line = vm::kUndefinedAtom;
        EXPECT_EQ(errorOf([&] { line = create(block, vm::kNullObjectAtom, 200); }), "");
        EXPECT_TRUE(vm::atomIsNull(line));
        EXPECT_TRUE(traced(c.report)) << c.report << (traces.empty() ? "" : ": " + traces.front());
    }
}

TEST_F(TextLineScriptTest, TabsStopAtTheBlockStopsOrEveryFortyEightPixels)
{
    // A graphic of a known width stands for the text before the tab.
    auto tabAfter = [&](double before, vm::Atom stops, double lineOffset) {
        const vm::Atom lead =
            construct(ClassId::GraphicElement, {construct(ClassId::Shape, {}), number(before), number(10), format()});
        const vm::Atom group = construct(ClassId::GroupElement, {elements({lead, formatted("\tx", format())})});
        const vm::Atom block = blockOf(group);
        if (!vm::atomIsNull(stops))
            set(block, "tabStops", stops);
        const vm::Atom line = create(block, vm::kNullObjectAtom, 500, lineOffset);
        if (vm::atomIsNull(line)) {
            ADD_FAILURE() << (traces.empty() ? "no line" : traces.back());
            return -1.0;
        }
        EXPECT_EQ(integer(line, "atomCount"), 3);
        return atomLeft(line, 2);
    };
    EXPECT_NEAR(tabAfter(10, stops({50, 100}), 30), 20, 0.01);
    EXPECT_NEAR(tabAfter(40, stops({50, 100}), 30), 70, 0.01);
    EXPECT_NEAR(tabAfter(0.001, vm::kNullObjectAtom, 10), 38, 0.01);
    EXPECT_NEAR(tabAfter(40, vm::kNullObjectAtom, 10), 86, 0.01);
}

TEST_F(TextLineScriptTest, ValidityAndLineQueriesCheckTheirArguments)
{
    const vm::Atom block = blockOf("alpha beta gamma delta epsilon zeta eta theta");
    std::vector<vm::Atom> lines = allLines(block, 60);
    ASSERT_GE(lines.size(), 4u);
    const vm::Atom foreign = create(blockOf("other"), vm::kNullObjectAtom, 100);

    struct Case {
        std::function<void()> work;
        const char* error;
    };
    const Case cases[] = {
        {[&] { invoke(block, "releaseLines", {lines[0], foreign}); }, "ArgumentError: Error #2004"},
        {[&] { set(lines[0], "validity", string("possiblyInvalid")); }, "ArgumentError: Error #2008"},
        {[&] { invoke(lines[0], "getAtomBounds", {get(lines[0], "atomCount")}); }, "RangeError: Error #2006"},
        {[&] { invoke(block, "getTextLineAtCharIndex", {number(45)}); }, "RangeError: Error #2006"},
        {[&] { create(block, foreign, 60); }, "ArgumentError: Error #2004"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorKind(c.work), c.error);
    EXPECT_EQ(invoke(block, "getTextLineAtCharIndex", {number(44)}), lines.back());

    // Recreating a middle line as it was makes its followers valid again; a narrower one leaves
    // them possibly invalid.
    const vm::Atom same = invoke(block, "recreateTextLine", {construct(ClassId::TextLine, {}), lines[0], number(60)});
    ASSERT_FALSE(vm::atomIsNull(same));
    EXPECT_EQ(get(lines[0], "nextLine"), same);
    EXPECT_EQ(word(lines[1], "validity"), "invalid");
    for (size_t k = 2; k < lines.size(); ++k)
        EXPECT_EQ(word(lines[k], "validity"), "valid") << k;
    const vm::Atom narrower = invoke(block, "recreateTextLine", {construct(ClassId::TextLine, {}), lines[0], number(30)});
    ASSERT_FALSE(vm::atomIsNull(narrower));
    for (size_t k = 2; k < lines.size(); ++k)
        EXPECT_EQ(word(lines[k], "validity"), "possiblyInvalid") << k;

    // Released in either order, the same lines leave.
    invoke(block, "releaseLines", {lines[3], lines[2]});
    EXPECT_TRUE(vm::atomIsNull(get(lines[2], "textBlock")));
    EXPECT_TRUE(vm::atomIsNull(get(lines[3], "textBlock")));
    EXPECT_EQ(word(lines[2], "validity"), "invalid");
}

TEST_F(TextLineScriptTest, ReplacingTextInvalidatesFromItsLineOrForNewerContentFromTheFirst)
{
    for (auto [version, firstLine] : {std::pair {25, "valid"}, std::pair {26, "invalid"}}) {
        player->rootContentVersion = version;
        const vm::Atom element = formatted("alpha beta gamma delta epsilon zeta eta theta", format());
        const std::vector<vm::Atom> lines = allLines(blockOf(element), 60);
        ASSERT_GE(lines.size(), 3u);
        invoke(element, "replaceText", {number(44), number(45), string("A")});
        EXPECT_EQ(word(lines.front(), "validity"), firstLine) << version;
        EXPECT_EQ(word(lines.back(), "validity"), "invalid") << version;
    }
}

// The value of the first attribute of that name in a dump, empty when there is none.
std::string attribute(const std::string& dump, const std::string& name)
{
    const size_t start = dump.find(" " + name + "='");
    if (start == std::string::npos)
        return "";
    const size_t begin = start + name.size() + 3;
    return dump.substr(begin, dump.find('\'', begin) - begin);
}

TEST_F(TextLineScriptTest, EditingTheContentInvalidatesItsLines)
{
    const vm::Atom group = construct(ClassId::GroupElement, {elements({formatted("one ", format()), formatted("two", format())})});
    const vm::Atom block = blockOf(group);
    const vm::Atom line = create(block, vm::kNullObjectAtom, 500);
    ASSERT_FALSE(vm::atomIsNull(line));
    invoke(group, "replaceElements", {number(1), number(2), elements({formatted("three", format())})});
    EXPECT_EQ(word(line, "validity"), "invalid");
    EXPECT_EQ(get(block, "firstInvalidLine"), line);
    const vm::Atom again = create(block, vm::kNullObjectAtom, 500);
    EXPECT_EQ(integer(again, "rawTextLength"), 9);
}

TEST_F(TextLineScriptTest, LinesAreJustifiedByTheBlockJustifier)
{
    auto firstLine = [&](vm::Atom justifier) {
        const vm::Atom block = blockOf("one two three four five six seven eight nine ten");
        if (!vm::atomIsNull(justifier))
            set(block, "textJustifier", justifier);
        return create(block, vm::kNullObjectAtom, 100);
    };
    const vm::Atom plain = firstLine(vm::kNullObjectAtom);
    EXPECT_GT(field(plain, "textWidth"), 50);
    EXPECT_EQ(field(plain, "textWidth"), field(plain, "unjustifiedTextWidth")) << "the default justifier is unjustified";
    const vm::Atom spread = firstLine(construct(ClassId::SpaceJustifier, {string("en"), string("allButLast")}));
    EXPECT_LT(field(spread, "unjustifiedTextWidth"), 99);
    EXPECT_NEAR(field(spread, "textWidth"), 100, 0.5);
}

TEST_F(TextLineScriptTest, FontNameListsAndSoftHyphens)
{
    auto fontOf = [&](const char* name) {
        const vm::Atom line = create(blockOf(formatted("Hello", format(name))), vm::kNullObjectAtom, 500);
        return attribute(textOf(invoke(line, "dump")), "fontName");
    };
    const std::string arial = fontOf("Arial");
    ASSERT_FALSE(arial.empty());
    EXPECT_EQ(fontOf(" Foo , Arial"), arial) << "names are trimmed and tried in turn";
    EXPECT_NE(fontOf("Foo,,Arial"), arial) << "an empty name gives up on the list";
    EXPECT_EQ(fontOf("Foo,,Arial"), fontOf("NoSuchFont"));

    // "co-op" with a soft hyphen breaks after it when the whole word does not fit.
    const vm::Atom whole = create(blockOf(formatted(std::u16string(u"co\u00ADop"), format())), vm::kNullObjectAtom, 500);
    const double width = field(whole, "textWidth");
    const vm::Atom block = blockOf(formatted(std::u16string(u"co\u00ADop"), format()));
    const vm::Atom first = create(block, vm::kNullObjectAtom, width - 0.5);
    ASSERT_FALSE(vm::atomIsNull(first));
    EXPECT_EQ(integer(first, "rawTextLength"), 3);
    EXPECT_EQ(integer(create(block, first, width - 0.5), "rawTextLength"), 2);
}

// Embedded fonts are the calling code's movie's font files, by name and exact style; the dump names
// them as the movie does. Without one the text takes the default font's fallbacks.
TEST_F(TextLineScriptTest, EmbeddedFontsComeFromTheCallingCodesMovie)
{
    tools::MovieWriter writer;
    auto compression = tools::MovieWriter::Compression::None;
    std::string error;
    ASSERT_TRUE(tools::MovieScript::parse(
        "version 10\nfont sans version 4 name \"MovieSans\" bold data /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf\n"
        "showframe\n",
        writer, compression, error))
        << error;
    displaytest::RecordingPlayer services;
    display::ScriptPlayer fontMovie(&services);
    services.root = &fontMovie;
    displaytest::deliver(fontMovie, writer.build(compression));

    const auto fontOf = [&](const char* weight, const char* lookup) {
        const vm::Atom description = construct(ClassId::FontDescription, {string("NoSuchFont, MovieSans"), string(weight),
                                                                          string("normal"), string(lookup)});
        const vm::Atom elementFormat = construct(ClassId::ElementFormat, {description, number(12)});
        const vm::Atom line = create(blockOf(formatted("Hi", elementFormat)), vm::kNullObjectAtom, 500);
        const std::string dump = textOf(invoke(line, "dump"));
        return attribute(dump, "fontName") + " " + attribute(dump, "isEmbedded") + attribute(dump, "isBold");
    };
    const std::string fallback = fontOf("bold", "embeddedCFF");
    EXPECT_EQ(fallback.find("MovieSans"), std::string::npos) << "the fixture's movie embeds no font";
    vm::MethodFrame frame;
    frame.enter(core, player::PlayerCodeContext::create(collector, core->newCompatibilityFlags(0),
                                                        vm::VMCore::kApiVersionCount - 1, &fontMovie));
    EXPECT_EQ(fontOf("bold", "embeddedCFF"), "MovieSans yy");
    EXPECT_EQ(fontOf("bold", "embeddedCFF"), "MovieSans yy") << "the file opened before serves again";
    EXPECT_EQ(fontOf("normal", "embeddedCFF"), fallback) << "the style must match";
    EXPECT_NE(fontOf("bold", "device"), "MovieSans yy") << "device lookups never see embedded fonts";
    frame.exit(core);
}

TEST_F(TextLineScriptTest, LinesShowOnTheirOwnDisplayNodes)
{
    const vm::Atom block = blockOf(formatted("Red text", format(nullptr, 0xFF0000)));
    const vm::Atom line = create(block, vm::kNullObjectAtom, 500);
    display::SObject* node = lineOf(line)->node();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->kind, display::SCharacter::TextLine);
    ASSERT_NE(node->character, nullptr);
    EXPECT_EQ(node->character->id, display::SCharacter::textLineId);
    EXPECT_EQ(lineOf(construct(ClassId::TextLine, {}))->node()->character, node->character);

    // Points are stage points, seen through the line's place.
    set(line, "x", number(100));
    const vm::Atom second = invoke(line, "getAtomBounds", {number(1)});
    const double middleX = field(second, "x") + field(second, "width") / 2;
    const double middleY = field(second, "y") + field(second, "height") / 2;
    EXPECT_EQ(core->atomToInt32(invoke(line, "getAtomIndexAtPoint", {number(100 + middleX), number(middleY)})), 1);
    set(line, "x", number(0));

    const int32_t* ink = lineOf(line)->engineLine().inkBounds();
    const display::SRECT bounds = node->getBounds();
    EXPECT_EQ(bounds, (display::SRECT{ink[0], ink[1], ink[2], ink[3]}));
    EXPECT_FALSE(bounds.isEmpty());
    const vm::Atom seen = invoke(line, "getBounds", {line});
    EXPECT_DOUBLE_EQ(field(seen, "x"), bounds.xmin / 20.0);
    EXPECT_DOUBLE_EQ(field(seen, "width"), (bounds.xmax - bounds.xmin) / 20.0);

    // The glyphs are drawn in the text colour inside the ink bounds.
    display::RenderTransform rt;
    display::drawTextLine(*node, rt, 0);
    ASSERT_NE(node->edges, nullptr);
    int32_t edges = 0;
    for (const display::REdge* e = node->edges; e; e = e->next, ++edges) {
        EXPECT_TRUE(e->x0 >= bounds.xmin && e->x0 <= bounds.xmax && e->y0 >= bounds.ymin && e->y1 <= bounds.ymax)
            << e->x0 << "," << e->y0;
        ASSERT_NE(e->fill1, nullptr);
        EXPECT_EQ(e->fill1->colorARGB(), 0xFFFF0000u);
    }
    EXPECT_GT(edges, 20);

    // A line of a graphic alone has no ink.
    const vm::Atom graphic =
        construct(ClassId::GraphicElement, {construct(ClassId::Shape, {}), number(20), number(20), format()});
    const vm::Atom bare = create(blockOf(graphic), vm::kNullObjectAtom, 500);
    EXPECT_TRUE(lineOf(bare)->node()->getBounds().isEmpty());
}

// Glyphs of a platform font are left out of the line's outlines and drawn by the device, at every
// render, into a surface composited over the line's pixels.
TEST_F(TextLineScriptTest, PlatformFontGlyphsAreDrawnByTheDeviceIntoTheLinesSurface)
{
    const vm::Atom line = create(blockOf(formatted("Hg", format("Arial", 0xFF0000))), vm::kNullObjectAtom, 500);
    display::SObject* node = lineOf(line)->node();
    // Twips to pixels, the baseline 30 pixels down.
    display::RenderTransform rt;
    rt.matrix = display::MATRIX::scaleFloat(0.05f, 0.05f);
    rt.matrix.tx = 10;
    rt.matrix.ty = 30;
    display::drawTextLine(*node, rt, 0, true);
    EXPECT_EQ(node->edges, nullptr) << "the device draws them";
    // Hit tests and masks build every glyph's outline.
    display::drawTextLine(*node, rt, 0);
    EXPECT_NE(node->edges, nullptr);

    display::DisplayList list(nullptr);
    node->renderRoot = list.renderRoot();
    node->deviceBounds = rt.matrix.transformRect(node->getBounds());
    text::testing::PassRecorder pass;
    const auto surfaceInk = [&] {
        pass.added.clear();
        display::drawTextLineDevice(*node, rt, pass, nullptr);
        if (pass.added.size() != 1 || !pass.added[0].fill || pass.added[0].fill->kind != display::RColor::kindBitmap)
            return std::pair{-1, -1};
        display::SBitmapCore& surface = *pass.added[0].fill->bitmap->bitmapCore;
        int32_t inked = 0, red = 0;
        for (int32_t y = 0; y < surface.height(); ++y) {
            for (int32_t x = 0; x < surface.width(); ++x) {
                const uint8_t* p = surface.pixels() + y * surface.rowBytes() + x * 4;
                inked += p[3] != 0;
                red += p[3] != 0 && p[2] != 0 && p[0] == 0;
            }
        }
        return std::pair{inked, red};
    };
    const auto [inked, red] = surfaceInk();
    EXPECT_GT(inked, 60);
    EXPECT_EQ(red, inked) << "in the run's colour";
    EXPECT_EQ(surfaceInk(), std::pair(inked, red)) << "drawn again the same at the next render";
    // A colour transform reaches the device.
    rt.colorTransform.multiplier[display::ColorTransform::Red] = 0;
    rt.colorTransform.offset[display::ColorTransform::Blue] = 255;
    rt.colorTransform.updateFlags();
    pass.added.clear();
    display::drawTextLineDevice(*node, rt, pass, nullptr);
    ASSERT_EQ(pass.added.size(), 1u);
    display::SBitmapCore& surface = *pass.added[0].fill->bitmap->bitmapCore;
    bool blue = false;
    for (int32_t i = 0; i < surface.height() * surface.rowBytes(); i += 4)
        blue |= surface.pixels()[i + 3] != 0 && surface.pixels()[i] != 0 && surface.pixels()[i + 2] == 0;
    EXPECT_TRUE(blue);
    node->renderRoot = nullptr;
}

// On the GPU renderer a line's platform-font glyphs are its cached surface, drawn as a bitmap over
// the surface's area with the colour the device gave it; a mask being defined takes them as outlines.
TEST_F(TextLineScriptTest, OnTheGpuPlatformFontGlyphsAreTheLinesSurfaceDrawnAsABitmap)
{
    struct SurfaceGpu : displaytest::RecordingGpu {
        std::vector<std::pair<display::SBitmapCore*, display::RenderTransform>> bitmaps;
        int32_t segments = 0;
        void drawBitmapPixels(display::SBitmapCore& bitmap, bool, const display::RenderTransform& rt) override
        {
            bitmaps.emplace_back(&bitmap, rt);
        }
        void fillOutlines(const display::CurveSegment*, int32_t count, const display::RenderTransform&, uint32_t) override
        {
            segments += count;
        }
    };
    const vm::Atom line = create(blockOf(formatted("Hg", format("Arial", 0xFF0000))), vm::kNullObjectAtom, 500);
    display::SObject* node = lineOf(line)->node();
    display::RenderTransform rt;
    rt.matrix = display::MATRIX::scaleFloat(0.05f, 0.05f);
    rt.matrix.tx = 10;
    rt.matrix.ty = 30;
    rt.colorTransform.multiplier[display::ColorTransform::Alpha] = 128;
    rt.colorTransform.updateFlags();
    display::DisplayList list(nullptr);
    node->renderRoot = list.renderRoot();
    node->deviceBounds = rt.matrix.transformRect(node->getBounds());

    SurfaceGpu gpu;
    display::drawTextLine(*node, rt, gpu);
    ASSERT_EQ(gpu.bitmaps.size(), 1u);
    EXPECT_EQ(gpu.segments, 0) << "no glyph from its outline";
    const auto& [surface, placed] = gpu.bitmaps[0];
    const display::SRECT area = text::cachedSurfaceArea(node->deviceBounds, 1, {0, 1 << 20, 0, 1 << 20});
    EXPECT_EQ(surface->width(), area.xmax - area.xmin);
    EXPECT_EQ(surface->height(), area.ymax - area.ymin);
    EXPECT_EQ(placed.matrix.transformPoint({0, 0}), (display::SPOINT{area.xmin, area.ymin})) << "at the area's corner";
    EXPECT_EQ(placed.matrix.transformPoint({20, 20}), (display::SPOINT{area.xmin + 1, area.ymin + 1})) << "a pixel a pixel";
    EXPECT_EQ(placed.colorTransform.flags, 0) << "the device applied the colour transform";
    int32_t inked = 0, halfRed = 0;
    for (int32_t y = 0; y < surface->height(); ++y) {
        for (int32_t x = 0; x < surface->width(); ++x) {
            const uint8_t* p = surface->pixels() + y * surface->rowBytes() + x * 4;
            inked += p[3] != 0;
            halfRed += p[3] != 0 && p[3] <= 129 && p[2] != 0 && p[0] == 0;
        }
    }
    EXPECT_GT(inked, 60);
    EXPECT_EQ(halfRed, inked) << "red at half alpha";

    gpu.bitmaps.clear();
    gpu.definingMask = true;
    display::drawTextLine(*node, rt, gpu);
    EXPECT_TRUE(gpu.bitmaps.empty());
    EXPECT_GT(gpu.segments, 20);
    node->renderRoot = nullptr;
}

// Another thread may purge the engine's font tables whenever it is free: a line hands its glyphs
// over, and has their outlines read, while it holds the engine.
TEST_F(TextLineScriptTest, ALinesGlyphsAreDrawnWhileItHoldsTheEngine)
{
    const vm::Atom line = create(blockOf("Held"), vm::kNullObjectAtom, 500);
    text::TextEngineLock& lock = PlayerTextHost::sharedEngineGlobals().lock();
    size_t glyphs = 0;
    lineOf(line)->node()->aux().textLine->paint([&](std::vector<display::TextLineGlyph>& painted) {
        glyphs = painted.size();
        text::TextEngineGuard probe(lock, text::TextEngineLock::kTry);
        EXPECT_FALSE(probe.holds());
    });
    EXPECT_EQ(glyphs, 4u);
    text::TextEngineGuard probe(lock, text::TextEngineLock::kTry);
    EXPECT_TRUE(probe.holds()) << "and lets it go";
}

// Code of content older than the glyph-path switch (level 0) makes lines that ask the renderer for
// anti-aliasing; the newest code's lines leave it to the size rule alone.
TEST_F(TextLineScriptTest, LinesOfOlderContentAskForAntiAliasing)
{
    const auto asks = [&] {
        const vm::Atom line = create(blockOf("Some text"), vm::kNullObjectAtom, 500);
        return lineOf(line)->node()->aux().textLine->antiAliasingRequested();
    };
    EXPECT_FALSE(asks());
    vm::MethodFrame frame;
    frame.enter(core, player::PlayerCodeContext::create(collector, core->newCompatibilityFlags(0),
                                                        vm::VMCore::kApiVersionCount - 1, &movie));
    EXPECT_TRUE(asks());
    frame.exit(core);
}

TEST_F(TextLineScriptTest, AReusedLineKeepsItsNodeAndLosesItsLook)
{
    const vm::Atom block = blockOf("one two three four");
    const vm::Atom line = create(block, vm::kNullObjectAtom, 500);
    display::SObject* node = lineOf(line)->node();
    invoke(line, "addChild", {construct(ClassId::Sprite, {})});
    set(line, "x", number(5));
    set(line, "rotation", number(30));
    set(line, "scaleY", number(2));
    set(line, "alpha", number(0.5));
    set(line, "visible", vm::kFalseAtom);
    set(line, "blendMode", string("multiply"));

    ASSERT_EQ(invoke(block, "recreateTextLine", {line, vm::kNullObjectAtom, number(40)}), line);
    EXPECT_EQ(lineOf(line)->node(), node);
    EXPECT_EQ(lineOf(line)->bytesUsed(), lineOf(line)->DisplayObject::bytesUsed() + sizeof(display::SObject))
        << "the memory measure counts the node";
    const std::pair<const char*, double> defaults[] = {{"numChildren", 0}, {"x", 0}, {"rotation", 0}, {"scaleY", 1}, {"alpha", 1}};
    for (const auto& [name, value] : defaults)
        EXPECT_EQ(field(line, name), value) << name;
    EXPECT_EQ(get(line, "visible"), vm::kTrueAtom);
    EXPECT_EQ(word(line, "blendMode"), "normal");
    EXPECT_EQ(word(line, "validity"), "valid");
}

TEST_F(TextLineScriptTest, FontsByNameAndTheirMetrics)
{
    const vm::Atom descriptions = classOf(ClassId::FontDescription);
    auto device = [&](const char* name) {
        return invoke(descriptions, "isDeviceFontCompatible", {string(name), string("bold"), string("italic")});
    };
    EXPECT_EQ(device("DejaVuSans"), vm::kTrueAtom);
    EXPECT_EQ(device("Arial"), vm::kTrueAtom);
    EXPECT_EQ(device("NoSuchFont"), vm::kFalseAtom);
    EXPECT_EQ(invoke(descriptions, "isFontCompatible", {string(""), string("BOLD"), string("x")}), vm::kFalseAtom);
    EXPECT_EQ(invoke(descriptions, "isFontCompatible", {string("Arial"), string("bold"), string("normal")}), vm::kFalseAtom)
        << "the movie embeds no fonts";
    struct Case {
        std::function<void()> work;
        const char* error;
    };
    const Case cases[] = {
        {[&] { invoke(descriptions, "isDeviceFontCompatible", {vm::kNullObjectAtom, string("bold"), vm::kNullObjectAtom}); },
         "TypeError: Error #2007"},
        {[&] { invoke(descriptions, "isDeviceFontCompatible", {string("Arial"), string("BOLD"), string("normal")}); },
         "ArgumentError: Error #2008"},
        {[&] { invoke(descriptions, "isFontCompatible", {string("Arial"), string("bold"), string("Italic")}); },
         "ArgumentError: Error #2008"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorKind(c.work), c.error);
    EXPECT_TRUE(refusedAsIllegal([&] { set(construct(ClassId::TextLine, {}), "contextMenu", vm::kNullObjectAtom); }, 2181));

    const vm::Atom small = invoke(format("Arial"), "getFontMetrics");
    const vm::Atom large = invoke(construct(ClassId::ElementFormat, {construct(ClassId::FontDescription, {string("Arial")}), number(24)}),
                                  "getFontMetrics");
    const vm::Atom box = get(small, "emBox");
    EXPECT_LT(field(box, "y"), 0) << "the font rises above the baseline";
    EXPECT_GT(field(box, "height"), 12);
    EXPECT_NEAR(field(get(large, "emBox"), "height"), 2 * field(box, "height"), 1e-9);
    EXPECT_EQ(field(large, "subscriptScale"), field(small, "subscriptScale")) << "fractions of the em";
    EXPECT_GT(field(small, "subscriptScale"), 0);
    EXPECT_NEAR(field(large, "underlineThickness"), 2 * field(small, "underlineThickness"), 1e-9);
    EXPECT_GT(field(small, "underlineOffset"), 0) << "below the baseline";
}

class TextLineMirrorTest : public TextLineScriptTest {
protected:
    // An event dispatcher that logs the mouse events it gets as "name:type".
    vm::Atom mirror(const std::string& name)
    {
        const vm::Atom dispatcher = construct(ClassId::EventDispatcher, {});
        vm::VMObject* listener = scriptFunction([this, name](int32_t argc, vm::Atom* argv) {
            if (argc >= 1)
                log.push_back(name + ":" + word(argv[1], "type"));
        });
        for (const char* type : {"mouseMove", "mouseOver", "mouseOut", "click"})
            invoke(dispatcher, "addEventListener", {string(type), listener->toAtom()});
        return dispatcher;
    }
    void mouse(vm::Atom line, const char* type, double x, double y)
    {
        const vm::Atom event = construct(ClassId::MouseEvent, {string(type), vm::kTrueAtom, vm::kFalseAtom, number(x), number(y)});
        invoke(line, "dispatchEvent", {event});
    }
    // The middle of the region's bounds.
    std::pair<double, double> middleOf(vm::Atom region)
    {
        const vm::Atom box = get(region, "bounds");
        return {field(box, "x") + field(box, "width") / 2, field(box, "y") + field(box, "height") / 2};
    }

    std::vector<std::string> log;
};

TEST_F(TextLineMirrorTest, MovingBetweenMirroredWordsMovesTheOverState)
{
    const vm::Atom first = mirror("first");
    const vm::Atom second = mirror("second");
    const vm::Atom one = construct(ClassId::TextElement, {string("one "), format(), first});
    const vm::Atom two = construct(ClassId::TextElement, {string("two"), format(), second});
    const vm::Atom line = create(blockOf(construct(ClassId::GroupElement, {elements({one, two})})), vm::kNullObjectAtom, 500);
    ASSERT_FALSE(vm::atomIsNull(line));
    const vm::Atom regions = get(line, "mirrorRegions");
    ASSERT_FALSE(vm::atomIsNull(regions));
    EXPECT_EQ(field(regions, "length"), 2);
    const vm::Atom secondRegion = invoke(line, "getMirrorRegion", {second});
    EXPECT_EQ(get(secondRegion, "element"), two);
    EXPECT_EQ(get(secondRegion, "mirror"), second);
    EXPECT_EQ(get(secondRegion, "textLine"), line);
    EXPECT_TRUE(vm::atomIsNull(invoke(line, "getMirrorRegion", {construct(ClassId::EventDispatcher, {})})));
    EXPECT_EQ(invoke(line, "hasEventListener", {string("click")}), vm::kTrueAtom) << "a mirror listens";
    EXPECT_EQ(invoke(line, "hasEventListener", {string("keyDown")}), vm::kFalseAtom);

    const auto [x1, y1] = middleOf(invoke(line, "getMirrorRegion", {first}));
    const auto [x2, y2] = middleOf(secondRegion);
    mouse(line, "mouseMove", x1, y1);
    EXPECT_EQ(log, (std::vector<std::string>{"first:mouseMove", "first:mouseOver"}));
    log.clear();
    mouse(line, "mouseMove", x2, y2);
    EXPECT_EQ(log, (std::vector<std::string>{"second:mouseMove", "second:mouseOver", "first:mouseOut"}));
    log.clear();
    mouse(line, "click", x2, y2);
    EXPECT_EQ(log, (std::vector<std::string>{"second:click"}));

    set(line, "validity", string("invalid"));
    EXPECT_TRUE(refusedAsIllegal([&] { get(secondRegion, "element"); }, 2160));

    const vm::Atom unmirrored = create(blockOf("plain"), vm::kNullObjectAtom, 100);
    EXPECT_TRUE(vm::atomIsNull(get(unmirrored, "mirrorRegions")));
    EXPECT_EQ(errorKind([&] { invoke(unmirrored, "getMirrorRegion", {first}); }), "TypeError: Error #1009");
}

TEST_F(TextLineMirrorTest, AStoppedEventGoesNoFurther)
{
    const vm::Atom outer = construct(ClassId::EventDispatcher, {});
    vm::VMObject* stopper = scriptFunction([this](int32_t argc, vm::Atom* argv) {
        if (argc >= 1) {
            log.push_back("outer:" + word(argv[1], "type"));
            invoke(argv[1], "stopPropagation");
        }
    });
    invoke(outer, "addEventListener", {string("click"), stopper->toAtom()});
    const vm::Atom inner = mirror("inner");
    const vm::Atom leaf = construct(ClassId::TextElement, {string("word"), format(), inner});
    const vm::Atom group = construct(ClassId::GroupElement, {elements({leaf}), format(), outer});
    const vm::Atom line = create(blockOf(group), vm::kNullObjectAtom, 500);
    ASSERT_EQ(field(get(line, "mirrorRegions"), "length"), 2) << "one region for the group, one for the word";
    const auto [x, y] = middleOf(invoke(line, "getMirrorRegion", {inner}));
    mouse(line, "click", x, y);
    EXPECT_EQ(log, (std::vector<std::string>{"outer:click"}));
}

TEST_F(TextLineMirrorTest, RegionsOfOneElementChainAcrossLines)
{
    const vm::Atom shared = mirror("shared");
    const vm::Atom words = construct(ClassId::TextElement, {string("many words over lines"), format(), shared});
    const vm::Atom block = blockOf(words);
    const std::vector<vm::Atom> lines = allLines(block, 50);
    ASSERT_GE(lines.size(), 2u);
    const vm::Atom firstRegion = invoke(lines[0], "getMirrorRegion", {shared});
    const vm::Atom secondRegion = invoke(lines[1], "getMirrorRegion", {shared});
    ASSERT_FALSE(vm::atomIsNull(firstRegion));
    EXPECT_EQ(get(firstRegion, "nextRegion"), secondRegion);
    EXPECT_EQ(get(secondRegion, "previousRegion"), firstRegion);
    EXPECT_TRUE(vm::atomIsNull(get(firstRegion, "previousRegion")));

    // Recreating the first line drops its regions: nothing chains to them any more, and the old
    // region object stands for nothing.
    invoke(block, "recreateTextLine", {lines[0], vm::kNullObjectAtom, number(50)});
    EXPECT_TRUE(vm::atomIsNull(get(secondRegion, "previousRegion")));
    EXPECT_TRUE(vm::atomIsNull(get(firstRegion, "textLine")));
    const vm::Atom renewed = invoke(lines[0], "getMirrorRegion", {shared});
    ASSERT_FALSE(vm::atomIsNull(renewed));
    EXPECT_NE(renewed, firstRegion);
    EXPECT_EQ(get(renewed, "textLine"), lines[0]);
}

TEST_F(TextLineScriptTest, DumpsParseAndLeaveOutLinesThatMayBeInvalid)
{
    const vm::Atom block = blockOf(formatted("red words over here", format(nullptr, 0xFF0000)));
    const std::vector<vm::Atom> lines = allLines(block, 40);
    ASSERT_GE(lines.size(), 3u);
    set(lines[1], "validity", string("invalid"));
    const std::string dump = textOf(invoke(block, "dump"));
    EXPECT_EQ(attribute(dump, "color"), "#FFFF0000");
    size_t count = 0;
    for (size_t at = dump.find("<line "); at != std::string::npos; at = dump.find("<line ", at + 1))
        ++count;
    EXPECT_EQ(count, 1u) << "lines from the first invalid one on are left out";
    EXPECT_TRUE(vm::atomIsNull(invoke(lines[1], "dump")));

    // Through a pipe: a fixed file would be shared by test runs that overlap.
    FILE* parser = popen("python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.stdin)'", "w");
    ASSERT_NE(parser, nullptr);
    std::fputs(textOf(invoke(lines[0], "dump")).c_str(), parser);
    EXPECT_EQ(pclose(parser), 0);
}

} // namespace
} // namespace api::testing
