#include "tests/render/soft/layers/LayerStage.h"

#include "display/RenderRoot.h"
#include "display/SObject.h"
#include "render/soft/filters/FilterRects.h"
#include "render/soft/filters/ShadowFamilyFilter.h"
#include "render/soft/layers/LayerCache.h"
#include "render/soft/raster/BitmapSurface.h"
#include "render/soft/raster/PixelFormats.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace displaytest {
namespace {

using display::RenderRoot;
using display::SObject;
using display::SRECT;
using render::BitmapSurface;
using render::PlayerFilter;

// The fixture movie over a transparent stage, so that translucent filter output lands on nothing.
struct FilteredStage : LayerStage {
    FilteredStage() : LayerStage(renderMovie(10), 0, true) {}

    // Replaces the object's filters with this one (none for a null filter).
    void setFilter(SObject* object, std::unique_ptr<PlayerFilter> filter)
    {
        std::vector<std::unique_ptr<PlayerFilter>> filters;
        if (filter)
            filters.push_back(std::move(filter));
        setFilters(object, std::move(filters));
    }
};

std::unique_ptr<PlayerFilter> shadow()
{
    auto shadow = std::make_unique<render::ShadowFamilyFilter>(PlayerFilter::DropShadow);
    shadow->color = 0x800000FF;
    shadow->distance = 5;
    shadow->angle = 0.5;
    return shadow;
}

// The plain frame with the object's pixels in area replaced by the filter applied to them on their own.
std::vector<uint32_t> filteredByHand(const std::vector<uint32_t>& plain, const SRECT& area, PlayerFilter& filter)
{
    const int32_t w = render::rectWidth(area), h = render::rectHeight(area);
    BitmapSurface source(render::FormatAlpha32, w, h);
    std::vector<uint32_t> out = plain;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const size_t at = size_t(area.ymin + y) * 200 + size_t(area.xmin + x);
            source.setPixel(x, y, plain[at]);
            out[at] = 0;
        }
    const SRECT bounds{0, w, 0, h};
    SRECT grown;
    filter.growBounds(bounds, bounds, grown, 1, {});
    BitmapSurface filtered(render::FormatAlpha32, render::rectWidth(grown), render::rectHeight(grown));
    EXPECT_TRUE(filter.apply(&source, bounds, &filtered, filter.destinationIn(bounds, grown), bounds, {}, nullptr));
    for (int32_t y = 0; y < filtered.height(); ++y)
        for (int32_t x = 0; x < filtered.width(); ++x)
            out[size_t(area.ymin + grown.ymin + y) * 200 + size_t(area.xmin + grown.xmin + x)] = filtered.pixel(x, y);
    return out;
}

int32_t pixelsOutside(const std::vector<uint32_t>& frame, const SRECT& area)
{
    int32_t count = 0;
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 200; ++x) {
            const bool inside = x >= area.xmin && x < area.xmax && y >= area.ymin && y < area.ymax;
            count += !inside && frame[size_t(y) * 200 + size_t(x)] != 0;
        }
    return count;
}

TEST(FilteredLayer, DrawsTheFilterOutputInPlaceOfTheObjectAndPlainlyOnceTheFilterGoes)
{
    const std::pair<const char*, std::function<std::unique_ptr<PlayerFilter>()>> kinds[] = {
        {"glow", yellowGlowFilter}, {"blur", blurFilter}, {"drop shadow", shadow}};
    for (const auto& [name, make] : kinds) {
        SCOPED_TRACE(name);
        FilteredStage s;
        // The box at depth 6 covers pixels 50..70 of both axes; nothing else is drawn within 20 of it.
        const SRECT box{50, 70, 50, 70};
        SObject* object = s.at(6);
        const std::vector<uint32_t> plain = s.frame();
        ASSERT_EQ(plain[60 * 200 + 60], 0xFFFF0000u);
        const int32_t plainOutside = pixelsOutside(plain, SRECT{30, 90, 30, 90});

        s.setFilter(object, make());
        const std::vector<uint32_t> filtered = s.frame();
        EXPECT_GT(pixelsOutside(filtered, box), pixelsOutside(plain, box)) << "the filter paints beyond the shape";
        const std::vector<uint32_t> expected = filteredByHand(plain, SRECT{40, 80, 40, 80}, *make());
        EXPECT_EQ(filtered, expected);
        EXPECT_EQ(pixelsOutside(filtered, SRECT{30, 90, 30, 90}), plainOutside) << "nothing changes far from the object";

        s.setFilter(object, nullptr);
        EXPECT_EQ(s.frame(), plain);
    }
}

