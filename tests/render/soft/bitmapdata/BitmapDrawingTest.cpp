#include "tests/render/display/DeviceFontEngine.h"
#include "tests/render/soft/bitmapdata/BitmapDataFixture.h"
#include "tests/render/soft/bitmapdata/FakeDrawAccess.h"
#include "tests/render/soft/layers/LayerStage.h"

#include "display/DisplayList.h"
#include "display/DisplayTree.h"
#include "display/Layer3DRecord.h"
#include "display/NetStreamCore.h"
#include "display/RenderRoot.h"
#include "display/SObject.h"
#include "display/SObjectAuxiliaryData.h"
#include "gc/GCHeap.h"
#include "gc/HeapSettings.h"
#include "platform/host/testing/PrivateFonts.h"
#include "render/soft/bitmapdata/BitmapDataRef.h"
#include "render/soft/geometry/StageLayer3DProjector.h"
#include "render/soft/layers/LayerCache.h"
#include "text/device/ECharFormat.h"
#include "text/field/EditTextRecord.h"
#include "text/field/FieldView.h"
#include "text/field/RichEdit.h"
#include "text/natives/TextEngineGlobals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace displaytest {
namespace {

using display::MATRIX;
using display::SObject;

struct DrawnStage : LayerStage {
    // Only the sprite stays on the stage.
    DrawnStage() : LayerStage(layerMovie(), 0, true) { player.tree.removeObjectAtDepth(root(), 2, nullptr); }
    explicit DrawnStage(const std::vector<uint8_t>& movie) : LayerStage(movie, 0, true) {}

    SObject* child(int32_t depth) { return childAtDepth(at(1), depth); }

    // The object drawn into a transparent bitmap of the stage's size at matrix, within clip.
    std::vector<uint32_t> drawn(SObject& object, const MATRIX& matrix, int32_t subPixelScale = -1,
                                const display::SRECT& clip = {0, 200, 0, 200})
    {
        render::PlayerBitmapData& bitmap = bitmaps.make(200, 200, true, 0);
        render::PlayerBitmapData::ObjectDraw draw;
        draw.matrix = matrix;
        draw.clip = clip;
        draw.subPixelScale = subPixelScale;
        bitmap.drawObject(object, list(), draw, access, nullptr, violation);
        std::vector<uint32_t> out;
        for (int32_t y = 0; y < 200; ++y)
            out.insert(out.end(), bitmap.pixelRow(y), bitmap.pixelRow(y) + 200);
        return out;
    }

    render::testing::BitmapDataFixture bitmaps;
    render::testing::FakeDrawAccess access;
    display::SecurityViolation violation;
};

// A child turned by angle about its vertical axis, in the stage's perspective, with the group at the stage's
// origin so that the draw's perspective, centred on the bitmap, is the stage's.
void turnChildBy(DrawnStage& s, float angle)
{
    s.list().rootMovie = &s.movie;
    // The draw smooths bitmaps, the layer's rendering among them; so does the stage here.
    s.rasterizer.quality = 1;
    s.player.projector = &render::StageLayer3DProjector::instance();
    s.at(1)->setMatrix(MATRIX::identity(false));
    s.at(1)->modified(SObject::Changed);
    SObject* child = s.child(1);
    child->make3DLayer();
    const float c = std::cos(angle), n = std::sin(angle);
    const float turn[16] = {c, 0, n, 0, 0, 1, 0, 0, -n, 0, c, 0, 0, 0, 0, 1};
    float* m = child->transform3D()->matrix;
    float product[16];
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            product[row * 4 + column] = turn[row * 4] * m[column] + turn[row * 4 + 1] * m[4 + column] +
                                        turn[row * 4 + 2] * m[8 + column] + turn[row * 4 + 3] * m[12 + column];
    std::copy(product, product + 16, m);
    child->modified(SObject::Changed);
}

void turnChild(DrawnStage& s) { turnChildBy(s, 0.7f); }

// Drawn into bitmap data at the matrix that places it on the stage, a subtree gives the stage's picture,
// through cached, filtered and 3-D layers inside it too, and the stage draws as before afterwards.
struct StageCase {
    const char* what;
    void (*prepare)(DrawnStage&);
};

void glow(SObject* object)
{
    std::vector<std::unique_ptr<render::PlayerFilter>> filters;
    filters.push_back(yellowGlowFilter());
    setFilters(object, std::move(filters));
}

// Subtrees whose children draw through layers of their own.
const StageCase layeredChildren[] = {
    {"plain", [](DrawnStage&) {}},
    {"a cached child", [](DrawnStage& s) { s.player.tree.setLegacyCacheAsBitmap(s.child(2), true); }},
    {"a filtered child", [](DrawnStage& s) { glow(s.child(3)); }},
};

TEST(BitmapDrawing, ASubtreeDrawnAtItsStageMatrixEqualsTheStagesPicture)
{
    using Case = StageCase;
    for (const Case& c : {layeredChildren[0], layeredChildren[1], layeredChildren[2],
                          Case {"a 3-D child", turnChild},
                          Case {"a grid sprite at half its size", [](DrawnStage& s) {
                                    // Its corners keep their own size, which takes them past where the half scale
                                    // puts them; its shapes are drawn through its grid.
                                    SObject* group = s.at(1);
                                    MATRIX m = group->matrix;
                                    if (m.isFloat())
                                        m.setFloats(0.5f, 0.f, 0.f, 0.5f);
                                    else
                                        m.a = m.d = 0x8000;
                                    group->setMatrix(m);
                                    group->setScale9Grid({-200, 300, 100, 500});
                                    group->modified(SObject::Changed);
                                }}}) {
        SCOPED_TRACE(c.what);
        DrawnStage s;
        c.prepare(s);
        const std::vector<uint32_t> stage = s.frame();
        SObject& group = *s.at(1);
        const std::vector<uint32_t> drawn = s.drawn(group, group.matrix);
        EXPECT_NE(std::count(drawn.begin(), drawn.end(), 0u), ptrdiff_t(drawn.size())) << "something was drawn";
        EXPECT_LE(largestDifference(drawn, stage), 1);
        s.list().invalidateAll();
        EXPECT_EQ(s.frame(), stage);
    }
}

// A picture of the stage's size moved right by dx pixels, transparent where it came from.
std::vector<uint32_t> movedRight(const std::vector<uint32_t>& picture, int32_t dx)
{
    std::vector<uint32_t> out(picture.size(), 0);
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = dx; x < 200; ++x)
            out[size_t(y) * 200 + size_t(x)] = picture[size_t(y) * 200 + size_t(x - dx)];
    return out;
}

