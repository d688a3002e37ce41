#include "FontFaceFixture.h"
#include "LayoutTestSupport.h"

#include "fonts/core/FontFace.h"
#include "fonts/core/UnicodeProperties.h"
#include "fonts/layout/ArabicShaper.h"
#include "fonts/layout/ElementArray.h"
#include "fonts/layout/IndicShaper.h"
#include "fonts/layout/ParagraphAnalyzer.h"
#include "fonts/layout/Shaper.h"
#include "fonts/layout/TibetanShaper.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fonts {
namespace {

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kLiberationSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

struct ShapedGlyph
{
    uint32_t glyph;
    int32_t advance;
    bool operator==(const ShapedGlyph&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ShapedGlyph& g)
{
    return out << g.glyph << "+" << g.advance;
}

class ShaperTest : public testing::FontFaceFixture
{
protected:
    ShaperTest() { allocator.queryFeature = testing::hostFeatures; }
    ~ShaperTest() override { ElementArray::destroy(array); }

    ElementArray* analyzed(const std::u16string& text, FontFace* face, Fixed11 size = 12 * 2048, int32_t level = 0)
    {
        ElementArray::destroy(array);
        array = testing::makeTextArray(&allocator, &arrayError, text, level);
        for (uint32_t i = 0; i < array->count; ++i) {
            array->setFace(i, face);
            array->setFontSize(i, size);
        }
        ParagraphAnalyzer::analyze(array, 0, array->count);
        return array;
    }

    // Shaped at a size of one em per font unit, so advances read in font units.
    std::vector<ShapedGlyph> shaped(const std::u16string& text, FontFace* face)
    {
        analyzed(text, face, FontFace::unitsPerEm(&error, face));
        Shaper::shapeRuns(array, 0, array->count, nullptr, 0);
        std::vector<ShapedGlyph> result;
        for (uint32_t i = 0; i < array->count; ++i)
            result.push_back({array->code(i), array->advance(i)});
        return result;
    }

    std::vector<uint32_t> codes() const
    {
        std::vector<uint32_t> result;
        for (uint32_t i = 0; i < array->count; ++i)
            result.push_back(array->code(i));
        return result;
    }

