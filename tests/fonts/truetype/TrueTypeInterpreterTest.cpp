#include "truetype/HintHarness.h"

#include "fonts/truetype/TrueTypeArithmetic.h"
#include "fonts/truetype/TrueTypeInterpreter.h"

#include <gtest/gtest.h>

namespace fonts::testing {
namespace {

TEST(TrueTypeInterpreter, FontProgramOnlyDefinesAndKeepsWhatCameBefore)
{
    HintHarness h;
    EXPECT_EQ(h.run(kFontProgram, hintProgram("fpgm_non_definition")), uint32_t(kHintNotADefinition));
    EXPECT_EQ(h.functions[0].program, kFontProgram);
    EXPECT_EQ(h.bottom(), 7);
    EXPECT_TRUE(h.flags & kGlobalProgramFailed);
}

TEST(TrueTypeInterpreter, BudgetsStopRunawayPrograms)
{
    HintHarness jumps;
    EXPECT_EQ(jumps.run(kControlValueProgram, hintProgram("jmpr_zero")), uint32_t(kHintJumpBudgetExhausted));
    // One offset fewer: the stack runs dry on the 10,000th jump instead.
    EXPECT_EQ(jumps.run(kControlValueProgram, hintProgram("jmpr_zero_short")), uint32_t(kHintStackUnderflow));

    HintHarness loops;
    EXPECT_EQ(loops.runWithFunctions(hintProgram("fpgm_short_body"), hintProgram("loopcall_5m")),
              uint32_t(kHintInstructionBudgetExhausted));

    HintHarness deep;
    EXPECT_EQ(deep.runWithFunctions(hintProgram("fpgm_100_functions"), hintProgram("call_0")),
              uint32_t(kHintCallsTooDeep));
    HintHarness shallower;
    EXPECT_EQ(shallower.runWithFunctions(hintProgram("fpgm_100_functions"), hintProgram("call_1")), 0u);
}

TEST(TrueTypeInterpreter, InstructionDefinitionsCannotRedefineReservedOpcodes)
{
    HintHarness defined;
    ASSERT_EQ(defined.run(kFontProgram, hintProgram("idef_91")), 0u);
    EXPECT_EQ(defined.run(kControlValueProgram, {0x91}), 0u);
    EXPECT_EQ(defined.bottom(), 42);

    HintHarness reserved;
    ASSERT_EQ(reserved.run(kFontProgram, hintProgram("idef_nround")), 0u);
    for (uint8_t opcode : {0x6C, 0x82, 0x4F, 0x7E, 0x7F})
        EXPECT_EQ(reserved.run(kControlValueProgram, {opcode}), uint32_t(kHintInvalidInstruction)) << int(opcode);
    EXPECT_EQ(reserved.run(kControlValueProgram, {0x92}), uint32_t(kHintInvalidInstruction));
}

TEST(TrueTypeInterpreter, ControlValueReadsAndRangeErrors)
{
    HintHarness h(12, 10);
    EXPECT_EQ(h.run(kControlValueProgram, hintProgram("rcvt_200")), 0u);
    EXPECT_EQ(h.bottom(), 0);
    EXPECT_EQ(h.run(kControlValueProgram, hintProgram("rcvt_300")), uint32_t(kHintCvtOutOfRange));
    EXPECT_EQ(h.run(kControlValueProgram, hintProgram("div_zero")), uint32_t(kHintDivideByZero));
    EXPECT_EQ(h.run(kControlValueProgram, {0x28}), uint32_t(kHintAdvanceOutsideGlyph));
}

TEST(TrueTypeInterpreter, RoundingStates)
{
    const struct
    {
        const char* program;
        int32_t expected;
    } cases[] = {
        {"sround_48_50", 64}, {"sround_48_20", 0}, {"sround_58_50", 80}, {"s45round_48_64", 45},
        {"rtg_70_x", 64},     {"rtg_70_y", 64},
    };
    for (const auto& c : cases) {
        HintHarness h;
        EXPECT_EQ(h.run(kGlyphProgram, hintProgram(c.program)), 0u) << c.program;
        EXPECT_EQ(h.bottom(), c.expected) << c.program;
    }
}

TEST(TrueTypeInterpreter, CompatibilityModeRoundsOversampledAxisToSixteenths)
{
    HintHarness x;
    x.setRenderingMode7();
    ASSERT_EQ(x.run(kGlyphProgram, hintProgram("rtg_70_x")), 0u);
    EXPECT_EQ(x.bottom(), 72);
    HintHarness y;
    y.setRenderingMode7();
    ASSERT_EQ(y.run(kGlyphProgram, hintProgram("rtg_70_y")), 0u);
    EXPECT_EQ(y.bottom(), 64);
}

TEST(TrueTypeInterpreter, DeltaExceptions)
{
    // ppem 9 with delta base 9: the step selects the distance in eighths of a pixel.
    HintHarness minus(9);
    ASSERT_EQ(minus.run(kGlyphProgram, hintProgram("deltap_07")), 0u);
    EXPECT_EQ(minus.glyph.x[0], -8);
    HintHarness plus(9);
    ASSERT_EQ(plus.run(kGlyphProgram, hintProgram("deltap_08")), 0u);
    EXPECT_EQ(plus.glyph.x[0], 8);
    HintHarness otherSize(10);
    ASSERT_EQ(otherSize.run(kGlyphProgram, hintProgram("deltap_08")), 0u);
    EXPECT_EQ(otherSize.glyph.x[0], 0);

    // Delta shifts outside 0..31: a larger one leaves 0 or -1 of every step, a negative one none.
    const struct
    {
        int16_t shift;
        uint8_t argument;
        int32_t dx;
    } shifts[] = {{32, 0x08, 0}, {32, 0x07, -1}, {0x7FFF, 0x00, -1}, {-1, 0x08, 64}, {-32768, 0x07, -64}};
    for (const auto& c : shifts) {
        HintHarness h(9);
        const std::vector<uint8_t> program = {0x01, 0xB8, uint8_t(uint16_t(c.shift) >> 8), uint8_t(c.shift), 0x5F,
                                              0xB2, c.argument, 0x00, 0x01, 0x5D};
        ASSERT_EQ(h.run(kGlyphProgram, program), 0u) << c.shift;
        EXPECT_EQ(h.glyph.x[0], c.dx) << c.shift << " " << int(c.argument);
    }

    // Compatibility mode: only whole-pixel deltas along y, none along the oversampled x.
    const struct
    {
        const char* program;
        int32_t dx, dy;
    } modeSeven[] = {{"deltap_y_step_1", 0, 0}, {"deltap_y_step_8", 0, 64}, {"deltap_08", 0, 0}};
    for (const auto& c : modeSeven) {
        HintHarness h(9);
        h.setRenderingMode7();
        ASSERT_EQ(h.run(kGlyphProgram, hintProgram(c.program)), 0u);
        EXPECT_EQ(h.glyph.x[0], c.dx) << c.program;
        EXPECT_EQ(h.glyph.y[0], c.dy) << c.program;
    }
}

TEST(TrueTypeInterpreter, PointMovement)
{
    HintHarness align;
    align.glyph.x[1] = 3;
    ASSERT_EQ(align.run(kGlyphProgram, hintProgram("alignpts_0_1")), 0u);
    EXPECT_EQ(align.glyph.x[0], 1);
    EXPECT_EQ(align.glyph.x[1], 1);

    // SLOOP 0 makes ALIGNRP take no point: the 9 below would be out of range.
    HintHarness sloop(12, 10, 1);
    EXPECT_EQ(sloop.run(kGlyphProgram, hintProgram("sloop_0_alignrp")), 0u);
    EXPECT_EQ(sloop.bottom(), 9);

    // One touched point shifts its whole contour.
    HintHarness iup;
    for (int i = 0; i < 4; ++i)
        iup.glyph.x[size_t(i)] = iup.glyph.originalX[size_t(i)] = 64 * i;
    ASSERT_EQ(iup.run(kGlyphProgram, hintProgram("scfs_then_iup")), 0u);
    EXPECT_EQ(iup.glyph.x[1], 128);
    EXPECT_EQ(iup.glyph.x[0], 64);
    EXPECT_EQ(iup.glyph.x[3], 256);

    HintHarness controlValueIup;
    EXPECT_EQ(controlValueIup.run(kControlValueProgram, hintProgram("iup_x")), uint32_t(kHintZoneNotAllowed));

    // The control value's sign gives way to the measured direction.
    HintHarness flip;
    flip.cvt[0] = 100;
    flip.glyph.originalX[1] = flip.glyph.x[1] = -90;
    ASSERT_EQ(flip.run(kGlyphProgram, hintProgram("mirp_auto_flip")), 0u);
    EXPECT_EQ(flip.glyph.x[1], -100);

    HintHarness coincident;
    ASSERT_EQ(coincident.run(kGlyphProgram, hintProgram("spvtl_same")), 0u);
    EXPECT_EQ(coincident.stack[0], 0x4000);
    EXPECT_EQ(coincident.stack[1], 0);

    // Parallel lines: midway between the two segment midpoints.
    HintHarness parallel(12, 10, 5);
    int32_t xs[] = {0, 100, 0, 100}, ys[] = {0, 0, 64, 64};
    for (int i = 0; i < 4; ++i) {
        parallel.glyph.x[size_t(i)] = xs[i];
        parallel.glyph.y[size_t(i)] = ys[i];
    }
    ASSERT_EQ(parallel.run(kGlyphProgram, hintProgram("isect_parallel")), 0u);
    EXPECT_EQ(parallel.glyph.x[4], 50);
    EXPECT_EQ(parallel.glyph.y[4], 32);
}

TEST(TrueTypeInterpreter, NonOversampledAxisFlag)
{
    HintHarness mono;
    ASSERT_EQ(mono.run(kGlyphProgram, hintProgram("mdap_round")), 0u);
    EXPECT_TRUE(mono.flags & kNonOversampledAxisHinted);
    HintHarness grey;
    grey.setRenderingMode7();
    ASSERT_EQ(grey.run(kGlyphProgram, hintProgram("mdap_round")), 0u);
    EXPECT_FALSE(grey.flags & kNonOversampledAxisHinted);
}

TEST(TrueTypeInterpreter, InstructControlOnlyInTheControlValueProgram)
{
    HintHarness glyph;
    ASSERT_EQ(glyph.run(kGlyphProgram, hintProgram("instctrl_1_1")), 0u);
    EXPECT_EQ(glyph.global.working.instructControl, 0);
    EXPECT_FALSE(glyph.flags & kGridFittingOff);

    HintHarness prep;
    ASSERT_EQ(prep.run(kControlValueProgram, hintProgram("instctrl_1_1")), 0u);
    EXPECT_EQ(prep.global.defaults.instructControl & 1, 1);
    EXPECT_TRUE(prep.flags & kGridFittingOff);
}

TEST(TrueTypeInterpreter, KnownControlValueTailTurnsGridFittingOffOnlyInCompatibilityMode)
{
    HintHarness grey;
    grey.setRenderingMode7();
    EXPECT_EQ(grey.run(kControlValueProgram, hintProgram("prep_s2_tail")), uint32_t(kHintCvtOutOfRange));
    EXPECT_TRUE(grey.flags & kGridFittingOff);
    HintHarness mono;
    EXPECT_EQ(mono.run(kControlValueProgram, hintProgram("prep_s2_tail")), 0u);
    EXPECT_FALSE(mono.flags & kGridFittingOff);
}

TEST(TrueTypeInterpreter, NothingRunsBelowTwoPixelsPerEm)
{
    HintHarness h(1);
    EXPECT_EQ(h.run(kControlValueProgram, hintProgram("div_zero")), 0u);
    EXPECT_EQ(h.run(kGlyphProgram, hintProgram("div_zero")), 0u);
}

TEST(TrueTypeArithmetic, UnitVectorAndFixedHelpers)
{
    const UnitVector v = unitVector(3, 4);
    EXPECT_EQ(v.x, 0x2666);
    EXPECT_EQ(v.y, 0x3333);
    EXPECT_EQ(unitVector(0, 0).x, 0x4000);
    EXPECT_EQ(mulDiv(3, 5, 2), 8);
    EXPECT_EQ(mulDiv(-3, 5, 2), -8);
    EXPECT_EQ(mul26Dot6(100000, 100000), int32_t((100000LL * 100000 + 32) >> 6));
    EXPECT_EQ(div26Dot6(1 << 30, 1), 0x7FFFFFFF);
}

TEST(TrueTypeScales, ChooseTheExactMethod)
{
    ScaleParams twelve{};
    twelve.choose(12 << 16, 2048);
    EXPECT_EQ(twelve.method, ScaleMethod::byShift);
    EXPECT_EQ(twelve.scale(2048), 768);

    ScaleParams thirteen{};
    thirteen.choose(13 << 16, 1000);
    EXPECT_EQ(thirteen.method, ScaleMethod::byDivision);
    EXPECT_EQ(thirteen.scale(-1), -thirteen.scale(1));

    ScaleParams large{};
    large.choose(0x3FF8000, 1000);
    EXPECT_EQ(large.method, ScaleMethod::byFixedMul);

    HintGlobalState g{};
    TrueTypeMatrix m = TrueTypeMatrix::identity();
    m.m[0][0] = 10 << 16;
    m.m[1][1] = 20 << 16;
    g.setTransformation(false, m, 1000, 72 << 16, 1, 1, nullptr);
    EXPECT_EQ(g.ppem(), 20);
    EXPECT_EQ(g.xStretch, 0x8000);
    EXPECT_EQ(g.yStretch, 0x10000);
    EXPECT_TRUE(g.getInfoBits & 2);
}

TEST(TrueTypeZones, AdvanceRoundingPerMode)
{
    ZoneStorage s(1 + kPhantomPointCount, 1);
    s.zone.contourCount = 1;
    HintGlobalState g{};
    TrueTypeMatrix m = TrueTypeMatrix::identity();
    m.m[0][0] = m.m[1][1] = 16 << 16;
    g.setTransformation(false, m, 2048, 72 << 16, 1, 1, nullptr);
    s.zone.setPhantomPoints(GlyphBounds{0, 0, 0, 0}, 0, 0, 1000, 0);
    s.zone.roundAdvancePoints(g, 2048, 0, 1, 1);
    EXPECT_EQ(s.x[2], 512);
    s.zone.roundAdvancePoints(g, 2048, 7, 8, 1);
    EXPECT_EQ(s.x[2], 504);
}

} // namespace
} // namespace fonts::testing
