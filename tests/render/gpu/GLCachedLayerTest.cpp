// Cached layers on the GL renderer: the rendering kept in a target of the layer's own between frames and
// drawn as one texture copy, rendered again only where something inside changed, and let go with its item,
// on eviction, with the renderer and when the size rule refuses the layer.

#include "tests/display/render/LayerTestSupport.h"
#include "tests/display/render/RenderMovie.h"
#include "tests/render/gpu/FrameComparison.h"
#include "tests/render/gpu/GLCallLog.h"
#include "tests/render/gpu/RendererFixture.h"
#include "tests/render/soft/layers/LayerStage.h"

#include "display/ColorTransform.h"
#include "display/DisplayList.h"
#include "display/RenderRoot.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/bitmap/BitmapCache.h"
#include "render/gpu/GLLayerSurface.h"
#include "render/gpu/GLRenderer.h"
#include "render/soft/filters/ShadowFamilyFilter.h"
#include "render/soft/raster/BitmapSurface.h"
#include "render/soft/raster/PixelFormats.h"
#include "render/soft/raster/RasterContext.h"
#include "render/soft/raster/RasterServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace render::testing {
namespace {

using display::MATRIX;
using display::SObject;

// A sprite of a large box, a translucent triangle over it and a turned box that can move within it,
// placed at a fraction of a pixel on a 200 x 200 stage.
std::vector<uint8_t> veiledGroupMovie()
{
    return displaytest::describedMovie("version 10\nstage 200 200\n" + displaytest::boxShape + R"(shape veil
  fill solid #2080ffa0
  use fill0 1
  move 0 0
  line 700 100
  line -300 500
  line -400 -600
end
sprite group
  place box 1 matrix 3 0 0 3 0 0
  place veil 2 at 200 150
  place box 3 matrix 0.7 0.7 -0.7 0.7 500 300
  showframe
end
place group 1 at 1003 1011
showframe
)");
}

// The same sprite without the turned box: no red edge over red, which two renderers blend a level apart.
std::vector<uint8_t> veiledBoxMovie()
{
    return displaytest::describedMovie("version 10\nstage 200 200\n" + displaytest::boxShape + R"(shape veil
  fill solid #2080ffa0
  use fill0 1
  move 0 0
  line 700 100
  line -300 500
  line -400 -600
end
sprite group
  place box 1 matrix 3 0 0 3 0 0
  place veil 2 at 200 150
  showframe
end
place group 1 at 1003 1011
showframe
)");
}

// The movie on a stage drawn through the GPU renderer, which it lets go of when it goes.
struct GpuStage : displaytest::MovieStage {
    explicit GpuStage(const std::vector<uint8_t>& movie = veiledGroupMovie()) : MovieStage(movie, nullptr) {}
    ~GpuStage() { list().gpuRenderer = nullptr; }
    SObject* group() { return at(1); }
    SObject* child(int32_t depth) { return displaytest::childAtDepth(group(), depth); }
    // As the scroll rectangle property sets it, in pixels: 40 x 40 from (x, y).
    void scrollGroupTo(int32_t x, int32_t y)
    {
        if (!group()->layer())
            group()->set3DLayer(std::make_unique<display::RenderRoot>(group()->displayList()));
        display::RenderRoot& root = *group()->layer();
        root.options.flags |= display::RenderRoot::ScrollRect;
        root.options.scrollX = x * 20;
        root.options.scrollY = y * 20;
        root.options.scrollWidth = root.options.scrollHeight = 40 * 20;
        group()->modified(SObject::Changed);
    }
    GLLayerSurface* kept()
    {
        const display::RenderRoot* root = group() ? group()->layer() : nullptr;
        return root ? static_cast<GLLayerSurface*>(root->gpuSurfaces.get()) : nullptr;
    }
};

// A change made alike to the stage drawn and to its reference, and what it should come to.
struct Step {
    const char* what;
    std::function<void(GpuStage&)> change;
    int outcome;
};

using displaytest::largestDifference;
using displaytest::moveObjectBy;
using displaytest::recolour;
using displaytest::setObjectMatrix;

class GLCachedLayerTest : public RendererFixture
{
protected:
    GLCachedLayerTest() : RendererFixture(200) {}

