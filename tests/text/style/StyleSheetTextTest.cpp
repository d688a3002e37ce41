#include "text/style/StyleSheetText.h"

#include <gtest/gtest.h>

namespace text {
namespace {

using Properties = std::vector<std::pair<std::string, std::string>>;

TEST(StyleSheetTextTest, RulesGiveAStylePerSelectorWithCamelCasedNamesAndValuesAsWritten)
{
    auto styles = parseStyleSheetText("P, H1 { font-family: sans-serif; font-size: 12;}\n/* note */ h1 { margin-left: 5 }");
    ASSERT_TRUE(styles);
    ASSERT_EQ(styles->size(), 2u);
    EXPECT_EQ((*styles)[0].name, "p");
    EXPECT_EQ((*styles)[0].properties, (Properties{{"fontFamily", "sans-serif"}, {"fontSize", "12"}}));
    // A later rule for h1 replaces the earlier one whole; the value keeps the blank before "}".
    EXPECT_EQ((*styles)[1].name, "h1");
    EXPECT_EQ((*styles)[1].properties, (Properties{{"marginLeft", "5 "}}));

    styles = parseStyleSheetText("p { color : red;} q{} r { a-b-: 1; x-Y: 2; color: red; color: blue; /* after */ }");
    ASSERT_TRUE(styles);
    EXPECT_EQ((*styles)[0].properties, (Properties{{"color ", "red"}}));
    EXPECT_TRUE((*styles)[1].properties.empty());
    EXPECT_EQ((*styles)[2].properties, (Properties{{"aB-", "1"}, {"xY", "2"}, {"color", "blue"}}));

    // Texts that end right after "{", a "," or a complete declaration keep what they made.
    for (const char* text : {"", "  /* only */", "p {", "p,", "p { color: red; ", "p { color: red;} "}) {
        EXPECT_TRUE(parseStyleSheetText(text)) << text;
    }
}

TEST(StyleSheetTextTest, MalformedTextGivesNoStylesAtAll)
{
    std::string seventeen;
    for (int i = 0; i < 17; ++i)
        seventeen += (i ? ",s" : "s") + std::to_string(i);
    std::string sixteen = seventeen.substr(0, seventeen.rfind(','));
    EXPECT_TRUE(parseStyleSheetText(sixteen + " { a: b }"));
    for (const std::string& text : {seventeen + " { a: b }", std::string("p { color red }"), std::string("p { color: red"),
                                    std::string("h1 h2 { a: b }"), std::string("p { /* c */ color: red }"),
                                    std::string("p { color:"), std::string("p"), std::string("p "), std::string("p {  "),
                                    std::string("q { a: b } p { color red }")}) {
        EXPECT_FALSE(parseStyleSheetText(text)) << text;
    }
}

TEST(StyleSheetTextTest, FontFamiliesAndColours)
{
    struct Family {
        const char* text;
        const char* names;
    } families[] = {
        {"Arial, sans-serif", "Arial,_sans"},
        {"\"Times New Roman\", serif", "Times New Roman,_serif"},
        {"Arial, \"Times New Roman\", mono", "Arial,Times New Roman,_typewriter"},
        {"MONO", "_typewriter"},
        {"monospace", "monospace"},
        {"a ,, b ", "a ,b "},
        {"\"unterminated", "unterminated"},
        {"Arial, \"Quoted\" word", "Arial"},
    };
    for (const Family& family : families)
        EXPECT_EQ(parseCssFontFamily(family.text).value_or("(none)"), family.names) << family.text;
    EXPECT_FALSE(parseCssFontFamily("\"Quoted\" word"));
    EXPECT_FALSE(parseCssFontFamily("  ,  "));

    struct Colour {
        const char* text;
        uint32_t value;
    } colours[] = {{"#00ff00", 0x00FF00}, {"#F00", 0xF00}, {"#abc", 0xABC}, {"#FF0000 ", 0xFF0000}, {"#FF0000;", 0},
                   {"red", 0}, {"#1234567", 0}, {"#FFFFFF x", 0}, {"", 0}, {"#", 0}};
    for (const Colour& colour : colours)
        EXPECT_EQ(parseCssColor(colour.text), colour.value) << colour.text;
}

} // namespace
} // namespace text
