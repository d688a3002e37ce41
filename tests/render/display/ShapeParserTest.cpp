#include "ObservedRasterizer.h"
#include "tests/display/render/ShapeBytes.h"
#include "tests/display/RecordingPlayer.h"

#include "display/render/GradientRecord.h"
#include "display/render/RColor.h"
#include "display/render/Rasterizer.h"
#include "display/render/ShapeParser.h"

#include <gtest/gtest.h>

#include <memory>

namespace displaytest {
namespace {

struct Parsed {
    std::vector<uint8_t> bytes;
    std::unique_ptr<ShapeParser> parser;

    explicit Parsed(const ShapeBytes& source, bool alpha = false, uint8_t form = ShapeParser::LineStyle1, ScriptPlayer* movie = nullptr)
        : bytes(source.bytes())
    {
        parser = std::make_unique<ShapeParser>(nullptr, movie, bytes.data(), 0, int32_t(bytes.size()), MATRIX());
        parser->alpha = alpha;
        parser->lineStyleForm = form;
    }
    ShapeParser& operator*() { return *parser; }
    ShapeParser* operator->() { return parser.get(); }
};

TEST(ShapeParser, ExtendedFillCountIsRaisedTo255)
{
    struct Case {
        uint16_t extended;
        int32_t expected;
    };
    for (const Case c : {Case {300, 300}, Case {10, 255}}) {
        ShapeBytes b;
        b.u8(0xFF).u16(c.extended).solidFills(c.expected).u8(0).styleBits(9, 0);
        Parsed p(b);
        EXPECT_TRUE(p->readStyles()) << c.extended;
        EXPECT_EQ(p->fillCount(), c.expected);
        EXPECT_EQ(p->fillBits, 9);
        EXPECT_EQ(p->fillAt(c.expected)->layerKey, c.expected);
    }
}

TEST(ShapeParser, SolidRgbaIsPremultipliedAndTranslucent)
{
    ShapeBytes b;
    b.u8(1).u8(0).rgba(200, 100, 50, 127).u8(0).styleBits(1, 0);
    Parsed p(b, true);
    ASSERT_TRUE(p->readStyles());
    const RColor* fill = p->fillAt(1);
    EXPECT_EQ(fill->colour.r, 100);
    EXPECT_EQ(fill->colour.g, 50);
    EXPECT_EQ(fill->colour.b, 25);
    EXPECT_EQ(fill->colour.a, 127);
    EXPECT_TRUE(fill->transparent());
}

TEST(ShapeParser, RepeatingRadialGradientBecomesFocalAtZero)
{
    ShapeBytes b;
    b.u8(1).u8(0x12).identityMatrix().u8(2 << 6 | 2).u8(0).rgb(255, 0, 0).u8(255).rgb(0, 0, 255).u8(0).styleBits(1, 0);
    Parsed p(b);
    ASSERT_TRUE(p->readStyles());
    const RColor* fill = p->fillAt(1);
    EXPECT_EQ(fill->kind, RColor::kindGradient);
    EXPECT_EQ(fill->fillType, 0x13);
    EXPECT_EQ(fill->gradient.focalPoint, 0);
    EXPECT_EQ(fill->gradient.spread, GradientRecord::Repeat);
    ASSERT_EQ(fill->gradient.count, 2);
    EXPECT_EQ(fill->gradient.colors[0], 0xFF0000FFu);
    EXPECT_EQ(fill->gradient.ratios[1], 255);
    EXPECT_FALSE(fill->transparent());
}

TEST(ShapeParser, BitmapFillNamingANonBitmapPaintsOpaqueRed)
{
    RecordingPlayer player;
    ScriptPlayer movie(&player);
    movie.defineCharacter(7, SCharacter::Sound);
    movie.defineCharacter(8, SCharacter::Bitmap);
    ShapeBytes b;
    b.u8(2).u8(0x41).u16(7).identityMatrix().u8(0x43).u16(8).identityMatrix().u8(0).styleBits(2, 0);
    Parsed p(b, false, ShapeParser::LineStyle1, &movie);
    p->forceSmoothing = true;
    ASSERT_TRUE(p->readStyles());
    EXPECT_EQ(p->fillAt(1)->kind, RColor::kindSolid);
    EXPECT_EQ(p->fillAt(1)->colorARGB(), RColor::fallbackColor);
    EXPECT_EQ(p->fillAt(2)->kind, RColor::kindBitmap);
    EXPECT_EQ(p->fillAt(2)->bitmap, movie.findCharacter(8));
    EXPECT_EQ(p->fillAt(2)->fillType, 0x41) << "force smoothing clears the non-smoothed bit";
}

TEST(ShapeParser, SecondFormLineStyles)
{
    ShapeBytes b;
    b.u8(0).u8(3);
    b.u16(20).u16(0x20).u16(0x0080).rgba(0, 0, 0, 255);             // miter join, limit below 1.0
    b.u16(20).u16(0x6).rgba(0, 0, 0, 255);                          // neither direction scales
    b.u16(40).u16(0x8).u8(0).rgba(0, 255, 0, 255);                  // a fill style instead of a colour
    b.styleBits(0, 2);
    Parsed p(b, true, ShapeParser::LineStyle2);
    ASSERT_TRUE(p->readStyles());
    EXPECT_EQ(p->lineAt(1).miterLimit, 0x0100);
    EXPECT_EQ(p->lineAt(2).width, 4) << "20 twips at pixel scale 4";
    EXPECT_EQ(p->lineAt(2).miterLimit, ShapeParser::defaultMiterLimit);
    EXPECT_EQ(p->lineAt(3).colour->colorARGB(), 0xFF00FF00u);
    EXPECT_EQ(p->lineAt(3).width, 40);
    EXPECT_EQ(p->lineAt(3).colour->layerKey, 3);
}

TEST(ShapeParser, OutOfRangeFillIndexBecomesZero)
{
    for (const bool lenient : {false, true}) {
        ShapeBytes b;
        b.u8(3).solidFills(3).u8(0).styleBits(3, 0).useFills(5, 2, 3).end();
        Parsed p(b);
        p->lenient = lenient;
        ASSERT_TRUE(p->readStyles());
        ShapeParser::Edge edge;
        EXPECT_EQ(p->readRecord(edge), ShapeParser::FillStyle0 | ShapeParser::FillStyle1);
        EXPECT_EQ(p->fill0, 0);
        EXPECT_EQ(p->fill1, 2);
        EXPECT_EQ(p->error(), !lenient);
    }
}

TEST(ShapeParser, RecordsGiveDeviceEdgesAndNewStylesNumberOnward)
{
    ShapeBytes b;
    b.u8(1).solidFills(1).u8(0).styleBits(1, 0);
    b.moveTo(100, 200).line(40, 0).curve(10, 10, -10, 10);
    b.bits(0, 1).bits(ShapeParser::NewStyles, 5);
    b.writer.flushBits();
    b.u8(2).solidFills(2).u8(0).styleBits(2, 0).end();
    Parsed p(b);
    p->matrix = MATRIX::scaleFixed(0x20000, 0x20000);
    ASSERT_TRUE(p->readStyles());
    ShapeParser::Edge edge;
    EXPECT_EQ(p->readRecord(edge), ShapeParser::MoveTo);
    ASSERT_EQ(p->readRecord(edge), ShapeParser::EdgeRecord);
    EXPECT_TRUE(edge.straight);
    EXPECT_EQ(edge.start, (SPOINT {200, 400}));
    EXPECT_EQ(edge.anchor, (SPOINT {280, 400}));
    EXPECT_EQ(edge.control, (SPOINT {240, 400}));
    ASSERT_EQ(p->readRecord(edge), ShapeParser::EdgeRecord);
    EXPECT_FALSE(edge.straight);
    EXPECT_EQ(edge.control, (SPOINT {300, 420}));
    EXPECT_EQ(edge.anchor, (SPOINT {280, 440}));
    EXPECT_EQ(p->readRecord(edge), ShapeParser::NewStyles);
    EXPECT_EQ(p->fillCount(), 2);
    EXPECT_EQ(p->fillAt(2)->layerKey, 3) << "numbered after the first set";
    EXPECT_EQ(p->readRecord(edge), ShapeParser::EndRecord);
    EXPECT_FALSE(p->error());
}

TEST(ShapeParser, BadFillTypeFailsAndPreparedFillsBuildCaches)
{
    ShapeBytes bad;
    bad.u8(2).u8(0).rgb(1, 2, 3).u8(0x20).u8(0);
    Parsed p(bad);
    EXPECT_FALSE(p->readStyles());

    ShapeBytes good;
    good.u8(2).u8(0x10).identityMatrix().u8(1).u8(0).rgb(1, 2, 3).u8(0).rgb(4, 5, 6).u8(0).styleBits(2, 0);
    ObservedRasterizer rasterizer;
    Parsed q(good);
    q->rasterizer = &rasterizer;
    ASSERT_TRUE(q->readStyles());
    EXPECT_EQ(rasterizer.built.size(), 2u);
    EXPECT_TRUE(q->fillAt(1)->flags & RColor::flagPrepared);
}

TEST(ShapeParser, MorphStylesInterpolateAtTheRatio)
{
    ShapeBytes b;
    b.u8(1).u8(0).rgba(0, 0, 0, 255).rgba(200, 100, 0, 255);
    b.u8(1).u16(20).u16(60).rgba(0, 0, 0, 255).rgba(0, 0, 0, 255).styleBits(1, 1);
    for (const auto& [ratio, red, width] : {std::tuple {0, 0, 20}, std::tuple {0x8000, 100, 40}, std::tuple {65535, 200, 60}}) {
        Parsed p(b, true);
        p->ratio = ratio;
        ASSERT_TRUE(p->readMorphStyles(int32_t(p.bytes.size()))) << ratio;
        EXPECT_EQ(p->fillAt(1)->colour.r, red) << ratio;
        EXPECT_NEAR(p->lineAt(1).width, width, 1) << ratio;
    }
    Parsed early(b, true);
    EXPECT_FALSE(early->readMorphStyles(3)) << "a style after the end edges";
}

TEST(GradientTransform, ClampsStopsAndTransformsEachChannel)
{
    GradientRecord gradient;
    gradient.count = 20;
    for (int i = 0; i < GradientRecord::maxStops; ++i)
        gradient.colors[i] = 0x80402010u;
    ColorTransform ct;
    ct.flags = ColorTransform::HasMultipliers | ColorTransform::HasOffsets;
    ct.multiplier[ColorTransform::Red] = 512;
    ct.offset[ColorTransform::Green] = -100;
    ct.offset[ColorTransform::Alpha] = 300;
    applyColorTransformToGradient(ct, gradient);
    EXPECT_EQ(gradient.count, 16);
    EXPECT_EQ(gradient.colors[15], 0xFF0020FFu);

    GradientRecord untouched;
    untouched.count = 20;
    applyColorTransformToGradient(ColorTransform(), untouched);
    EXPECT_EQ(untouched.count, 20) << "an identity transform leaves the gradient alone";
}

} // namespace
} // namespace displaytest