    void SetUp() override
    {
        RendererFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        renderer->setFrameTarget(target.get(), nullptr);
    }

    // The whole stage drawn through the renderer over an opaque background, and read back.
    std::vector<uint32_t> frame(GpuStage& stage)
    {
        stage.list().backgroundColor = 0x40a060;
        stage.list().gpuRenderer = renderer.get();
        stage.list().invalidateAll();
        stage.list().render();
        EXPECT_EQ(renderer->currentTarget(), nullptr);
        return target->pixels();
    }

    // The background as read back (0xAABBGGRR).
    static constexpr uint32_t kBackground = 0xff60a040;
    // Draw calls of a frame: the subtree's shapes, or the kept texture's one quad.
    static int drawCalls() { return GLCallLog::count("DrawElements") + GLCallLog::count("DrawArrays"); }
};

TEST_F(GLCachedLayerTest, DrawsWhatTheSubtreeDrawsAndRendersAgainOnlyWhatChanged)
{
    // Kept: drawn from the kept texture alone; Refreshed: the changed part of it rendered again; Rendered:
    // rendered whole.
    enum Outcome { Kept, Refreshed, Rendered };
    const Step steps[] = {
        {"the whole stage repainted", [](GpuStage&) {}, Kept},
        {"moved by whole pixels", [](GpuStage& s) { moveObjectBy(s.group(), 40, -60); }, Kept},
        // Beyond alpha the transform goes into the content: applied to the rendering, offsets would differ
        // where the translucent triangle overlaps the boxes.
        {"recoloured", [](GpuStage& s) { recolour(s.group(), display::ColorTransform::Red, 128, 60); }, Rendered},
        {"given an alpha offset", [](GpuStage& s) { recolour(s.group(), display::ColorTransform::Alpha, 256, 100); }, Rendered},
        {"a child moved", [](GpuStage& s) { moveObjectBy(s.child(3), 100, 0); }, Refreshed},
        {"a child removed", [](GpuStage& s) { s.player.tree.removeObjectAtDepth(s.group(), 3, nullptr); }, Refreshed},
        {"moved by part of a pixel", [](GpuStage& s) { moveObjectBy(s.group(), 7, 3); }, Rendered},
        {"partly off the stage", [](GpuStage& s) { moveObjectBy(s.group(), -1400, 0); }, Rendered},
        {"back on the stage", [](GpuStage& s) { moveObjectBy(s.group(), 1400, 0); }, Rendered},
        // A scroll rectangle clips the content inside the layer; on the GPU its move renders the layer whole.
        {"scrolled", [](GpuStage& s) { s.scrollGroupTo(10, 5); }, Rendered},
        {"scrolled further", [](GpuStage& s) { s.scrollGroupTo(13, 2); }, Rendered},
    };
    GpuStage plain, cached;
    cached.player.tree.setLegacyCacheAsBitmap(cached.group(), true);
    ASSERT_LE(largestDifference(frame(cached), frame(plain)), 1);
    ASSERT_NE(cached.kept(), nullptr);
    EXPECT_EQ(cached.kept()->wholeRenders, 1u);
    EXPECT_EQ(plain.kept(), nullptr);
    std::vector<uint32_t> previous = frame(cached);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const uint32_t rendersBefore = cached.kept()->wholeRenders;
        const display::SRECT renderedBefore = cached.kept()->lastRendered;
        step.change(plain);
        step.change(cached);
        const std::vector<uint32_t> expected = frame(plain);
        GLCallLog log;
        const std::vector<uint32_t> shown = frame(cached);
        const int calls = drawCalls();
        EXPECT_LE(largestDifference(shown, expected), 1);
        if (&step != &steps[0]) {
            EXPECT_NE(shown, previous);
        }
        previous = shown;
        const GLLayerSurface& layer = *cached.kept();
        const Outcome outcome = layer.wholeRenders != rendersBefore   ? Rendered
                                : layer.lastRendered == renderedBefore ? Kept
                                                                       : Refreshed;
        EXPECT_EQ(outcome, step.outcome);
        if (outcome == Kept) {
            EXPECT_EQ(calls, 1) << "the kept texture's quad, and nothing of the subtree";
        } else {
            EXPECT_GT(calls, 1);
        }
        if (outcome == Refreshed) {
            EXPECT_NE(display::rectIntersect(layer.lastRendered, layer.contentPixels), layer.contentPixels)
                << "only a part renders again";
        }
    }

