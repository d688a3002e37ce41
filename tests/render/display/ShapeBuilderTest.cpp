#include "display/CurveSegment.h"
#include "display/render/GradientRecord.h"
#include "display/render/REdge.h"
#include "display/render/RenderPass.h"
#include "display/render/RenderTransform.h"
#include "display/render/ShapeBuilder.h"

#include "RenderFixtures.h"
#include "tests/display/MovieFixtures.h"
#include "tests/display/RecordingPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace displaytest {
namespace {

TEST(ShapeBuilder, LineBoundsByContentVersion)
{
    RecordingPlayer player;
    ScriptPlayer movie(&player);
    player.root = &movie;
    MovieWriter writer(7);
    writer.setFrameRect(0, 2000, 0, 2000);
    writer.showFrame();
    writer.end();
    deliver(movie, writer.build(MovieWriter::Compression::None));
    SObject legacyObject;
    legacyObject.timeline = &movie;
    ASSERT_EQ(legacyObject.swfVersion(), 7);

    ShapeBuilder legacy;
    legacy.notifyChanges = false;
    ShapeBuilder modern;
    for (auto [b, obj] : {std::pair {&legacy, &legacyObject}, std::pair {&modern, (SObject*)nullptr}}) {
        b->lineStyle(obj, 5, 0, false, 0, 0, 100);
        b->moveTo(obj, 0, 0);
        b->lineTo(obj, 1000, 0);
    }
    EXPECT_EQ(legacy.strokeBounds, (SRECT {-100, 1100, -100, 100})) << "the full width on every side";
    EXPECT_EQ(legacy.edgeBounds, legacy.strokeBounds);
    EXPECT_EQ(legacy.bounds(&legacyObject, false), legacy.strokeBounds);
    EXPECT_EQ(modern.edgeBounds, (SRECT {0, 1000, 0, 0}));
    EXPECT_EQ(modern.strokeBounds, (SRECT {-50, 1050, -50, 50}));
    EXPECT_EQ(modern.bounds(nullptr, false), modern.edgeBounds);
    EXPECT_FALSE(modern.boundsDirty);
}

TEST(ShapeBuilder, MiterLimitGrowsStrokeBoundsAndMarksThemForRecomputation)
{
    ShapeBuilder b;
    b.lineStyle(nullptr, 5, 0, false, ShapeBuilder::JointMiter, 768, 100);
    b.lineTo(nullptr, 0, 100);
    EXPECT_EQ(b.strokeBounds, (SRECT {-200, 200, -200, 300}));
    EXPECT_TRUE(b.boundsDirty);
    EXPECT_EQ(b.maxMiterLimit, 768);
}

TEST(ShapeBuilder, StoredLineStyleAndFillFields)
{
    ShapeBuilder b;
    b.lineStyle(nullptr, 300, 0x123456, false, ShapeBuilder::JointBevel, 900, 150);
    b.beginFill(nullptr, 0xff00ff, false, 50);
    const uint8_t* style = b.firstCommand();
    ASSERT_EQ(ShapeBuilder::kindOf(style), ShapeBuilder::LineStyle);
    EXPECT_EQ(ShapeBuilder::readI16(style, 8), 5100) << "256 pixels and wider store 5100 twips";
    EXPECT_EQ(ShapeBuilder::readI16(style, 4), 0) << "no miter limit without a miter joint";
    EXPECT_EQ(ShapeBuilder::readI16(style, 10), 25500);
    const uint8_t* fill = b.nextCommand(style);
    ASSERT_EQ(ShapeBuilder::kindOf(fill), ShapeBuilder::SolidFill);
    EXPECT_EQ(ShapeBuilder::readI16(fill, 6), 12750);
    EXPECT_EQ(ShapeBuilder::readI32(fill, 8), 0xff00ff);
    EXPECT_EQ(b.nextCommand(fill), nullptr);
}

TEST(ShapeBuilder, GradientFillLimitsAndCopiesOwnData)
{
    int32_t ratios[17];
    double alphas[17];
    uint32_t colours[17];
    for (int i = 0; i < 17; ++i) {
        ratios[i] = i * 15;
        alphas[i] = 100;
        colours[i] = 0x112233;
    }
    ShapeBuilder b;
    EXPECT_FALSE(b.beginGradientFill(nullptr, true, 17, ratios, alphas, colours, MATRIX(), 0, false));
    ratios[1] = 256;
    EXPECT_FALSE(b.beginGradientFill(nullptr, true, 2, ratios, alphas, colours, MATRIX(), 0, false));
    EXPECT_EQ(b.count, 0u);
    ratios[1] = 255;
    alphas[0] = 150;
    ASSERT_TRUE(b.beginGradientFill(nullptr, false, 2, ratios, alphas, colours, MATRIX::translation(5, 6, false), ShapeBuilder::Repeat, false));
    auto copy = b.copy(nullptr);
    b.clear(nullptr);
    const uint8_t* command = copy->firstCommand();
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(ShapeBuilder::matrixOf(command)->tx, 5);
    const GradientRecord* gradient = ShapeBuilder::gradientOf(command);
    EXPECT_EQ(gradient->count, 2);
    EXPECT_EQ(gradient->colors[0], 0x112233FFu) << "alpha clamped to 100";
    EXPECT_EQ(gradient->spread, GradientRecord::Repeat);
}

TEST(ShapeBuilder, GrowsByHalfKeepingEarlierCommands)
{
    ShapeBuilder b;
    for (int i = 0; i < 93; ++i)
        b.lineTo(nullptr, i, i);
    EXPECT_EQ(b.capacityWords(), ShapeBuilder::firstCapacityWords);
    EXPECT_EQ(b.usedWords(), 279u);
    b.moveTo(nullptr, -1, -1);
    EXPECT_EQ(b.capacityWords(), 420u);
    int i = 0;
    for (const uint8_t* c = b.firstCommand(); c; c = b.nextCommand(c), ++i) {
        if (i < 93) {
            EXPECT_EQ(ShapeBuilder::readI32(c, 4), i);
        }
    }
    EXPECT_EQ(i, 94);
    b.clear(nullptr);
    EXPECT_EQ(b.firstCommand(), nullptr);
    EXPECT_EQ(b.capacityWords(), 420u) << "clear keeps the storage";
}

TEST(ShapeBuilder, CubicBoundsReachTheCurvesExtremes)
{
    ShapeBuilder b;
    b.cubicCurveTo(nullptr, 0, 400, 1000, 400, 1000, 0);
    EXPECT_EQ(b.edgeBounds, (SRECT {0, 1000, 0, 300}));
}

TEST(CurveSegment, BoundsSplitsAndMeasures)
{
    CurveSegment c;
    c.setCurve({0, 0}, {50, 100}, {100, 0});
    EXPECT_EQ(c.hullBounds(), (SRECT {0, 100, 0, 100}));
    EXPECT_EQ(c.tightBounds(), (SRECT {0, 100, 0, 50}));
    EXPECT_EQ(c.flatness(), 100);
    EXPECT_TRUE(c.needsSplit());
    CurveSegment first, second;
    c.splitHalf(first, second);
    EXPECT_EQ(first.anchor2, (SPOINT {50, 50}));
    EXPECT_EQ(second.control, (SPOINT {75, 50}));
    c.splitAt(0x4000, first, second);
    EXPECT_EQ(first.anchor2, (SPOINT {26, 38})) << "each interpolation rounds";
    EXPECT_EQ(c.rayCrossings({-10, 20}), 0) << "outside the hull the chord decides: same parity and winding as two";
    EXPECT_EQ(c.rayCrossings({50, 20}), 1);
    EXPECT_EQ(c.rayCrossings({-10, 60}), 0);
    CurveSegment line;
    line.setLine({0, 0}, {11, 0});
    EXPECT_EQ(line.control, (SPOINT {5, 0}));
    EXPECT_EQ(line.flatness(), 0);
    EXPECT_EQ(line.reversedCopy().anchor1, (SPOINT {11, 0}));
}

} // namespace
} // namespace displaytest