// A script mask inside the drawn subtree stands where the draw puts the subtree, not where the stage does:
// drawn 20 px right of its stage place, the masked group is the stage's picture moved by 20 px, on the list
// or off it, whether the mask clips by its shapes (around the child or inside its layer) or masks a cached child
// by its rendering.
TEST(BitmapDrawing, AMaskInsideTheDrawnSubtreeGoesWhereTheDrawPutsIt)
{
    struct Case {
        const char* what;
        bool maskedCached, maskCached, offList;
    };
    for (const Case& c : {Case{"plain mask", false, false, false}, Case{"plain mask, off the list", false, false, true},
                          Case{"cached mask", true, true, false}, Case{"cached mask, off the list", true, true, true},
                          Case{"plain mask over a cached child", true, false, false}}) {
        SCOPED_TRACE(c.what);
        DrawnStage s;
        SObject& group = *s.at(1);
        SObject* masked = s.child(1);
        SObject* mask = s.child(2);
        ASSERT_EQ(masked->setMask(mask), 1);
        if (c.maskedCached)
            s.player.tree.setLegacyCacheAsBitmap(masked, true);
        if (c.maskCached)
            s.player.tree.setLegacyCacheAsBitmap(mask, true);
        const std::vector<uint32_t> stage = s.frame();
        const MATRIX placed = group.matrix;
        if (c.offList) {
            ASSERT_EQ(s.player.tree.removeObject(&group, false), display::DisplayTree::NoError);
        }
        MATRIX shifted = placed;
        shifted.tx += 400;
        EXPECT_LE(largestDifference(s.drawn(group, placed), stage), 1);
        EXPECT_LE(largestDifference(s.drawn(group, shifted), movedRight(stage, 20)), 1);
        if (c.offList)
            s.player.tree.destroyTree(&group);
    }
}

// Gives the group a layer of its own that paints where the stage shows it.
void giveGroupALayer(DrawnStage& s, uint32_t flags, int32_t scrollX)
{
    SObject* group = s.at(1);
    group->set3DLayer(std::make_unique<display::RenderRoot>(group->displayList()));
    display::RenderRoot& root = *group->layer();
    root.options.flags |= flags;
    root.options.background = 0x00ff00;
    root.options.scrollX = scrollX;
    root.options.scrollY = 100;
    root.options.scrollWidth = 900;
    root.options.scrollHeight = 700;
    group->modified(SObject::Changed);
}

// Shown through the stage's perspective, as a draw smooths the layer's rendering.
void seeIn3D(DrawnStage& s)
{
    s.list().rootMovie = &s.movie;
    s.rasterizer.quality = 1;
    s.player.projector = &render::StageLayer3DProjector::instance();
}

// The object drawn is drawn through its own layer as the stage draws it: its filters, its scroll
// rectangle and its background are part of the picture. A 3-D layer is drawn so too, its 3-D transform
// left out as its matrix is: on its plane, the stage shows it where its matrix did.
TEST(BitmapDrawing, TheDrawnObjectsOwnLayerIsDrawnAsTheStageDrawsIt)
{
    using Case = StageCase;
    for (const Case& c : {Case {"filtered", [](DrawnStage& s) { glow(s.at(1)); }},
                          Case {"a filtered 3-D layer", [](DrawnStage& s) {
                                    // At whole pixels: its rendering is then shown pixel for pixel.
                                    seeIn3D(s);
                                    glow(s.at(1));
                                    s.at(1)->setMatrix(MATRIX::translation(1000, 1000, s.at(1)->matrix.isFloat()));
                                    s.at(1)->make3DLayer();
                                }},
                          Case {"scrolled", [](DrawnStage& s) { giveGroupALayer(s, display::RenderRoot::ScrollRect, -300); }},
                          Case {"opaque background", [](DrawnStage& s) {
                                    giveGroupALayer(s, display::RenderRoot::OpaqueBackground, 0);
                                }},
                          Case {"scrolled over a background", [](DrawnStage& s) {
                                    giveGroupALayer(s, display::RenderRoot::ScrollRect | display::RenderRoot::OpaqueBackground, 200);
                                }},
                          Case {"scrolled over a background, cached under a matrix of its own", [](DrawnStage& s) {
                                    giveGroupALayer(s, display::RenderRoot::ScrollRect | display::RenderRoot::OpaqueBackground, 200);
                                    s.player.tree.setLegacyCacheAsBitmap(s.at(1), true);
                                    const MATRIX own = s.at(1)->matrix;
                                    s.at(1)->setCacheAsBitmapMatrix(&own);
                                }}}) {
        SCOPED_TRACE(c.what);
        DrawnStage s;
        const std::vector<uint32_t> bare = s.frame();
        SObject& group = *s.at(1);
        c.prepare(s);
        // The 3-D layer stands where its matrix put it before its 3-D transform took that over.
        const MATRIX placed = group.has3DMatrix() ? MATRIX::translation(1000, 1000, group.matrix.isFloat()) : group.matrix;
        const std::vector<uint32_t> stage = s.frame();
        ASSERT_GT(largestDifference(stage, bare), 1) << "the layer shows on the stage";
        EXPECT_LE(largestDifference(s.drawn(group, placed), stage), 1);
        s.list().invalidateAll();
        EXPECT_EQ(s.frame(), stage);
    }
}

