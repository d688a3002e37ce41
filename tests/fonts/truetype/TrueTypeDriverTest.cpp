#include "FontFaceFixture.h"
#include "truetype/RecordingSink.h"

#include "fonts/scaler/OutlineSink.h"
#include "fonts/truetype/TrueTypeDriver.h"
#include "fonts/truetype/TrueTypeScaler.h"

#include <gtest/gtest.h>

#include <vector>

namespace fonts::testing {
namespace {

enum HintedGlyph : uint32_t { kWriter = 1, kReader = 2, kLooper = 3, kMover = 4, kDot = 5, kRing = 6 };

// 1000 units per em at 10 pixels: one font unit is 0.64 in 26.6.
class TrueTypeDriverTest : public FontFaceFixture
{
protected:
    ~TrueTypeDriverTest() override
    {
        if (scaler)
            scaler->release();
    }

    void open(const char* fixture)
    {
        FontFace* face = openFace(fixture);
        ASSERT_NE(face, nullptr);
        EngineError openError = 0;
        scaler = TrueTypeScaler::open(&allocator, &openError, face);
        ASSERT_NE(scaler, nullptr);
    }

    EngineError render(uint32_t glyph, RecordingSink* sink = nullptr)
    {
        RecordingSink local;
        const TrueTypeGlyphRequest request{10 << 16, 0, 0, 10 << 16, {0x10000, 0, 0, 0x10000}, 0, 0};
        return scaler->runGlyph(glyph, request, sink ? sink : &local, &advanceX, &advanceY);
    }

    // Point 0 in whole 26.6 units.
    int32_t firstPointX() const { return scaler->driver->glyphZone.x[0] >> 10; }

    TrueTypeScaler* scaler = nullptr;
    int32_t advanceX = 0, advanceY = 0;
};

TEST_F(TrueTypeDriverTest, GlyphProgramsDoNotLeaveStorageToTheNextGlyph)
{
    open("hinted.ttf");
    ASSERT_EQ(render(kWriter), 0u);
    ASSERT_EQ(render(kReader), 0u);
    EXPECT_EQ(firstPointX(), 0) << "the reader saw the writer's storage";
}

TEST_F(TrueTypeDriverTest, EmptyAndCurvedContours)
{
    open("hinted.ttf");
    RecordingSink dot;
    ASSERT_EQ(render(kDot, &dot), 0u);
    EXPECT_TRUE(dot.elements.empty());
    EXPECT_EQ(advanceX, 6 << 16);

    RecordingSink ring;
    ASSERT_EQ(render(kRing, &ring), 0u);
    EXPECT_EQ(ring.count(OutlineElement::kMove), 1);
    EXPECT_EQ(ring.count(OutlineElement::kQuadratic), 4);
    EXPECT_EQ(ring.count(OutlineElement::kLine), 0);
    const OutlineElement& last = ring.elements.back();
    EXPECT_EQ(last.pt2.x, ring.elements.front().pt1.x);
    EXPECT_EQ(last.pt2.y, ring.elements.front().pt1.y);
}

TEST_F(TrueTypeDriverTest, FontThatSpentItsBudgetRunsUnhintedAfterwards)
{
    open("hinted.ttf");
    ASSERT_EQ(render(kMover), 0u);
    const int32_t hintedX = firstPointX();
    EXPECT_EQ(hintedX, 64 + 64) << "one pixel from the program on top of the rounded 1.0";
    // The looping glyph still renders, unhinted, and marks the font.
    ASSERT_EQ(render(kLooper), 0u);
    EXPECT_TRUE(scaler->resultFlags & kGlyphProgramFailed);
    ASSERT_EQ(render(kMover), 0u);
    EXPECT_EQ(firstPointX(), 64);
}

TEST_F(TrueTypeDriverTest, OversizedInstanceMemoryRunsUnhinted)
{
    open("hinted-huge.ttf");
    ASSERT_EQ(render(kMover), 0u);
    EXPECT_EQ(firstPointX(), 64);
    EXPECT_LT(scaler->fontInstanceSize, 2u << 20);
}

TEST_F(TrueTypeDriverTest, CompatibilityModeRendersXOnlyHintingUnhinted)
{
    // The mover only hints x, which grey rendering oversamples: the driver asks for an unhinted run.
    open("hinted.ttf");
    scaler->setRenderMode(1);
    ASSERT_EQ(render(kMover), 0u);
    EXPECT_EQ(firstPointX(), 64);
}

} // namespace
} // namespace fonts::testing