namespace displaytest {
namespace {

TEST(ShapeBuilderDraw, FillsStrokesAndClosingEdges)
{
    RenderStage s;
    SObject* sprite = s.at(8);
    ShapeBuilder& g = sprite->graphics();
    g.beginFill(sprite, 0x00ff00, false, 50);
    g.lineStyle(sprite, 2, 0x0000ff, false, 0, 0, 100);
    g.moveTo(sprite, 0, 0);
    g.lineTo(sprite, 200, 0);
    g.lineTo(sprite, 200, 200);
    g.cubicCurveTo(sprite, 150, 300, 50, 300, 0, 200);
    g.endFill(sprite);
    g.lineStyle(sprite, 0, 0, true, 0, 0, 100);
    g.moveTo(sprite, 1000, 1000);
    g.lineTo(sprite, 1000, 1200);

    RenderTransform rt;
    sprite->freeOwnRenderCache();
    sprite->buildAndDraw(rt, 0, 0);
    ASSERT_EQ(s.rasterizer.strokes.size(), 1u) << "no stroke after a noStroke line style";
    const RecordedStroke& stroke = *s.rasterizer.strokes[0];
    EXPECT_EQ(stroke.width, 40);
    EXPECT_GE(stroke.segments.size(), 3u) << "the cubic becomes quadratics";
    EXPECT_EQ(stroke.fill->colorARGB(), 0xFF0000FFu);
    int fillEdges = 0, verticalAtZero = 0;
    for (const REdge* e = sprite->edges; e; e = e->next) {
        if (e->fill1 && e->fill1->kind == RColor::kindSolid && e->fill1 != stroke.fill) {
            ++fillEdges;
            EXPECT_TRUE(e->fill1->transparent());
            verticalAtZero += e->isLine && e->x0 == 0 && e->x1 == 0;
        }
    }
    EXPECT_GE(fillEdges, 3);
    EXPECT_EQ(verticalAtZero, 1) << "the open contour is closed back to its start";
    EXPECT_EQ(s.rasterizer.built.size(), 2u) << "the fill and the stroked line style; a noStroke style makes no colour";
}

TEST(ShapeBuilderDraw, ExactBoundsOfAMiteredSquareLieHalfTheWidthOutside)
{
    RenderStage s;
    SObject* sprite = s.at(8);
    ShapeBuilder& g = sprite->graphics();
    g.lineStyle(sprite, 1, 0, false, ShapeBuilder::JointMiter, 3, 100);
    g.moveTo(sprite, 0, 0);
    g.lineTo(sprite, 100, 0);
    g.lineTo(sprite, 100, 100);
    g.lineTo(sprite, 0, 100);
    g.lineTo(sprite, 0, 0);
    ASSERT_TRUE(g.boundsDirty);
    REdge* const edges = sprite->edges;
    EXPECT_EQ(g.bounds(sprite, true), (SRECT {-10, 110, -10, 110}));
    EXPECT_FALSE(g.boundsDirty);
    EXPECT_EQ(sprite->edges, edges) << "the object's own drawing is kept";
}

} // namespace
} // namespace displaytest