// A draw whose region is exactly a cached layer's rendering on the stage, at the stage's place or moved with it by
// whole pixels, gives the picture of a subtree drawn without layers: the rendering kept or made for the draw lands
// where the draw puts it.
TEST(BitmapDrawing, ADrawOverACachedLayersStageRenderingPutsItWhereAFreshDrawDoes)
{
    struct Case {
        const char* what;
        bool groupCached;
        int32_t dx, dy;  // pixels
    };
    for (const Case& c : {Case{"a cached child", false, 0, 0}, Case{"a cached child, moved", false, 30, -10},
                          Case{"the object drawn", true, 0, 0}, Case{"the object drawn, moved", true, 30, -10}}) {
        SCOPED_TRACE(c.what);
        DrawnStage plain, cached;
        SObject* layered = c.groupCached ? cached.at(1) : cached.child(2);
        cached.player.tree.setLegacyCacheAsBitmap(layered, true);
        plain.frame();
        cached.frame();
        const render::LayerCache* rendering = layerCacheOf(layered);
        ASSERT_TRUE(rendering && rendering->output);
        const display::SRECT region{rendering->origin.x + c.dx, rendering->origin.x + rendering->outputSize.x + c.dx,
                                    rendering->origin.y + c.dy, rendering->origin.y + rendering->outputSize.y + c.dy};
        MATRIX at = cached.at(1)->matrix;
        at.tx += c.dx * 20;
        at.ty += c.dy * 20;
        const std::vector<uint32_t> drawn = cached.drawn(*cached.at(1), at, -1, region);
        EXPECT_GT(std::count_if(drawn.begin(), drawn.end(), [](uint32_t p) { return p != 0; }), 100);
        EXPECT_LE(largestDifference(drawn, plain.drawn(*plain.at(1), at, -1, region)), 1);
    }
}

// A child's opaque background is filled where the draw puts the child, within the draw's bitmap, not where
// the stage shows it: drawn moved by whole pixels, the picture moves as a whole, background and all.
TEST(BitmapDrawing, AChildsOpaqueBackgroundFillsWhereTheDrawPutsIt)
{
    DrawnStage s;
    const std::vector<uint32_t> bare = s.frame();
    // The translucent shape, so that its background shows through it.
    SObject* drop = s.child(2);
    drop->set3DLayer(std::make_unique<display::RenderRoot>(drop->displayList()));
    drop->layer()->options.flags |= display::RenderRoot::OpaqueBackground;
    drop->layer()->options.background = 0x00ff00;
    drop->modified(SObject::Changed);
    const std::vector<uint32_t> stage = s.frame();
    ASSERT_GT(largestDifference(stage, bare), 1) << "the background shows on the stage";
    MATRIX moved = s.at(1)->matrix;
    moved.tx += 600;
    moved.ty += 400;
    const std::vector<uint32_t> drawn = s.drawn(*s.at(1), moved);
    std::vector<uint32_t> expected, shown;
    for (int32_t y = 0; y + 20 < 200; ++y) {
        for (int32_t x = 0; x + 30 < 200; ++x) {
            expected.push_back(stage[size_t(y * 200 + x)]);
            shown.push_back(drawn[size_t((y + 20) * 200 + x + 30)]);
        }
    }
    EXPECT_LE(largestDifference(shown, expected), 1);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 200; ++x)
            EXPECT_EQ(drawn[size_t(y * 200 + x)], 0u) << "above what the draw puts in place: " << x << "," << y;
}

// A draw at the scale "low" names (1) on a list of scale 4 lays the layers inside out in its own pixels: it
// gives what the stage shows at scale 1.
TEST(BitmapDrawing, ADrawAtAnotherScaleThanTheListsLaysLayersOutAtItsOwn)
{
    for (const StageCase& c : layeredChildren) {
        SCOPED_TRACE(c.what);
        DrawnStage s;
        ASSERT_EQ(s.list().pixelScale(), 4);
        c.prepare(s);
        s.frame();
        SObject& group = *s.at(1);
        const std::vector<uint32_t> drawn = s.drawn(group, group.matrix, 1);
        s.list().layoutStage({0, 4000, 0, 4000}, {0, 200, 0, 200}, 0, display::DisplayList::ShowAll);
        s.rasterizer.attachTarget(&s.rasterizer.surface, nullptr, 1);
        s.rasterizer.quality = 0;
        s.list().invalidateAll();
        const std::vector<uint32_t> stage = s.frame();
        EXPECT_NE(std::count(drawn.begin(), drawn.end(), 0u), ptrdiff_t(drawn.size())) << "something was drawn";
        EXPECT_LE(largestDifference(drawn, stage), 1);
    }
}

