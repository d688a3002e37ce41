#include "render/soft/raster/PixelFormats.h"

#include <gtest/gtest.h>

#if RAVELMOOR_HAVE_PIXMAN
#include <pixman.h>
#endif

#include <cstdlib>

namespace render {
namespace {

struct Reference {
    uint8_t mode;
    uint8_t source[4];
    uint8_t destination[4];
    uint8_t result[4];
};

// Random premultiplied pairs, 64 per mode, with what the python transcription of the formulas gives.
const Reference references[] = {
#include "BlendReference.inc"
};

LanePixel lanes(const uint8_t p[4])
{
    return {p[0], p[1], p[2], p[3]};
}

TEST(BlendModesTest, EqualThePythonTranscriptionOnRandomPixels)
{
    ASSERT_EQ(std::size(references), 12u * 64u);
    for (const Reference& r : references) {
        const LanePixel got = blendPixel(lanes(r.source), lanes(r.destination), r.mode);
        EXPECT_EQ(got, lanes(r.result)) << "mode " << int(r.mode) << " source " << lanes(r.source).packed() << " destination "
                                        << lanes(r.destination).packed();
    }
}

#if RAVELMOOR_HAVE_PIXMAN
uint32_t pixmanBlend(pixman_op_t op, uint32_t source, uint32_t destination)
{
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, 1, 1, &source, 4);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, 1, 1, &destination, 4);
    pixman_image_composite32(op, s, nullptr, d, 0, 0, 0, 0, 0, 0, 1, 1);
    pixman_image_unref(s);
    pixman_image_unref(d);
    return destination;
}

TEST(BlendModesTest, AgreeWithinTwoWithPixmanForTheModesItShares)
{
    const std::pair<uint8_t, pixman_op_t> shared[] = {
        {BlendMultiply, PIXMAN_OP_MULTIPLY}, {BlendScreen, PIXMAN_OP_SCREEN},         {BlendLighten, PIXMAN_OP_LIGHTEN},
        {BlendDarken, PIXMAN_OP_DARKEN},     {BlendDifference, PIXMAN_OP_DIFFERENCE}, {BlendAdd, PIXMAN_OP_ADD},
        {BlendOverlay, PIXMAN_OP_OVERLAY},   {BlendHardLight, PIXMAN_OP_HARD_LIGHT},
    };
    for (const auto& [mode, op] : shared) {
        for (const Reference& r : references) {
            if (r.mode != mode)
                continue;
            const LanePixel source = lanes(r.source), destination = lanes(r.destination);
            const LanePixel expected = LanePixel::fromPacked(pixmanBlend(op, source.packed(), destination.packed()));
            const LanePixel got = blendPixel(source, destination, mode);
            for (auto lane : {&LanePixel::b, &LanePixel::g, &LanePixel::r, &LanePixel::a})
                EXPECT_LE(std::abs(int(got.*lane) - int(expected.*lane)), 2)
                    << "mode " << int(mode) << " source " << source.packed() << " destination " << destination.packed();
        }
    }
}
#endif

} // namespace
} // namespace render