namespace displaytest {
namespace {

TEST(ShapeBuilderDraw, ScaleNineGridKeepsTheCornersUnscaled)
{
    for (const bool grid : {false, true}) {
        RenderStage s;
        SObject* sprite = s.at(8);
        ShapeBuilder& g = sprite->graphics();
        g.beginFill(sprite, 0x00ff00, false, 100);
        g.moveTo(sprite, 50, 50);
        g.lineTo(sprite, 400, 50);
        g.lineTo(sprite, 400, 400);
        g.lineTo(sprite, 50, 400);
        g.endFill(sprite);
        if (grid)
            sprite->setScale9Grid({100, 300, 100, 300});
        if (sprite->matrix.isFloat())
            sprite->matrix.setFloats(2.0f, sprite->matrix.fb(), sprite->matrix.fc(), sprite->matrix.fd());
        else
            sprite->matrix.a = 0x20000;
        sprite->modified(SObject::Changed);
        s.list().calc();
        sprite->freeOwnRenderCache();
        RenderPass pass(&s.list(), &s.rasterizer, nullptr, s.list().renderRoot()->stageRect);
        RenderTransform rt;
        rt.matrix = s.list().stageMatrix();
        sprite->updateChild(pass, rt, nullptr, 0);
        ASSERT_NE(sprite->edges, nullptr);
        int32_t left = INT32_MAX, right = INT32_MIN;
        for (const REdge* e = sprite->edges; e; e = e->next) {
            left = std::min({left, e->x0, e->x1});
            right = std::max({right, e->x0, e->x1});
        }
        // The sprite stands at 2000 twips, one device unit is 5 twips: 50 twips in stay 50 wide
        // under the grid and double without it; the right side ends where the content does.
        EXPECT_EQ(left, grid ? 410 : 420) << grid;
        EXPECT_EQ(right, 560) << grid;
    }
}

TEST(ShapeBuilderDraw, GradientFillSpansTheBoxOfItsMatrix)
{
    RenderStage s;
    // The sprite stands at pixel (100, 100); drawn normally, not multiplied.
    SObject* sprite = s.at(8);
    sprite->makeAuxOwn().blendMode = 1;
    ShapeBuilder& g = sprite->graphics();
    const int32_t ratios[2] = {0, 255};
    const double alphas[2] = {100, 100};
    const uint32_t colours[2] = {0xff0000, 0x0000ff};
    // The gradient square (32768 units) onto 2000 twips, centred on the 100-pixel wide box.
    MATRIX box;
    box.a = box.d = 0x0FA0;
    box.tx = 1000;
    box.ty = 200;
    g.beginGradientFill(sprite, true, 2, ratios, alphas, colours, box, 0, false);
    g.moveTo(sprite, 0, 0);
    g.lineTo(sprite, 2000, 0);
    g.lineTo(sprite, 2000, 400);
    g.lineTo(sprite, 0, 400);
    g.endFill(sprite);
    s.list().invalidateAll();
    s.list().render();
    struct Probe {
        int32_t x;
        int32_t red, blue;
    };
    for (const Probe p : {Probe {101, 255, 0}, Probe {125, 192, 63}, Probe {150, 128, 127}, Probe {198, 5, 250}}) {
        const uint32_t pixel = s.rasterizer.surface.pixel(p.x, 110);
        EXPECT_NEAR(int32_t((pixel >> 16) & 0xff), p.red, 3) << p.x;
        EXPECT_NEAR(int32_t(pixel & 0xff), p.blue, 3) << p.x;
    }
}

} // namespace
} // namespace displaytest

