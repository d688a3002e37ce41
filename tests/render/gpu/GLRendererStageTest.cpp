// The GL renderer as the display list's GPU render interface: frames, dirty rectangles and the
// fixture movie drawn from its tag data against the software stage.

#include "tests/display/bitmap/BitmapTestSupport.h"
#include "tests/display/render/RenderMovie.h"
#include "tests/render/display/DeviceFontEngine.h"
#include "tests/render/display/SquareFace.h"
#include "tests/render/gpu/FrameComparison.h"
#include "tests/render/gpu/FramebufferTarget.h"
#include "tests/render/gpu/GLCallLog.h"
#include "tests/render/gpu/RendererFixture.h"
#include "tests/render/soft/bitmapdata/BitmapDataFixture.h"

#include "display/SCharacter.h"
#include "display/bitmap/BitmapCharacter.h"
#include "display/bitmap/SBitmapCore.h"
#include "display/Layer3DRecord.h"
#include "display/Matrix4.h"
#include "display/SObject.h"
#include "display/SObjectAuxiliaryData.h"
#include "display/StaticText.h"
#include "display/TextLineView.h"
#include "display/render/RColor.h"
#include "display/render/RenderTransform.h"
#include "display/render/ShapeBuilder.h"
#include "platform/host/eagl/GLFunctions.h"
#include "display/RenderRoot.h"
#include "render/gpu/BitmapTextureCache.h"
#include "render/gpu/GLRenderer.h"
#include "render/gpu/RendererTexture.h"
#include "render/gpu/GPUImageAtlas.h"
#include "render/gpu/Layer3D.h"
#include "render/soft/bitmapdata/BitmapDataFill.h"
#include "render/soft/filters/FilterList.h"
#include "render/soft/filters/PlayerBlurFilter.h"
#include "render/soft/filters/PlayerColorMatrixFilter.h"
#include "render/soft/filters/ShadowFamilyFilter.h"
#include "render/soft/geometry/StageLayer3DProjector.h"
#include "render/soft/raster/BitmapSurface.h"
#include "render/soft/raster/PixelFormats.h"
#include "render/soft/raster/RasterContext.h"
#include "render/soft/raster/RasterServices.h"
#include "gc/GCHeap.h"
#include "gc/HeapSettings.h"
#include "platform/host/testing/PrivateFonts.h"
#include "text/device/ECharFormat.h"
#include "text/field/EditTextRecord.h"
#include "text/gpu/GLDeviceTextRenderer.h"
#include "text/device/DeviceBitmap.h"
#include "text/natives/TextEngineGlobals.h"
#include "text/natives/TextLineSurface.h"
#include "text/field/FieldView.h"
#include "text/field/RichEdit.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace displaytest {
namespace {

using display::SRECT;

constexpr uint32_t kBackground = 0x3050A0;

// The software stage over the background colour.
struct BackgroundRasterizer : render::RasterContext {
    render::BitmapSurface surface {render::FormatAlpha32, 200, 200};
    BackgroundRasterizer() : render::RasterContext(render::RasterServices {}) {}
    void beginPass(const SRECT& bounds) override
    {
        render::RasterContext::beginPass(bounds);
        setBackground(kBackground, false, nullptr, 0);
    }
};

struct SoftwareRasterizer {
    BackgroundRasterizer rasterizer;
};

// Made first and gone last: the objects release their fills through it.
struct SoftwareStage : SoftwareRasterizer, MovieStage {
    explicit SoftwareStage(const std::vector<uint8_t>& bytes = renderMovie(10)) : MovieStage(bytes, &rasterizer)
    {
        rasterizer.attachTarget(&rasterizer.surface, nullptr, list().pixelScale());
        list().backgroundColor = kBackground;
    }
    // 0xRRGGBB of the rendered pixel.
    uint32_t at(int32_t x, int32_t y) const { return rasterizer.surface.pixel(x, y) & 0xFFFFFF; }
    void renderFrame()
    {
        list().invalidateAll();
        list().render();
    }
};

// One movie on the software stage and on a stage for the GPU renderer, which lets go of the
// renderer when it goes.
struct Stages {
    explicit Stages(const std::vector<uint8_t>& bytes) : software(bytes), gpu(bytes, nullptr) {}
    ~Stages() { gpu.list().gpuRenderer = nullptr; }
    SoftwareStage software;
    MovieStage gpu;
};

class GLRendererStageTest : public render::testing::RendererFixture
{
protected:
    GLRendererStageTest() : RendererFixture(200) {}

    void SetUp() override
    {
        RendererFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        renderer->setFrameTarget(target.get(), nullptr);
    }

    // Fills the whole target with one colour outside any frame.
    void paint(float r, float g, float b)
    {
        const auto& f = platform::eagl::mesaGLFunctions();
        f.BindFramebuffer(GL_FRAMEBUFFER, 0);
        ASSERT_TRUE(renderer->pushTarget(*target));
        f.Disable(GL_SCISSOR_TEST);
        f.ClearColor(r, g, b, 1);
        f.Clear(GL_COLOR_BUFFER_BIT);
        renderer->popTarget();
    }

    // 0xRRGGBB of a target pixel, y down.
    uint32_t at(int32_t x, int32_t y) const
    {
        const std::vector<int> p = target->pixel(x, y);
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[2]);
    }

    // A whole frame of the stage drawn through the renderer.
    void renderOnGpu(MovieStage& stage)
    {
        stage.list().backgroundColor = kBackground;
        stage.list().gpuRenderer = renderer.get();
        stage.list().invalidateAll();
        stage.list().render();
        EXPECT_EQ(renderer->currentTarget(), nullptr);
    }

    // Wherever the software stage has one colour around a pixel (and skip does not exclude it), the
    // GPU frame has the same, over most of the frame.
    template <typename Skip>
    void expectSameInteriors(const SoftwareStage& software, Skip skip)
    {
        const render::testing::FrameComparison interiors = render::testing::compareInteriors(
            200, 200, [&](int x, int y) { return software.at(x, y); }, [&](int x, int y) { return at(x, y); }, skip);
        EXPECT_GT(interiors.compared, 30000);
        EXPECT_EQ(interiors.wrong, 0);
    }
    void expectSameInteriors(const SoftwareStage& software)
    {
        expectSameInteriors(software, [](int, int) { return false; });
    }

    // The movie of a description (after its version and stage lines) drawn on both stages.
    std::unique_ptr<Stages> drawBoth(const std::string& description)
    {
        auto stages = std::make_unique<Stages>(describedMovie("version 10\nstage 200 200\n" + description));
        stages->software.renderFrame();
        renderOnGpu(stages->gpu);
        return stages;
    }

};

TEST_F(GLRendererStageTest, FramesClearOnlyTheirRectanglesAndEndWithTheTargetPopped)
{
    paint(0, 0, 1);
    const SRECT rects[] = {{10, 40, 10, 40}, {100, 130, 150, 190}};
    renderer->beginPass();
    ASSERT_TRUE(renderer->beginFrame(rects, 2, 0x00FF00));
    renderer->endPass();
    EXPECT_EQ(renderer->currentTarget(), nullptr);
    EXPECT_EQ(renderer->maskDepth(), 0);
    EXPECT_EQ(at(21, 21), 0x00FF00u);
    EXPECT_EQ(at(120, 180), 0x00FF00u);
    EXPECT_EQ(at(70, 100), 0x0000FFu) << "inside their union, in neither";
    EXPECT_EQ(at(5, 5), 0x0000FFu);

    // One rectangle, nothing drawn in it: the background still arrives.
    renderer->beginPass();
    ASSERT_TRUE(renderer->beginFrame(rects, 1, 0xFF0000));
    renderer->endPass();
    EXPECT_EQ(at(21, 21), 0xFF0000u);
    EXPECT_EQ(at(120, 180), 0x00FF00u);

    // No background clears to transparent.
    renderer->beginPass();
    ASSERT_TRUE(renderer->beginFrame(rects, 1, 0xFFFFFFFF));
    renderer->endPass();
    EXPECT_EQ(target->pixel(20, 20), (std::vector<int> {0, 0, 0, 0}));

    // Empty rectangles make no frame, and ending it changes nothing.
    const SRECT none[] = {SRECT()};
    renderer->beginPass();
    EXPECT_FALSE(renderer->beginFrame(none, 1, 0xFF0000));
    renderer->endPass();
    EXPECT_EQ(renderer->currentTarget(), nullptr);
}

// Solid fills, a morph, a clip layer (the stencil), a sprite blended as one layer and a collapsed
// matrix, at the list's pixel scale: wherever the software stage has one colour around a pixel,
// the GPU frame has the same.
TEST_F(GLRendererStageTest, TheFixtureMovieLooksAsOnTheSoftwareStage)
{
    SoftwareStage software;
    software.renderFrame();

    MovieStage stage(10, nullptr);
    renderOnGpu(stage);
    ASSERT_EQ(software.at(10, 10), 0xFF0000u);
    EXPECT_EQ(at(10, 10), 0xFF0000u);

    expectSameInteriors(software);
    stage.list().gpuRenderer = nullptr;
}