// A filter that reaches 4 pixels but never runs, as one meeting a pixel format it does not take.
class FilterThatCannotRun : public PlayerFilter {
 public:
    int32_t kind() const override { return 99; }
    void growBounds(const SRECT&, const SRECT& rect, SRECT& out, int32_t unitsPerPixel, const Scale&) const override
    {
        out = SRECT{rect.xmin - 4 * unitsPerPixel, rect.xmax + 4 * unitsPerPixel, rect.ymin - 4 * unitsPerPixel,
                    rect.ymax + 4 * unitsPerPixel};
    }
    bool apply(BitmapSurface*, const SRECT&, BitmapSurface*, const SRECT&, const SRECT&, const Scale&,
               const render::RasterServices*) override
    {
        return false;
    }
    bool applyBand(BitmapSurface&, const SRECT&, BitmapSurface&, const SRECT&, const SRECT&, const Scale&, void*,
                   const SRECT*) override
    {
        return false;
    }
    const char* scriptClassName() const override { return "skellan.filters.FilterThatCannotRun"; }
    std::unique_ptr<PlayerFilter> clone() const override { return std::make_unique<FilterThatCannotRun>(); }
    bool equals(const PlayerFilter& other) const override { return other.kind() == kind(); }
};

TEST(FilteredLayer, AFilterThatCannotRunIsPassedOverAndTheOthersStillShow)
{
    FilteredStage s;
    SObject* object = s.at(6);
    s.setFilter(object, yellowGlowFilter());
    const std::vector<uint32_t> glowing = s.frame();

    for (bool failingFirst : {true, false}) {
        SCOPED_TRACE(failingFirst ? "failing filter first" : "failing filter last");
        std::vector<std::unique_ptr<PlayerFilter>> filters;
        filters.push_back(failingFirst ? std::unique_ptr<PlayerFilter>(std::make_unique<FilterThatCannotRun>())
                                       : yellowGlowFilter());
        filters.push_back(failingFirst ? yellowGlowFilter()
                                       : std::unique_ptr<PlayerFilter>(std::make_unique<FilterThatCannotRun>()));
        setFilters(object, std::move(filters));
        EXPECT_EQ(s.frame(), glowing);
    }
}

TEST(FilteredLayer, ALayerInsideALayerIsFilteredAgainByItsParentsFilters)
{
    FilteredStage s;
    // The sprite at depth 8 holds one box over pixels 100..120; drawn normally, not multiplied.
    SObject* sprite = s.at(8);
    ASSERT_NE(sprite->firstChild, nullptr);
    sprite->setBlendMode(1);
    sprite->modified(SObject::Changed);
    const std::vector<uint32_t> plain = s.frame();
    ASSERT_EQ(plain[110 * 200 + 110], 0xFFFF0000u);

    s.setFilter(sprite->firstChild, blurFilter());
    s.setFilter(sprite, yellowGlowFilter());
    const std::vector<uint32_t> blurred = filteredByHand(plain, SRECT{90, 130, 90, 130}, *blurFilter());
    EXPECT_EQ(s.frame(), filteredByHand(blurred, SRECT{85, 135, 85, 135}, *yellowGlowFilter()));
}

TEST(FilteredLayer, RendersAgainOnlyWhenTheObjectOrItsFiltersChange)
{
    FilteredStage s;
    SObject* object = s.at(6);
    s.setFilter(object, yellowGlowFilter());
    const std::vector<uint32_t> first = s.frame();
    const render::LayerCache* cache = layerCacheOf(object);
    ASSERT_NE(cache, nullptr);
    const display::SBitmapCore* output = cache->output.get();
    ASSERT_NE(output, nullptr);

    // A repaint of the whole stage draws the kept output.
    s.list().invalidateAll();
    EXPECT_EQ(s.frame(), first);
    EXPECT_EQ(cache->output.get(), output);

    // A new filter renders again.
    s.setFilter(object, shadow());
    const std::vector<uint32_t> shadowed = s.frame();
    EXPECT_NE(shadowed, first);
    EXPECT_NE(cache->output.get(), nullptr);

    // Moving the object moves its output, leaving nothing where it was.
    display::MATRIX moved = object->matrix;
    moved.tx += 400;
    object->setMatrix(moved);
    object->modified(SObject::Changed);
    const std::vector<uint32_t> after = s.frame();
    EXPECT_EQ(after[60 * 200 + 52], 0u) << "inside the box where it was";
    EXPECT_EQ(after[60 * 200 + 80], 0xFFFF0000u) << "the box's new centre";
}

} // namespace
} // namespace displaytest