    // Alpha alone fades the kept texture as a whole: half of it over the background, drawn from it alone.
    GpuStage faded;
    faded.player.tree.setLegacyCacheAsBitmap(faded.group(), true);
    const std::vector<uint32_t> opaque = frame(faded);
    recolour(faded.group(), display::ColorTransform::Alpha, 128, 0);
    GLCallLog log;
    const std::vector<uint32_t> shown = frame(faded);
    EXPECT_EQ(drawCalls(), 1);
    EXPECT_EQ(faded.kept()->wholeRenders, 1u);
    std::vector<uint32_t> half(opaque.size());
    for (size_t i = 0; i < opaque.size(); ++i) {
        // 0xAABBGGRR of the background 0x40a060 with the opaque frame's pixel at alpha 1/2.
        const uint32_t background = kBackground;
        for (int32_t shift = 0; shift < 32; shift += 8)
            half[i] |= ((((opaque[i] >> shift) & 0xff) + ((background >> shift) & 0xff) + 1) / 2) << shift;
    }
    EXPECT_NE(shown, opaque);
    EXPECT_LE(largestDifference(shown, half), 2);
}

// A filtered layer keeps its filtered picture: a move by whole pixels or a fade draws it as one quad, with
// no subtree and no filter pass, as the filters would paint it again; a change inside, a move by part of a
// pixel or new filters run them again. A colour beyond alpha goes under the filters, in place.
TEST_F(GLCachedLayerTest, AFilteredLayerKeepsItsFilteredPictureUntilItsContentOrFiltersChange)
{
    auto dropShadow = [] {
        auto shadow = std::make_unique<render::ShadowFamilyFilter>(render::PlayerFilter::DropShadow);
        shadow->color = 0xC0102040;
        shadow->blurX = shadow->blurY = 5;
        shadow->distance = 6;
        shadow->angle = 0.8;
        shadow->quality = 2;
        return shadow;
    };
    using Filters = std::vector<std::unique_ptr<render::PlayerFilter>>;
    const std::function<Filters()> lists[] = {
        [] {
            Filters filters;
            filters.push_back(displaytest::blurFilter());
            return filters;
        },
        [&] {
            Filters filters;
            filters.push_back(dropShadow());
            filters.push_back(displaytest::yellowGlowFilter());
            return filters;
        },
    };
    enum Outcome { Kept, Filtered, InPlace };
    const Step steps[] = {
        {"the whole stage repainted", [](GpuStage&) {}, Kept},
        {"moved by whole pixels", [](GpuStage& s) { moveObjectBy(s.group(), 40, -60); }, Kept},
        {"faded", [](GpuStage& s) { recolour(s.group(), display::ColorTransform::Alpha, 160, 0); }, Kept},
        {"a child moved", [](GpuStage& s) { moveObjectBy(s.child(3), 100, 0); }, Filtered},
        {"moved by part of a pixel", [](GpuStage& s) { moveObjectBy(s.group(), 7, 3); }, Filtered},
        {"given other filters",
         [](GpuStage& s) {
             Filters filters;
             filters.push_back(displaytest::yellowGlowFilter());
             displaytest::setFilters(s.group(), std::move(filters));
         },
         Filtered},
        {"recoloured", [](GpuStage& s) { recolour(s.group(), display::ColorTransform::Red, 128, 60); }, InPlace},
        // The kept picture holds no colour: it serves again once the colour only fades it.
        {"faded again", [](GpuStage& s) { recolour(s.group(), display::ColorTransform::Alpha, 200, 0); }, Kept},
    };
    for (const auto& list : lists) {
        SCOPED_TRACE(&list == &lists[0] ? "blur" : "drop shadow and glow");
        // The reference lets go of its kept picture before each frame: the filters run afresh.
        GpuStage kept, refiltered;
        displaytest::setFilters(kept.group(), list());
        displaytest::setFilters(refiltered.group(), list());
        // What the filters spread beyond the subtree is kept too, and a chain runs alike in place and kept:
        // the layer filtered in place (as a colour beyond alpha, here a red all but unchanged, has it)
        // paints what the kept picture paints, faint blur edges included.
        GpuStage inPlace;
        displaytest::setFilters(inPlace.group(), list());
        recolour(inPlace.group(), display::ColorTransform::Red, 255, 0);
        const std::vector<uint32_t> first = frame(kept), filteredInPlace = frame(inPlace);
        EXPECT_NE(first, std::vector<uint32_t>(first.size(), kBackground));
        EXPECT_LE(largestDifference(first, filteredInPlace), 2);
        ASSERT_NE(kept.kept(), nullptr);
        EXPECT_EQ(kept.kept()->filterRuns, 1u);
        EXPECT_EQ(inPlace.kept(), nullptr);
        std::vector<uint32_t> previous = frame(kept);
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            const uint32_t rendersBefore = kept.kept()->wholeRenders, runsBefore = kept.kept()->filterRuns;
            step.change(kept);
            step.change(refiltered);
            if (refiltered.kept())
                refiltered.kept()->releaseTarget();
            const std::vector<uint32_t> expected = frame(refiltered);
            GLCallLog log;
            const std::vector<uint32_t> shown = frame(kept);
            const int calls = drawCalls();
            EXPECT_LE(largestDifference(shown, expected), 1);
            if (&step != &steps[0]) {
                EXPECT_NE(shown, previous);
            }
            previous = shown;
            const GLLayerSurface& layer = *kept.kept();
            switch (step.outcome) {
            case Kept:
                EXPECT_EQ(calls, 1) << "the kept picture's quad, and no subtree or filter pass";
                EXPECT_EQ(layer.wholeRenders, rendersBefore);
                EXPECT_EQ(layer.filterRuns, runsBefore);
                break;
            case Filtered:
                EXPECT_EQ(layer.wholeRenders, rendersBefore + 1);
                EXPECT_EQ(layer.filterRuns, runsBefore + 1);
                break;
            case InPlace:
                EXPECT_GT(calls, 1);
                EXPECT_EQ(layer.filterRuns, runsBefore);
                break;
            }
        }
    }
}