namespace displaytest {
namespace {

// The quadratics a cubic is split into follow it: one degree-raised quadratic comes back whole, and
// every piece of an S curve far from the origin stays on the curve.
TEST(ShapeBuilderDraw, CubicsBecomeQuadraticsOnTheCurve)
{
    const float raisedX[4] = {1000, 1200, 1400, 1600};
    const float raisedY[4] = {1000, 1400, 1400, 1000};
    EXPECT_EQ(ShapeBuilder::cubicToQuadratics(raisedX, raisedY, MATRIX(), 20),
              (std::vector<SPOINT> {{1300, 1600}, {1600, 1000}}));

    const float x[4] = {4000, 9000, 1000, 6000};
    const float y[4] = {3000, 3000, 7000, 7000};
    auto cubicAt = [&](const float p[4], double t) {
        const double u = 1 - t;
        return u * u * u * p[0] + 3 * u * u * t * p[1] + 3 * u * t * t * p[2] + t * t * t * p[3];
    };
    const std::vector<SPOINT> pieces = ShapeBuilder::cubicToQuadratics(x, y, MATRIX(), 20);
    ASSERT_GE(pieces.size(), 4u);
    ASSERT_EQ(pieces.back(), (SPOINT {6000, 7000}));
    SPOINT start {4000, 3000};
    for (size_t i = 0; i + 1 < pieces.size(); i += 2) {
        const SPOINT control = pieces[i], end = pieces[i + 1];
        for (const double s : {0.25, 0.5, 0.75}) {
            const double px = (1 - s) * (1 - s) * start.x + 2 * s * (1 - s) * control.x + s * s * end.x;
            const double py = (1 - s) * (1 - s) * start.y + 2 * s * (1 - s) * control.y + s * s * end.y;
            double nearest = 1e18;
            for (int k = 0; k <= 2000; ++k) {
                const double dx = cubicAt(x, k / 2000.0) - px, dy = cubicAt(y, k / 2000.0) - py;
                nearest = std::min(nearest, dx * dx + dy * dy);
            }
            EXPECT_LT(std::sqrt(nearest), 40) << "piece " << i / 2 << " at " << s;
        }
        start = end;
    }
}

// A radial fill from the drawing API is painted by distance from its centre: points as far to the
// side as above the centre get one colour, the centre the first stop's.
TEST(ShapeBuilderDraw, RadialGradientFillsPaintRings)
{
    RenderStage s;
    SObject* sprite = s.at(8);
    sprite->makeAuxOwn().blendMode = 1;
    ShapeBuilder& g = sprite->graphics();
    const int32_t ratios[2] = {0, 255};
    const double alphas[2] = {100, 100};
    const uint32_t colours[2] = {0xff0000, 0x0000ff};
    // The gradient square onto the 100-pixel box, centred on it.
    MATRIX box;
    box.a = box.d = 0x0FA0;
    box.tx = 1000;
    box.ty = 1000;
    g.beginGradientFill(sprite, false, 2, ratios, alphas, colours, box, 0, false);
    g.moveTo(sprite, 0, 0);
    g.lineTo(sprite, 2000, 0);
    g.lineTo(sprite, 2000, 2000);
    g.lineTo(sprite, 0, 2000);
    g.endFill(sprite);
    s.list().invalidateAll();
    s.list().render();
    const uint32_t centre = s.rasterizer.surface.pixel(150, 150);
    const uint32_t left = s.rasterizer.surface.pixel(115, 150);
    const uint32_t above = s.rasterizer.surface.pixel(150, 115);
    EXPECT_GT((centre >> 16) & 0xff, 240u);
    EXPECT_GT(left & 0xff, 150u) << "70% of the radius out is mostly the last stop";
    for (const int shift : {16, 8, 0})
        EXPECT_NEAR(int32_t((left >> shift) & 0xff), int32_t((above >> shift) & 0xff), 4) << shift;
}

} // namespace
} // namespace displaytest
