#include "render/soft/filters/LegacyFilters.h"

#include "render/soft/filters/FilterList.h"
#include "render/soft/filters/PlayerBlurFilter.h"
#include "render/soft/filters/PlayerColorMatrixFilter.h"
#include "render/soft/filters/PlayerConvolutionFilter.h"
#include "render/soft/filters/PlayerDisplacementMapFilter.h"
#include "render/soft/filters/PlayerGradientFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <variant>
#include <vector>

namespace render {
namespace {

struct Point {
    double x, y;
};
using Value = std::variant<double, std::string, std::vector<double>, Point>;

struct Numbers : NumberArraySource {
    explicit Numbers(std::vector<double> values) : values(std::move(values)) {}
    int32_t length() const override { return int32_t(values.size()); }
    double numberAt(int32_t index) const override { return values[std::size_t(index)]; }
    std::vector<double> values;
};

// Arguments as a script would pass them: numbers, strings, arrays of numbers and points.
class Arguments : public LegacyArguments {
 public:
    Arguments(std::initializer_list<Value> values) : values_(values)
    {
        for (const Value& v : values_)
            arrays_.push_back(std::holds_alternative<std::vector<double>>(v) ? std::make_unique<Numbers>(std::get<2>(v)) : nullptr);
    }
    int32_t count() const override { return int32_t(values_.size()); }
    double number(int32_t i) const override
    {
        const Value& v = values_[std::size_t(i)];
        return std::holds_alternative<double>(v) ? std::get<double>(v) : std::numeric_limits<double>::quiet_NaN();
    }
    int32_t integer(int32_t i) const override
    {
        const double v = number(i);
        return std::isfinite(v) ? int32_t(int64_t(v)) : 0;
    }
    bool flag(int32_t i) const override { return number(i) != 0 && !std::isnan(number(i)); }
    std::string text(int32_t i) const override
    {
        const Value& v = values_[std::size_t(i)];
        return std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : "";
    }
    const NumberArraySource* numbers(int32_t i) const override { return arrays_[std::size_t(i)].get(); }
    bool point(int32_t i, double& x, double& y) const override
    {
        const Value& v = values_[std::size_t(i)];
        if (!std::holds_alternative<Point>(v))
            return false;
        x = std::get<Point>(v).x;
        y = std::get<Point>(v).y;
        return true;
    }
    PlayerBitmapData* bitmapData(int32_t) const override { return nullptr; }

