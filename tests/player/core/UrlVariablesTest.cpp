#include "player/core/UrlVariables.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace player {
namespace {

class Collected final : public UrlVariableSink
{
public:
    void setVariable(const std::string& name, const std::string& value) override { pairs.emplace_back(name, value); }
    void clickTagSeen(const char*) override { ++clickTags; }

    std::vector<std::pair<std::string, std::string>> pairs;
    int clickTags = 0;
};

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(UrlVariablesTest, PairsAreSplitAndDecoded)
{
    Collected sink;
    decodeUrlVariables(sink, "a=1&b=%41+c&d", false, 10, 0);
    EXPECT_EQ(sink.pairs, (Pairs{{"a", "1"}, {"b", "A c"}, {"d", ""}}));

    Collected skipped;
    decodeUrlVariables(skipped, "=x&&e=%C3%A9#f=1", false, 10, urlDecoding::kStopAtFragment);
    EXPECT_EQ(skipped.pairs, (Pairs{{"e", "\xC3\xA9"}}));

    // Code-page content: each escaped byte is one character.
    Collected codepage;
    decodeUrlVariables(codepage, "e=%E9&useCodepage=true", false, 10, 0);
    EXPECT_EQ(codepage.pairs[0], (std::pair<std::string, std::string>{"e", "\xC3\xA9"}));
}

TEST(UrlVariablesTest, ClickTagIsSeenOnlyAtAPairStart)
{
    struct Case
    {
        const char* text;
        int clickTags;
    } cases[] = {{"clickTAG=x", 1}, {"a=1;clicktag=2", 1}, {"a=1&ClickTag=2", 1}, {"xclicktag=1", 0}};
    for (const Case& c : cases) {
        Collected sink;
        decodeUrlVariables(sink, c.text, false, 10, 0);
        EXPECT_EQ(sink.clickTags, c.clickTags) << c.text;
    }
}

TEST(UrlVariablesTest, BadEscapesAreDroppedAndReservedOnesKept)
{
    struct Case
    {
        const char* text;
        int32_t version;
        uint32_t flags;
        std::string decoded;
    } cases[] = {
        {"a%", 10, 0, "a"},
        {"a%zb", 10, 0, "ab"},
        {"a%z", 10, 0, "az"},
        {"a%4zb", 10, 0, "ab"},
        {"a%4", 10, 0, "a"},
        {"%00x", 9, 0, "%00x"},
        {"%00x", 8, 0, std::string("\0x", 2)},
        {"%26+", 10, urlDecoding::kKeepReserved, "%26+"},
        {"%26+", 10, 0, "& "},
        {"%C3%A9%26", 10, urlDecoding::kGatherSequences | urlDecoding::kKeepReserved, "\xC3\xA9%26"},
    };
    for (const Case& c : cases) {
        std::string out;
        for (const char* p = c.text; *p;)
            p = decodeUrlCharacter(p, out, c.version, false, c.flags);
        EXPECT_EQ(out, c.decoded) << c.text;
    }
}

} // namespace
} // namespace player
