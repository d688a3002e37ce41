#include "tests/render/soft/layers/LayerStage.h"

#include "display/RenderRoot.h"
#include "display/SObject.h"
#include "display/bitmap/SBitmapCore.h"
#include "display/render/RenderPass.h"
#include "render/soft/geometry/StageLayer3DProjector.h"
#include "render/soft/layers/LayerCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace displaytest {
namespace {

using display::RenderRoot;
using display::SObject;
using display::SRECT;

constexpr uint32_t stageColour = 0x40a060;

// Four coloured bands under a translucent slanted triangle: content that differs along both axes, with
// edges between pixels. The sprite stands at (50, 50) pixels, nested in a frame at (40, 45) or on the stage;
// two boxes apart at (150, 10).
std::vector<uint8_t> scrollMovie(bool nested)
{
    const std::string scroller = nested ? "sprite frame\n  place scroller 1 at 200 100\n  showframe\nend\nplace frame 1 at 800 900\n"
                                        : "place scroller 1 at 1000 1000\n";
    return describedMovie("version 10\nstage 200 200\n" + boxShape + R"(shape bands
  fill solid #ff0000
  fill solid #00ff00
  fill solid #0000ff
  fill solid #ffff00
  fill solid #ffffff80
  use fill0 1
  move 0 0
  line 300 0
  line 0 2000
  line -300 0
  line 0 -2000
  use fill0 2
  move 300 0
  line 300 0
  line 0 2000
  line -300 0
  line 0 -2000
  use fill0 3
  move 600 0
  line 300 0
  line 0 2000
  line -300 0
  line 0 -2000
  use fill0 4
  move 900 0
  line 300 0
  line 0 2000
  line -300 0
  line 0 -2000
  use fill0 5
  move 107 93
  line 1003 1501
  line -1000 0
  line -3 -1501
end
sprite scroller
  place bands 1
  showframe
end
sprite pair
  place box 1
  place box 2 at 400 400
  showframe
end
)" + scroller + "place pair 2 at 3000 200\nshowframe\n");
}

struct ScrollStage : LayerStage {
    explicit ScrollStage(bool nested = false) : LayerStage(scrollMovie(nested), stageColour, false)
    {
        list().rootMovie = &movie;
        player.projector = &render::StageLayer3DProjector::instance();
    }

