#include "platform/host/cg/FontCatalog.h"
#include "platform/host/testing/PrivateFonts.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace platform::host {
namespace {

class FontCatalogTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(testing::usePrivateFonts()); }
};

TEST_F(FontCatalogTest, FindsFacesByPostScriptFamilyAndDeviceNames)
{
    struct Case
    {
        const char* name;
        const char* postScriptName;
        const char* family;
    };
    const Case cases[] = {
        {"DejaVuSans-Bold", "DejaVuSans-Bold", "DejaVu Sans"},
        {"Liberation Serif", "LiberationSerif", "Liberation Serif"},
        {"Helvetica", "LiberationSans", "Helvetica"},
        {"Helvetica-Bold", "LiberationSans-Bold", "Helvetica"},
        {"TimesNewRomanPS-ItalicMT", "LiberationSerif-Italic", "Times New Roman"},
        {"Courier New", "LiberationMono", "Courier New"},
        {"HiraKakuProN-W3", "DejaVuSans", "Hiragino Kaku Gothic ProN"},
        {"Heiti SC", "DejaVuSans", "Heiti SC"},
    };
    for (const Case& c : cases) {
        auto font = FontCatalog::find(c.name);
        ASSERT_TRUE(font) << c.name;
        EXPECT_EQ(font->postScriptName, c.postScriptName) << c.name;
        EXPECT_EQ(font->family, c.family) << c.name;
        EXPECT_FALSE(font->path.empty());
    }
    EXPECT_FALSE(FontCatalog::find("No Such Font"));
    EXPECT_FALSE(FontCatalog::find(""));
}

TEST_F(FontCatalogTest, SystemFontAndFamilies)
{
    auto system = FontCatalog::systemFont();
    ASSERT_TRUE(system);
    EXPECT_EQ(system->postScriptName, "LiberationSans");
    const auto families = FontCatalog::familyNames();
    EXPECT_TRUE(std::is_sorted(families.begin(), families.end()));
    EXPECT_EQ(std::adjacent_find(families.begin(), families.end()), families.end());
    for (const char* family : {"Helvetica", "Times New Roman", "Heiti TC", "DejaVu Sans", "Liberation Mono"})
        EXPECT_NE(std::find(families.begin(), families.end(), family), families.end()) << family;
}

} // namespace
} // namespace platform::host