// A change taken by a software pass over the same layer (a draw into bitmap data) is not lost to the kept
// texture: it renders again.
TEST_F(GLCachedLayerTest, AChangeASoftwarePassTookRendersTheKeptTextureAgain)
{
    // Made first and gone last: the objects release their fills through it.
    render::RasterContext software(render::RasterServices{});
    render::BitmapSurface surface(render::FormatAlpha32, 200, 200);
    GpuStage plain, cached;
    cached.player.tree.setLegacyCacheAsBitmap(cached.group(), true);
    frame(cached);
    for (GpuStage* stage : {&plain, &cached})
        moveObjectBy(stage->child(3), 100, 0);
    cached.list().gpuRenderer = nullptr;
    cached.list().rasterizer = &software;
    software.attachTarget(&surface, nullptr, cached.list().pixelScale());
    cached.list().invalidateAll();
    cached.list().render();
    EXPECT_LE(largestDifference(frame(cached), frame(plain)), 1);
}

TEST_F(GLCachedLayerTest, TheKeptTextureGoesWithItsItemOnEvictionWithTheRendererAndWhenTheSizeRuleRefusesIt)
{
    display::BitmapCache cache;
    displaytest::SideLimit rule;
    GpuStage plain, cached;
    cached.player.pixels = &cache;
    cached.player.sizeRules = &rule;
    cached.player.tree.setLegacyCacheAsBitmap(cached.group(), true);
    const std::vector<uint32_t> expected = frame(plain);
    EXPECT_LE(largestDifference(frame(cached), expected), 1);
    ASSERT_NE(cached.kept(), nullptr);
    EXPECT_EQ(cache.count(display::BitmapCacheItem::CachedLayer), 1u);
    EXPECT_GT(cache.bytes(display::BitmapCacheItem::CachedLayer), 0u);

    // Evicted: the texture goes at once, and the next frame renders the layer again.
    {
        GLCallLog log;
        cache.purgeBytes(UINT32_MAX);
        EXPECT_EQ(GLCallLog::count("DeleteTextures"), 1);
        EXPECT_FALSE(cached.kept()->holds(*renderer));
        EXPECT_EQ(cache.count(display::BitmapCacheItem::CachedLayer), 0u);
    }
    EXPECT_LE(largestDifference(frame(cached), expected), 1);
    EXPECT_EQ(cached.kept()->wholeRenders, 2u);
    EXPECT_EQ(cache.count(display::BitmapCacheItem::CachedLayer), 1u);

    // Wholly off the stage: nothing to keep.
    {
        moveObjectBy(cached.group(), -4000, 0);
        GLCallLog log;
        frame(cached);
        EXPECT_EQ(GLCallLog::count("DeleteTextures"), 1);
        EXPECT_FALSE(cached.kept()->holds(*renderer));
        moveObjectBy(cached.group(), 4000, 0);
    }
    EXPECT_LE(largestDifference(frame(cached), expected), 1);

    // Refused by the size rule: drawn without its layer, the texture gone.
    {
        rule.side = 10;
        GLCallLog log;
        EXPECT_LE(largestDifference(frame(cached), expected), 1);
        EXPECT_EQ(GLCallLog::count("DeleteTextures"), 1);
        EXPECT_EQ(cached.kept(), nullptr);
        rule.side = 100000;
    }
    frame(cached);
    ASSERT_NE(cached.kept(), nullptr);

    // The renderer goes while its context is current: the texture is deleted, and a new renderer
    // renders the layer again.
    {
        GLCallLog log;
        cached.list().gpuRenderer = nullptr;
        renderer.reset();
        EXPECT_GE(GLCallLog::count("DeleteTextures"), 1);
        EXPECT_EQ(cache.count(display::BitmapCacheItem::CachedLayer), 0u);
    }
    renderer = std::make_unique<GLRenderer>(translator, ProgramFeatures{false, true});
    renderer->setFrameTarget(target.get(), nullptr);
    EXPECT_LE(largestDifference(frame(cached), expected), 1);
    EXPECT_TRUE(cached.kept()->holds(*renderer));

    // A lost context took the names with it: they are only forgotten.
    {
        cached.list().gpuRenderer = nullptr;
        renderer->setContextLost(true);
        GLLayerSurface* kept = cached.kept();
        GLCallLog log;
        renderer.reset();
        EXPECT_EQ(GLCallLog::count("DeleteTextures"), 0);
        EXPECT_EQ(cached.kept(), kept);
    }
    renderer = std::make_unique<GLRenderer>(translator, ProgramFeatures{false, true});
    renderer->setFrameTarget(target.get(), nullptr);
    frame(cached);
    ASSERT_TRUE(cached.kept()->holds(*renderer));

    // The object goes: its item and texture with it.
    GLCallLog log;
    cached.player.tree.removeObjectAtDepth(cached.root(), 1, nullptr);
    EXPECT_EQ(GLCallLog::count("DeleteTextures"), 1);
    EXPECT_EQ(cache.count(display::BitmapCacheItem::CachedLayer), 0u);
}