    SObject* scroller() { return at(1); }
    SObject* pair() { return at(2); }
    void scrollTo(SObject* object, int32_t x, int32_t y, int32_t width, int32_t height) { setScrollRect(object, x, y, width, height); }
    void setBackground(SObject* object, uint32_t rgb)
    {
        RenderRoot& root = layerRootOf(object);
        root.options.flags |= RenderRoot::OpaqueBackground;
        root.options.background = rgb;
        root.needsRedraw = true;
        object->modified(SObject::Changed);
    }
    const render::LayerCache* layerCache() { return layerCacheOf(scroller()); }
    std::shared_ptr<display::SBitmapCore> rendering()
    {
        const render::LayerCache* cache = layerCache();
        return cache ? cache->output : nullptr;
    }
};

uint32_t pixelAt(const std::vector<uint32_t>& frame, int32_t x, int32_t y)
{
    return frame[size_t(y) * 200 + size_t(x)];
}

// The frame shows no edge within reach pixels of (x, y): all of them are that pixel's colour.
bool plainAround(const std::vector<uint32_t>& frame, int32_t x, int32_t y, int32_t reach)
{
    for (int32_t dy = -reach; dy <= reach; ++dy)
        for (int32_t dx = -reach; dx <= reach; ++dx)
            if (pixelAt(frame, x + dx, y + dy) != pixelAt(frame, x, y))
                return false;
    return true;
}

TEST(ScrollRect, ShowsOnlyItsRectangleWithTheContentMovedByItsOrigin)
{
    ScrollStage plain, scrolled;
    const std::vector<uint32_t> whole = plain.frame();
    scrolled.scrollTo(scrolled.scroller(), 10, 5, 30, 40);
    const std::vector<uint32_t> shown = scrolled.frame();
    const uint32_t nothing = pixelAt(whole, 5, 195);
    for (int32_t y = 40; y < 110; ++y) {
        for (int32_t x = 40; x < 110; ++x) {
            const bool inside = x >= 50 && x < 80 && y >= 50 && y < 90;
            ASSERT_EQ(pixelAt(shown, x, y), inside ? pixelAt(whole, x + 10, y + 5) : nothing) << x << ", " << y;
        }
    }
    // Within its rectangle the content's bounds are those shown.
    EXPECT_EQ(display::coveredPixels(scrolled.scroller()->shownSubtreeBounds(), 4), (SRECT{50, 80, 50, 90}));
    // Clipped inline: a scroll rectangle alone never makes a surface, neither at first nor scrolled.
    EXPECT_EQ(scrolled.layerCache(), nullptr);
    scrolled.scrollTo(scrolled.scroller(), 13, 5, 30, 40);
    scrolled.frame();
    EXPECT_EQ(scrolled.layerCache(), nullptr);
    EXPECT_FALSE(scrolled.scroller()->layer()->useSurface);
}

TEST(ScrollRect, ACachedLayerShiftsItsRenderingAndRendersOnlyTheUncoveredStripe)
{
    struct Step {
        int32_t dx, dy;
        // The stripe rendered again, in the layer's pixels (30 x 40 at (50, 50)).
        SRECT stripe;
    };
    const Step steps[] = {
        {3, 0, {77, 80, 50, 90}},
        {-5, 0, {50, 55, 50, 90}},
        {0, 4, {50, 80, 86, 90}},
        {0, -2, {50, 80, 50, 52}},
    };
    ScrollStage inline_, cached;
    int32_t x = 10, y = 5;
    inline_.scrollTo(inline_.scroller(), x, y, 30, 40);
    cached.scrollTo(cached.scroller(), x, y, 30, 40);
    cached.player.tree.setLegacyCacheAsBitmap(cached.scroller(), true);
    ASSERT_LE(largestDifference(cached.frame(), inline_.frame()), 1);
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.dx << ", " << step.dy);
        const uint32_t renders = cached.layerCache()->wholeRenders;
        x += step.dx;
        y += step.dy;
        inline_.scrollTo(inline_.scroller(), x, y, 30, 40);
        cached.scrollTo(cached.scroller(), x, y, 30, 40);
        EXPECT_LE(largestDifference(cached.frame(), inline_.frame()), 1);
        EXPECT_EQ(cached.layerCache()->wholeRenders, renders);
        EXPECT_EQ(cached.layerCache()->lastRendered, step.stripe);
    }
}

// Turned on the stage, or scaled so that the scroll rectangle's outline lies between pixels, a cached layer renders
// whole when it scrolls: the outline stays where it is while the content moves across it, so a shift of the kept
// pixels would carry the outline's edge pixels into the content.
TEST(ScrollRect, ACachedLayerRendersWholeWhenScrolledIfTurnedOrItsOutlineLiesBetweenPixels)
{
    display::MATRIX turned = display::MATRIX::identity(false);
    turned.set(1000, 1000, std::cos(0.5), std::sin(0.5), -std::sin(0.5), std::cos(0.5));
    display::MATRIX between = display::MATRIX::scaleFloat(1.25f, 1.25f);
    between.tx = between.ty = 1000;
    for (const auto& [what, m] : {std::pair{"turned", turned}, std::pair{"scaled, its outline between pixels", between}}) {
        SCOPED_TRACE(what);
        ScrollStage inline_, cached;
        for (ScrollStage* s : {&inline_, &cached}) {
            s->scroller()->setMatrix(m);
            s->scroller()->modified(SObject::Changed);
        }
        cached.player.tree.setLegacyCacheAsBitmap(cached.scroller(), true);
        uint32_t renders = 0;
        for (const auto& [x, y] : {std::pair{10, 5}, std::pair{13, 6}, std::pair{16, 7}, std::pair{19, 8}}) {
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            inline_.scrollTo(inline_.scroller(), x, y, 30, 40);
            cached.scrollTo(cached.scroller(), x, y, 30, 40);
            EXPECT_LE(largestDifference(cached.frame(), inline_.frame()), 8);
            ASSERT_NE(cached.layerCache(), nullptr);
            EXPECT_EQ(cached.layerCache()->wholeRenders, ++renders);
        }
    }
}