// The draw's scale is the list's only while it draws: the next stage frame, with nothing rebuilt, is the
// one a stage that never drew gives.
TEST(BitmapDrawing, TheStageFrameAfterADrawAtAnotherScaleIsAFreshStagesPicture)
{
    for (const StageCase& c : layeredChildren) {
        SCOPED_TRACE(c.what);
        DrawnStage fresh;
        c.prepare(fresh);
        const std::vector<uint32_t> expected = fresh.frame();
        for (const int32_t scale : {1, 16}) {
            SCOPED_TRACE(scale);
            DrawnStage s;
            c.prepare(s);
            s.frame();
            SObject& group = *s.at(1);
            s.drawn(group, group.matrix, scale);
            EXPECT_EQ(s.frame(), expected);
        }
    }
}

// The pixels a filter spreads beyond the object are reported changed, and reach into the bitmap from
// an object that lies just outside it, a 3-D layer's too.
TEST(BitmapDrawing, TheChangedRectangleTakesInTheFiltersSpread)
{
    for (const bool threeD : {false, true}) {
        SCOPED_TRACE(threeD ? "a 3-D layer" : "flat");
        DrawnStage s;
        glow(s.at(1));
        if (threeD) {
            seeIn3D(s);
            s.at(1)->make3DLayer();
        }
        SObject& group = *s.at(1);
        render::PlayerBitmapData& bitmap = s.bitmaps.make(200, 200, true, 0);
        display::SObject user;
        render::BitmapDataRef reference(&bitmap, &user, nullptr);
        const display::SRECT bounds = group.subtreeBounds(MATRIX());
        struct Case {
            const char* what;
            int32_t tx;
        };
        // Placed at 50 pixels, and with its right edge two pixels left of the bitmap.
        for (const Case& c : {Case {"inside", 1000 - bounds.xmin}, Case {"just outside", -40 - bounds.xmax}}) {
            SCOPED_TRACE(c.what);
            bitmap.fillRect({0, 200, 0, 200}, 0);
            reference.dirty.setEmpty();
            render::PlayerBitmapData::ObjectDraw draw;
            draw.matrix = MATRIX::translation(c.tx, 1000 - bounds.ymin, false);
            draw.clip = {0, 200, 0, 200};
            bitmap.drawObject(group, s.list(), draw, s.access, nullptr, s.violation);
            const display::SRECT shape = display::rectIntersect(
                {(c.tx + bounds.xmin) / 20, (c.tx + bounds.xmax) / 20 + 1, 50, 50 + (bounds.ymax - bounds.ymin) / 20 + 1},
                {0, 200, 0, 200});
            int32_t painted = 0, beyondShape = 0;
            for (int32_t y = 0; y < 200; ++y) {
                for (int32_t x = 0; x < 200; ++x) {
                    if (bitmap.pixelRow(y)[x] == 0)
                        continue;
                    ++painted;
                    const bool inShape = x >= shape.xmin && x < shape.xmax && y >= shape.ymin && y < shape.ymax;
                    beyondShape += inShape ? 0 : 1;
                    EXPECT_TRUE(x >= reference.dirty.xmin && x < reference.dirty.xmax && y >= reference.dirty.ymin &&
                                y < reference.dirty.ymax) << x << "," << y;
                }
            }
            EXPECT_GT(beyondShape, 0) << "the glow reaches beyond the object";
            EXPECT_GT(painted, 0);
        }
    }
}

// A 3-D layer inside the object drawn is seen from where the draw puts the object: a draw moved by
// whole pixels moves the perspective's centre with it, and the picture moves as a whole.
TEST(BitmapDrawing, ThreeDLayersInsideAreSeenFromTheDrawnObjectsPlace)
{
    DrawnStage s;
    turnChild(s);
    const std::vector<uint32_t> stage = s.frame();
    const std::vector<uint32_t> drawn = s.drawn(*s.at(1), MATRIX::translation(600, 400, false));
    // What the stage showed, moved; the stage cut the turned child off at its top and left edges.
    std::vector<uint32_t> moved, shown;
    for (int32_t y = 0; y + 20 < 200; ++y) {
        for (int32_t x = 0; x + 30 < 200; ++x) {
            moved.push_back(stage[size_t(y * 200 + x)]);
            shown.push_back(drawn[size_t((y + 20) * 200 + x + 30)]);
        }
    }
    EXPECT_NE(std::count(shown.begin(), shown.end(), 0u), ptrdiff_t(shown.size()));
    EXPECT_LE(largestDifference(shown, moved), 1);
}