// Under a cache matrix of a quarter the layer renders at a quarter of the resolution and shows four times as
// large, smoothed, as the software stage shows it; turning it draws the kept texture alone; a new matrix or a
// stage of another size renders it once more.
TEST_F(GLCachedLayerTest, ALayerUnderAMatrixOfItsOwnShowsAsOnTheSoftwareStageAndRendersOnlyWhenItsMatrixOrTheStageScaleChanges)
{
    GpuStage plain(veiledBoxMovie()), placed(veiledBoxMovie());
    displaytest::LayerStage software(veiledBoxMovie(), 0x40a060, false);
    // Smoothed, as the GPU samples a kept texture.
    software.rasterizer.quality = 1;
    SObject* softwareGroup = software.at(1);
    const MATRIX quarter = MATRIX::scaleFloat(0.25f, 0.25f);
    for (auto [tree, group] : {std::pair{&placed.player.tree, placed.group()}, std::pair{&software.player.tree, softwareGroup}}) {
        tree->setLegacyCacheAsBitmap(group, true);
        group->setCacheAsBitmapMatrix(&quarter);
    }
    // 0xRRGGBB of both frames, the GPU's read back as 0xAABBGGRR.
    auto rgb = [](uint32_t abgr) { return (abgr & 0xff) << 16 | (abgr & 0xff00) | (abgr >> 16 & 0xff); };
    auto showsAsSoftware = [&](const std::vector<uint32_t>& shown) {
        software.list().invalidateAll();
        const std::vector<uint32_t> expected = software.frame();
        auto reference = [&](int x, int y) { return expected[size_t(y * 200 + x)] & 0xffffff; };
        // An edge of the surface spreads over a texel of the quarter surface, four pixels, each way.
        auto nearEdge = [&](int x, int y) {
            for (int dy = -4; dy <= 4; ++dy) {
                for (int dx = -4; dx <= 4; ++dx) {
                    const int nx = std::clamp(x + dx, 0, 199), ny = std::clamp(y + dy, 0, 199);
                    if (!nearColour(reference(nx, ny), reference(x, y), 2))
                        return true;
                }
            }
            return false;
        };
        const FrameComparison c = compareInteriors(200, 200, reference, [&](int x, int y) { return rgb(shown[size_t(y * 200 + x)]); }, nearEdge);
        EXPECT_GT(c.compared, 10000);
        EXPECT_EQ(c.wrong, 0);
    };
    const std::vector<uint32_t> first = frame(placed);
    showsAsSoftware(first);
    ASSERT_NE(placed.kept(), nullptr);
    EXPECT_EQ(placed.kept()->wholeRenders, 1u);
    // The quarter's pixels show: the edges spread over four pixels where the plain sprite's take one.
    const std::vector<uint32_t> sharp = frame(plain);
    int32_t blurred = 0;
    for (size_t i = 0; i < sharp.size(); ++i)
        blurred += !nearColour(rgb(first[i]), rgb(sharp[i]), 24);
    EXPECT_GT(blurred, 300);

    const MATRIX start = placed.group()->matrix;
    for (const float degrees : {20.0f, 45.0f, 90.0f, 160.0f}) {
        SCOPED_TRACE(degrees);
        MATRIX turned = MATRIX::rotationFloat(degrees);
        turned.tx = start.tx + 1200;
        turned.ty = start.ty + 300;
        setObjectMatrix(placed.group(), turned);
        setObjectMatrix(softwareGroup, turned);
        GLCallLog log;
        const std::vector<uint32_t> shown = frame(placed);
        EXPECT_EQ(drawCalls(), 1) << "the kept texture's quad, and nothing of the subtree";
        EXPECT_EQ(placed.kept()->wholeRenders, 1u);
        showsAsSoftware(shown);
    }

    const MATRIX half = MATRIX::scaleFloat(0.5f, 0.5f);
    placed.group()->setCacheAsBitmapMatrix(&half);
    softwareGroup->setCacheAsBitmapMatrix(&half);
    showsAsSoftware(frame(placed));
    EXPECT_EQ(placed.kept()->wholeRenders, 2u);
    frame(placed);
    EXPECT_EQ(placed.kept()->wholeRenders, 2u);

    // The stage shown on a view of 150 x 150 pixels.
    for (displaytest::MovieStage* stage : {static_cast<displaytest::MovieStage*>(&placed), static_cast<displaytest::MovieStage*>(&software)})
        stage->list().layoutStage({0, 4000, 0, 4000}, {0, 150, 0, 150}, 2, display::DisplayList::ShowAll);
    showsAsSoftware(frame(placed));
    EXPECT_EQ(placed.kept()->wholeRenders, 3u);
    frame(placed);
    EXPECT_EQ(placed.kept()->wholeRenders, 3u);
}