 private:
    std::vector<Value> values_;
    std::vector<std::unique_ptr<Numbers>> arrays_;
};

template <typename Filter>
std::unique_ptr<Filter> make(int32_t kind, const Arguments& arguments)
{
    std::unique_ptr<PlayerFilter> filter = makeLegacyFilter(kind, arguments);
    EXPECT_NE(filter, nullptr);
    EXPECT_EQ(filter->kind(), kind);
    return std::unique_ptr<Filter>(static_cast<Filter*>(filter.release()));
}

TEST(LegacyFiltersTest, ShadowFamilyArgumentsConvertInConstructorOrder)
{
    auto shadow = make<ShadowFamilyFilter>(PlayerFilter::DropShadow,
                                           {5.0, -450.0, double(0x123456), 0.5, 300.0, 2.0, 1.5, 20.0, 1.0, 1.0, 1.0});
    EXPECT_EQ(shadow->distance, 5);
    EXPECT_DOUBLE_EQ(shadow->angle, -std::numbers::pi / 2) << "the remainder keeps the angle's sign";
    EXPECT_EQ(shadow->color, 0x7F123456u) << "alpha 0.5 is byte 127";
    EXPECT_EQ(shadow->blurX, 255);
    EXPECT_EQ(shadow->blurY, 2);
    EXPECT_EQ(shadow->strength, 384);
    EXPECT_EQ(shadow->quality, 15);
    EXPECT_TRUE(shadow->inner);
    EXPECT_TRUE(shadow->knockout);
    EXPECT_FALSE(shadow->compositeSource) << "hideObject hides the source";

    // The list ends at the first missing argument: the rest keep the glow's defaults.
    auto glow = make<ShadowFamilyFilter>(PlayerFilter::Glow, {double(0xFF00FF00), 2.0});
    EXPECT_EQ(glow->color, 0xFF00FF00u) << "the colour's top byte is dropped, alpha above 1 is 255";
    EXPECT_EQ(glow->blurX, 6);
    EXPECT_EQ(glow->strength, 512);
    EXPECT_TRUE(glow->compositeSource);

    auto negative = make<ShadowFamilyFilter>(PlayerFilter::Glow, {0.0, -1.0, std::nan(""), 0.0, 1e9, -4.0});
    EXPECT_EQ(negative->color >> 24, 0u);
    EXPECT_EQ(negative->blurX, 0) << "NaN blur";
    EXPECT_EQ(negative->strength, 65280);
    EXPECT_EQ(negative->quality, 0);
}

TEST(LegacyFiltersTest, BevelTypesPlaceTheEffect)
{
    const struct {
        const char* type;
        bool inner, onTop;
    } cases[] = {{"inner", true, false}, {"outer", false, false}, {"full", false, true}};
    for (const auto& c : cases) {
        auto bevel = make<ShadowFamilyFilter>(PlayerFilter::Bevel, {4.0, 45.0, double(0xFFFFFF), 1.0, double(0x000080), 0.25, 4.0,
                                                                    4.0, 1.0, 1.0, std::string(c.type), 0.0});
        EXPECT_EQ(bevel->inner, c.inner) << c.type;
        EXPECT_EQ(bevel->onTop, c.onTop) << c.type;
        EXPECT_EQ(bevel->secondColor, 0x3F000080u) << c.type;
        EXPECT_TRUE(bevel->twoSided);
    }
}

TEST(LegacyFiltersTest, GradientStopsFollowColoursAlphasAndRatios)
{
    const double red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF;
    auto glow = make<PlayerGradientFilter>(PlayerFilter::GradientGlow,
                                           {4.0, 45.0, std::vector<double>{red, green, blue}, std::vector<double>{1.0, 0.5},
                                            std::vector<double>{0, 300, 128}});
    ASSERT_EQ(glow->stopCount, 3);
    EXPECT_EQ(glow->colors[0], 0xFFFF0000u);
    EXPECT_EQ(glow->colors[1], 0x8000FF00u) << "alpha 0.5 rounds to 128";
    EXPECT_EQ(glow->colors[2], 0xFF0000FFu) << "stops past the alphas are opaque";
    EXPECT_EQ(glow->ratios[1], 255);
    EXPECT_NE(glow->ramp[256], 0u) << "the ramp is built";

    auto shorter = make<PlayerGradientFilter>(PlayerFilter::GradientBevel,
                                              {4.0, 45.0, std::vector<double>{red, green, blue}, 1.0, std::vector<double>{10}});
    EXPECT_EQ(shorter->stopCount, 1) << "fewer ratios than colours";
    EXPECT_EQ(shorter->colors[0], 0x00FF0000u) << "alphas that are no array leave alpha 0";

    auto twoArguments = make<PlayerGradientFilter>(PlayerFilter::GradientGlow, {4.0, 45.0});
    EXPECT_EQ(twoArguments->stopCount, 0);
}

TEST(LegacyFiltersTest, ConvolutionAndColourMatrixReadTheirArrays)
{
    auto summed = make<PlayerConvolutionFilter>(PlayerFilter::Convolution, {3.0, 20.0, std::vector<double>{1, 2, 3}});
    EXPECT_EQ(summed->matrixX, 3);
    EXPECT_EQ(summed->matrixY, 15);
    ASSERT_EQ(summed->cellCount(), 45);
    EXPECT_EQ(summed->matrix()[2], 3.0f);
    EXPECT_EQ(summed->matrix()[44], 0.0f);
    EXPECT_EQ(summed->divisor, 6.0f) << "without a divisor argument the entries' sum";

    auto coloured = make<PlayerConvolutionFilter>(PlayerFilter::Convolution,
                                                  {1.0, 1.0, std::vector<double>{4}, 2.0, 1.0, 0.0, 0.0, double(0x12345678), 0.5});
    EXPECT_EQ(coloured->divisor, 2.0f);
    EXPECT_FALSE(coloured->preserveAlpha);
    EXPECT_EQ(coloured->color, 0x7F345678u);

    auto matrix = make<PlayerColorMatrixFilter>(PlayerFilter::ColorMatrix, {std::vector<double>{2, 0, 0, 0.5}});
    EXPECT_EQ(matrix->matrix[0], 2.0f);
    EXPECT_EQ(matrix->matrix[3], 0.5f);
    EXPECT_EQ(matrix->matrix[6], 0.0f) << "entries past the array are 0";
    EXPECT_TRUE(matrix->fixedPointReady());
    auto identity = make<PlayerColorMatrixFilter>(PlayerFilter::ColorMatrix, {});
    EXPECT_EQ(identity->matrix[6], 1.0f);
    EXPECT_FALSE(identity->fixedPointReady());
}

TEST(LegacyFiltersTest, DisplacementArgumentsAndKindsWithoutALegacyClass)
{
    auto map = make<PlayerDisplacementMapFilter>(PlayerFilter::DisplacementMap, {0.0, Point{3.7, -2.2}, 1.0, 2.0, 70000.0, std::nan(""),
                                                                                 std::string("clamp"), double(0x112233), 0.5});
    EXPECT_EQ(map->mapPointX, 3);
    EXPECT_EQ(map->mapPointY, -2);
    EXPECT_EQ(map->componentX, 1);
    EXPECT_EQ(map->componentY, 2);
    EXPECT_EQ(map->scaleX, 65535.0f);
    EXPECT_EQ(map->scaleY, 0.0f);
    EXPECT_EQ(map->mode, PlayerDisplacementMapFilter::Clamp);
    EXPECT_EQ(map->color, 0x7F112233u);

    auto blur = make<PlayerBlurFilter>(PlayerFilter::Blur, {1000.0, 3.0, 99.0});
    EXPECT_EQ(blur->blurX, 255);
    EXPECT_EQ(blur->quality, 15);
    EXPECT_EQ(makeLegacyFilter(PlayerFilter::Shader, Arguments{}), nullptr);
}

} // namespace
} // namespace render