// A cached holder of a turned 3-D card, drawn into bitmap data away from the bitmap's origin, renders as far as the
// draw's perspective takes the card, not only where the card lies flat: it gives the picture of the holder drawn
// without its layer.
TEST(BitmapDrawing, ACachedHolderOfThreeDLayersRendersWhereTheirPerspectiveTakesThem)
{
    const MATRIX away = MATRIX::translation(800, 600, false);
    DrawnStage plain, cached;
    for (DrawnStage* s : {&plain, &cached}) {
        turnChild(*s);
        s->list().renderRoot()->raster.rasterFlags = s->rasterizer.quality;
    }
    cached.player.tree.setLegacyCacheAsBitmap(cached.at(1), true);
    const std::vector<uint32_t> expected = plain.drawn(*plain.at(1), away);
    EXPECT_GT(std::count_if(expected.begin(), expected.end(), [](uint32_t c) { return c != 0; }), 5000);
    EXPECT_LE(largestDifference(cached.drawn(*cached.at(1), away), expected), 1);
}

// A cached or filtered holder of a turned 3-D card, drawn into bitmap data after the stage has shown it, gives the
// picture of a draw on a stage that never showed it, also where the card turns out past the holder's flat bounds;
// drawn at the stage's place, the stage's picture. The card's edges are smoothed alike in all three.
TEST(BitmapDrawing, AHolderOfThreeDLayersShownOnTheStageDrawsAsOneNeverShown)
{
    struct Case {
        const char* what;
        void (*hold)(DrawnStage&);
        float turn;
        MATRIX matrix;
    };
    const auto cache = [](DrawnStage& s) { s.player.tree.setLegacyCacheAsBitmap(s.at(1), true); };
    const auto filter = [](DrawnStage& s) { glow(s.at(1)); };
    const MATRIX away = MATRIX::translation(800, 600, false);
    for (const Case& c : {Case{"cached, drawn away from the origin", cache, 0.7f, away},
                          Case{"cached, drawn at the stage's place", cache, 0.7f, MATRIX::identity(false)},
                          Case{"cached, turned past the holder's flat bounds", cache, -0.7f, away},
                          Case{"filtered, drawn away from the origin", filter, 0.7f, away},
                          Case{"filtered, turned past the holder's flat bounds", filter, -0.7f, away}}) {
        SCOPED_TRACE(c.what);
        DrawnStage shown, fresh;
        for (DrawnStage* s : {&shown, &fresh}) {
            turnChildBy(*s, c.turn);
            s->list().renderRoot()->raster.rasterFlags = s->rasterizer.quality;
            c.hold(*s);
        }
        const std::vector<uint32_t> stage = shown.frame();
        const std::vector<uint32_t> expected = fresh.drawn(*fresh.at(1), c.matrix);
        if (c.matrix.isIdentity()) {
            EXPECT_LE(largestDifference(expected, stage), 1);
        }
        EXPECT_GT(std::count_if(expected.begin(), expected.end(), [](uint32_t p) { return p != 0; }), 2000);
        const std::vector<uint32_t> drawn = shown.drawn(*shown.at(1), c.matrix);
        EXPECT_LE(largestDifference(drawn, expected), 1) << pixelsApart(drawn, expected) << " pixels apart";
    }
}

// The stage set to show 3-D layers as draws show them; holder tilted, the card inside it (its first child unless
// given) turned.
void turnCardInTiltedHolder(DrawnStage& s, SObject& holder, SObject* card = nullptr)
{
    s.list().rootMovie = &s.movie;
    s.rasterizer.quality = 1;
    s.player.projector = &render::StageLayer3DProjector::instance();
    const float turn = 0.9f, tilt = 0.5f;
    const float turned[16] = {std::cos(turn), 0, std::sin(turn), 0, 0, 1, 0, 0, -std::sin(turn), 0, std::cos(turn), 0, 0, 0, 0, 1};
    const float tilted[16] = {1, 0, 0, 0, 0, std::cos(tilt), std::sin(tilt), 0, 0, -std::sin(tilt), std::cos(tilt), 0, 600, 1400, 0, 1};
    (card ? card : holder.firstChild)->make3DLayer(turned);
    holder.make3DLayer(tilted);
}

// The stage's group drawn at its stage matrix gives the stage's picture, which is returned.
std::vector<uint32_t> expectGroupDrawnAsShown(DrawnStage& s)
{
    const std::vector<uint32_t> stage = s.frame();
    const std::vector<uint32_t> drawn = s.drawn(*s.at(1), s.at(1)->matrix);
    EXPECT_GT(std::count_if(drawn.begin(), drawn.end(), [](uint32_t c) { return c != 0; }), 2000);
    EXPECT_LE(largestDifference(drawn, stage), 1);
    return stage;
}

// At the default scale the draw smooths the layer's rendering as the stage's raster switches say,
// whatever the stage's last picture was.
TEST(BitmapDrawing, TheDefaultScaleDrawsAtTheStagesQuality)
{
    std::vector<std::vector<uint32_t>> drawings;
    for (uint32_t quality : {0u, 1u}) {
        SCOPED_TRACE(quality);
        DrawnStage s;
        turnChild(s);
        s.rasterizer.quality = quality;
        s.list().renderRoot()->raster.rasterFlags = quality;
        const std::vector<uint32_t> stage = s.frame();
        s.rasterizer.quality = 1 - quality;
        drawings.push_back(s.drawn(*s.at(1), s.at(1)->matrix));
        EXPECT_LE(largestDifference(drawings.back(), stage), 1);
    }
    EXPECT_GT(largestDifference(drawings[0], drawings[1]), 1);
}

