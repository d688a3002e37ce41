// The restrict map: ranges, escapes, the caret's two roles, the range that ends at U+FFFF and
// the other-case retry.
#include "platform/ios/views/RestrictMap.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

// The allowed codes of a map as runs "first-last", for the whole UTF-16 range.
std::string runs(const RestrictMap& map)
{
    std::string out;
    uint32_t start = 0;
    bool inRun = false;
    for (uint32_t code = 0; code <= 0x10000; ++code) {
        const bool allowed = code <= 0xFFFF && map.isCharAvailable(char16_t(code), false);
        if (allowed && !inRun) {
            start = code;
            inRun = true;
        } else if (!allowed && inRun) {
            out += (out.empty() ? "" : " ") + std::to_string(start) + "-" + std::to_string(code - 1);
            inRun = false;
        }
    }
    return out;
}

TEST(RestrictMapTest, RestrictTextsAllowTheirCodes)
{
    const struct {
        std::u16string text;
        std::string allowed;
    } cases[] = {
        {u"a-c-e", "0-101"},
        {u"^", "0-65535"},
        {u"", ""},
        {u"^a-z", "0-96 123-65535"},
        {u"\\-", "45-45"},
        {u"ab-", "97-98"},
        {u"a-z0-9", "48-57 97-122"},
        {u"^abc", "0-96 100-65535"},
        {u"a-\uFFFF", "97-65535"},
        {u"z-a", "122-122"},
        {u"a^b^c", "97-97 99-99"},
        {u"\\^\\\\", "92-92 94-94"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(runs(RestrictMap(c.text, true)), c.allowed) << std::string(c.text.begin(), c.text.end());
}

TEST(RestrictMapTest, IgnoringCaseTriesTheOtherAsciiCaseOnceAndDisabledAllowsAll)
{
    RestrictMap lower(u"a-c", true);
    EXPECT_FALSE(lower.isCharAvailable(u'B', false));
    EXPECT_TRUE(lower.isCharAvailable(u'B', true));
    EXPECT_FALSE(lower.isCharAvailable(u'D', true));
    RestrictMap upper(u"\u00C0X", true);
    EXPECT_TRUE(upper.isCharAvailable(u'x', true));
    EXPECT_FALSE(upper.isCharAvailable(u'\u00E0', true));

    RestrictMap none(u"", false);
    EXPECT_TRUE(none.isCharAvailable(u'q', false));
    none.setEnabled(true);
    EXPECT_FALSE(none.isCharAvailable(u'q', false));
    lower.setAll(false);
    lower.setCode(u'q', true);
    EXPECT_EQ(runs(lower), "113-113");
}

} // namespace
} // namespace platform
