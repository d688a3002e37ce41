// Objects with a 3-D transform on the software stage: drawn, marked dirty and hit where their
// projected outline lies.
#include "tests/render/gpu/FrameComparison.h"
#include "tests/render/soft/layers/LayerStage.h"

#include "display/DisplayList.h"
#include "display/DisplayTree.h"
#include "display/Layer3DProjector.h"
#include "display/Layer3DRecord.h"
#include "display/Matrix4.h"
#include "display/PerspectiveProjection.h"
#include "display/RenderRoot.h"
#include "display/SObject.h"
#include "render/soft/geometry/StageLayer3DProjector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace displaytest {
namespace {

using display::SObject;
using display::SPOINT;

constexpr uint32_t kBackground = 0x40a060;


struct CardStage : LayerStage {
    explicit CardStage(const std::vector<uint8_t>& bytes = cardMovie()) : LayerStage(bytes, kBackground, false)
    {
        list().rootMovie = &movie;
        player.projector = &render::StageLayer3DProjector::instance();
    }
    SObject* card() { return at(1); }
    uint32_t pixel(int32_t x, int32_t y) const { return rasterizer.surface.pixel(x, y) & 0xFFFFFF; }
    std::vector<uint32_t> fullFrame()
    {
        list().invalidateAll();
        return frame();
    }
    // The card's 3-D transform replaced, as the transform natives do.
    void place3D(const float (&matrix)[16])
    {
        std::copy(matrix, matrix + 16, card()->transform3D()->matrix);
        card()->modified(SObject::Changed);
        list().calc();
    }
};

// The stage's default perspective: 55 degrees over the 200-pixel stage.
const float kFocal = float(100 / std::tan(27.5 * M_PI / 180));

// An object made 3-D without leaving its plane (z = 0) draws where it drew before, at its scale:
// only the edges, which the layer's rendering composites a second time, may differ.
TEST(ProjectedLayer, AnObjectOnThePlaneDrawsWhereItDrewFlat)
{
    const display::MATRIX placements[] = {display::MATRIX::translation(410, 1605, false), [] {
        display::MATRIX m = display::MATRIX::identity(true);
        m.set(300, 1000, 1.25, 0, 0, 1.5);
        return m;
    }()};
    for (const display::MATRIX& placement : placements) {
        CardStage flat;
        flat.card()->setMatrix(placement);
        flat.card()->modified(SObject::Changed);
        const std::vector<uint32_t> before = flat.fullFrame();
        flat.card()->make3DLayer();
        const std::vector<uint32_t> after = flat.fullFrame();
        const render::testing::FrameComparison compared = render::testing::compareInteriors(
            200, 200, [&](int x, int y) { return before[size_t(y * 200 + x)] & 0xFFFFFF; },
            [&](int x, int y) { return after[size_t(y * 200 + x)] & 0xFFFFFF; }, [](int, int) { return false; });
        EXPECT_GT(compared.compared, 35000);
        EXPECT_EQ(compared.wrong, 0);
        EXPECT_LE(largestDifference(before, after), 0xC0);
    }
}

// A glowing card made 3-D on its plane shows its glow as it did flat, beyond its own outline too, and moving
// it marks all that the glow covered and covers.
TEST(ProjectedLayer, AFilteredLayerShowsAsFarAsItsFiltersSpread)
{
    CardStage stage;
    stage.card()->setMatrix(display::MATRIX::translation(400, 1600, false));
    std::vector<std::unique_ptr<render::PlayerFilter>> filters;
    filters.push_back(yellowGlowFilter());
    setFilters(stage.card(), std::move(filters));
    const std::vector<uint32_t> flat = stage.fullFrame();
    stage.card()->make3DLayer();
    const std::vector<uint32_t> projected = stage.fullFrame();
    EXPECT_LE(largestDifference(flat, projected), 0xC0);
    // The yellow glow around the red and blue card: greener than the background, which nothing else is.
    auto glowing = [](const std::vector<uint32_t>& frame) {
        return std::count_if(frame.begin(), frame.end(), [](uint32_t c) { return ((c >> 8) & 0xFF) > 0xA8; });
    };
    EXPECT_GT(glowing(flat), 100);
    EXPECT_GE(glowing(projected), glowing(flat) * 9 / 10);

    stage.place3D({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1400, 600, 0, 1});
    const std::vector<uint32_t> dirtyOnly = stage.frame();
    EXPECT_EQ(largestDifference(dirtyOnly, stage.fullFrame()), 0);
}

// Moving a 3-D layer marks where its projected outline was and where it goes: drawing only the
// dirty areas leaves the same picture as drawing everything. The card lies closer than the stage
// plane, so that its outline reaches far beyond where it would lie flat.
TEST(ProjectedLayer, AMovedLayerLeavesNothingBehindItsProjectedOutline)
{
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    const float near[16] = {c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 600, 1200, -kFocal * 10, 1};
    float moved[16];
    std::copy(near, near + 16, moved);
    moved[12] += 700;
    moved[13] += 500;

    CardStage stage;
    stage.card()->make3DLayer(near);
    const std::vector<uint32_t> first = stage.fullFrame();
    stage.place3D(moved);
    const display::SRECT dirty = stage.list().renderRoot()->dirtyBounds;
    // The outline's area lies on whole pixels.
    const display::SRECT outline = stage.card()->layer()->layerBounds;
    const int32_t p = stage.list().pixelScale();
    EXPECT_FALSE(outline.isEmpty());
    for (int32_t edge : {outline.xmin, outline.xmax, outline.ymin, outline.ymax})
        EXPECT_EQ(edge % p, 0) << edge;
    const std::vector<uint32_t> partial = stage.frame();

    CardStage fresh;
    fresh.card()->make3DLayer(moved);
    const std::vector<uint32_t> whole = fresh.fullFrame();
    EXPECT_NE(first, whole);
    EXPECT_EQ(largestDifference(partial, whole), 0) << dirty.xmin << " " << dirty.xmax << " " << dirty.ymin << " " << dirty.ymax;
}

// A 3-D layer whose rendering the player's size rule refuses tells the debugger once, with warning 98, until
// it fits again.
TEST(ProjectedLayer, ALayerTheSizeRuleRefusesWarnsOnceUntilItFitsAgain)
{
    SideLimit rule;
    CardStage stage;
    stage.player.sizeRules = &rule;
    stage.card()->make3DLayer();
    auto warnings = [&](const char* prefix) {
        return std::count_if(stage.player.log.begin(), stage.player.log.end(),
                             [prefix](const std::string& entry) { return entry.rfind(prefix, 0) == 0; });
    };
    stage.fullFrame();
    ASSERT_EQ(warnings("warning"), 0);

    rule.side = 10;
    stage.fullFrame();
    stage.fullFrame();
    EXPECT_EQ(warnings("warning 98 "), 1);
    EXPECT_EQ(warnings("warning 99"), 0);
    rule.side = 100000;
    stage.fullFrame();
    rule.side = 10;
    stage.fullFrame();
    EXPECT_EQ(warnings("warning 98 "), 2);
}

// A turned card is hit where it is seen, not where it would lie flat; the stage behind it is hit
// where the card no longer covers it.
TEST(ProjectedLayer, HitTestsFollowTheProjectedOutline)
{
    const float turn = float(70 * M_PI / 180), c = std::cos(turn), s = std::sin(turn);
    // Where the turned card's points on the centre row land: x = 20 + c u, z = s u.
    auto turnedX = [&](float u) { return 100 + (20 + c * u - 100) * kFocal / (kFocal + s * u); };
    const int32_t border = int32_t(std::lround(turnedX(80))), right = int32_t(std::lround(turnedX(160)));
    ASSERT_LT(right + 10, 180);
    struct Case {
        const char* name;
        float matrix[16];
        std::vector<std::pair<SPOINT, int32_t>> probes;  // pixel, depth of the shape hit (0: none)
    };
    const Case cases[] = {
        {"turned", {c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 400, 1600, 0, 1},
         {{{22, 100}, 1}, {{border - 3, 100}, 1}, {{border + 3, 100}, 2}, {{right - 3, 100}, 2}, {{right + 6, 100}, 0},
          {{170, 100}, 0}}},
        {"pushed back", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 400, 1600, kFocal * 20, 1},
         {{{70, 95}, 1}, {{130, 105}, 2}, {{30, 85}, 0}, {{170, 115}, 0}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CardStage stage;
        stage.card()->make3DLayer(k.matrix);
        stage.fullFrame();
        for (const auto& [p, depth] : k.probes) {
            SObject* hit = stage.list().objectUnderPoint(p);
            EXPECT_EQ(hit ? hit->depth : 0, depth) << p.x << ", " << p.y;
            if (hit) {
                EXPECT_EQ(hit->parent, stage.card());
            }
        }
    }
}

// The card turned inside a tilted and moved holder, and the card alone with both transforms in one.
struct NestedCards {
    const float turn = float(50 * M_PI / 180), tilt = float(30 * M_PI / 180);
    // Row vectors: the card turns about y, the holder tilts about x and moves.
    const float turned[16] = {std::cos(turn), 0, std::sin(turn), 0, 0, 1, 0, 0, -std::sin(turn), 0, std::cos(turn), 0, 0, 0, 0, 1};
    const float tilted[16] = {1, 0, 0, 0, 0, std::cos(tilt), std::sin(tilt), 0, 0, -std::sin(tilt), std::cos(tilt), 0, 600, 1400, 0, 1};
    const std::vector<uint8_t> holderMovie = describedMovie("version 10\nstage 200 200\n" + cardSprite +
                                                            "sprite holder\n  place card 1\n  showframe\nend\nplace holder 1 at 0 0\nshowframe\n");

    // The holder's stage, its card placed with inner.
    std::unique_ptr<CardStage> nested(const float (&inner)[16]) const
    {
        auto stage = std::make_unique<CardStage>(holderMovie);
        SObject* holder = stage->at(1);
        holder->firstChild->make3DLayer(inner);
        holder->make3DLayer(tilted);
        return stage;
    }
    std::unique_ptr<CardStage> alone() const
    {
        display::Matrix4 card3D, holder3D, both;
        std::copy(turned, turned + 16, card3D.m);
        std::copy(tilted, tilted + 16, holder3D.m);
        display::Matrix4::multiply(both, card3D, holder3D);
        auto stage = std::make_unique<CardStage>();
        stage->card()->make3DLayer(both.m);
        return stage;
    }
};

// A 3-D layer inside another is drawn and hit through its own transform and its parent's together:
// the turned card inside the tilted holder shows and is hit as the card alone with both transforms.
// Flattened into the holder's plane it would lie square there, at the holder's origin.
TEST(ProjectedLayer, ALayerInsideAnotherIsSeenAndHitThroughBothTransforms)
{
    const NestedCards cards;
    const std::unique_ptr<CardStage> nested = cards.nested(cards.turned), alone = cards.alone();
    auto sameInteriors = [&] {
        const std::vector<uint32_t> inside = nested->fullFrame(), expected = alone->fullFrame();
        const render::testing::FrameComparison compared = render::testing::compareInteriors(
            200, 200, [&](int x, int y) { return expected[size_t(y * 200 + x)] & 0xFFFFFF; },
            [&](int x, int y) { return inside[size_t(y * 200 + x)] & 0xFFFFFF; }, [](int, int) { return false; });
        EXPECT_GT(compared.compared, 30000);
        EXPECT_EQ(compared.wrong, 0);
        EXPECT_GT(std::count_if(expected.begin(), expected.end(), [](uint32_t c) { return (c & 0xFFFFFF) != kBackground; }), 2000);
    };
    sameInteriors();
    // The holder's colour transform reaches the card inside it, once.
    display::ColorTransform half;
    half.multiplier[display::ColorTransform::Alpha] = 128;
    half.updateFlags();
    nested->at(1)->setColorTransform(half);
    alone->card()->setColorTransform(half);
    sameInteriors();

    // Probes every third pixel, from the stage and on the inner card alone at a stage point (its
    // parents lie at the stage's origin): the same half of the card is hit, or nothing; the
    // outlines' edges may round apart by a pixel.
    SObject* innerCard = nested->at(1)->firstChild;
    const int32_t p = nested->list().pixelScale();
    int32_t hits = 0, differing = 0;
    for (int32_t y = 1; y < 200; y += 3) {
        for (int32_t x = 1; x < 200; x += 3) {
            const SObject* want = alone->list().objectUnderPoint(SPOINT{x, y});
            const SObject* got = nested->list().objectUnderPoint(SPOINT{x, y});
            const SObject* direct = innerCard->hitTestCollect(nested->list().stageMatrix(), SPOINT{x * p, y * p}, nullptr, false, nullptr);
            hits += want != nullptr;
            if ((want ? want->depth : 0) != (got ? got->depth : 0) || (want ? want->depth : 0) != (direct ? direct->depth : 0)) {
                ++differing;
            } else if (got) {
                EXPECT_EQ(got->parent, innerCard);
            }
        }
    }
    EXPECT_GT(hits, 200);
    EXPECT_LE(differing, hits / 20) << "of " << hits;
}

// The inner card reaches beyond the holder's outline where its own perspective puts it: brought
// towards the eye and then turned back, drawing only the dirty areas gives the same picture as
// drawing everything.
TEST(ProjectedLayer, AMovedLayerInsideAnotherLeavesNothingBehind)
{
    const NestedCards cards;
    float nearer[16];
    std::copy(cards.turned, cards.turned + 16, nearer);
    nearer[14] = -kFocal * 10;
    const std::unique_ptr<CardStage> stage = cards.nested(nearer);
    const std::vector<uint32_t> first = stage->fullFrame();
    SObject* card = stage->at(1)->firstChild;
    std::copy(cards.turned, cards.turned + 16, card->transform3D()->matrix);
    card->modified(SObject::Changed);
    const std::vector<uint32_t> partial = stage->frame();

    const std::vector<uint32_t> whole = cards.nested(cards.turned)->fullFrame();
    EXPECT_NE(first, whole);
    EXPECT_EQ(largestDifference(partial, whole), 0);
}

// A holder's own perspective has its centre where the holder puts it: moved by whole pixels, the
// holder moves the turned card inside it by as much, its vanishing point with it; scaled, the card's
// points scale about that centre. What script set stays in the holder's record.
TEST(ProjectedLayer, AHoldersVanishingPointFollowsTheHolder)
{
    const NestedCards cards;
    const float centre[2] = {60, 50};
    auto holderStage = [&](const display::MATRIX& placement) {
        auto stage = std::make_unique<CardStage>(cards.holderMovie);
        SObject* holder = stage->at(1);
        holder->firstChild->make3DLayer(cards.turned);
        const display::PerspectiveProjection own(display::SRECT{0, 4000, 0, 4000});
        holder->setProjection(std::make_unique<display::PerspectiveProjection>(own, centre));
        holder->setMatrix(placement);
        holder->modified(SObject::Changed);
        return stage;
    };
    const std::unique_ptr<CardStage> still = holderStage(display::MATRIX::identity(false));
    const std::unique_ptr<CardStage> moved = holderStage(display::MATRIX::translation(600, 400, false));
    const std::vector<uint32_t> before = still->fullFrame(), after = moved->fullFrame();
    int32_t shown = 0, wrong = 0;
    for (int32_t y = 0; y + 20 < 200; ++y) {
        for (int32_t x = 0; x + 30 < 200; ++x) {
            const uint32_t was = before[size_t(y * 200 + x)] & 0xFFFFFF, is = after[size_t((y + 20) * 200 + x + 30)] & 0xFFFFFF;
            shown += was != kBackground;
            wrong += was != is;
        }
    }
    EXPECT_GT(shown, 2000);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(moved->at(1)->projection()->centre[0], centre[0]);
    EXPECT_EQ(moved->at(1)->projection()->centre[1], centre[1]);

    display::MATRIX twice = display::MATRIX::identity(true);
    twice.set(600, 400, 2, 0, 0, 2);
    const std::unique_ptr<CardStage> scaled = holderStage(twice);
    scaled->fullFrame();
    const render::StageLayer3DProjector& projector = render::StageLayer3DProjector::instance();
    const int32_t p = still->list().pixelScale();
    for (const SPOINT local : {SPOINT{0, 0}, SPOINT{3200, 0}, SPOINT{1600, 800}, SPOINT{3200, 800}}) {
        SPOINT near, far;
        ASSERT_TRUE(projector.devicePoint(*still->at(1)->firstChild, local, near, nullptr));
        ASSERT_TRUE(projector.devicePoint(*scaled->at(1)->firstChild, local, far, nullptr));
        // Scaled about the centre, which moves with the holder: depths, and so the perspective, stay.
        EXPECT_NEAR(far.x, 2 * near.x + 30 * p, 2) << local.x;
        EXPECT_NEAR(far.y, 2 * near.y + 20 * p, 2) << local.y;
    }
}

// A 3-D holder's filter acts on the 3-D layers inside it too: its rendering holds them as the stage
// shows them (flattened), so the turned card inside the glowing tilted holder glows as the same card,
// both transforms in one, does inside a glowing flat holder. A change of the card inside draws again
// what the kept rendering showed.
TEST(ProjectedLayer, AFilteredHoldersFilterReachesTheLayersInsideIt)
{
    const NestedCards cards;
    auto glowing = [](SObject* holder) {
        std::vector<std::unique_ptr<render::PlayerFilter>> filters;
        filters.push_back(yellowGlowFilter());
        setFilters(holder, std::move(filters));
    };
    const std::unique_ptr<CardStage> nested = cards.nested(cards.turned);
    const std::vector<uint32_t> plain = nested->fullFrame();
    glowing(nested->at(1));
    nested->list().calc();
    const std::vector<uint32_t> glow = nested->fullFrame();
    EXPECT_TRUE(nested->at(1)->transform3D()->flattened);

    display::Matrix4 card3D, holder3D, both;
    std::copy(cards.turned, cards.turned + 16, card3D.m);
    std::copy(cards.tilted, cards.tilted + 16, holder3D.m);
    display::Matrix4::multiply(both, card3D, holder3D);
    CardStage flat(cards.holderMovie);
    flat.at(1)->firstChild->make3DLayer(both.m);
    glowing(flat.at(1));
    const std::vector<uint32_t> expected = flat.fullFrame();

    int32_t ring = 0;
    for (size_t i = 0; i < plain.size(); ++i)
        ring += (plain[i] & 0xFFFFFF) == kBackground && (glow[i] & 0xFFFFFF) != kBackground;
    EXPECT_GT(ring, 500);
    EXPECT_LE(largestDifference(glow, expected), 8);

    // The card brought nearer and back: the dirty areas alone show what a whole frame shows.
    SObject* card = nested->at(1)->firstChild;
    card->transform3D()->matrix[14] = -kFocal * 10;
    card->modified(SObject::Changed);
    const std::vector<uint32_t> nearer = nested->frame();
    EXPECT_GT(largestDifference(nearer, glow), 0x80);
    std::copy(cards.turned, cards.turned + 16, card->transform3D()->matrix);
    card->modified(SObject::Changed);
    EXPECT_EQ(largestDifference(nested->frame(), glow), 0);

    // A blend mode, too, acts on the flattened rendering as a whole.
    constexpr uint8_t difference = 7;
    const std::unique_ptr<CardStage> blended = cards.nested(cards.turned);
    blended->at(1)->setBlendMode(difference);
    CardStage flatBlended(cards.holderMovie);
    flatBlended.at(1)->firstChild->make3DLayer(both.m);
    flatBlended.at(1)->setBlendMode(difference);
    const std::vector<uint32_t> shown = blended->fullFrame();
    EXPECT_TRUE(blended->at(1)->transform3D()->flattened);
    EXPECT_GT(largestDifference(shown, plain), 0x80);
    EXPECT_LE(largestDifference(shown, flatBlended.fullFrame()), 8);
}

// A 3-D holder inside another 3-D layer is flattened too when its filters or blend mode must reach the
// 3-D layers inside it: the card turned inside the leaning holder inside the tilted group shows as the
// card with the three transforms in one does inside flat holders with the same effects, whether the
// group is flattened itself or not. The dirty areas of a move of the card alone give a whole frame.
TEST(ProjectedLayer, AHolderInsideAnotherIsFlattenedForItsEffects)
{
    const NestedCards cards;
    const float lean = float(20 * M_PI / 180);
    const float leaning[16] = {1, 0, 0, 0, 0, std::cos(lean), std::sin(lean), 0, 0, -std::sin(lean), std::cos(lean), 0, 300, 100, 0, 1};
    display::Matrix4 card3D, holder3D, group3D, inHolder, all;
    std::copy(cards.turned, cards.turned + 16, card3D.m);
    std::copy(leaning, leaning + 16, holder3D.m);
    std::copy(cards.tilted, cards.tilted + 16, group3D.m);
    display::Matrix4::multiply(inHolder, card3D, holder3D);
    display::Matrix4::multiply(all, inHolder, group3D);
    const std::vector<uint8_t> movie = describedMovie("version 10\nstage 200 200\n" + cardSprite +
                                                      "sprite holder\n  place card 1\n  showframe\nend\n"
                                                      "sprite group\n  place holder 1\n  showframe\nend\n"
                                                      "place group 1 at 0 0\nshowframe\n");
    auto glowing = [](SObject* object) {
        std::vector<std::unique_ptr<render::PlayerFilter>> filters;
        filters.push_back(yellowGlowFilter());
        setFilters(object, std::move(filters));
    };
    constexpr uint8_t difference = 7;
    struct Effects {
        const char* what;
        bool glowingGroup, glowingHolder;
        uint8_t holderBlend;
    };
    for (const Effects& e : {Effects{"a glowing holder", false, true, 0}, Effects{"a glowing holder in a glowing group", true, true, 0},
                             Effects{"a blended holder", false, false, difference}}) {
        SCOPED_TRACE(e.what);
        auto withEffects = [&](CardStage& stage) {
            SObject* group = stage.at(1);
            if (e.glowingGroup)
                glowing(group);
            if (e.glowingHolder)
                glowing(group->firstChild);
            if (e.holderBlend)
                group->firstChild->setBlendMode(e.holderBlend);
            stage.list().calc();
            return stage.fullFrame();
        };
        CardStage nested(movie);
        SObject* holder = nested.at(1)->firstChild;
        SObject* card = holder->firstChild;
        card->make3DLayer(cards.turned);
        holder->make3DLayer(leaning);
        nested.at(1)->make3DLayer(cards.tilted);
        const std::vector<uint32_t> shown = withEffects(nested);
        EXPECT_TRUE(holder->transform3D()->flattened);
        CardStage flat(movie);
        flat.at(1)->firstChild->firstChild->make3DLayer(all.m);
        EXPECT_LE(largestDifference(shown, withEffects(flat)), 8);

        card->transform3D()->matrix[14] = -kFocal * 10;
        card->modified(SObject::Changed);
        EXPECT_GT(largestDifference(nested.frame(), shown), 0x40);
        std::copy(cards.turned, cards.turned + 16, card->transform3D()->matrix);
        card->modified(SObject::Changed);
        EXPECT_EQ(largestDifference(nested.frame(), shown), 0);
    }
}

// A 3-D layer inside a filtered flat holder counts where it is projected: the holder's surface takes in
// all of the card from the first frame, and a move of the card shows at once, the dirty areas alone
// giving what a whole frame gives.
TEST(ProjectedLayer, AThreeDLayerInsideAFilteredFlatHolderIsKeptWholeInItsSurface)
{
    const NestedCards cards;
    CardStage glowing(cards.holderMovie), plain(cards.holderMovie);
    for (CardStage* stage : {&glowing, &plain})
        stage->at(1)->firstChild->make3DLayer(cards.turned);
    std::vector<std::unique_ptr<render::PlayerFilter>> filters;
    filters.push_back(yellowGlowFilter());
    setFilters(glowing.at(1), std::move(filters));
    glowing.list().calc();
    // Where the plain card shows, the glowing one shows the same card.
    const std::vector<uint32_t> card = plain.fullFrame(), glow = glowing.fullFrame();
    int32_t cut = 0;
    for (size_t i = 0; i < card.size(); ++i)
        cut += (card[i] & 0xFFFFFF) != kBackground && (glow[i] & 0xFFFFFF) == kBackground;
    EXPECT_EQ(cut, 0);

    SObject* moved = glowing.at(1)->firstChild;
    moved->transform3D()->matrix[12] += 800;
    moved->transform3D()->matrix[14] = -kFocal * 8;
    moved->modified(SObject::Changed);
    const std::vector<uint32_t> dirty = glowing.frame();
    EXPECT_GT(largestDifference(dirty, glow), 0x80);
    EXPECT_EQ(largestDifference(dirty, glowing.fullFrame()), 0);
}

// A flat holder keeps no rendering of the 3-D layers inside it across a move, as their perspective comes
// from where they stand on the stage: moved by whole pixels, the holder, drawn inline, cached, filtered
// or scrolled, shows its turned card as a holder placed there from the start does, from the dirty areas
// alone and from a whole frame.
TEST(ProjectedLayer, AFlatHolderMovedShowsTheLayersInsideInTheirNewPerspective)
{
    const NestedCards cards;
    struct Case {
        const char* name;
        std::function<void(CardStage&)> makeLayer;
    };
    const Case cases[] = {
        {"inline", [](CardStage&) {}},
        {"cached", [](CardStage& stage) { stage.player.tree.setLegacyCacheAsBitmap(stage.at(1), true); }},
        {"filtered",
         [](CardStage& stage) {
             std::vector<std::unique_ptr<render::PlayerFilter>> filters;
             filters.push_back(yellowGlowFilter());
             setFilters(stage.at(1), std::move(filters));
         }},
        {"scrolled", [](CardStage& stage) { setScrollRect(stage.at(1), 5, 5, 150, 120); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto holderAt = [&](int32_t x, int32_t y) {
            auto stage = std::make_unique<CardStage>(cards.holderMovie);
            SObject* holder = stage->at(1);
            holder->firstChild->make3DLayer(cards.turned);
            holder->setMatrix(display::MATRIX::translation(x, y, false));
            holder->modified(SObject::Changed);
            c.makeLayer(*stage);
            return stage;
        };
        const std::unique_ptr<CardStage> moving = holderAt(0, 0);
        const std::vector<uint32_t> before = moving->frame();
        moving->at(1)->setMatrix(display::MATRIX::translation(1200, 600, false));
        moving->at(1)->modified(SObject::Changed);
        const std::vector<uint32_t> placed = holderAt(1200, 600)->fullFrame();
        ASSERT_GT(pixelsApart(before, placed), 1000);
        EXPECT_EQ(pixelsApart(moving->frame(), placed), 0);
        EXPECT_EQ(pixelsApart(moving->fullFrame(), placed), 0);
    }
}

// A calc step projects each 3-D layer once: the layer updates read where the bounds pass found the
// layers show, and a holder takes in the layers inside it from what they found.
TEST(ProjectedLayer, ACalcStepProjectsEachLayerOnce)
{
    struct CountingProjector : display::Layer3DProjector {
        mutable int32_t projected = 0;
        const render::StageLayer3DProjector& stage = render::StageLayer3DProjector::instance();
        display::SRECT deviceBounds(const SObject& object, const display::SRECT& content, const display::DrawSpace* draw) const override
        {
            ++projected;
            return stage.deviceBounds(object, content, draw);
        }
        bool localPoint(const SObject& object, SPOINT device, SPOINT& local) const override { return stage.localPoint(object, device, local); }
        bool devicePoint(const SObject& object, SPOINT local, SPOINT& device, const display::DrawSpace* draw) const override
        {
            return stage.devicePoint(object, local, device, draw);
        }
    };
    const NestedCards cards;
    const std::unique_ptr<CardStage> stage = cards.nested(cards.turned);
    CountingProjector counting;
    stage->player.projector = &counting;
    const std::vector<uint32_t> before = stage->fullFrame();
    SObject* card = stage->at(1)->firstChild;
    card->transform3D()->matrix[12] += 400;
    card->modified(SObject::Changed);
    counting.projected = 0;
    stage->list().calc();
    EXPECT_EQ(counting.projected, 2);
    const std::vector<uint32_t> moved = stage->frame();
    EXPECT_GT(largestDifference(moved, before), 0x80);
    EXPECT_EQ(largestDifference(moved, stage->fullFrame()), 0);
}

// A 3-D layer taken out of its 3-D holder is drawn on its own and, put back, through both transforms
// again: the holder's walk for the layers inside it finds it wherever tree edits put it.
TEST(ProjectedLayer, ALayerMovedOutOfAnotherAndBackIsDrawnWhereverItIs)
{
    const NestedCards cards;
    const std::unique_ptr<CardStage> stage = cards.nested(cards.turned);
    SObject* holder = stage->at(1);
    SObject* card = holder->firstChild;
    const std::vector<uint32_t> inside = stage->fullFrame();
    auto shown = [](const std::vector<uint32_t>& frame) {
        return std::count_if(frame.begin(), frame.end(), [](uint32_t c) { return (c & 0xFFFFFF) != kBackground; });
    };
    ASSERT_GT(shown(inside), 2000);

    ASSERT_EQ(stage->player.tree.insertChildAt(card, stage->root(), 0, false), display::DisplayTree::NoError);
    EXPECT_EQ(holder->layers3DBelow, 0);
    const std::vector<uint32_t> out = stage->fullFrame();
    EXPECT_NE(out, inside);
    EXPECT_GT(shown(out), 2000);

    ASSERT_EQ(stage->player.tree.insertChildAt(card, holder, 0, false), display::DisplayTree::NoError);
    EXPECT_EQ(holder->layers3DBelow, 1);
    EXPECT_EQ(largestDifference(stage->fullFrame(), inside), 0);
}

} // namespace
} // namespace displaytest