// A 3-D layer inside another, below the object drawn, is seen through both transforms from the
// draw's place as on the stage: drawn at its stage matrix, the subtree gives the stage's picture.
TEST(BitmapDrawing, ThreeDLayersInsideOthersAreDrawnAsTheStageShowsThem)
{
    DrawnStage s(describedMovie("version 10\nstage 200 200\n" + cardSprite +
                                "sprite holder\n  place card 1\n  showframe\nend\nsprite group\n  place holder 1\n  showframe\nend\n"
                                "place group 1 at 0 0\nshowframe\n"));
    SObject* holder = s.at(1)->firstChild;
    ASSERT_TRUE(holder && holder->firstChild);
    turnCardInTiltedHolder(s, *holder);
    expectGroupDrawnAsShown(s);
}

// A flattened 3-D layer, whose filters act on the 3-D layers inside it, is drawn into bitmap data as the
// stage shows it, inside another 3-D layer and inside a flattened one too.
TEST(BitmapDrawing, FlattenedThreeDLayersAreDrawnAsTheStageShowsThem)
{
    struct Case {
        const char* what;
        bool threeDOuter, glowingOuter;
    };
    for (const Case& c : {Case{"a glowing 3-D holder", false, false}, Case{"inside a 3-D layer", true, false},
                          Case{"inside a glowing 3-D layer", true, true}}) {
        SCOPED_TRACE(c.what);
        DrawnStage s(describedMovie("version 10\nstage 200 200\n" + cardSprite +
                                    "sprite holder\n  place card 1\n  showframe\nend\nsprite outer\n  place holder 1\n  showframe\nend\n"
                                    "sprite group\n  place outer 1\n  showframe\nend\nplace group 1 at 0 0\nshowframe\n"));
        SObject* outer = s.at(1)->firstChild;
        SObject* holder = outer->firstChild;
        turnCardInTiltedHolder(s, *holder);
        if (c.threeDOuter)
            outer->make3DLayer();
        std::vector<SObject*> glowing{holder};
        if (c.glowingOuter)
            glowing.push_back(outer);
        for (SObject* object : glowing) {
            std::vector<std::unique_ptr<render::PlayerFilter>> filters;
            filters.push_back(yellowGlowFilter());
            setFilters(object, std::move(filters));
        }
        const std::vector<uint32_t> stage = expectGroupDrawnAsShown(s);
        EXPECT_TRUE(holder->transform3D()->flattened);
        s.list().invalidateAll();
        EXPECT_EQ(s.frame(), stage);
    }
}

