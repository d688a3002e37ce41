#include "platform/host/testing/PrivateFonts.h"
#include "platform/host/uikit/Font.h"

#include <gtest/gtest.h>

namespace platform::ui {
namespace {

TEST(UIFont, MetricsScaleWithThePointSize)
{
    ASSERT_TRUE(host::testing::usePrivateFonts());
    auto small = Font::fontWithName("Helvetica", 10);
    auto large = Font::fontWithName("Helvetica", 20);
    ASSERT_TRUE(small && large);
    EXPECT_EQ(small->fontName(), "LiberationSans");
    EXPECT_EQ(small->familyName(), "Helvetica");
    EXPECT_DOUBLE_EQ(small->pointSize(), 10);
    // Liberation Sans: ascender 1854, descender -434 of 2048 units.
    EXPECT_NEAR(small->ascender(), 10 * 1854 / 2048.0, 1e-9);
    EXPECT_NEAR(small->descender(), -10 * 434 / 2048.0, 1e-9);
    EXPECT_NEAR(large->ascender(), 2 * small->ascender(), 1e-9);
    EXPECT_NE(small->description().find("LiberationSans"), std::string::npos);

    EXPECT_FALSE(Font::fontWithName("No Such Font", 12));
    auto system = Font::systemFontOfSize(14);
    ASSERT_TRUE(system);
    EXPECT_DOUBLE_EQ(system->pointSize(), 14);
}

} // namespace
} // namespace platform::ui
