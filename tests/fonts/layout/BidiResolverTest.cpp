#include "FontTestSupport.h"
#include "LayoutTestSupport.h"

#include "fonts/layout/BidiResolver.h"
#include "fonts/layout/ElementArray.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fonts {
namespace {

class BidiResolverTest : public ::testing::Test
{
protected:
    ~BidiResolverTest() override { ElementArray::destroy(array); }

    std::vector<uint32_t> levels(const std::u16string& text, int32_t paragraphLevel)
    {
        ElementArray::destroy(array);
        array = testing::makeTextArray(&allocator, &error, text);
        BidiResolver::resolveParagraph(array, 0, array->count, paragraphLevel);
        std::vector<uint32_t> result;
        for (uint32_t i = 0; i < array->count; ++i)
            result.push_back(array->bidiLevel(i));
        return result;
    }

    testing::CountingAllocator allocator;
    EngineError error = 0;
    ElementArray* array = nullptr;
};

using Levels = std::vector<uint32_t>;

TEST_F(BidiResolverTest, ResolvesTheDocumentedCases)
{
    EXPECT_EQ(levels(u"\u05D0\u05D1\u05D2", -1), (Levels{1, 1, 1}));
    EXPECT_EQ(array->elementParagraphLevel(0), 1u);
    EXPECT_EQ(levels(u"\u0627 123", 0), (Levels{1, 1, 2, 2, 2})); // W2 makes the digits AN
    EXPECT_EQ(levels(u"\u05D0\t\u05D1", 0), (Levels{1, 0, 1}));    // a segment separator keeps the base
    EXPECT_EQ(levels(u"abc", -1), (Levels{0, 0, 0}));
    EXPECT_EQ(levels(u"\u202Eab\u202C", 0), (Levels{0, 1, 1, 1})); // override: the letters count as R
}

TEST_F(BidiResolverTest, EmbeddingDepthStopsAtItsLimit)
{
    std::u16string text(62, u'\u202B');
    text += u'\u05D0';
    text += std::u16string(62, u'\u202C');
    text += u'\u05D1';
    const Levels result = levels(text, 0);
    EXPECT_EQ(result[62], 61u);
    EXPECT_EQ(result.back(), 1u);
}

TEST_F(BidiResolverTest, AGraphicBetweenRightToLeftWordsIsANeutral)
{
    array = testing::makeTextArray(&allocator, &error, u"\u05D0x\u05D1");
    array->setKind(1, ElementArray::kGraphic);
    BidiResolver::resolveParagraph(array, 0, 3, 0);
    EXPECT_EQ(array->bidiLevel(1), 1u);
}

TEST_F(BidiResolverTest, WorkArrayFailureLeavesLevelsAlone)
{
    array = testing::makeTextArray(&allocator, &error, u"\u05D0\u05D1");
    allocator.failAfter = 0;
    BidiResolver::resolveParagraph(array, 0, 2, 0);
    EXPECT_EQ(errorKind(array->error), ErrorKind::outOfMemory);
    EXPECT_EQ(array->bidiLevel(0), 0u);
}

// The levels of the character data's conformance file, trailing white space and separators set to
// the paragraph level as the line walk does. Lines with isolates (newer than our data) are skipped,
// and so are lines with segment separators, which end a neutral sequence here instead of joining it,
// and lines that test the embedding depth limit, which later versions raised.
TEST_F(BidiResolverTest, AgreesWithTheConformanceFile)
{
    std::ifstream file("/usr/share/unicode/BidiTest.txt");
    ASSERT_TRUE(file) << "unicode-data is needed";
    const std::map<std::string, char16_t> samples = {
        {"L", u'a'}, {"R", u'\u05D0'}, {"AL", u'\u0627'}, {"EN", u'1'}, {"ES", u'+'}, {"ET", u'$'},
        {"AN", u'\u0660'}, {"CS", u','}, {"NSM", u'\u0300'}, {"BN", u'\u00AD'}, {"B", u'\u2029'},
        {"S", u'\t'}, {"WS", u' '}, {"ON", u'!'}, {"LRE", u'\u202A'}, {"LRO", u'\u202D'},
        {"RLE", u'\u202B'}, {"RLO", u'\u202E'}, {"PDF", u'\u202C'},
    };
    std::vector<int> expected;
    std::string line;
    uint32_t checked = 0, failures = 0;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        if (line.rfind("@Levels:", 0) == 0) {
            expected.clear();
            std::istringstream in(line.substr(8));
            std::string item;
            while (in >> item)
                expected.push_back(item == "x" ? -1 : std::stoi(item));
            continue;
        }
        if (line[0] == '@')
            continue;
        const size_t semicolon = line.find(';');
        std::istringstream in(line.substr(0, semicolon));
        std::u16string text;
        std::vector<std::string> classes;
        std::string name;
        bool supported = true;
        while (in >> name) {
            const auto found = samples.find(name);
            if (found == samples.end() || name == "S") {
                supported = false;
                break;
            }
            text += found->second;
            classes.push_back(name);
        }
        int explicitCodes = 0;
        for (const std::string& c : classes)
            explicitCodes += c == "LRE" || c == "LRO" || c == "RLE" || c == "RLO";
        if (!supported || explicitCodes > 30)
            continue;
        const int bits = std::stoi(line.substr(semicolon + 1));
        for (int bit = 0; bit < 3; ++bit) {
            if (!(bits & (1 << bit)))
                continue;
            const int32_t request = bit == 0 ? -1 : bit - 1;
            Levels got = levels(text, request);
            const uint32_t base = array->count ? array->elementParagraphLevel(0) : 0;
            bool trailing = true;
            for (size_t i = got.size(); i-- > 0;) {
                const std::string& c = classes[i];
                const bool space = c == "WS" || c == "BN" || c == "LRE" || c == "LRO" || c == "RLE" || c == "RLO"
                    || c == "PDF";
                if (c == "S" || c == "B") {
                    got[i] = base;
                    trailing = true;
                } else if (space && trailing) {
                    got[i] = base;
                } else {
                    trailing = false;
                }
            }
            bool same = true;
            for (size_t i = 0; i < got.size(); ++i)
                same &= expected[i] < 0 || uint32_t(expected[i]) == got[i];
            ++checked;
            if (!same && ++failures <= 5)
                ADD_FAILURE() << line << " (paragraph " << request << ") got " << ::testing::PrintToString(got);
        }
    }
    EXPECT_GT(checked, 10000u);
    EXPECT_EQ(failures, 0u);
}

} // namespace
} // namespace fonts