    EngineError arrayError = 0;
    ElementArray* array = nullptr;
};

// hb-shape's glyphs and advances in visual order.
std::vector<ShapedGlyph> referenceShaping(const char* font, const std::string& utf8)
{
    const std::string command = std::string("hb-shape --no-glyph-names --no-clusters ") + font + " '" + utf8 + "'";
    std::vector<ShapedGlyph> result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    std::string output;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    pclose(pipe);
    // [gid@x,y+advance|...]; the offset part only where it is not zero.
    std::istringstream in(output.substr(output.find('[') + 1));
    std::string item;
    while (std::getline(in, item, '|')) {
        ShapedGlyph g{};
        g.glyph = uint32_t(std::stoul(item));
        g.advance = std::stoi(item.substr(item.find('+') + 1));
        result.push_back(g);
    }
    return result;
}

TEST_F(ShaperTest, ArabicJoiningForms)
{
    const struct {
        std::u16string text;
        std::vector<uint32_t> forms;
    } cases[] = {
        {u"\u0628\u0628\u0628", {1, 2, 3}},
        {u"\u0628\u0627\u0628", {1, 3, 0}},
        {u"\u0628\u064E\u0628", {1, 4, 3}}, // a fatha is transparent
    };
    for (const auto& c : cases) {
        analyzed(c.text, nullptr);
        ArabicShaper::prepare(array, 0, array->count);
        for (uint32_t i = 0; i < array->count; ++i)
            EXPECT_EQ(array->shapingClass(i), c.forms[i]) << i;
    }
    EXPECT_TRUE(array->isInvisible(1));
}

TEST_F(ShaperTest, DefaultPreparation)
{
    analyzed(u"(a)\r\n", nullptr, 2048, 1);
    Shaper::prepareDefault(array, 0, array->count, 15, 0);
    EXPECT_EQ(codes(), (std::vector<uint32_t>{')', 'a', '(', ' ', ' '})); // mirrored at odd levels
    EXPECT_FALSE(array->isInvisible(3));
    EXPECT_TRUE(array->isInvisible(4));

    analyzed(u"a\u200Db\u200Cc", nullptr);
    Shaper::prepareDefault(array, 0, array->count, 15, 0);
    EXPECT_EQ(array->ligaturePermissions(2), 15u);
    EXPECT_EQ(array->ligaturePermissions(4), 0u);
}

TEST_F(ShaperTest, TibetanMarksAreSortedInTheirStack)
{
    analyzed(u"\u0F40\u0F74\u0F71", nullptr);
    TibetanShaper::prepare(array, 0, array->count);
    EXPECT_EQ(codes(), (std::vector<uint32_t>{0x0F40, 0x0F71, 0x0F74}));
}

TEST_F(ShaperTest, ThaiVariantsWithoutSubstitutions)
{
    FontFace* face = openFace("thai-plain.ttf");
    ASSERT_TRUE(face) << error;
    const uint32_t low = face->glyphForChar(&error, 0xF70A), leftLow = face->glyphForChar(&error, 0xF705);
    analyzed(u"\u0E01\u0E48", face);
    Shaper::shapeRuns(array, 0, array->count, nullptr, 0);
    EXPECT_EQ(array->code(1), low);
    analyzed(u"\u0E1B\u0E48", face);
    Shaper::shapeRuns(array, 0, array->count, nullptr, 0);
    EXPECT_EQ(array->code(1), leftLow);
}

TEST_F(ShaperTest, IndicSyllablesAreReordered)
{
    FontFace* face = openFace("deva-plain.ttf");
    ASSERT_TRUE(face) << error;
    const uint32_t ka = face->glyphForChar(&error, 0x0915), ra = face->glyphForChar(&error, 0x0930),
                   virama = face->glyphForChar(&error, 0x094D), sign = face->glyphForChar(&error, 0x093F);
    analyzed(u"\u0930\u094D\u0915", face);
    Shaper::shapeRuns(array, 0, array->count, nullptr, 0);
    EXPECT_EQ(codes(), (std::vector<uint32_t>{ka, ra, virama}));
    analyzed(u"\u0915\u093F", face);
    Shaper::shapeRuns(array, 0, array->count, nullptr, 0);
    EXPECT_EQ(codes(), (std::vector<uint32_t>{sign, ka}));
    // Without a conjunct the base keeps its virama, and the matra goes just after it.
    analyzed(u"\u0915\u094D\u0915\u093F", face);
    Shaper::shapeRuns(array, 0, array->count, nullptr, 0);
    EXPECT_EQ(codes(), (std::vector<uint32_t>{ka, virama, sign, ka}));
    // So does a pre-base form: Malayalam KA VIRAMA KA VIRAMA RA keeps VIRAMA RA before the last KA.
    analyzed(u"\u0D15\u0D4D\u0D15\u0D4D\u0D30", face);
    Shaper::shapeRuns(array, 0, array->count, nullptr, 0);
    std::vector<uint32_t> classes;
    for (uint32_t i = 0; i < array->count; ++i)
        classes.push_back(array->shapingClass(i));
    EXPECT_EQ(classes, (std::vector<uint32_t>{1, 2, 0xC1, 0xC1, 1}));
}

TEST_F(ShaperTest, OldScriptTagBelowBaseFormsNeedExplicitJoints)
{
    FontFace* face = openFace("beng-old.ttf");
    ASSERT_TRUE(face) << error;
    const uint32_t ka = face->glyphForChar(&error, 0x0995), ba = face->glyphForChar(&error, 0x09AC),
                   virama = face->glyphForChar(&error, 0x09CD);
    const uint32_t below = ka + 3;
    // KA VIRAMA BA VIRAMA BA: both pairs are below-base forms, every joint explicit.
    analyzed(u"\u0995\u09CD\u09AC\u09CD\u09AC", face);
    Shaper::shapeRuns(array, 0, array->count, nullptr, 0);
    EXPECT_EQ(codes(), (std::vector<uint32_t>{ka, below}));
    // A ZWJ after the first BA leaves the joint between the pairs non-explicit.
    analyzed(u"\u0995\u09CD\u09AC\u200D\u09CD\u09AC", face);
    Shaper::shapeRuns(array, 0, array->count, nullptr, 0);
    EXPECT_EQ(codes(), (std::vector<uint32_t>{ka, ba, virama, ba, virama}));
}

// Property file of the unicode-data package as code -> value.
std::map<uint32_t, std::string> readUnicodeProperty(const char* name)
{
    std::map<uint32_t, std::string> values;
    std::ifstream in(std::string("/usr/share/unicode/") + name);
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        const size_t semicolon = line.find(';');
        if (semicolon == std::string::npos)
            continue;
        const std::string range = line.substr(0, semicolon);
        std::string value = line.substr(semicolon + 1);
        value.erase(0, value.find_first_not_of(' '));
        value.erase(value.find_last_not_of(' ') + 1);
        const uint32_t first = uint32_t(std::stoul(range, nullptr, 16));
        const size_t dots = range.find("..");
        const uint32_t last = dots == std::string::npos ? first : uint32_t(std::stoul(range.substr(dots + 2), nullptr, 16));
        for (uint32_t c = first; c <= last; ++c)
            values[c] = value;
    }
    return values;
}

// The category table against Unicode's Indic syllabic and positional categories, for every
// character assigned in 5.1; the exceptions are marks the shaper treats as marks on purpose.
TEST_F(ShaperTest, IndicCategoriesAgreeWithTheUnicodeIndicData)
{
    const auto syllabic = readUnicodeProperty("IndicSyllabicCategory.txt");
    const auto positional = readUnicodeProperty("IndicPositionalCategory.txt");
    ASSERT_FALSE(syllabic.empty() || positional.empty()) << "from the unicode-data package";
    const std::map<std::string, uint32_t> types = {
        {"Consonant", 1}, {"Consonant_Dead", 1}, {"Consonant_Placeholder", 1}, {"Consonant_With_Stacker", 1},
        {"Consonant_Medial", 1}, {"Virama", 2}, {"Invisible_Stacker", 2}, {"Vowel_Independent", 3},
        {"Vowel_Dependent", 4}, {"Nukta", 5}, {"Register_Shifter", 5}, {"Bindu", 6}, {"Visarga", 6},
        {"Cantillation_Mark", 6}, {"Syllable_Modifier", 6}};
    const std::map<std::string, uint32_t> positions = {{"Left", 0}, {"Right", 1}, {"Top", 2}, {"Bottom", 3}};
    // Tamil aytham, Khmer yuukaleapintu, robat and the two killers.
    const std::set<uint32_t> marksOnPurpose = {0x0B83, 0x17C8, 0x17CC, 0x17CD, 0x17D1};
    for (uint32_t block : {0x0900u, 0x1780u}) {
        for (uint32_t c = block; c < (block == 0x0900 ? 0x0E00u : 0x1800u); ++c) {
            if (generalCategory(c) == kCn || marksOnPurpose.count(c))
                continue;
            const uint32_t category = IndicShaper::category(c);
            const auto s = syllabic.find(c);
            const uint32_t type = s == syllabic.end() || !types.count(s->second) ? 0 : types.at(s->second);
            EXPECT_EQ(category & 7, type) << std::hex << c;
            const auto p = positional.find(c);
            if (((category & 7) == 4 || (category & 7) == 6) && !(category & 8) && p != positional.end()
                && positions.count(p->second)) {
                EXPECT_EQ((category >> 4) & 3, positions.at(p->second)) << std::hex << c;
            }
        }
    }
}

TEST_F(ShaperTest, IndicPreparationOfNuktasAndRegisterShifters)
{
    struct Case
    {
        const char16_t* text;
        bool khmer;
        std::vector<uint32_t> codes;
        std::vector<uint32_t> classes;
    };
    const Case cases[] = {
        {u"\u0915\u093C", false, {0x0915, 0x093C}, {1, 0x35}},
        {u"\u0915\u200C\u093C", false, {0x0915, 0x093C}, {1, 37}}, // cut off by ZWNJ
        // The shifter moves behind the subscript; with a vowel above it takes the below position.
        {u"\u1780\u17C9\u17D2\u1781", true, {0x1780, 0x17D2, 0x1781, 0x17C9}, {1, 0x41, 0x41, 0x65}},
        {u"\u1780\u17C9\u17B7", true, {0x1780, 0x17C9, 0x17B7}, {1, 0x35, 0x24}},
        {u"\u1780\u17C9\u17B6", true, {0x1780, 0x17C9, 0x17B6}, {1, 0x65, 0x14}},
    };
    for (const Case& c : cases) {
        analyzed(c.text, nullptr);
        const uint32_t end = c.khmer ? IndicShaper::prepareKhmer(array, 0, array->count)
                                     : IndicShaper::prepare(array, 0, array->count);
        std::vector<uint32_t> classes;
        for (uint32_t i = 0; i < end; ++i)
            classes.push_back(array->shapingClass(i));
        EXPECT_EQ(codes(), c.codes) << c.codes[1];
        EXPECT_EQ(classes, c.classes) << c.codes[1];
    }
}

TEST_F(ShaperTest, KernTableOnlyWithoutPositioningKerning)
{
    for (const auto& [fixture, advance] : {std::pair{"kern-table.ttf", 600 - 90}, std::pair{"kern-both.ttf", 600 - 40}}) {
        FontFace* face = openFace(fixture);
        ASSERT_TRUE(face) << error;
        EXPECT_EQ(shaped(u"AV", face)[0].advance, advance) << fixture;
    }
}

TEST_F(ShaperTest, AgreesWithTheReferenceShaper)
{
    FontFace* dejavu = openBytes(testing::readFile(kDejaVuSans));
    FontFace* liberation = openBytes(testing::readFile(kLiberationSans));
    ASSERT_TRUE(dejavu && liberation);
    const struct {
        FontFace* face;
        const char* path;
        std::u16string text;
        std::string utf8;
        bool rightToLeft;
    } cases[] = {
        {dejavu, kDejaVuSans, u"\u0633\u0644\u0627\u0645", "\u0633\u0644\u0627\u0645", true},
        {dejavu, kDejaVuSans, u"\u0643\u062A\u0627\u0628", "\u0643\u062A\u0627\u0628", true},
        {dejavu, kDejaVuSans, u"\u0645\u0631\u062D\u0628\u0627", "\u0645\u0631\u062D\u0628\u0627", true},
        {dejavu, kDejaVuSans, u"\u0628\u064A\u062A\u0646\u0627", "\u0628\u064A\u062A\u0646\u0627", true},
        {liberation, kLiberationSans, u"AVATAR", "AVATAR", false},
        {liberation, kLiberationSans, u"To Yo WAVE", "To Yo WAVE", false},
        {liberation, kLiberationSans, u"LT Vy P.", "LT Vy P.", false},
    };
    for (const auto& c : cases) {
        std::vector<ShapedGlyph> ours = shaped(c.text, c.face);
        if (c.rightToLeft)
            std::reverse(ours.begin(), ours.end());
        const std::vector<ShapedGlyph> reference = referenceShaping(c.path, c.utf8);
        ASSERT_FALSE(reference.empty()) << "hb-shape (libharfbuzz-bin) is needed";
        EXPECT_EQ(ours, reference) << c.utf8;
    }
}

} // namespace
} // namespace fonts