// Device-font text goes into bitmap data as the software stage draws it, from the faces' outlines: drawn at
// its stage matrix the field gives the stage's pixels.
TEST(BitmapDrawing, ADeviceFontFieldDrawnAtItsStageMatrixEqualsTheStagesPicture)
{
    DeviceFontEngine engine;
    DrawnStage s(describedMovie(R"(version 10
stage 200 200
edittext field bounds 0 3800 0 1600 text "x"
place field 1 at 100 200
showframe
)"));
    SObject& node = *s.at(1);
    text::RichEdit field;
    text::readEditTextRecord(field, *node.character);
    text::ECharFormat format;
    format.set("Liberation Sans", -960, 0, 0xff000000, field.swfVersion());
    field.setDefaultCharFormat(format);
    text::FieldView view(field, node.character->movie, &engine.globals, [] { return false; });
    field.setText("Hamburg", false);
    node.makeAuxOwn().editText = &view;
    node.modified(SObject::Changed);

    const std::vector<uint32_t> stage = s.frame();
    EXPECT_GT(std::count_if(stage.begin(), stage.end(), [](uint32_t p) { return p >> 24 == 0xFF; }), 300)
        << "the stage drew the glyphs";
    const std::vector<uint32_t> drawn = s.drawn(node, node.matrix);
    EXPECT_LE(largestDifference(drawn, stage), 1);
    node.makeAuxOwn().editText = nullptr;
}

// On a stage the GPU renderer draws, a draw into bitmap data still draws into the bitmap: the renderer
// draws the stage, not the draw.
TEST(BitmapDrawing, ADrawOnAGpuStageDrawsIntoTheBitmapNotThroughTheStagesRenderer)
{
    DrawnStage s;
    const std::vector<uint32_t> stage = s.frame();
    RecordingGpu gpu;
    s.list().gpuRenderer = &gpu;
    SObject& group = *s.at(1);
    const std::vector<uint32_t> drawn = s.drawn(group, group.matrix);
    s.list().gpuRenderer = nullptr;
    EXPECT_TRUE(gpu.drawn.empty());
    EXPECT_LE(largestDifference(drawn, stage), 1);
}

// A turned card in a sprite scrolled by (10, 5) pixels, whose rectangle of 60 x 30 pixels cuts the card, inside a
// tilted 3-D layer; flattened, the layer holds the card in its rendering.
struct ScrolledBetweenThreeDLayers : DrawnStage {
    ScrolledBetweenThreeDLayers(bool scrolled, bool flattened)
        : DrawnStage(describedMovie("version 10\nstage 200 200\n" + cardSprite +
                                    "sprite scroller\n  place card 1\n  showframe\nend\n"
                                    "sprite holder\n  place scroller 1 at 200 100\n  showframe\nend\n"
                                    "sprite group\n  place holder 1\n  showframe\nend\nplace group 1 at 0 0\nshowframe\n"))
    {
        SObject* holder = at(1)->firstChild;
        SObject* scroller = holder->firstChild;
        turnCardInTiltedHolder(*this, *holder, scroller->firstChild);
        if (scrolled)
            setScrollRect(scroller, 10, 5, 60, 30);
        if (flattened)
            glow(holder);
    }
};

// A 3-D layer inside another, a scrolled sprite between them, is cut by the sprite's rectangle in a draw into
// bitmap data as on the stage: the rectangle seen through the draw's perspective, which a draw moved by whole
// pixels moves with it, so that the picture moves as a whole; in the outer layer's flat rendering too.
TEST(BitmapDrawing, AThreeDLayerUnderAScrolledSpriteInAnotherIsCutByItsRectangleAsOnTheStage)
{
    struct Case {
        const char* what;
        bool flattened;
        int32_t dx, dy;  // pixels
    };
    for (const Case& c : {Case{"at its stage place", false, 0, 0}, Case{"moved", false, 30, 20},
                          Case{"flattened", true, 0, 0}, Case{"flattened, moved", true, 30, 20}}) {
        SCOPED_TRACE(c.what);
        ScrolledBetweenThreeDLayers s(true, c.flattened), uncut(false, c.flattened);
        const std::vector<uint32_t> stage = s.frame();
        ASSERT_GT(pixelsApart(stage, uncut.frame()), 200) << "the rectangle cuts the card on the stage";
        const std::vector<uint32_t> drawn = s.drawn(*s.at(1), MATRIX::translation(c.dx * 20, c.dy * 20, false));
        std::vector<uint32_t> moved, shown;
        for (int32_t y = 0; y + c.dy < 200; ++y) {
            for (int32_t x = 0; x + c.dx < 200; ++x) {
                moved.push_back(stage[size_t(y * 200 + x)]);
                shown.push_back(drawn[size_t((y + c.dy) * 200 + x + c.dx)]);
            }
        }
        EXPECT_GT(std::count_if(shown.begin(), shown.end(), [](uint32_t p) { return p != 0; }), 500);
        // Where the card's edges meet the rectangle's the two coverages round a level or two apart; a flattened
        // layer's glow is as far apart without the rectangle.
        EXPECT_LE(largestDifference(shown, moved), 3);
        s.list().invalidateAll();
        EXPECT_EQ(s.frame(), stage);
    }
}

// An object is drawn at the draw matrix alone, its own place and scale left out; nothing drawn leaves
// the bitmap as it was.
TEST(BitmapDrawing, AnObjectStandsAtTheDrawMatrixAloneAndEmptyBoundsChangeNothing)
{
    DrawnStage s;
    SObject* box = s.child(1);
    const std::vector<uint32_t> placed = s.drawn(*box, MATRIX::translation(200, 200, true));
    EXPECT_EQ(placed[10 * 200 + 9], 0u);
    EXPECT_NE(placed[10 * 200 + 10], 0u);
    EXPECT_NE(placed[29 * 200 + 29], 0u);
    EXPECT_EQ(placed[30 * 200 + 30], 0u) << "20 pixels wide, not scaled by 4";

    SObject empty;
    render::PlayerBitmapData& bitmap = s.bitmaps.make(4, 4, true, 0x80FF0000);
    const uint32_t before = bitmap.pixelRow(2)[2];
    render::PlayerBitmapData::ObjectDraw draw;
    draw.clip = {0, 4, 0, 4};
    bitmap.drawObject(empty, s.list(), draw, s.access, nullptr, s.violation);
    EXPECT_EQ(bitmap.pixelRow(2)[2], before);
}

// The player's draw nesting is entered once for a draw and left after it; a draw started while another
// renders (here from the size check of a cached layer the outer draw meets) stays inside the outer one.
TEST(BitmapDrawing, ANestedDrawDoesNotNestTwice)
{
    struct NestingRules : codecs::PlayerRules {
        DrawnStage& stage;
        mutable std::vector<int32_t> seen;
        mutable bool nested = false;

        explicit NestingRules(DrawnStage& s) : PlayerRules(10), stage(s) {}
        bool isBitmapSizeAllowed(int32_t width, int32_t height) const override
        {
            seen.push_back(stage.player.tree.drawNesting());
            if (!nested) {
                nested = true;
                stage.drawn(*stage.at(2), MATRIX());
                seen.push_back(stage.player.tree.drawNesting());
            }
            return PlayerRules::isBitmapSizeAllowed(width, height);
        }
    };
    // Two sprites, each holding a cached box: the nested draw renders the other one.
    DrawnStage s(describedMovie("version 10\nstage 200 200\n" + boxShape + R"(sprite pair
  place box 1
  showframe
end
place pair 1 at 100 100
place pair 2 at 1000 1000
showframe
)"));
    s.player.tree.setLegacyCacheAsBitmap(s.at(1)->firstChild, true);
    s.player.tree.setLegacyCacheAsBitmap(s.at(2)->firstChild, true);
    NestingRules rules(s);
    s.player.sizeRules = &rules;
    s.drawn(*s.at(1), MATRIX());
    s.player.sizeRules = nullptr;
    EXPECT_TRUE(rules.nested);
    ASSERT_GE(rules.seen.size(), 3u) << "both draws checked their cached box";
    for (int32_t nesting : rules.seen)
        EXPECT_EQ(nesting, 1);
    EXPECT_EQ(s.player.tree.drawNesting(), 0);

    s.player.tree.adjustDrawNesting(true);
    EXPECT_EQ(s.player.tree.drawNesting(), 0) << "never below 0";
}

// A draw started while a draw of the same subtree renders builds edges of its own: the outer draw's
// edges of the box it has already met, the inner one's clip and background, stay alive for its paint,
// and both draws give the picture of a draw alone.
TEST(BitmapDrawing, ADrawInsideADrawOfTheSameSubtreeLeavesTheOuterDrawsEdgesAlone)
{
    struct NestingRules : codecs::PlayerRules {
        DrawnStage& stage;
        mutable std::vector<uint32_t> inner;

        explicit NestingRules(DrawnStage& s) : PlayerRules(10), stage(s) {}
        bool isBitmapSizeAllowed(int32_t width, int32_t height) const override
        {
            if (inner.empty()) {
                inner.push_back(0);
                inner = stage.drawn(*stage.at(1), MATRIX());
            }
            return PlayerRules::isBitmapSizeAllowed(width, height);
        }
    };
    // A plain box met first, a scrolled box with a background, and a cached box whose size check starts
    // the inner draw.
    DrawnStage s(describedMovie("version 10\nstage 200 200\n" + boxShape + R"(sprite trio
  place box 1
  place box 2 at 500 0
  place box 3 at 1000 0
  showframe
end
place trio 1 at 100 100
showframe
)"));
    SObject* scrolled = s.at(1)->firstChild->nextSibling;
    scrolled->set3DLayer(std::make_unique<display::RenderRoot>(scrolled->displayList()));
    display::RenderRoot& root = *scrolled->layer();
    root.options.flags |= display::RenderRoot::ScrollRect | display::RenderRoot::OpaqueBackground;
    root.options.background = 0x00ff00;
    root.options.scrollX = 100;
    root.options.scrollWidth = 200;
    root.options.scrollHeight = 300;
    scrolled->modified(SObject::Changed);
    s.player.tree.setLegacyCacheAsBitmap(scrolled->nextSibling, true);
    const std::vector<uint32_t> alone = s.drawn(*s.at(1), MATRIX());
    ASSERT_NE(std::count(alone.begin(), alone.end(), 0u), ptrdiff_t(alone.size()));

    NestingRules rules(s);
    s.player.sizeRules = &rules;
    const std::vector<uint32_t> outer = s.drawn(*s.at(1), MATRIX());
    s.player.sizeRules = nullptr;
    ASSERT_EQ(rules.inner.size(), alone.size()) << "the inner draw ran";
    EXPECT_EQ(rules.inner, alone);
    EXPECT_EQ(outer, alone);
}

// A draw started while a cached layer renders its subtree for another draw renders that layer apart:
// the rendering under way keeps its surface, whether the inner draw renders the layer again or the size
// rule refuses the layer there, and both draws give the picture of a draw alone.
TEST(BitmapDrawing, ADrawInsideALayerBeingRenderedRendersThatLayerApart)
{
    struct NestingRules : codecs::PlayerRules {
        DrawnStage& stage;
        MATRIX matrix;
        bool nests = false;
        bool refusesInner = false;
        mutable bool inside = false;
        mutable std::vector<uint32_t> inner;

        NestingRules(DrawnStage& s, const MATRIX& m) : PlayerRules(10), stage(s), matrix(m) {}
        bool isBitmapSizeAllowed(int32_t width, int32_t height) const override
        {
            const render::LayerCache* rendering = layerCacheOf(stage.at(1));
            if (nests && inner.empty() && rendering && rendering->busy) {
                inner.push_back(0);
                inside = true;
                inner = stage.drawn(*stage.list().root(), matrix);
                inside = false;
            }
            return !(inside && refusesInner) && PlayerRules::isBitmapSizeAllowed(width, height);
        }
    };
    DrawnStage s(describedMovie("version 10\nstage 200 200\n" + boxShape + R"(sprite pair
  place box 1
  place box 2 at 600 0
  showframe
end
place pair 1 at 100 100
showframe
)"));
    s.player.tree.setLegacyCacheAsBitmap(s.at(1), true);
    s.player.tree.setLegacyCacheAsBitmap(s.at(1)->firstChild->nextSibling, true);
    MATRIX twice = MATRIX::identity(true);
    twice.setFloats(2, 0, 0, 2);
    NestingRules rules(s, twice);
    s.player.sizeRules = &rules;
    for (bool refuses : {false, true}) {
        SCOPED_TRACE(refuses ? "refused inside" : "rendered inside");
        rules.refusesInner = refuses;
        rules.nests = false;
        rules.inner.clear();
        rules.inside = true;
        const std::vector<uint32_t> innerAlone = s.drawn(*s.list().root(), twice);
        rules.inside = false;
        const std::vector<uint32_t> alone = s.drawn(*s.list().root(), MATRIX());
        ASSERT_NE(std::count(alone.begin(), alone.end(), 0u), ptrdiff_t(alone.size()));
        rules.nests = true;
        s.at(1)->layer()->needsRedraw = true;
        const std::vector<uint32_t> outer = s.drawn(*s.list().root(), MATRIX());
        ASSERT_EQ(rules.inner.size(), alone.size()) << "the inner draw ran";
        EXPECT_EQ(rules.inner, innerAlone);
        EXPECT_EQ(outer, alone);
    }
    s.player.sizeRules = nullptr;
}

} // namespace
} // namespace displaytest
