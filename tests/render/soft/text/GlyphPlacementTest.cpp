#include "render/soft/text/GlyphPlacement.h"

#include <gtest/gtest.h>

#include <cmath>

namespace render {
namespace {

// An outline whose normalized units are pixels at size 1: scale 1, unit size 1, no offsets.
NormalizedOutline zoned(float stemX, float stemWidth, float top, float height)
{
    NormalizedOutline outline;
    outline.scale = 1;
    outline.scaledUnit = 1;
    outline.maxX = outline.maxY = 12;
    outline.zoneX = stemX;
    outline.zoneXRange = stemWidth;
    outline.zoneY = top;
    outline.zoneYRange = height;
    outline.zoneFlags = (stemX != 0 || stemWidth != 0 ? xZonePresent : 0u) | (height != 0 ? yZonePresent : 0u);
    outline.elements = {{OutlineElement::Move, 0, 0, 0, 0}, {OutlineElement::Line, 12, 12, 0, 0}};
    return outline;
}

PlacementParameters at(float penX, float penY, int32_t mode, int32_t fitting)
{
    PlacementParameters parameters;
    parameters.penX = penX;
    parameters.penY = penY;
    parameters.size = 1;
    parameters.mode = mode;
    parameters.fitting = fitting;
    return parameters;
}

struct Placed {
    GlyphRenderParameters render;
    ImagePlacement image;
    PlacementShifts shifts;
    PlacementRecord record;
};

Placed place(const NormalizedOutline& outline, const PlacementParameters& parameters, bool centre = false)
{
    Placed placed;
    placeGlyph(&outline, parameters, placed.render, placed.image, placed.shifts, &placed.record, centre);
    return placed;
}

TEST(GlyphPlacementTest, StemsAndHeightsAreFittedToWholePixelsOrThirds)
{
    struct Case {
        int32_t mode;
        int32_t fitting;
        float stem;
        float height;
        float fittedStem;
        float fittedHeight;
    } cases[] = {
        {GlyphRenderParameters::Grey, PlacementParameters::WholePixels, 2.4f, 9.2f, 2, 10},
        {GlyphRenderParameters::Grey, PlacementParameters::WholePixels, 2.6f, 9.1f, 3, 9},
        {GlyphRenderParameters::HorizontalLcd, PlacementParameters::Thirds, 2.4f, 9.1f, 7.0f / 3, 9},
        {GlyphRenderParameters::Grey, PlacementParameters::Thirds, 2.4f, 9.1f, 7.0f / 3, 9},
        {GlyphRenderParameters::VerticalLcd, PlacementParameters::Thirds, 2.4f, 9.2f, 2, 28.0f / 3},
        {GlyphRenderParameters::Grey, PlacementParameters::NoFitting, 2.4f, 9.2f, 2.4f, 9.2f},
        {GlyphRenderParameters::Grey, PlacementParameters::HintOutline, 2.4f, 9.2f, 2.4f, 9.2f},
    };
    for (const Case& c : cases) {
        const Placed placed = place(zoned(1, c.stem, 0, c.height), at(0, 0, c.mode, c.fitting));
        EXPECT_NEAR(placed.render.a * c.stem, c.fittedStem, 1e-5f) << c.mode << "/" << c.fitting;
        EXPECT_NEAR(placed.render.d * c.height, c.fittedHeight, 1e-5f) << c.mode << "/" << c.fitting;
        EXPECT_EQ(placed.render.hinting, c.fitting);
        EXPECT_FLOAT_EQ(placed.shifts.unfittedXSize, 1);
        EXPECT_FLOAT_EQ(placed.shifts.fittedXSize, placed.render.a);
    }
}

TEST(GlyphPlacementTest, StemsLandJustInsideAPixelOrOnItsCentre)
{
    // The stem lies at 3.2 pixels: it moves to 3.495, or with centred pixels (pen at 0.5) to 3.5.
    const NormalizedOutline outline = zoned(3.2f, 0, 0, 0);
    for (bool centre : {false, true}) {
        const Placed placed = place(outline, at(centre ? 0.5f : 0, 0, GlyphRenderParameters::Grey, 1), centre);
        const float stem = float(placed.image.originX) + placed.render.tx + placed.render.a * 3.2f;
        EXPECT_NEAR(stem, centre ? 3.5f : 3.495f, 1e-5f);
        EXPECT_NEAR(placed.shifts.xShift, centre ? 0.3f : 0.295f, 1e-5f);
        EXPECT_EQ(placed.image.phase, 1);
    }

    // Under thirds a shift of -0.3 becomes +1/30 with the next third's phase, one of +0.2 -2/15.
    Placed placed = place(zoned(3.795f, 0, 0, 0), at(0, 0, GlyphRenderParameters::HorizontalLcd, 2));
    EXPECT_NEAR(placed.shifts.xShift, 1.0f / 30, 1e-5f);
    EXPECT_EQ(placed.image.phase, 2);
    placed = place(zoned(3.295f, 0, 0, 0), at(0, 0, GlyphRenderParameters::HorizontalLcd, 2));
    EXPECT_NEAR(placed.shifts.xShift, 0.2f - 1.0f / 3, 1e-5f);
    EXPECT_EQ(placed.image.phase, 0);
}

TEST(GlyphPlacementTest, ResolutionAndRotation)
{
    PlacementParameters parameters = at(0, 0, GlyphRenderParameters::Grey, 1);
    parameters.size = 6;
    parameters.resolution = 144;
    const NormalizedOutline outline = zoned(1, 2.4f, 0, 9.2f);
    const Placed doubled = place(outline, parameters);
    parameters.size = 12;
    parameters.resolution = 72;
    const Placed twelve = place(outline, parameters);
    EXPECT_NEAR(doubled.render.a, twelve.render.a, 1e-5f);
    EXPECT_NEAR(doubled.render.hintingParameter, 12, 1e-4f);

    // A turned glyph is never fitted and never hinted; it turns about the rotation centre.
    parameters.rotation = float(M_PI / 6);
    parameters.size = 10;
    const Placed turned = place(outline, parameters);
    EXPECT_EQ(turned.render.hinting, 0);
    EXPECT_EQ(turned.record.flags & (PlacementRecord::Fitted | PlacementRecord::XZoneUsed), 0u);
    EXPECT_NEAR(turned.render.a, 8.660254f, 1e-4f);
    EXPECT_NEAR(turned.render.b, -5, 1e-4f);
    EXPECT_NEAR(turned.render.c, 5, 1e-4f);
    // The turned unit square spans -5..8.66 across and 0..13.66 down.
    EXPECT_EQ(turned.image.width, 14);
    EXPECT_EQ(turned.image.height, 14);

    Placed none;
    placeGlyph(nullptr, parameters, none.render, none.image, none.shifts, nullptr, false);
    EXPECT_EQ(none.image.width, 0);
}

TEST(GlyphPlacementTest, APlacedGlyphIsPlacedAgainAtAnotherPenAsIfFittedThere)
{
    const NormalizedOutline outline = zoned(2.1f, 1.3f, 0.4f, 7.7f);
    for (int32_t mode : {int32_t(GlyphRenderParameters::Grey), int32_t(GlyphRenderParameters::HorizontalLcd)}) {
        PlacementParameters first = at(10.2f, 4.7f, mode, 2);
        first.size = 1.7f;
        const Placed placed = place(outline, first);
        EXPECT_NE(placed.record.flags & PlacementRecord::XZoneUsed, 0u);
        for (float penX : {0.0f, 3.3f, 17.71f, -4.6f}) {
            PlacementParameters moved = first;
            moved.penX = penX;
            moved.penY = penX / 2;
            const Placed fresh = place(outline, moved);
            ImagePlacement image = placed.image;
            PlacementShifts shifts;
            replaceGlyph(moved, placed.record, image, shifts, false);
            EXPECT_EQ(image.originX, fresh.image.originX) << penX;
            EXPECT_EQ(image.originY, fresh.image.originY) << penX;
            EXPECT_EQ(image.phase, fresh.image.phase) << penX;
            EXPECT_FLOAT_EQ(shifts.xShift, fresh.shifts.xShift) << penX;
            EXPECT_FLOAT_EQ(shifts.fittedYSize, fresh.shifts.fittedYSize);
        }
    }
}

TEST(GlyphPlacementTest, PensBeyondTheIntegerRangeOrNaNPlaceAtDefinedPixels)
{
    const NormalizedOutline outline = zoned(1, 2.4f, 0, 9.2f);
    // An infinite pen fitted to the grid loses its position (infinity less itself) and lands on 0.
    const struct {
        float pen;
        int32_t origin[2];
    } cases[] = {{std::nanf(""), {0, 0}},
                 {3e9f, {INT32_MAX, INT32_MAX}},
                 {-3e9f, {INT32_MIN, INT32_MIN}},
                 {HUGE_VALF, {INT32_MAX, 0}}};
    for (const auto& c : cases) {
        for (int32_t fitting : {0, 1}) {
            const Placed placed = place(outline, at(c.pen, c.pen, GlyphRenderParameters::Grey, fitting));
            EXPECT_EQ(placed.image.originX, c.origin[fitting]) << c.pen << " fitting " << fitting;
            EXPECT_EQ(placed.image.originY, c.origin[fitting]) << c.pen << " fitting " << fitting;
        }
    }
}

} // namespace
} // namespace render