// A sprite's blend mode applies to its content as one image: where its two boxes overlap, only
// the upper (yellow) one is multiplied with the background.
TEST_F(GLRendererStageTest, ABlendedSpriteBlendsAsOneLayer)
{
    const auto both = drawBoth(R"(shape red
  fill solid #ff0000
  use fill0 1
  move 0 0
  line 1000 0
  line 0 1000
  line -1000 0
  line 0 -1000
end
sprite pair
  place red 1
  place red 2 at 500 500 cxform 256 256 256 256 0 255 0 0
  showframe
end
place pair 1 at 400 400 blend multiply
showframe
)");
    ASSERT_EQ(both->software.at(60, 60), 0x305000u) << "yellow times the background";
    EXPECT_EQ(at(60, 60), 0x305000u);
    expectSameInteriors(both->software);
}

// Strokes of every cap and join (round, a miter cut at its limit and one that is not, bevel), a
// curve and a hairline: wherever the software stage has one colour around a pixel, the GPU frame
// has the same.
TEST_F(GLRendererStageTest, StrokesLookAsOnTheSoftwareStage)
{
    const auto both = drawBoth(R"(shape strokes version 4
  stroke 200 #00c000
  stroke 160 #c00000 cap square join miter 3
  stroke 160 #0000c0 cap none join bevel
  stroke 20 #000000
  use line 1
  move 200 200
  line 1400 0
  line 0 1000
  line -1400 -1000
  use line 2
  move 1900 200
  line 400 1200
  line 400 -1200
  line 800 800
  use line 3
  move 400 2400
  curve 800 -800 800 800
  line -400 600
  use line 4
  move 2400 3000
  line 1200 400
end
place strokes 1 at 0 0
showframe
)");
    ASSERT_EQ(both->software.at(45, 10), 0x00C000u);
    EXPECT_EQ(at(45, 10), 0x00C000u);
    expectSameInteriors(both->software);
}

// Morphs at a ratio, filled and stroked, match the software stage; a morph's bitmap fill naming no
// bitmap paints blue on the GPU (the software stage paints its own stand-in red there).
TEST_F(GLRendererStageTest, MorphsLookAsOnTheSoftwareStage)
{
    const auto both = drawBoth(R"(morph grow version 2
  fill solid #ff0000ff #0000ffff
  stroke 100 300 #00c000ff #008000ff
  startedges
  use fill0 1 line 1
  move 200 200
  line 1000 0
  line 0 1000
  curve -500 500 -500 -500
  line 0 -1000
  endedges
  move 200 200
  line 2000 0
  line 0 1600
  curve -1000 400 -1000 -400
  line 0 -1600
end
morph missing
  fill bitmap 999 startmatrix 20 0 0 20 0 0 endmatrix 20 0 0 20 0 0
  startedges
  use fill0 1
  move 0 0
  line 800 0
  line 0 800
  line -800 0
  line 0 -800
  endedges
  move 0 0
  line 800 0
  line 0 800
  line -800 0
  line 0 -800
end
place grow 1 at 0 0 ratio 32768
place missing 2 at 400 2800
showframe
)");
    ASSERT_EQ(both->software.at(60, 50), 0x800080u) << "half way from red to blue";
    EXPECT_EQ(at(60, 50), 0x800080u);
    EXPECT_EQ(at(40, 160), 0x0000FFu);
    EXPECT_EQ(both->software.at(40, 160), 0xFF0000u);
    expectSameInteriors(both->software, [](int x, int y) { return x < 70 && y > 130; });
}

// A font of two glyphs: "C" a curved hump, "O" a box with a hole wound the other way.
constexpr const char* kRingFont = R"(font ring version 2 name "Ring"
  glyph 67 advance 1024
  move 0 0
  curve 450 -1000 450 1000
  line -900 0
  glyph 79 advance 1024
  move 0 -1000
  line 900 0
  line 0 1000
  line -900 0
  line 0 -1000
  move 300 -700
  line 0 400
  line 300 0
  line 0 -400
  line -300 0
  layout 1024 0 0
end
)";

// The text field of a placed edit text, shown through its node.
struct FieldOnNode {
    text::RichEdit field;
    std::unique_ptr<text::FieldView> view;

    explicit FieldOnNode(display::SObject& node)
    {
        text::readEditTextRecord(field, *node.character);
        view = std::make_unique<text::FieldView>(field, node.character->movie, nullptr, [] { return false; });
        node.makeAuxOwn().editText = view.get();
    }
};

