#include "tests/render/display/DrawnStage.h"

#include "display/RenderRoot.h"
#include "display/SObject.h"
#include "render/soft/filters/FilterList.h"
#include "render/soft/filters/MovieFilters.h"
#include "render/soft/filters/PlayerBlurFilter.h"
#include "render/soft/filters/ShadowFamilyFilter.h"
#include "render/soft/layers/LayerCache.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace displaytest {
namespace {

using display::RenderRoot;
using display::SObject;
using render::FilterList;
using render::PlayerFilter;

// A player whose placements get their filters from the rasterizer's filter model, as the real one.
struct FilterReadingPlayer : RecordingPlayer {
    std::unique_ptr<display::LayerFilters> readFilterList(display::SwfReader& reader) override
    {
        return render::readMovieFilterList(reader);
    }
};

using FilterStage = DrawnStage<FilterReadingPlayer>;

std::vector<uint32_t> pixels(FilterStage& s)
{
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 200; ++x)
            out.push_back(s.pixel(x, y));
    return out;
}

SObject* placed(FilterStage& s)
{
    return s.movie.displayObject()->firstChild;
}

const FilterList* filtersOf(SObject* object)
{
    const RenderRoot* root = object ? object->layer() : nullptr;
    return root ? static_cast<const FilterList*>(root->filters.get()) : nullptr;
}

// Movie filter lists (count, then id and record per filter) and the filters they stand for.
struct PlacedFilter {
    const char* name;
    const char* hex;
    std::function<std::unique_ptr<PlayerFilter>()> make;
};

const PlacedFilter placedFilters[] = {
    {"glow", "0102ffff00ff0000060000000600000322",
     [] {
         auto glow = std::make_unique<render::ShadowFamilyFilter>(PlayerFilter::Glow);
         glow->color = 0xFFFFFF00;
         glow->blurX = glow->blurY = 6;
         glow->strength = 3 * 256;
         glow->compositeSource = true;
         glow->quality = 2;
         return glow;
     }},
    {"blur", "0101000004000000020008",
     [] {
         auto blur = std::make_unique<render::PlayerBlurFilter>();
         blur->blurX = 4;
         blur->blurY = 2;
         blur->quality = 1;
         return blur;
     }},
    {"drop shadow", "01000000ff8000000400000004000080000000000500000121",
     [] {
         auto shadow = std::make_unique<render::ShadowFamilyFilter>(PlayerFilter::DropShadow);
         shadow->color = 0x800000FF;
         shadow->blurX = shadow->blurY = 4;
         shadow->angle = 0.5;
         shadow->distance = 5;
         shadow->strength = 256;
         shadow->compositeSource = true;
         shadow->quality = 1;
         return shadow;
     }},
};

// The box over pixels 100..120 of both axes.
std::string placement(const PlacedFilter& f)
{
    return std::string("place box 1 at 2000 2000 filters ") + f.hex + "\n";
}

TEST(TimelineFilters, AFilterPlacedOnTheTimelineDrawsAsTheSameFilterSetOnTheObject)
{
    for (const PlacedFilter& f : placedFilters) {
        SCOPED_TRACE(f.name);
        FilterStage timeline(boxShape + placement(f));
        const FilterList* list = filtersOf(placed(timeline));
        ASSERT_NE(list, nullptr);
        FilterList expected;
        expected.append(f.make());
        EXPECT_TRUE(list->equals(expected)) << "the record's fields reach the filter";

        FilterStage plain(boxShape + "place box 1 at 2000 2000\n");
        const std::vector<uint32_t> unfiltered = pixels(plain);
        SObject* object = placed(plain);
        object->set3DLayer(std::make_unique<RenderRoot>(object->displayList()));
        auto filters = std::make_unique<FilterList>();
        filters->append(f.make());
        object->layer()->filters = std::move(filters);
        object->layer()->options.flags |= RenderRoot::Filters;
        object->modified(SObject::Changed);
        plain.list().invalidateAll();
        plain.draw();

        const std::vector<uint32_t> drawn = pixels(timeline);
        EXPECT_NE(drawn, unfiltered);
        EXPECT_EQ(drawn, pixels(plain));
    }
}

TEST(TimelineFilters, ModificationKeepsAnEqualListAndAnEmptyListTakesTheFiltersOff)
{
    const PlacedFilter& glow = placedFilters[0];
    FilterStage s(boxShape + placement(glow) + "showframe\nmodify 1 filters " + glow.hex + "\nshowframe\nmodify 1 filters 00\nshowframe\n" +
                  "modify 1 filters 020901000004000000040008\n");
    SObject* object = placed(s);
    const FilterList* placedList = filtersOf(object);
    ASSERT_NE(placedList, nullptr);
    const std::vector<uint32_t> glowing = pixels(s);

    s.movie.gotoFrame(1);
    s.draw();
    EXPECT_EQ(filtersOf(object), placedList) << "an equal list leaves the layer's own in place";
    EXPECT_EQ(pixels(s), glowing);

    s.movie.gotoFrame(2);
    ASSERT_NE(filtersOf(object), nullptr);
    EXPECT_EQ(filtersOf(object)->count(), 0);
    // The whole stage drawn afresh, so that nothing of the earlier glow stays on the surface.
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 200; ++x)
            s.rasterizer.surface.setPixel(x, y, 0);
    s.list().invalidateAll();
    s.draw();
    FilterStage plain(boxShape + "place box 1 at 2000 2000\n");
    EXPECT_EQ(pixels(s), pixels(plain));

    // An id without a kind takes only its own byte: the blur after it is read as the list's second filter.
    s.movie.gotoFrame(3);
    ASSERT_NE(filtersOf(object), nullptr);
    ASSERT_EQ(filtersOf(object)->count(), 1);
    EXPECT_EQ(filtersOf(object)->head()->kind(), PlayerFilter::Blur);
}

TEST(TimelineFilters, AButtonStateRecordGivesItsObjectTheFilters)
{
    const PlacedFilter& glow = placedFilters[0];
    auto button = [](const std::string& options) {
        return "button lit version 2\nstate up,hit box 1" + options + "\nend\nplace lit 1 at 2000 2000\n";
    };
    FilterStage s(boxShape + button(std::string(" filters ") + glow.hex));
    SObject* child = placed(s) ? placed(s)->firstChild : nullptr;
    ASSERT_NE(child, nullptr);
    ASSERT_NE(filtersOf(child), nullptr);
    FilterList expected;
    expected.append(glow.make());
    EXPECT_TRUE(filtersOf(child)->equals(expected));

    FilterStage plain(boxShape + button(""));
    EXPECT_NE(pixels(s), pixels(plain));
}

} // namespace
} // namespace displaytest