// A filtered layer under a matrix of its own keeps its filtered picture in its own space too: turning it runs
// neither the subtree nor the filters, and it lies where the software stage shows it.
TEST_F(GLCachedLayerTest, AFilteredLayerUnderAMatrixOfItsOwnKeepsItsFilteredPictureWhileItTurns)
{
    GpuStage placed(veiledBoxMovie());
    displaytest::LayerStage software(veiledBoxMovie(), 0x40a060, false);
    software.rasterizer.quality = 1;
    const MATRIX half = MATRIX::scaleFloat(0.5f, 0.5f);
    for (SObject* group : {placed.group(), software.at(1)}) {
        std::vector<std::unique_ptr<render::PlayerFilter>> filters;
        filters.push_back(displaytest::yellowGlowFilter());
        displaytest::setFilters(group, std::move(filters));
        group->setCacheAsBitmapMatrix(&half);
    }
    auto rgb = [](uint32_t abgr) { return (abgr & 0xff) << 16 | (abgr & 0xff00) | (abgr >> 16 & 0xff); };
    const MATRIX start = placed.group()->matrix;
    for (const float degrees : {0.0f, 30.0f, 120.0f}) {
        SCOPED_TRACE(degrees);
        MATRIX turned = MATRIX::rotationFloat(degrees);
        turned.tx = start.tx + 1000;
        turned.ty = start.ty + 800;
        setObjectMatrix(placed.group(), turned);
        setObjectMatrix(software.at(1), turned);
        GLCallLog log;
        const std::vector<uint32_t> shown = frame(placed);
        if (degrees != 0) {
            EXPECT_EQ(drawCalls(), 1) << "the kept picture's quad alone";
        }
        ASSERT_NE(placed.kept(), nullptr);
        EXPECT_EQ(placed.kept()->wholeRenders, 1u);
        EXPECT_EQ(placed.kept()->filterRuns, 1u);
        software.list().invalidateAll();
        const std::vector<uint32_t> expected = software.frame();
        // The two renderers blur alike but not to the level: what is compared is where the picture lies.
        int32_t covered = 0, misplaced = 0;
        for (size_t i = 0; i < shown.size(); ++i) {
            covered += (expected[i] & 0xffffff) != 0x40a060;
            misplaced += !nearColour(rgb(shown[i]), expected[i] & 0xffffff, 64);
        }
        EXPECT_GT(covered, 2000);
        EXPECT_LT(misplaced, covered / 50) << "of " << covered;
    }
}

// As on the software path, text keeps its rendering, and so does a layer while it renders.
TEST(GLLayerSurface, TextAndLayersBeingRenderedAreNeverEvicted)
{
    using Kind = display::SCharacter::Kind;
    display::BitmapCache pixels(1);
    for (const int32_t kind : {Kind::Shape, Kind::Sprite, Kind::StaticText, Kind::EditText, Kind::TextLine}) {
        SCOPED_TRACE(kind);
        GLLayerSurface layer(&pixels, kind);
        EXPECT_EQ(layer.canPurge(), kind == Kind::Shape || kind == Kind::Sprite);
        layer.busy = true;
        EXPECT_FALSE(layer.canPurge());
    }
}

} // namespace
} // namespace render::testing