// Static text (one run plain, one under a colour transform with a selected glyph) and a bordered
// edit text field, all drawn with the glyphs of an embedded font: wherever the software stage has
// one colour around a pixel, the GPU frame has the same. The glyphs are read once per font and
// glyph.
TEST_F(GLRendererStageTest, TextLooksAsOnTheSoftwareStage)
{
    Stages stages(describedMovie(std::string("version 10\nstage 200 200\n") + kRingFont + R"(text title bounds 0 2400 -1200 200
  run ring 1200 color #ff0000ff x 0 y 0 "OCO"
end
edittext field bounds 0 3000 0 1400 font ring height 1000 color #00a000ff border outlines text "COC"
place title 1 at 200 1400
place title 2 at 200 2600 cxform 256 128 256 256 0 64 0 0
place field 3 at 200 2700
showframe
)"));
    FieldOnNode softwareField(*stages.software.MovieStage::at(3));
    FieldOnNode gpuField(*stages.gpu.at(3));
    for (display::SObject* tinted : {stages.software.MovieStage::at(2), stages.gpu.at(2)})
        display::setTextSelected(*tinted, 3, 1, 1, true);
    stages.software.renderFrame();
    renderOnGpu(stages.gpu);

    ASSERT_EQ(stages.software.at(25, 55), 0xFF0000u) << "the first O's left side";
    EXPECT_EQ(at(25, 55), 0xFF0000u);
    EXPECT_EQ(at(35, 50), kBackground) << "the hole of the O";
    ASSERT_EQ(stages.software.at(96, 77), 0xFFBF00u) << "the selected C's highlight, yellow through the colour transform";
    EXPECT_EQ(at(96, 77), 0xFFBF00u);
    ASSERT_EQ(stages.software.at(34, 182), 0x00A000u) << "the field's first glyph";
    EXPECT_EQ(at(34, 182), 0x00A000u);
    expectSameInteriors(stages.software);

    const display::SCharacter* font = stages.gpu.movie.findCharacter(1);
    ASSERT_NE(font, nullptr);
    ASSERT_TRUE(font->gpuGeometry);
    const int32_t charged = renderer->geometryCache().total();
    renderOnGpu(stages.gpu);
    EXPECT_EQ(renderer->geometryCache().total(), charged) << "no glyph read twice";
    stages.gpu.list().gpuRenderer = nullptr;
}

// A movie a script loader loaded onto the stage's list, lending the DejaVu digits to the stage's movie.
struct LendingMovie {
    RecordingLoaderInfo loader;
    ScriptPlayer movie;

    explicit LendingMovie(MovieStage& stage) : movie(&stage.player)
    {
        movie.setDisplayList(&stage.list());
        movie.setLayer(2);
        movie.setLoadFlags(movie.loadFlags() | ScriptPlayer::ShownLikeRoot);
        movie.setLoaderInfo(&loader);
        deliver(movie, describedMovie(R"(version 10
stage 200 200
font digits version 3 name "DejaVu Sans"
  outlines /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "0123456789"
end
showframe
)"));
        stage.player.loaderChain = &movie;
    }
};

// A field whose font another movie lends draws its glyphs on the GPU as the software stage does. Once
// the lender is gone, with the glyph shapes the GPU read from it, a frame shows the field without them.
TEST_F(GLRendererStageTest, AFieldInAFontAnotherMovieLendsDrawsAsOnTheSoftwareStageUntilTheMovieGoes)
{
    Stages stages(describedMovie(R"(version 10
stage 200 200
edittext field bounds 0 3000 0 700 fontclass "DejaVu Sans" height 480 color #000000ff border outlines text "2027"
place field 1 at 1000 1000
showframe
)"));
    FieldOnNode softwareField(*stages.software.MovieStage::at(1));
    FieldOnNode gpuField(*stages.gpu.at(1));
    auto softwareLender = std::make_unique<LendingMovie>(stages.software);
    auto gpuLender = std::make_unique<LendingMovie>(stages.gpu);
    stages.software.renderFrame();
    renderOnGpu(stages.gpu);
    // The bordered field's white box, where the digits are the ink.
    const auto inkedInside = [](auto pixel) {
        int32_t count = 0;
        for (int32_t y = 52; y < 83; ++y)
            for (int32_t x = 52; x < 148; ++x)
                count += pixel(x, y) != 0xFFFFFFu;
        return count;
    };
    EXPECT_GT(inkedInside([&](int32_t x, int32_t y) { return stages.software.at(x, y); }), 100);
    EXPECT_GT(inkedInside([&](int32_t x, int32_t y) { return at(x, y); }), 100);
    expectSameInteriors(stages.software);

    for (MovieStage* stage : {static_cast<MovieStage*>(&stages.software), &stages.gpu})
        stage->player.loaderChain = nullptr;
    softwareLender.reset();
    gpuLender.reset();
    renderOnGpu(stages.gpu);
    EXPECT_EQ(inkedInside([&](int32_t x, int32_t y) { return at(x, y); }), 0);
    stages.gpu.list().gpuRenderer = nullptr;
}

// Static text whose settings ask for advanced anti-aliasing draws its glyphs from the glyph engine's
// coverage images through the image atlas: fully covered pixels equal the software stage's, the ink
// stands in the same box, and a second frame uploads nothing.
TEST_F(GLRendererStageTest, AntiAliasedTextDrawsItsCoverageImagesThroughTheAtlas)
{
    Stages stages(describedMovie(std::string("version 10\nstage 200 200\n") + R"(font dv version 2 name "DejaVu"
  outlines /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "Hamburg"
end
text words bounds 0 4000 -800 800
  run dv 600 color #000000 x 0 y 0 "Hamburg"
end
tag 74 02 00 48 00 00 00 00 00 00 00 00 00
place words 1 at 200 1000
showframe
)"));
    stages.software.renderFrame();
    {
        render::testing::GLCallLog log;
        renderOnGpu(stages.gpu);
        EXPECT_EQ(renderer->imageAtlas().pageCount(), 1) << "glyphs went through the atlas";
        EXPECT_GE(render::testing::GLCallLog::count("TexSubImage2D"), 7) << "one upload per distinct glyph";
    }

    struct Box {
        int32_t left = 200, right = -1, top = 200, bottom = -1;
    };
    Box software, gpu;
    auto ink = [](Box& box, int32_t x, int32_t y) {
        box.left = std::min(box.left, x), box.right = std::max(box.right, x);
        box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
    };
    int32_t solid = 0;
    for (int32_t y = 0; y < 200; ++y) {
        for (int32_t x = 0; x < 200; ++x) {
            if (stages.software.at(x, y) != kBackground)
                ink(software, x, y);
            if (at(x, y) != kBackground)
                ink(gpu, x, y);
            if (stages.software.at(x, y) == 0) {
                ++solid;
                EXPECT_EQ(at(x, y), 0u) << x << "," << y;
            }
        }
    }
    EXPECT_GT(solid, 50);
    EXPECT_NEAR(gpu.left, software.left, 1);
    EXPECT_NEAR(gpu.right, software.right, 1);
    EXPECT_NEAR(gpu.top, software.top, 1);
    EXPECT_NEAR(gpu.bottom, software.bottom, 1);
    const display::SCharacter* font = stages.gpu.movie.findCharacter(1);
    ASSERT_NE(font, nullptr);
    EXPECT_FALSE(font->gpuGeometry) << "no glyph was filled from its outline";

    render::testing::GLCallLog log;
    renderOnGpu(stages.gpu);
    EXPECT_EQ(render::testing::GLCallLog::count("TexSubImage2D"), 0) << "the atlas keeps the glyphs";
}

// A line of two 10-pixel red squares on a baseline 20 pixels down its origin.
class SquaresLine final : public display::TextLineView
{
public:
    display::SRECT inkBounds() const override { return {0, 620, 200, 400}; }
    void paint(const Draw& draw) override
    {
        std::vector<display::TextLineGlyph> glyphs;
        display::TextLineGlyph glyph;
        glyph.face = &face;
        glyph.glyph = 1;
        glyph.outline.set(0, 0, 10, 0, 0, 10);
        glyph.y = 400;
        glyph.color = 0xffff0000;
        glyphs.push_back(glyph);
        glyph.x = 400;
        glyphs.push_back(glyph);
        draw(glyphs);
    }

    SquareFace face;
};

// A placed object shown as a text line for as long as it lives.
struct LineOnNode {
    display::SCharacter character;
    display::SObject& node;
    SquaresLine view;

    LineOnNode(MovieStage& stage, display::SObject& placed)
        : character(&stage.movie, display::SCharacter::textLineId, display::SCharacter::TextLine), node(placed)
    {
        node.character = &character;
        node.kind = display::SCharacter::TextLine;
        node.makeAuxOwn().textLine = &view;
    }
    ~LineOnNode()
    {
        node.makeAuxOwn().textLine = nullptr;
        node.character = nullptr;
    }
};

// An edit text field asking for advanced anti-aliasing and a text line draw their glyphs from the
// engine's coverage images through the atlas, as the software stage does: its fully covered pixels
// are equal, the ink stands in the same box, and no embedded glyph is filled from its outline.
TEST_F(GLRendererStageTest, AntiAliasedEditTextAndTextLinesDrawTheirCoverageThroughTheAtlas)
{
    Stages stages(describedMovie(std::string("version 10\nstage 200 200\n") + R"(font dv version 2 name "DejaVu"
  outlines /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "Hamburg"
end
edittext field bounds 0 3000 0 1000 font dv height 600 color #000000ff outlines text "Hamburg"
shape dot
  fill solid #000000
  use fill0 1
  move 0 0
  line 20 0
end
place field 1 at 200 200
place dot 2 at 1000 2400
showframe
)"));
    FieldOnNode softwareField(*stages.software.MovieStage::at(1));
    FieldOnNode gpuField(*stages.gpu.at(1));
    for (FieldOnNode* field : {&softwareField, &gpuField})
        field->view->setGlyphSettings([] { return text::FieldView::GlyphSettings {true, 1}; });
    LineOnNode softwareLine(stages.software, *stages.software.MovieStage::at(2));
    LineOnNode gpuLine(stages.gpu, *stages.gpu.at(2));
    stages.software.renderFrame();
    renderOnGpu(stages.gpu);
    EXPECT_GE(renderer->imageAtlas().pageCount(), 1) << "glyphs went through the atlas";

    // Field ink above row 100, the line's below.
    struct Box {
        int32_t left = 200, right = -1, top = 200, bottom = -1;
    };
    Box software[2], gpu[2];
    auto ink = [](Box& box, int32_t x, int32_t y) {
        box.left = std::min(box.left, x), box.right = std::max(box.right, x);
        box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
    };
    int32_t solid = 0;
    for (int32_t y = 0; y < 200; ++y) {
        for (int32_t x = 0; x < 200; ++x) {
            if (stages.software.at(x, y) != kBackground)
                ink(software[y >= 100], x, y);
            if (at(x, y) != kBackground)
                ink(gpu[y >= 100], x, y);
            const uint32_t expected = stages.software.at(x, y);
            if (expected == 0 || expected == 0xFF0000) {
                ++solid;
                EXPECT_EQ(at(x, y), expected) << x << "," << y;
            }
        }
    }
    EXPECT_GT(solid, 150);
    for (int i = 0; i < 2; ++i) {
        ASSERT_GE(software[i].right, 0) << i;
        EXPECT_NEAR(gpu[i].left, software[i].left, 1) << i;
        EXPECT_NEAR(gpu[i].right, software[i].right, 1) << i;
        EXPECT_NEAR(gpu[i].top, software[i].top, 1) << i;
        EXPECT_NEAR(gpu[i].bottom, software[i].bottom, 1) << i;
    }
    const display::SCharacter* font = stages.gpu.movie.findCharacter(1);
    ASSERT_NE(font, nullptr);
    EXPECT_FALSE(font->gpuGeometry) << "no glyph was filled from its outline";
    stages.gpu.list().gpuRenderer = nullptr;
}

// A line whose platform-font text is its cached surface, here painted red on the left half and
// green on the right, as the device would draw it.
class SurfaceLine final : public display::TextLineView
{
public:
    display::SRECT inkBounds() const override { return {0, 1200, 0, 400}; }
    void paint(const Draw& draw) override
    {
        std::vector<display::TextLineGlyph> none;
        draw(none);
    }
    bool drawsDeviceText() const override { return true; }
    void drawDeviceText(display::SObject& object, const display::RenderTransform& rt, display::Rasterizer& rasterizer,
                        display::RColor* clip) override
    {
        const int32_t scale = object.displayList()->pixelScale();
        surface.drawCached(object.deviceBounds, scale, targetPixels(object), &rasterizer, &rt.stack, halves, clip);
    }
    void drawDeviceText(display::SObject& object, const display::RenderTransform& rt, display::IGPURenderInterface& gpu) override
    {
        const int32_t scale = object.displayList()->pixelScale();
        surface.drawCached(object.deviceBounds, scale, targetPixels(object), gpu, rt, halves);
    }

    text::TextLineSurface surface {nullptr};

private:
    static display::SRECT targetPixels(const display::SObject& object)
    {
        const int32_t scale = object.displayList()->pixelScale();
        const SRECT& stage = object.displayList()->renderRoot()->stageRect;
        return {stage.xmin / scale, stage.xmax / scale, stage.ymin / scale, stage.ymax / scale};
    }
    static void halves(text::DeviceBitmap& bitmap, const SRECT&)
    {
        for (int32_t y = 0; y < bitmap.height(); ++y) {
            for (int32_t x = 0; x < bitmap.width(); ++x) {
                uint8_t* p = bitmap.pixels() + y * bitmap.rowBytes() + x * 4;
                const bool left = x < bitmap.width() / 2;
                p[0] = 0, p[1] = left ? 0 : 255, p[2] = left ? 255 : 0, p[3] = 255;
            }
        }
    }
};

// The cached surface of a line's platform-font text is drawn by the GPU renderer over the same
// pixels as the software stage composites it.
TEST_F(GLRendererStageTest, ALinesCachedSurfaceLiesWhereTheSoftwareStageCompositesIt)
{
    Stages stages(describedMovie(std::string("version 10\nstage 200 200\n") + R"(shape dot
  fill solid #000000
  use fill0 1
  move 0 0
  line 20 0
end
place dot 1 at 1010 1530
showframe
)"));
    display::SCharacter softwareCharacter(&stages.software.movie, display::SCharacter::textLineId, display::SCharacter::TextLine);
    display::SCharacter gpuCharacter(&stages.gpu.movie, display::SCharacter::textLineId, display::SCharacter::TextLine);
    SurfaceLine softwareLine, gpuLine;
    const std::pair<display::SObject*, std::pair<display::SCharacter*, SurfaceLine*>> nodes[] = {
        {stages.software.MovieStage::at(1), {&softwareCharacter, &softwareLine}}, {stages.gpu.at(1), {&gpuCharacter, &gpuLine}}};
    for (const auto& [node, shown] : nodes) {
        node->character = shown.first;
        node->kind = display::SCharacter::TextLine;
        node->makeAuxOwn().textLine = shown.second;
        node->modified(display::SObject::Changed);
        node->displayList()->calc();
    }
    stages.software.renderFrame();
    renderOnGpu(stages.gpu);
    ASSERT_TRUE(gpuLine.surface.hasSurface());
    ASSERT_TRUE(softwareLine.surface.hasSurface());
    EXPECT_EQ(gpuLine.surface.area(), softwareLine.surface.area());
    int32_t red = 0, green = 0;
    for (int32_t y = 0; y < 200; ++y) {
        for (int32_t x = 0; x < 200; ++x) {
            const uint32_t expected = stages.software.at(x, y);
            red += expected == 0xFF0000;
            green += expected == 0x00FF00;
            EXPECT_EQ(at(x, y), expected) << x << "," << y;
        }
    }
    const SRECT& area = softwareLine.surface.area();
    EXPECT_EQ(red + green, (area.xmax - area.xmin) * (area.ymax - area.ymin));
    EXPECT_GT(red, 0);
    EXPECT_GT(green, 0);
    for (const auto& [node, shown] : nodes) {
        node->makeAuxOwn().textLine = nullptr;
        node->character = nullptr;
    }
    stages.gpu.list().gpuRenderer = nullptr;
}

// A placed edit text showing its text in a device font, 48-pixel Liberation Sans.
struct DeviceFieldOnNode {
    text::RichEdit field;
    std::unique_ptr<text::FieldView> view;

    DeviceFieldOnNode(display::SObject& node, text::TextEngineGlobals& engine, const char* shown)
    {
        text::readEditTextRecord(field, *node.character);
        text::ECharFormat format;
        format.set("Liberation Sans", -960, 0, 0xff000000, field.swfVersion());
        field.setDefaultCharFormat(format);
        view = std::make_unique<text::FieldView>(field, node.character->movie, &engine, [] { return false; });
        field.setText(shown, false);
        node.makeAuxOwn().editText = view.get();
    }
};

// Device-font text of a field goes, on the GPU, through the device-text cache of the GL renderer:
// the run is rasterized once into an alpha texture and drawn as a quad, which looks as the software
// stage's glyph outlines do. A second frame draws from the cache.
TEST_F(GLRendererStageTest, DeviceTextDrawsThroughTheCacheAsOnTheSoftwareStage)
{
    DeviceFontEngine engine;
    Stages stages(describedMovie(std::string("version 10\nstage 200 200\n") + R"(edittext field bounds 0 3800 0 1600 text "x"
place field 1 at 100 200
showframe
)"));
    DeviceFieldOnNode softwareField(*stages.software.MovieStage::at(1), engine.globals, "Hamburg");
    DeviceFieldOnNode gpuField(*stages.gpu.at(1), engine.globals, "Hamburg");
    text::GLDeviceTextRenderer deviceText(*renderer);
    ASSERT_EQ(text::DeviceTextRenderer::serving(renderer.get()), &deviceText);
    stages.software.renderFrame();
    renderOnGpu(stages.gpu);
    EXPECT_EQ(deviceText.textureCount(), 1u) << "one run, one texture";
    const render::testing::FrameComparison interiors = render::testing::compareInteriors(
        200, 200, [&](int x, int y) { return stages.software.at(x, y); }, [&](int x, int y) { return at(x, y); },
        [](int, int) { return false; });
    EXPECT_EQ(interiors.wrong, 0);
    int32_t ink = 0;
    for (int32_t y = 0; y < 200; ++y) {
        for (int32_t x = 0; x < 200; ++x)
            ink += stages.software.at(x, y) == 0;
    }
    EXPECT_GT(ink, 300) << "the software stage drew the glyphs";

    render::testing::GLCallLog log;
    renderOnGpu(stages.gpu);
    EXPECT_EQ(render::testing::GLCallLog::count("TexImage2D"), 0) << "the run came from the cache";
    EXPECT_EQ(render::testing::GLCallLog::count("TexSubImage2D"), 0);
    EXPECT_EQ(deviceText.textureCount(), 1u);
    stages.gpu.list().gpuRenderer = nullptr;
}

// A drawing command buffer (a filled and stroked square with a curved side, a path of two
// overlapping boxes filled by winding) is drawn on the GPU as on the software stage, and drawn anew
// once its commands change. The line's colour is made with its first segment, so that the stroke
// lies over a fill begun after the line style.
// An empty sprite at depth 1 for script to draw on.
constexpr const char* kCanvasMovie = R"(version 10
stage 200 200
sprite canvas
  showframe
end
place canvas 1 at 0 0
showframe
)";

TEST_F(GLRendererStageTest, ScriptDrawingLooksAsOnTheSoftwareStage)
{
    Stages stages(describedMovie(kCanvasMovie));
    for (display::SObject* canvas : {stages.software.MovieStage::at(1), stages.gpu.at(1)}) {
        ASSERT_NE(canvas, nullptr);
        display::ShapeBuilder& g = canvas->graphics();
        g.lineStyle(canvas, 8, 0x0000C0, false, display::ShapeBuilder::JointMiter, 3, 100);
        g.beginFill(canvas, 0xFF8000, false, 100);
        g.moveTo(canvas, 400, 400);
        g.lineTo(canvas, 1600, 400);
        g.lineTo(canvas, 1600, 1600);
        g.curveTo(canvas, 1000, 2400, 400, 1600);
        g.lineTo(canvas, 400, 400);
        g.endFill(canvas);
        g.lineStyle(canvas, 0, 0, true, 0, 3, 100);
        g.beginFill(canvas, 0x00A0A0, false, 100);
        const int32_t commands[] = {1, 2, 2, 2, 2, 1, 2, 2, 2, 2};
        const double coordinates[] = {100, 120, 180, 120, 180, 180, 100, 180, 100, 120,
                                      140, 150, 190, 150, 190, 190, 140, 190, 140, 150};
        g.drawPath(canvas, commands, 10, coordinates, 20, display::ShapeBuilder::WindingNonZero);
        g.endFill(canvas);
    }
    stages.software.renderFrame();
    renderOnGpu(stages.gpu);
    ASSERT_EQ(stages.software.at(50, 50), 0xFF8000u);
    EXPECT_EQ(at(50, 50), 0xFF8000u);
    EXPECT_EQ(stages.software.at(22, 50), 0x0000C0u) << "the stroke's inner half over the fill begun after its style";
    EXPECT_EQ(at(22, 50), 0x0000C0u);
    EXPECT_EQ(at(160, 160), 0x00A0A0u) << "where the boxes overlap";
    expectSameInteriors(stages.software);

    display::SObject* canvas = stages.gpu.at(1);
    canvas->graphics().clear(canvas);
    canvas->graphics().beginFill(canvas, 0xFFFFFF, false, 100);
    canvas->graphics().moveTo(canvas, 0, 0);
    canvas->graphics().lineTo(canvas, 800, 0);
    canvas->graphics().lineTo(canvas, 800, 800);
    canvas->graphics().lineTo(canvas, 0, 800);
    canvas->graphics().endFill(canvas);
    renderOnGpu(stages.gpu);
    EXPECT_EQ(at(21, 21), 0xFFFFFFu);
    EXPECT_EQ(at(50, 50), kBackground);
}

// Bitmap fills of script drawings tile their bitmap data and show its later changes; bitmap-filled
// triangles are one mesh mapped by their texture coordinates.
TEST_F(GLRendererStageTest, ScriptBitmapFillsAndTexturedTrianglesLookAsOnTheSoftwareStage)
{
    render::testing::BitmapDataFixture bitmaps;
    render::PlayerBitmapData& checks = bitmaps.make(2, 2, false, 0xFFFF0000);
    checks.setPixel32(1, 0, 0xFF0000FF);
    checks.setPixel32(0, 1, 0xFF00FF00);
    Stages stages(describedMovie(kCanvasMovie));
    // Ten stage pixels per texel, placed half a texel in.
    display::MATRIX tenPixels;
    tenPixels.a = tenPixels.d = 200 << 16;
    tenPixels.tx = tenPixels.ty = 100;
    for (display::SObject* canvas : {stages.software.MovieStage::at(1), stages.gpu.at(1)}) {
        ASSERT_NE(canvas, nullptr);
        display::ShapeBuilder& g = canvas->graphics();
        g.beginBitmapFill(canvas, std::make_unique<render::BitmapDataFill>(&checks, canvas), tenPixels, false, false, false);
        g.moveTo(canvas, 200, 200);
        g.lineTo(canvas, 1600, 200);
        g.lineTo(canvas, 1600, 1600);
        g.lineTo(canvas, 200, 1600);
        g.endFill(canvas);
        g.beginBitmapFill(canvas, std::make_unique<render::BitmapDataFill>(&checks, canvas), tenPixels, false, false, false);
        // Forty pixels per texel from 100: the placement is not a whole number of texels.
        const double square[] = {100, 100, 180, 100, 180, 180, 100, 180};
        const int32_t order[] = {0, 1, 2, 0, 2, 3};
        const double uv[] = {0, 0, 1, 0, 1, 1, 0, 1};
        g.drawTriangles(canvas, square, 8, order, 6, uv, 8, 0);
        g.endFill(canvas);
        // The right side four times as far: the texture's columns crowd towards it.
        g.beginBitmapFill(canvas, std::make_unique<render::BitmapDataFill>(&checks, canvas), tenPixels, false, false, false);
        const double receding[] = {100, 10, 190, 10, 190, 90, 100, 90};
        const double uvt[] = {0, 0, 1, 1, 0, 0.25, 1, 1, 0.25, 0, 1, 1};
        g.drawTriangles(canvas, receding, 8, order, 6, uvt, 12, 0);
        g.endFill(canvas);
    }
    stages.software.renderFrame();
    renderOnGpu(stages.gpu);
    EXPECT_EQ(stages.software.at(150, 20), 0xFF0000u) << "a quarter of the way into the texture, in perspective";
    EXPECT_EQ(stages.software.at(185, 20), 0x0000FFu);
    EXPECT_EQ(stages.software.at(150, 85), 0x00FF00u);
    const std::pair<int, int> probes[] = {{12, 12}, {18, 12}, {12, 18}, {18, 18}, {105, 105}, {145, 105}, {105, 145}, {145, 145},
                                          {150, 20}, {185, 20}, {150, 85}, {105, 85}};
    for (const auto& [x, y] : probes)
        EXPECT_EQ(at(x, y), stages.software.at(x, y)) << x << ", " << y;
    EXPECT_EQ(at(105, 105), 0xFF0000u) << "the mesh's first texel";
    EXPECT_EQ(at(145, 105), 0x0000FFu);
    EXPECT_EQ(at(105, 145), 0x00FF00u);
    EXPECT_EQ(stages.software.at(18, 12), 0x0000FFu) << "the fill's second texel begins half a texel in";
    expectSameInteriors(stages.software);
    {
        render::testing::GLCallLog log;
        renderOnGpu(stages.gpu);
        EXPECT_EQ(render::testing::GLCallLog::count("TexImage2D") + render::testing::GLCallLog::count("TexSubImage2D"), 0)
            << "unchanged bitmap data is not uploaded again";
    }

    checks.setPixel32(0, 0, 0xFFFFFF00);
    stages.software.renderFrame();
    renderOnGpu(stages.gpu);
    EXPECT_EQ(stages.software.at(105, 105), 0xFFFF00u);
    EXPECT_EQ(at(105, 105), 0xFFFF00u) << "the changed pixel";
    expectSameInteriors(stages.software);
}

// A "tag 20" line of a lossless bitmap: id, format, size, the extra header bytes, then the pixel
// data deflated.
std::string losslessTag(uint16_t id, uint8_t format, uint16_t width, uint16_t height, const std::vector<uint8_t>& extra,
                        const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> packed(compressBound(uLong(data.size())));
    uLongf packedSize = uLongf(packed.size());
    compress(packed.data(), &packedSize, data.data(), uLong(data.size()));
    std::vector<uint8_t> body {uint8_t(id), uint8_t(id >> 8), format, uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8)};
    body.insert(body.end(), extra.begin(), extra.end());
    body.insert(body.end(), packed.begin(), packed.begin() + long(packedSize));
    std::string line = "tag 20";
    char hex[4];
    for (uint8_t byte : body) {
        std::snprintf(hex, sizeof hex, " %02x", byte);
        line += hex;
    }
    return line + "\n";
}

// Bitmaps of palette and 5:5:5 pixels fill shapes on the GPU as on the software stage.
TEST_F(GLRendererStageTest, PaletteAndFiveBitBitmapsLookAsOnTheSoftwareStage)
{
    // Four colours, the rows of a 4 x 4 picture of their indexes.
    const std::vector<uint8_t> palette {0xFF, 0, 0, 0, 0xC0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 1, 2, 3, 1, 2, 3, 0, 2, 3, 0, 1, 3, 0, 1, 2};
    // Red, green, blue and a mid grey, big-endian, in two rows.
    const std::vector<uint8_t> fiveBit {0x7C, 0x00, 0x03, 0xE0, 0x00, 0x1F, 0x42, 0x10, 0x42, 0x10, 0x00, 0x1F, 0x03, 0xE0, 0x7C, 0x00};
    Stages both(describedMovie("version 10\nstage 200 200\n" + losslessTag(100, 3, 4, 4, {3}, palette) + losslessTag(101, 4, 4, 2, {}, fiveBit) + R"(shape indexed
  fill bitmap 100 clipped hard matrix 200 0 0 200 0 0
  use fill0 1
  move 0 0
  line 800 0
  line 0 800
  line -800 0
  line 0 -800
end
shape fivebit
  fill bitmap 101 clipped hard matrix 200 0 0 200 0 0
  use fill0 1
  move 0 0
  line 800 0
  line 0 400
  line -800 0
  line 0 -400
end
place indexed 1 at 400 400
place fivebit 2 at 400 2000
showframe
)"));
    display::testing::TestBitmapServices services;
    for (ScriptPlayer* movie : {&both.software.movie, &both.gpu.movie}) {
        for (uint16_t id : {100, 101})
            display::attachBitmapCore(*movie->findCharacter(id), services);
    }
    both.software.renderFrame();
    renderOnGpu(both.gpu);
    ASSERT_EQ(both.software.at(25, 25), 0xFF0000u);
    EXPECT_EQ(at(25, 25), 0xFF0000u);
    EXPECT_EQ(at(35, 25), 0x00C000u);
    EXPECT_EQ(at(55, 105), both.software.at(55, 105)) << "the grey of five bits a channel";
    expectSameInteriors(both.software);
}

// A bitmap shape is uploaded once: later frames draw from its texture until its pixels change, and
// then it is uploaded again.
TEST_F(GLRendererStageTest, ABitmapIsUploadedAgainOnlyWhenItsPixelsChange)
{
    // Two by two pixels of reserved, red, green, blue bytes: red.
    const std::vector<uint8_t> red {0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0};
    MovieStage stage(describedMovie("version 10\nstage 200 200\n" + losslessTag(100, 5, 2, 2, {}, red) + "place 100 1 at 0 0 image\nshowframe\n"),
                     nullptr);
    display::testing::TestBitmapServices services;
    display::attachBitmapCore(*stage.movie.findCharacter(100), services);
    display::SObject* picture = stage.at(1);
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(picture->character->kind, display::SCharacter::BitmapShape);
    // Ten pixels a bitmap pixel.
    display::RenderTransform state;
    state.matrix.set(0, 0, 10.0, 0, 0, 10.0);
    auto frame = [&] {
        render::testing::GLCallLog log;
        const SRECT all {0, 200, 0, 200};
        EXPECT_TRUE(renderer->beginFrame(&all, 1, kBackground));
        renderer->drawBitmap(*picture, state);
        renderer->endPass();
        return render::testing::GLCallLog::count("TexImage2D") + render::testing::GLCallLog::count("TexSubImage2D");
    };
    EXPECT_GE(frame(), 1);
    EXPECT_EQ(at(15, 15), 0xFF0000u);
    EXPECT_EQ(frame(), 0) << "unchanged pixels stay in their texture";
    EXPECT_EQ(at(15, 15), 0xFF0000u);

    display::SBitmapCore& core = *stage.movie.findCharacter(100)->bitmapCore;
    core.lockBits(true);
    for (int32_t y = 0; y < 2; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(core.pixels() + y * core.rowBytes());
        row[0] = row[1] = 0xFF0000FF;
    }
    core.unlockBits();
    EXPECT_GE(frame(), 1);
    EXPECT_EQ(at(15, 15), 0x0000FFu) << "the changed pixels";
}

// A bitmap's texture goes with the bitmap (its name deleted at the next frame, when the context is
// current), and a renderer that goes first leaves the bitmaps it drew unharmed.
TEST_F(GLRendererStageTest, BitmapTexturesGoWithTheirBitmaps)
{
    auto bitmap = std::make_unique<display::SBitmapCore>();
    ASSERT_TRUE(bitmap->createPixels(display::SBitmapCore::Premultiplied32, 2, 2, nullptr, false, false));
    render::BitmapTextureCache& textures = renderer->bitmapTextures();
    render::RendererTexture* texture = textures.textureOf(*bitmap);
    ASSERT_NE(texture, nullptr);
    const uint32_t name = texture->name();
    EXPECT_EQ(textures.textureOf(*bitmap), texture);
    EXPECT_EQ(textures.size(), 1u);

    render::testing::GLCallLog log;
    bitmap.reset();
    EXPECT_EQ(textures.size(), 0u);
    EXPECT_EQ(render::testing::GLCallLog::count("DeleteTextures"), 0);
    const SRECT all {0, 200, 0, 200};
    ASSERT_TRUE(renderer->beginFrame(&all, 1, 0));
    renderer->endPass();
    EXPECT_EQ(render::testing::GLCallLog::count("DeleteTextures " + std::to_string(name)), 1);

    auto kept = std::make_unique<display::SBitmapCore>();
    ASSERT_TRUE(kept->createPixels(display::SBitmapCore::Premultiplied32, 2, 2, nullptr, false, false));
    ASSERT_NE(renderer->bitmapTextures().textureOf(*kept), nullptr);
    renderer.reset();
    kept.reset();
}

// Gives the object a layer with the one filter.
void filterObject(display::SObject& object, std::unique_ptr<render::PlayerFilter> filter)
{
    object.set3DLayer(std::make_unique<display::RenderRoot>(object.displayList()));
    auto list = std::make_unique<render::FilterList>();
    list->append(std::move(filter));
    display::RenderRoot& root = *object.layer();
    root.filters = std::move(list);
    root.options.flags |= display::RenderRoot::Filters;
    object.modified(display::SObject::Changed);
}

// A filtered object is drawn into a layer, filtered on the GPU and drawn from the result: a colour
// matrix that swaps red and blue turns the red box blue as on the software stage, and a blur
// spreads it beyond its edges while its middle stays red.
TEST_F(GLRendererStageTest, FilteredObjectsAreFilteredOnTheGpu)
{
    auto swap = [] {
        auto filter = std::make_unique<render::PlayerColorMatrixFilter>();
        const float matrix[20] = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0};
        std::copy(matrix, matrix + 20, filter->matrix);
        filter->prepareFixedPoint();
        return filter;
    };
    SoftwareStage software;
    filterObject(*software.MovieStage::at(1), swap());
    software.renderFrame();
    MovieStage stage(10, nullptr);
    filterObject(*stage.at(1), swap());
    renderOnGpu(stage);
    ASSERT_EQ(software.at(10, 10), 0x0000FFu);
    EXPECT_EQ(at(10, 10), 0x0000FFu);
    expectSameInteriors(software);

    auto blur = std::make_unique<render::PlayerBlurFilter>();
    blur->blurX = blur->blurY = 6;
    blur->quality = 2;
    filterObject(*stage.at(1), std::move(blur));
    renderOnGpu(stage);
    EXPECT_EQ(at(10, 10), 0xFF0000u);
    const uint32_t edge = at(21, 10);
    EXPECT_NE(edge, kBackground) << "spread beyond the box";
    EXPECT_GT(edge >> 16 & 0xFF, 0x30u);
    EXPECT_EQ(at(40, 10), kBackground);
    stage.list().gpuRenderer = nullptr;
}

// Filter parameters count pixels at content scale 1: on a stage at content scale 2 a drop shadow
// of blur 4 and distance 3 paints what blur 7 and distance 6 paint at scale 1.
TEST_F(GLRendererStageTest, OnAStageAtContentScaleTwoFiltersReachTwiceAsFar)
{
    auto frame = [&](float contentScale, double blur, double distance) {
        auto shadow = std::make_unique<render::ShadowFamilyFilter>(render::PlayerFilter::DropShadow);
        shadow->color = 0xFF2040A0;
        shadow->blurX = shadow->blurY = blur;
        shadow->distance = distance;
        shadow->angle = 0.6;
        shadow->quality = 2;
        MovieStage stage(10, nullptr);
        stage.list().contentScale = contentScale;
        filterObject(*stage.at(1), std::move(shadow));
        renderOnGpu(stage);
        stage.list().gpuRenderer = nullptr;
        std::vector<uint32_t> pixels;
        for (int32_t y = 0; y < 48; ++y)
            for (int32_t x = 0; x < 48; ++x)
                pixels.push_back(at(x, y));
        return pixels;
    };
    const std::vector<uint32_t> scaled = frame(2, 4, 3);
    EXPECT_EQ(scaled, frame(1, 7, 6));
    EXPECT_NE(scaled, frame(1, 4, 3));
}

// A card of a red and a blue half (each 80 x 40 pixels) with a 3-D transform is drawn in the
// perspective of the stage's default projection (55 degrees, centred on the stage, eye at the
// focal length F in front of it): flat at depth 0; at depth F half its size towards the centre;
// turned about its y axis, with the border between the halves where perspective puts it, not
// where an affine mapping of the outline would; nothing when it lies behind the near plane. The
// software stage draws the same scenes: the same probes, and away from edges the same pixels.
TEST_F(GLRendererStageTest, ThreeDLayersAreDrawnInPerspective)
{
    const float focal = float(100 / std::tan(27.5 * M_PI / 180));
    const float turn = float(70 * M_PI / 180);
    const float c = std::cos(turn), s = std::sin(turn);
    // Where the turned card's points at stage row 100 (the projection centre's) land: x = 20 + c u,
    // z = s u for a card point u pixels from its left edge.
    auto turnedX = [&](float u) { return 100 + (20 + c * u - 100) * focal / (focal + s * u); };
    ASSERT_GT(turnedX(80) - (turnedX(0) + turnedX(160)) / 2, 6) << "perspective must move the border visibly";
    const int32_t border = int32_t(std::lround(turnedX(80)));
    const int32_t right = int32_t(std::lround(turnedX(160)));
    struct Probe {
        int32_t x, y;
        uint32_t colour;
    };
    struct Case {
        const char* name;
        float matrix[16];
        std::vector<Probe> probes;
    };
    constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF;
    const Case cases[] = {
        {"flat", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 400, 1600, 0, 1},
         {{22, 90, kRed}, {98, 90, kRed}, {102, 90, kBlue}, {178, 118, kBlue}, {182, 90, kBackground}, {100, 122, kBackground}}},
        {"pushed back", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 400, 1600, focal * 20, 1},
         {{62, 92, kRed}, {98, 98, kRed}, {102, 98, kBlue}, {138, 108, kBlue}, {58, 100, kBackground}, {142, 100, kBackground},
          {100, 88, kBackground}, {100, 112, kBackground}}},
        {"turned", {c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 400, 1600, 0, 1},
         {{22, 100, kRed}, {18, 100, kBackground}, {border - 3, 100, kRed}, {border + 3, 100, kBlue}, {right - 3, 100, kBlue},
          {right + 3, 100, kBackground}}},
        {"behind the near plane", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 400, 1600, -focal * 30, 1},
         {{22, 90, kBackground}, {100, 100, kBackground}, {178, 118, kBackground}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::vector<uint8_t> movie = cardMovie();
        MovieStage stage(movie, nullptr);
        stage.list().rootMovie = &stage.movie;
        stage.player.projector = &render::StageLayer3DProjector::instance();
        stage.at(1)->make3DLayer(k.matrix);
        renderOnGpu(stage);
        stage.list().gpuRenderer = nullptr;
        SoftwareStage software(movie);
        software.list().rootMovie = &software.movie;
        software.player.projector = &render::StageLayer3DProjector::instance();
        software.MovieStage::at(1)->make3DLayer(k.matrix);
        software.renderFrame();
        for (const Probe& p : k.probes) {
            EXPECT_EQ(at(p.x, p.y), p.colour) << p.x << ", " << p.y;
            EXPECT_EQ(software.at(p.x, p.y), p.colour) << "software " << p.x << ", " << p.y;
        }
        const render::testing::FrameComparison compared = render::testing::compareInteriors(
            200, 200, [&](int x, int y) { return at(x, y); }, [&](int x, int y) { return software.at(x, y); },
            [](int, int) { return false; });
        EXPECT_GT(compared.compared, 30000);
        EXPECT_EQ(compared.wrong, 0);
    }

    // The colour transform applies once, to the layer as a whole: at half alpha the card lies half
    // over the background.
    MovieStage stage(cardMovie(), nullptr);
    stage.list().rootMovie = &stage.movie;
    display::SObject* card = stage.at(1);
    card->make3DLayer(cases[0].matrix);
    display::ColorTransform half;
    half.multiplier[display::ColorTransform::Alpha] = 128;
    half.updateFlags();
    card->setColorTransform(half);
    renderOnGpu(stage);
    stage.list().gpuRenderer = nullptr;
    SoftwareStage software(cardMovie());
    software.list().rootMovie = &software.movie;
    display::SObject* softwareCard = software.MovieStage::at(1);
    softwareCard->make3DLayer(cases[0].matrix);
    softwareCard->setColorTransform(half);
    software.renderFrame();
    for (const uint32_t mixed : {at(50, 100), software.at(50, 100)}) {
        EXPECT_NEAR(int(mixed >> 16), (0xFF + 0x30) / 2, 3);
        EXPECT_NEAR(int(mixed >> 8 & 0xFF), 0x50 / 2, 3);
        EXPECT_NEAR(int(mixed & 0xFF), 0xA0 / 2, 3);
    }
}

// A 3-D layer that moves is drawn again where its projected outline was and where it goes: a frame
// of only the dirty rectangles shows what a whole frame shows. The card lies nearer than the stage's
// plane, so its outline reaches far beyond where it would lie flat.
TEST_F(GLRendererStageTest, AMoved3DLayerLeavesNothingBehind)
{
    const std::vector<uint8_t> movie = cardMovie();
    const float focal = float(100 / std::tan(27.5 * M_PI / 180));
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    const float near[16] = {c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 600, 1200, -focal * 10, 1};
    float moved[16];
    std::copy(near, near + 16, moved);
    moved[12] += 700;
    moved[13] += 500;
    std::vector<uint32_t> frames[2];
    for (int whole = 0; whole < 2; ++whole) {
        MovieStage stage(movie, nullptr);
        stage.list().rootMovie = &stage.movie;
        stage.player.projector = &render::StageLayer3DProjector::instance();
        display::SObject* card = stage.at(1);
        card->make3DLayer(whole ? moved : near);
        renderOnGpu(stage);
        if (!whole) {
            std::copy(moved, moved + 16, card->transform3D()->matrix);
            card->modified(display::SObject::Changed);
            stage.list().render();
        }
        stage.list().gpuRenderer = nullptr;
        for (int32_t y = 0; y < 200; ++y)
            for (int32_t x = 0; x < 200; ++x)
                frames[whole].push_back(at(x, y));
    }
    EXPECT_NE(std::count(frames[1].begin(), frames[1].end(), 0xFF0000u), 0);
    int differing = 0;
    for (size_t i = 0; i < frames[0].size(); ++i)
        differing += frames[0][i] != frames[1][i];
    EXPECT_EQ(differing, 0);
}

// A 3-D object inside a 3-D object is seen through its own transform and its parent's together,
// not flattened into the parent's plane: the turned card inside a tilted holder draws as the same
// card placed alone with both transforms in one, and as the software stage draws it.
TEST_F(GLRendererStageTest, ThreeDLayersInsideThreeDLayersKeepTheirOwnPerspective)
{
    const float turn = float(50 * M_PI / 180), tilt = float(30 * M_PI / 180);
    // Row vectors: the card turns about y, the holder tilts about x and moves.
    const float turned[16] = {std::cos(turn), 0, std::sin(turn), 0, 0, 1, 0, 0, -std::sin(turn), 0, std::cos(turn), 0, 0, 0, 0, 1};
    const float tilted[16] = {1, 0, 0, 0, 0, std::cos(tilt), std::sin(tilt), 0, 0, -std::sin(tilt), std::cos(tilt), 0, 600, 1400, 0, 1};
    display::Matrix4 card3D, holder3D, both;
    std::copy(turned, turned + 16, card3D.m);
    std::copy(tilted, tilted + 16, holder3D.m);
    display::Matrix4::multiply(both, card3D, holder3D);

    auto frame = [&] {
        std::vector<uint32_t> pixels;
        for (int32_t y = 0; y < 200; ++y)
            for (int32_t x = 0; x < 200; ++x)
                pixels.push_back(at(x, y));
        return pixels;
    };
    const std::vector<uint8_t> holderMovie =
        describedMovie("version 10\nstage 200 200\n" + cardSprite + "sprite holder\n  place card 1\n  showframe\nend\nplace holder 1 at 0 0\nshowframe\n");
    MovieStage nested(holderMovie, nullptr);
    nested.list().rootMovie = &nested.movie;
    display::SObject* holder = nested.at(1);
    ASSERT_TRUE(holder && holder->firstChild);
    holder->firstChild->make3DLayer(turned);
    holder->make3DLayer(tilted);
    renderOnGpu(nested);
    nested.list().gpuRenderer = nullptr;
    const std::vector<uint32_t> inside = frame();

    MovieStage alone(cardMovie(), nullptr);
    alone.list().rootMovie = &alone.movie;
    alone.at(1)->make3DLayer(both.m);
    renderOnGpu(alone);
    alone.list().gpuRenderer = nullptr;
    const std::vector<uint32_t> expected = frame();

    int32_t drawn = 0, wrong = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        drawn += expected[i] != kBackground;
        const auto channel = [](uint32_t c, int shift) { return int(c >> shift & 0xFF); };
        for (int shift : {0, 8, 16}) {
            if (std::abs(channel(expected[i], shift) - channel(inside[i], shift)) > 48) {
                ++wrong;
                break;
            }
        }
    }
    EXPECT_GT(drawn, 2000);
    EXPECT_LE(wrong, 20) << "of " << drawn;

    // The software stage draws the nested scene as the GPU does: away from edges the same pixels.
    SoftwareStage software(holderMovie);
    software.list().rootMovie = &software.movie;
    software.player.projector = &render::StageLayer3DProjector::instance();
    display::SObject* softwareHolder = software.MovieStage::at(1);
    softwareHolder->firstChild->make3DLayer(turned);
    softwareHolder->make3DLayer(tilted);
    software.renderFrame();
    const render::testing::FrameComparison compared = render::testing::compareInteriors(
        200, 200, [&](int x, int y) { return inside[size_t(y * 200 + x)]; }, [&](int x, int y) { return software.at(x, y); },
        [](int, int) { return false; });
    EXPECT_GT(compared.compared, 30000);
    EXPECT_EQ(compared.wrong, 0);

    // The child reaches beyond its holder's outline where its own perspective puts it: brought
    // halfway to the eye and then turned back, a frame of only the dirty rectangles shows what a
    // whole frame shows.
    const float focal = float(100 / std::tan(27.5 * M_PI / 180));
    float nearer[16];
    std::copy(turned, turned + 16, nearer);
    nearer[14] = -focal * 10;
    std::vector<uint32_t> frames[2];
    for (int whole = 0; whole < 2; ++whole) {
        MovieStage stage(holderMovie, nullptr);
        stage.list().rootMovie = &stage.movie;
        stage.player.projector = &render::StageLayer3DProjector::instance();
        display::SObject* child = stage.at(1)->firstChild;
        child->make3DLayer(whole ? turned : nearer);
        stage.at(1)->make3DLayer(tilted);
        renderOnGpu(stage);
        if (!whole) {
            std::copy(turned, turned + 16, child->transform3D()->matrix);
            child->modified(display::SObject::Changed);
            stage.list().render();
        }
        stage.list().gpuRenderer = nullptr;
        frames[whole] = frame();
    }
    int32_t differing = 0;
    for (size_t i = 0; i < frames[0].size(); ++i)
        differing += frames[0][i] != frames[1][i];
    EXPECT_EQ(differing, 0);

    // Each child holds a layer until its parent is drawn: many children stop taking new ones.
    std::string many = cardSprite + "sprite holder\n";
    for (int32_t depth = 1; depth <= render::Layer3D::kMaxHeldChildren + 4; ++depth)
        many += "  place card " + std::to_string(depth) + "\n";
    MovieStage crowded(describedMovie("version 10\nstage 200 200\n" + many + "  showframe\nend\nplace holder 1 at 0 0\nshowframe\n"), nullptr);
    crowded.list().rootMovie = &crowded.movie;
    display::SObject* crowd = crowded.at(1);
    ASSERT_TRUE(crowd);
    for (display::SObject* child = crowd->firstChild; child; child = child->nextSibling)
        child->make3DLayer(turned);
    crowd->make3DLayer(tilted);
    const size_t pooled = renderer->pooledTargets();
    renderOnGpu(crowded);
    crowded.list().gpuRenderer = nullptr;
    EXPECT_LE(renderer->pooledTargets(), pooled + 1 + render::Layer3D::kMaxHeldChildren);
}

// A 3-D holder's filter acts on the 3-D layers inside it too: the turned card inside the glowing tilted
// holder (whose own flat content is nothing) glows around its outline and is drawn as without the glow.
TEST_F(GLRendererStageTest, AFilteredThreeDHoldersFilterReachesTheLayersInsideIt)
{
    const float turn = float(50 * M_PI / 180), tilt = float(30 * M_PI / 180);
    const float turned[16] = {std::cos(turn), 0, std::sin(turn), 0, 0, 1, 0, 0, -std::sin(turn), 0, std::cos(turn), 0, 0, 0, 0, 1};
    const float tilted[16] = {1, 0, 0, 0, 0, std::cos(tilt), std::sin(tilt), 0, 0, -std::sin(tilt), std::cos(tilt), 0, 600, 1400, 0, 1};
    const std::vector<uint8_t> holderMovie =
        describedMovie("version 10\nstage 200 200\n" + cardSprite + "sprite holder\n  place card 1\n  showframe\nend\nplace holder 1 at 0 0\nshowframe\n");
    auto frame = [&](bool filtered) {
        MovieStage stage(holderMovie, nullptr);
        stage.list().rootMovie = &stage.movie;
        stage.player.projector = &render::StageLayer3DProjector::instance();
        display::SObject* holder = stage.at(1);
        holder->firstChild->make3DLayer(turned);
        if (filtered) {
            auto glow = std::make_unique<render::ShadowFamilyFilter>(render::PlayerFilter::Glow);
            glow->color = 0xFFFFFF00;
            glow->quality = 2;
            glow->strength = 3 * 256;
            filterObject(*holder, std::move(glow));
        }
        holder->make3DLayer(tilted);
        renderOnGpu(stage);
        stage.list().gpuRenderer = nullptr;
        std::vector<uint32_t> pixels;
        for (int32_t y = 0; y < 200; ++y)
            for (int32_t x = 0; x < 200; ++x)
                pixels.push_back(at(x, y));
        return pixels;
    };
    const std::vector<uint32_t> plain = frame(false), glowing = frame(true);
    int32_t ring = 0;
    for (size_t i = 0; i < plain.size(); ++i)
        ring += plain[i] == kBackground && glowing[i] != kBackground;
    EXPECT_GT(ring, 500);
    const render::testing::FrameComparison compared = render::testing::compareInteriors(
        200, 200, [&](int x, int y) { return plain[size_t(y * 200 + x)]; }, [&](int x, int y) { return glowing[size_t(y * 200 + x)]; },
        [&](int x, int y) { return plain[size_t(y * 200 + x)] == kBackground; });
    EXPECT_GT(compared.compared, 2000);
    EXPECT_EQ(compared.wrong, 0);
}

// A 3-D card inside a 2-D holder drawn through a layer of its own (cached, or filtered by a colour
// matrix that leaves the colours as they are) lands where the software stage draws it: the holder's
// layer begins away from the stage's corner, and the card is placed in it from there.
TEST_F(GLRendererStageTest, ThreeDLayersInsideTwoDLayersLieWhereTheSoftwareStageDrawsThem)
{
    const float turn = float(40 * M_PI / 180);
    const float turned[16] = {std::cos(turn), 0, std::sin(turn), 0, 0, 1, 0, 0, -std::sin(turn), 0, std::cos(turn), 0, 300, 200, 0, 1};
    const std::vector<uint8_t> holderMovie =
        describedMovie("version 10\nstage 200 200\n" + cardSprite + "sprite holder\n  place card 1\n  showframe\nend\nplace holder 1 at 900 1300\nshowframe\n");
    const struct {
        const char* name;
        bool cached;
    } cases[] = {{"cached", true}, {"filtered", false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        auto setUp = [&](MovieStage& stage) {
            stage.list().rootMovie = &stage.movie;
            stage.player.projector = &render::StageLayer3DProjector::instance();
            display::SObject* holder = stage.at(1);
            ASSERT_TRUE(holder && holder->firstChild);
            if (k.cached) {
                stage.player.tree.setLegacyCacheAsBitmap(holder, true);
            } else {
                auto same = std::make_unique<render::PlayerColorMatrixFilter>();
                const float identity[20] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
                std::copy(identity, identity + 20, same->matrix);
                same->prepareFixedPoint();
                filterObject(*holder, std::move(same));
            }
            holder->firstChild->make3DLayer(turned);
        };
        MovieStage stage(holderMovie, nullptr);
        setUp(stage);
        renderOnGpu(stage);
        stage.list().gpuRenderer = nullptr;
        SoftwareStage software(holderMovie);
        setUp(software);
        software.renderFrame();
        int32_t card = 0;
        for (int32_t y = 0; y < 200; ++y)
            for (int32_t x = 0; x < 200; ++x)
                card += software.at(x, y) != kBackground;
        EXPECT_GT(card, 2500);
        expectSameInteriors(software);
    }
}

// A 3-D layer's filters act on its flat rendering before it is seen in perspective: a colour matrix
// that swaps red and blue swaps the card's halves, as on the software stage.
TEST_F(GLRendererStageTest, AThreeDLayersFiltersActOnTheGpu)
{
    const float turn = float(40 * M_PI / 180);
    const float turned[16] = {std::cos(turn), 0, std::sin(turn), 0, 0, 1, 0, 0, -std::sin(turn), 0, std::cos(turn), 0, 400, 1600, 0, 1};
    auto setUp = [&](MovieStage& stage) {
        stage.list().rootMovie = &stage.movie;
        stage.player.projector = &render::StageLayer3DProjector::instance();
        auto swap = std::make_unique<render::PlayerColorMatrixFilter>();
        const float matrix[20] = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0};
        std::copy(matrix, matrix + 20, swap->matrix);
        swap->prepareFixedPoint();
        filterObject(*stage.at(1), std::move(swap));
        stage.at(1)->make3DLayer(turned);
    };
    MovieStage stage(cardMovie(), nullptr);
    setUp(stage);
    renderOnGpu(stage);
    stage.list().gpuRenderer = nullptr;
    SoftwareStage software(cardMovie());
    setUp(software);
    software.renderFrame();
    ASSERT_EQ(software.at(30, 100), 0x0000FFu);
    EXPECT_EQ(at(30, 100), 0x0000FFu);
    expectSameInteriors(software);
}

// The focus rectangle's outline through the GPU interface lands on the pixels the software
// stage paints.
TEST_F(GLRendererStageTest, TheFocusOutlineLooksAsOnTheSoftwareStage)
{
    SoftwareStage software;
    MovieStage stage(10, nullptr);
    stage.list().backgroundColor = kBackground;
    stage.list().gpuRenderer = renderer.get();
    for (display::DisplayList* list : {&software.list(), &stage.list()}) {
        const int32_t p = list->pixelScale();
        list->focusRect = {100 * p, 120 * p, 150 * p, 160 * p};
        list->focusRectOwner = list == &stage.list() ? stage.at(1) : software.MovieStage::at(1);
        list->invalidateAll();
        list->render();
    }
    for (auto [x, y] : {std::pair {100, 150}, {119, 159}, {102, 155}, {117, 155}, {103, 155}, {110, 156}, {99, 150}}) {
        EXPECT_EQ(at(x, y), software.at(x, y)) << x << "," << y;
        EXPECT_EQ(software.at(x, y), x == 103 || x == 99 || y == 156 ? kBackground : 0xFFFF00u) << x << "," << y;
    }
    stage.list().gpuRenderer = nullptr;
}

// A character's shapes are read once and stay with it; dropping the cache takes them back.
TEST_F(GLRendererStageTest, ShapesAreReadOnceAndTheCacheTakesThemBack)
{
    MovieStage stage(10, nullptr);
    stage.list().gpuRenderer = renderer.get();
    stage.list().invalidateAll();
    stage.list().render();
    display::SCharacter* box = stage.at(1)->character;
    ASSERT_TRUE(box->gpuGeometry);
    const display::CharacterGeometry* first = box->gpuGeometry.get();
    const int32_t charged = renderer->geometryCache().total();
    EXPECT_GT(charged, 0);
    stage.list().invalidateAll();
    stage.list().render();
    EXPECT_EQ(box->gpuGeometry.get(), first);
    EXPECT_EQ(renderer->geometryCache().total(), charged);

    renderer->geometryCache().clear();
    EXPECT_FALSE(box->gpuGeometry);
    stage.list().invalidateAll();
    stage.list().render();
    EXPECT_TRUE(box->gpuGeometry);
    stage.list().gpuRenderer = nullptr;
}

// While the context is lost a frame draws nothing and reads no shape (a bitmap fill would upload).
TEST_F(GLRendererStageTest, ALostContextDrawsAndReadsNothing)
{
    MovieStage stage(10, nullptr);
    stage.list().gpuRenderer = renderer.get();
    renderer->setContextLost(true);
    render::testing::GLCallLog log;
    stage.list().invalidateAll();
    stage.list().render();
    EXPECT_TRUE(render::testing::GLCallLog::calls().empty());
    EXPECT_FALSE(stage.at(1)->character->gpuGeometry);
    EXPECT_EQ(renderer->currentTarget(), nullptr);
    stage.list().gpuRenderer = nullptr;
}

} // namespace
} // namespace displaytest