// A layer's rendering resampled where it is placed shows what expected shows: apart from it only near its edges
// (within two pixels: a turned rendering turned back has ragged edges), and, unless turned, at no more than a tenth
// of the pixels the content takes on the stage.
void expectResampledFrom(const std::vector<uint32_t>& shown, const std::vector<uint32_t>& expected, bool turned)
{
    auto apart = [](uint32_t a, uint32_t b) {
        for (int32_t shift = 0; shift < 32; shift += 8)
            if (std::abs(int32_t((a >> shift) & 0xff) - int32_t((b >> shift) & 0xff)) > 0x40)
                return true;
        return false;
    };
    int32_t inside = 0, covered = 0;
    for (int32_t y = 2; y < 198; ++y) {
        for (int32_t x = 2; x < 198; ++x) {
            inside += plainAround(expected, x, y, 2) && apart(pixelAt(shown, x, y), pixelAt(expected, x, y));
            covered += (pixelAt(expected, x, y) & 0xffffff) != stageColour;
        }
    }
    EXPECT_EQ(inside, 0);
    if (!turned) {
        EXPECT_LT(pixelsApart(shown, expected), covered / 10) << "of " << covered;
    }
}

// m turned by degrees and scaled by scale about its origin.
display::MATRIX turnedAndScaled(const display::MATRIX& m, float degrees, float scale)
{
    display::MATRIX out = display::MATRIX::rotationFloat(degrees), by = display::MATRIX::scaleFloat(scale, scale);
    out = display::MATRIX::concat(out, by);
    out.tx = m.tx;
    out.ty = m.ty;
    return out;
}

