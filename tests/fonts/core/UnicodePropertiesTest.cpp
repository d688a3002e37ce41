#include "FontTestSupport.h"

#include "fonts/core/UnicodeProperties.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <vector>

namespace fonts {
namespace {

TEST(UnicodeProperties, ClassesOfSampleCharacters)
{
    struct Case
    {
        const char* what;
        uint32_t got, want;
    };
    const Case cases[] = {
        {"U+0041 Lu", generalCategory(0x41), kLu},
        {"U+0061 Ll", generalCategory(0x61), kLl},
        {"U+0100 Lu (alternating)", generalCategory(0x100), kLu},
        {"U+0101 Ll (alternating)", generalCategory(0x101), kLl},
        {"U+01C5 Lt", generalCategory(0x1C5), kLt},
        {"U+1F600 unassigned in 5.1", generalCategory(0x1F600), kCn},
        {"U+0300 Mn", generalCategory(0x300), kMn},
        {"U+AC00 LV", graphemeClass(0xAC00), 8},
        {"U+AC01 LVT", graphemeClass(0xAC01), 9},
        {"U+000D CR", graphemeClass(0x0D), 1},
        {"U+AC00 H2", lineBreakClass(0xAC00), 21},
        {"U+AC01 H3", lineBreakClass(0xAC01), 22},
        {"space SP", lineBreakClass(0x20), 31},
        {"( OP", lineBreakClass(0x28), 0},
        {"U+0E01 SA", lineBreakClass(0xE01), 33},
        {"A Latn", scriptCode(0x41), 35},
        {"U+0300 inherited", scriptCode(0x300), kCommonScript},
        {"U+A500 Vaii", scriptCode(0xA500), 77},
        {"U+0E01 Thai", scriptCode(0xE01), 60},
        {"beyond the range", scriptCode(0x110000), 0},
        {"' MidNumLet", wordBreakClass(0x27), 11},
        {"A ALetter", wordBreakClass(0x41), 3},
        {"U+05D0 R", bidiClass(0x5D0), 14},
        {"U+0627 AL", bidiClass(0x627), 0},
        {"U+4E00 W", eastAsianWidth(0x4E00), 5},
        {"A Na", eastAsianWidth(0x41), 3},
        {"U+0628 dual joining", joiningType(0x628), 3},
        {"U+0627 right joining", joiningType(0x627), 5},
        {"U+064B transparent", joiningType(0x64B), 2},
        {"U+0E01 class 20", characterClass(0xE01), 20},
        {"U+2190 class 46", characterClass(0x2190), 46},
        {"U+20000 class 96", characterClass(0x20000), 96},
        {"A class 0", characterClass(0x41), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;
    EXPECT_TRUE(isWhiteSpace(0x3000));
    EXPECT_TRUE(isWhiteSpace(0x180E));
    EXPECT_FALSE(isWhiteSpace(0x200B));
    EXPECT_TRUE(isIgnorableFormat(0x200B));
    EXPECT_FALSE(isIgnorableFormat(0xFE0F));
    EXPECT_TRUE(isVariationSelector(0xFE0F));
    EXPECT_TRUE(isVariationSelector(0xE0100));
    EXPECT_TRUE(isNonspacingMark(0x301));
}

TEST(UnicodeProperties, Mirroring)
{
    EXPECT_EQ(bidiMirror('('), uint32_t(')'));
    EXPECT_EQ(bidiMirror(')'), uint32_t('('));
    EXPECT_EQ(bidiMirror(0x2208), 0x220Bu);
    EXPECT_EQ(bidiMirror('<'), uint32_t('>'));
    EXPECT_EQ(bidiMirror('A'), uint32_t('A'));
}

TEST(UnicodeProperties, Composition)
{
    struct Case
    {
        std::vector<uint32_t> codes;
        int32_t want;
    };
    const Case cases[] = {
        {{0x41, 0x300}, 0xC0},
        {{0x41, 0x30A, 0x301}, 0x1FA},
        {{0x1100, 0x1161, 0x11A8}, 0xAC01},
        {{0x1100, 0x1161}, 0xAC00},
        {{0xAC00, 0x11A8}, 0xAC01},
        {{0xAC00, 0x11A7}, -1},
        {{0x41}, -1},
        {{0x41, 0x301, 0x300}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(composeSequence(c.codes.data(), uint32_t(c.codes.size())), c.want) << std::hex << c.codes[0];
}

std::vector<uint32_t> parseCodes(const std::string& field)
{
    std::istringstream in(field);
    std::vector<uint32_t> codes;
    std::string hex;
    while (in >> hex)
        codes.push_back(uint32_t(std::stoul(hex, nullptr, 16)));
    return codes;
}

// Every single-character composition whose characters all exist in 5.1 composes from its full
// canonical decomposition.
TEST(UnicodeProperties, CompositionsAgreeWithTheNormalizationTests)
{
    std::ifstream in(testing::fixturePath("NormalizationTest.txt"));
    if (!in)
        GTEST_SKIP() << "no NormalizationTest.txt";
    std::string line;
    int checked = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#' || line[0] == '@')
            continue;
        std::vector<std::string> fields;
        std::istringstream columns(line);
        std::string field;
        while (std::getline(columns, field, ';'))
            fields.push_back(field);
        const auto nfc = parseCodes(fields[1]);
        const auto nfd = parseCodes(fields[2]);
        if (nfc.size() != 1 || nfd.size() < 2 || nfc[0] > 0xFFFF)
            continue;
        bool known = true;
        for (uint32_t c : nfd)
            known = known && generalCategory(c) != kCn && c <= 0xFFFF;
        if (!known || generalCategory(nfc[0]) == kCn)
            continue;
        EXPECT_EQ(composeSequence(nfd.data(), uint32_t(nfd.size())), int32_t(nfc[0])) << line;
        ++checked;
    }
    EXPECT_GT(checked, 900);
}

TEST(UnicodeProperties, FullCaseMappings)
{
    struct Case
    {
        const char* what;
        bool upper;
        uint32_t code, mask;
        std::vector<uint32_t> want;
    };
    const Case cases[] = {
        {"sharp s", true, 0xDF, kCaseMaskDefault, {'S', 'S'}},
        {"i", true, 'i', kCaseMaskDefault, {'I'}},
        {"Turkic i", true, 'i', kCaseMaskTurkic, {0x130}},
        {"Turkic I", false, 'I', kCaseMaskTurkic, {0x131}},
        {"dotted I", false, 0x130, kCaseMaskDefault, {'i', 0x307}},
        {"Turkic dotted I", false, 0x130, kCaseMaskTurkic, {'i'}},
        {"title dz lower", false, 0x1C5, kCaseMaskDefault, {0x1C6}},
        {"title dz upper", true, 0x1C5, kCaseMaskDefault, {0x1C4}},
        {"alternating upper", true, 0x101, kCaseMaskDefault, {0x100}},
        {"alternating lower", false, 0x100, kCaseMaskDefault, {0x101}},
        {"alternating lower of lower", false, 0x101, kCaseMaskDefault, {0x101}},
        {"a", true, 'a', kCaseMaskDefault, {'A'}},
        {"A lower", false, 'A', kCaseMaskDefault, {'a'}},
        {"omega with ypogegrammeni", true, 0x1F80, kCaseMaskDefault, {0x1F88}},
        {"without the Greek alternative", true, 0x1F80, 0, {0x1F08, 0x399}},
        {"ypogegrammeni alone", true, 0x345, kCaseMaskDefault, {0x345}},
        {"Deseret", false, 0x10400, kCaseMaskDefault, {0x10428}},
        {"digit", true, '1', kCaseMaskDefault, {'1'}},
    };
    for (const Case& c : cases) {
        uint32_t out[3] = {};
        const uint32_t n = c.upper ? toUpperFull(c.code, c.mask, out) : toLowerFull(c.code, c.mask, out);
        EXPECT_EQ(std::vector<uint32_t>(out, out + n), c.want) << c.what;
    }
}

} // namespace
} // namespace fonts