// The pair with a scroll rectangle, an opaque background or both, kept under a matrix of its own: the object's
// (its surface's pixels are the stage's), twice the size (twice the pixels) or turned. Its scroll clip and background
// lie in its surface's space: it shows as the same layer without that matrix does; turning or scaling the object
// keeps its rendering; a scroll shifts the kept pixels and renders the stripe they uncover, in the surface's pixels,
// unless the matrix of its own is turned, which renders it whole.
TEST(ScrollRect, ALayerUnderAMatrixOfItsOwnClipsAndFillsItsBackgroundInItsSurfacesSpace)
{
    struct Case {
        const char* what;
        bool scroll, background;
        float degrees, scale;
    };
    const Case cases[] = {
        {"scrolled", true, false, 0, 1},         {"scrolled, twice the size", true, false, 0, 2},
        {"scrolled, turned", true, false, 30, 1}, {"opaque", false, true, 0, 1},
        {"opaque, twice the size", false, true, 0, 2}, {"opaque, turned", false, true, 30, 1},
        {"scrolled and opaque, twice the size", true, true, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScrollStage plain, placed;
        int32_t x = 10, y = 10;
        for (ScrollStage* s : {&plain, &placed}) {
            if (c.scroll)
                s->scrollTo(s->pair(), x, y, 25, 35);
            if (c.background)
                s->setBackground(s->pair(), 0x2040e0);
            s->player.tree.setLegacyCacheAsBitmap(s->pair(), true);
        }
        const display::MATRIX start = placed.pair()->matrix, own = turnedAndScaled(start, c.degrees, c.scale);
        placed.pair()->setCacheAsBitmapMatrix(&own);
        // Kept at the object's own matrix the picture is the same to the rounding of a second compositing.
        auto expectShownAsWithoutIt = [&] {
            const std::vector<uint32_t> expected = plain.frame(), shown = placed.frame();
            if (c.degrees == 0 && c.scale == 1 && placed.pair()->matrix == start) {
                EXPECT_LE(largestDifference(shown, expected), 1);
            }
            expectResampledFrom(shown, expected, c.degrees != 0 || placed.pair()->matrix.isRotatedOrSkewed());
        };
        expectShownAsWithoutIt();
        auto kept = [&placed]() -> const render::LayerCache& { return *layerCacheOf(placed.pair()); };
        const std::shared_ptr<display::SBitmapCore> rendering = kept().output;
        if (c.degrees == 0) {
            EXPECT_NEAR(kept().outputSize.x, c.scale * layerCacheOf(plain.pair())->outputSize.x, 2) << "at the resolution of its own matrix";
        }
        uint32_t renders = kept().wholeRenders;

        for (const auto& [what, m] : {std::pair{"turned", turnedAndScaled(start, 20, 1)}, std::pair{"scaled", turnedAndScaled(start, 0, 1.5f)}}) {
            SCOPED_TRACE(what);
            setObjectMatrix(plain.pair(), m);
            setObjectMatrix(placed.pair(), m);
            expectShownAsWithoutIt();
            EXPECT_EQ(layerCacheOf(placed.pair())->output, rendering);
            EXPECT_EQ(kept().wholeRenders, renders);
        }
        if (!c.scroll)
            continue;
        // Scrolled under the object's scale, the stripe is as wide as the surface's pixels the scroll takes.
        for (const auto& [dx, dy] : {std::pair{3, 0}, std::pair{0, -2}}) {
            SCOPED_TRACE(testing::Message() << "scrolled by " << dx << ", " << dy);
            x += dx;
            y += dy;
            plain.scrollTo(plain.pair(), x, y, 25, 35);
            placed.scrollTo(placed.pair(), x, y, 25, 35);
            expectShownAsWithoutIt();
            if (c.degrees != 0) {
                EXPECT_EQ(kept().wholeRenders, ++renders);
                continue;
            }
            EXPECT_EQ(kept().wholeRenders, renders);
            const SRECT stripe = kept().lastRendered;
            EXPECT_EQ(dx ? stripe.xmax - stripe.xmin : stripe.ymax - stripe.ymin, int32_t(c.scale) * std::abs(dx + dy));
            EXPECT_EQ(dx ? stripe.ymax - stripe.ymin : stripe.xmax - stripe.xmin, dx ? kept().outputSize.y : kept().outputSize.x);
        }
    }
}

// A layer whose rendering at the resolution of its own matrix is larger than the player's bitmap size rule allows
// is drawn without its layer, as the object is drawn without one; at a resolution that fits it is drawn through it.
TEST(ScrollRect, ALayerUnderAMatrixOfItsOwnTooLargeForTheSizeRuleIsDrawnWithoutIt)
{
    for (const bool scroll : {false, true}) {
        SCOPED_TRACE(scroll ? "scrolled" : "opaque");
        SideLimit rule;
        ScrollStage inline_, placed;
        for (ScrollStage* s : {&inline_, &placed}) {
            s->player.sizeRules = &rule;
            if (scroll)
                s->scrollTo(s->pair(), 10, 10, 25, 35);
            else
                s->setBackground(s->pair(), 0x2040e0);
        }
        placed.player.tree.setLegacyCacheAsBitmap(placed.pair(), true);
        const display::MATRIX own = turnedAndScaled(placed.pair()->matrix, 0, 4);
        placed.pair()->setCacheAsBitmapMatrix(&own);
        // The layer fits at the stage's resolution, not at four times it.
        rule.side = 100;
        for (int frame = 0; frame < 2; ++frame) {
            placed.list().invalidateAll();
            inline_.list().invalidateAll();
            EXPECT_EQ(placed.frame(), inline_.frame());
            EXPECT_TRUE(layerCacheOf(placed.pair()) == nullptr || layerCacheOf(placed.pair())->output == nullptr);
        }
        const display::MATRIX fits = turnedAndScaled(placed.pair()->matrix, 0, 2);
        placed.pair()->setCacheAsBitmapMatrix(&fits);
        const std::vector<uint32_t> shown = placed.frame();
        ASSERT_NE(layerCacheOf(placed.pair()), nullptr);
        EXPECT_GT(layerCacheOf(placed.pair())->outputSize.y, 60);
        expectResampledFrom(shown, inline_.frame(), false);
    }
}

TEST(ScrollRect, AFilteredLayerScrolledEqualsOneRenderedWhole)
{
    ScrollStage reference, filtered;
    for (ScrollStage* s : {&reference, &filtered}) {
        s->scrollTo(s->scroller(), 10, 5, 30, 40);
        setFilters(s->scroller(), [] {
            std::vector<std::unique_ptr<render::PlayerFilter>> list;
            list.push_back(yellowGlowFilter());
            return list;
        }());
    }
    ASSERT_EQ(filtered.frame(), reference.frame());
    for (const auto& [x, y] : {std::pair{13, 5}, std::pair{13, 1}}) {
        reference.scrollTo(reference.scroller(), x, y, 30, 40);
        reference.scroller()->layer()->needsRedraw = true;
        filtered.scrollTo(filtered.scroller(), x, y, 30, 40);
        EXPECT_EQ(filtered.frame(), reference.frame());
        EXPECT_NE(filtered.layerCache()->lastRendered, filtered.layerCache()->contentPixels);
    }
}

TEST(ScrollRect, ContentIsHitWhereItIsDrawnAndNowhereOutsideTheRectangle)
{
    // The pair's boxes, moved 10 px by the origin and cut to 25 x 35 px: the first shows only its lower
    // right quarter, the second loses a stripe on the right. Wherever a pixel is wholly the boxes' red
    // its centre hits them, wherever it shows the stage nothing is hit (pixels at an edge are not asked).
    struct Case {
        const char* name;
        double degrees;
        bool cached;
        // Kept at twice its size under a matrix of its own.
        bool ownMatrix = false;
    };
    for (const Case& c : {Case{"inline", 0, false}, Case{"cached", 0, true}, Case{"turned", 20, false}, Case{"turned, cached", 20, true},
                          Case{"cached under a matrix of its own", 0, true, true}, Case{"turned, cached under a matrix of its own", 20, true, true}}) {
        SCOPED_TRACE(c.name);
        ScrollStage s;
        SObject* pair = s.pair();
        if (c.degrees != 0) {
            const double r = c.degrees * 3.14159265358979 / 180;
            display::MATRIX turned = display::MATRIX::identity(false);
            turned.set(3000, 200, std::cos(r), std::sin(r), -std::sin(r), std::cos(r));
            pair->setMatrix(turned);
            pair->modified(SObject::Changed);
        }
        s.scrollTo(pair, 10, 10, 25, 35);
        if (c.cached)
            s.player.tree.setLegacyCacheAsBitmap(pair, true);
        if (c.ownMatrix) {
            const display::MATRIX twice = display::MATRIX::scaleFloat(2, 2);
            pair->setCacheAsBitmapMatrix(&twice);
        }
        const std::vector<uint32_t> shown = s.frame();
        const int32_t p = s.list().pixelScale();
        int32_t hits = 0, misses = 0;
        for (int32_t y = 0; y < 80; ++y) {
            for (int32_t x = 120; x < 200; ++x) {
                const uint32_t pixel = pixelAt(shown, x, y) & 0xffffff;
                const bool red = pixel == 0xff0000;
                auto same = [&](int32_t nx, int32_t ny) { return (pixelAt(shown, nx, ny) & 0xffffff) == pixel; };
                if ((!red && pixel != stageColour) || !same(x - 1, y) || !same(x + 1 < 200 ? x + 1 : x, y) ||
                    !same(x, y > 0 ? y - 1 : y) || !same(x, y + 1))
                    continue;
                s.list().calc();
                const display::SPOINT centre {x * p + p / 2, y * p + p / 2};
                SObject* hit = s.list().root()->hitTestCollect(s.list().stageMatrix(), centre, nullptr, false, nullptr);
                ASSERT_EQ(hit != nullptr, red) << x << ", " << y;
                (red ? hits : misses) += 1;
            }
        }
        EXPECT_GT(hits, 100);
        EXPECT_GT(misses, 1000);
        if (c.degrees == 0) {
            // Where the first box stood unscrolled, and where the second's clipped stripe would be drawn.
            EXPECT_EQ(s.list().objectUnderPoint({165, 15}), nullptr);
            EXPECT_EQ(s.list().objectUnderPoint({177, 30}), nullptr);
            EXPECT_NE(s.list().objectUnderPoint({170, 30}), nullptr);
        }
    }
}

// The stage is hit wherever wanted says, at every pixel around the scroller that shows no edge in picture.
void expectHitWhere(ScrollStage& stage, const std::vector<uint32_t>& picture, const std::function<bool(display::SPOINT)>& wanted)
{
    stage.list().calc();
    const int32_t p = stage.list().pixelScale();
    int32_t hits = 0, misses = 0;
    for (int32_t y = 41; y < 109; ++y) {
        for (int32_t x = 41; x < 109; ++x) {
            if (!plainAround(picture, x, y, 1))
                continue;
            const display::SPOINT centre{x * p + p / 2, y * p + p / 2};
            const bool hit = wanted(centre);
            ASSERT_EQ(stage.list().root()->hitTestCollect(stage.list().stageMatrix(), centre, nullptr, false, nullptr) != nullptr, hit)
                << x << ", " << y;
            (hit ? hits : misses) += 1;
        }
    }
    EXPECT_GT(hits, 300);
    EXPECT_GT(misses, 1000);
}

// Both stages are hit or missed alike wherever the flat drawing (flat's picture, expected) shows no edge.
void expectHitAlike(ScrollStage& flat, ScrollStage& projected, const std::vector<uint32_t>& expected)
{
    flat.list().calc();
    expectHitWhere(projected, expected, [&](display::SPOINT centre) {
        return flat.list().root()->hitTestCollect(flat.list().stageMatrix(), centre, nullptr, false, nullptr) != nullptr;
    });
}

// A 3-D layer inside a scroll rectangle is drawn and hit where the scroll puts the content around it: the
// scroller's content made 3-D on its plane shows and is hit as it is flat, also when the origin lies
// between pixels (the flat drawing takes it in whole pixels), when the content ends inside the rectangle,
// inside a frame that scrolls too and in a cached scroller.
TEST(ScrollRect, AThreeDLayerInsideIsDrawnAndHitWhereTheScrollPutsTheContent)
{
    struct Case {
        const char* name;
        int32_t x, y;  // the origin in twips
        bool nested, cached;
    };
    for (const Case& c : {Case{"whole pixels", 200, 100, false, false}, Case{"between pixels", 210, 110, false, false},
                          Case{"content ending inside", 800, 1400, false, false}, Case{"in a scrolled frame", 800, 1400, true, false},
                          Case{"cached", 800, 1400, false, true}}) {
        SCOPED_TRACE(c.name);
        ScrollStage flat(c.nested), projected(c.nested);
        for (ScrollStage* s : {&flat, &projected}) {
            SObject* scroller = c.nested ? s->at(1)->firstChild : s->scroller();
            if (c.nested)
                s->scrollTo(s->at(1), 5, 3, 60, 60);
            s->scrollTo(scroller, 0, 0, 30, 40);
            scroller->layer()->options.scrollX = c.x;
            scroller->layer()->options.scrollY = c.y;
            if (c.cached)
                s->player.tree.setLegacyCacheAsBitmap(scroller, true);
        }
        SObject* content = (c.nested ? projected.at(1)->firstChild : projected.scroller())->firstChild;
        content->make3DLayer();
        const std::vector<uint32_t> expected = flat.frame(), shown = projected.frame();
        EXPECT_EQ(pixelsApart(shown, expected), 0);

        expectHitAlike(flat, projected, expected);
    }
}

// A 3-D layer in a scrolled sprite inside another 3-D layer's flat rendering is drawn and hit where the
// scroll puts it, and clipped by the sprite's rectangle.
TEST(ScrollRect, AThreeDLayerNestedInAnotherUnderAScrolledSpriteIsDrawnAndHitWhereTheScrollPutsIt)
{
    ScrollStage flat(true), projected(true);
    for (ScrollStage* s : {&flat, &projected}) {
        SObject* scroller = s->at(1)->firstChild;
        s->scrollTo(scroller, 0, 0, 30, 40);
        scroller->layer()->options.scrollX = 800;
        scroller->layer()->options.scrollY = 1400;
    }
    projected.at(1)->make3DLayer();
    projected.at(1)->firstChild->firstChild->make3DLayer();
    const std::vector<uint32_t> expected = flat.frame();
    EXPECT_EQ(pixelsApart(projected.frame(), expected), 0);
    expectHitAlike(flat, projected, expected);
}

// A turned 3-D layer with a scroll rectangle of its own is hit where its projected rectangle shows it, the
// rectangle holding the content in the layer's own plane.
TEST(ScrollRect, ATurnedThreeDLayerWithItsOwnRectangleIsHitWhereItShows)
{
    ScrollStage s;
    s.scrollTo(s.scroller(), 5, 10, 30, 40);
    const float turn = float(40 * M_PI / 180);
    const float turned[16] = {std::cos(turn), 0, std::sin(turn), 0, 0, 1, 0, 0, -std::sin(turn), 0, std::cos(turn), 0, 1000, 1000, 0, 1};
    s.scroller()->make3DLayer(turned);
    const std::vector<uint32_t> shown = s.frame();
    expectHitWhere(s, shown, [&](display::SPOINT centre) {
        const int32_t p = s.list().pixelScale();
        return (pixelAt(shown, centre.x / p, centre.y / p) & 0xffffff) != stageColour;
    });
}

TEST(OpaqueBackground, FillsTheSubtreesPixelsOrTheScrollRectangleUnderTheContent)
{
    // The pair's boxes cover (150..170, 10..30) and (170..190, 30..50): their corners are empty.
    for (const bool cached : {false, true}) {
        SCOPED_TRACE(cached ? "cached" : "inline");
        ScrollStage s;
        const std::vector<uint32_t> plain = s.frame();
        s.setBackground(s.pair(), 0x336699);
        if (cached)
            s.player.tree.setLegacyCacheAsBitmap(s.pair(), true);
        const std::vector<uint32_t> filled = s.frame();
        EXPECT_EQ(pixelAt(filled, 180, 15) & 0xffffff, 0x336699u);
        EXPECT_EQ(pixelAt(filled, 155, 45) & 0xffffff, 0x336699u);
        EXPECT_EQ(pixelAt(filled, 160, 20), pixelAt(plain, 160, 20));
        EXPECT_EQ(pixelAt(filled, 195, 15), pixelAt(plain, 195, 15));
        EXPECT_EQ(pixelAt(filled, 150, 55), pixelAt(plain, 150, 55));

        // With a scroll rectangle the background fills all of it, content or not.
        s.scrollTo(s.pair(), 0, 0, 45, 45);
        const std::vector<uint32_t> scrolled = s.frame();
        EXPECT_EQ(pixelAt(scrolled, 194, 54) & 0xffffff, 0x336699u);
        EXPECT_EQ(pixelAt(scrolled, 160, 20), pixelAt(plain, 160, 20));
        EXPECT_EQ(pixelAt(scrolled, 196, 20), pixelAt(plain, 196, 20));

        // Removed, the background leaves nothing behind.
        s.pair()->layer()->options.flags &= ~(RenderRoot::OpaqueBackground | RenderRoot::ScrollRect);
        s.pair()->modified(SObject::Changed);
        EXPECT_LE(largestDifference(s.frame(), plain), 1);
    }
}

} // namespace
} // namespace displaytest
