#include "legacy/natives/LegacyStyleSheet.h"

#include <gtest/gtest.h>

#include <string>

namespace legacy {
namespace {

// The parse as text: "selector{name=value;...}" per selector in order, or "null". A value keeps
// the white space before its terminator.
std::string parsed(std::string_view text, int version = 8)
{
    const auto selectors = parseLegacyStyleText(text, version);
    if (!selectors)
        return "null";
    std::string out;
    for (const LegacyStyleSelector& selector : *selectors) {
        out += selector.name + "{";
        for (const auto& [name, value] : selector.properties)
            out += name + "=" + value + ";";
        out += "}";
    }
    return out;
}

TEST(LegacyStyleSheetTest, StyleTextParsesIntoSelectorsAndProperties)
{
    struct Case {
        const char* text;
        int version;
        const char* expected;
    };
    const std::string seventeen = "a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q { x: 1 }";
    const std::string sixteen = "a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p { x: 1 }";
    const Case cases[] = {
        {"h1, p { font-size: 12; color:#FF0000 }", 8, "h1{fontSize=12;color=#FF0000 ;}p{fontSize=12;color=#FF0000 ;}"},
        {"h1, p { font-size: 12; color:#FF0000 }", 7, "h1{fontSize=12;color=#FF0000 ;}p{fontSize=12;color=#FF0000 ;}"},
        {"p { text-align: left }", 8, "p{textAlign=left ;}"},
        {"p { margin-Left : 3; x-: y }", 8, "p{marginLeft =3;x-=y ;}"},
        {"p { a: 1\n b: 2\n}", 8, "p{a=1;b=2;}"},
        {seventeen.c_str(), 8, "null"},
        {"p { color 3 }", 8, "null"},
        {"p { color: ; }", 8, "null"},
        {"p { color: red", 8, "null"},
        {"p { color: red;", 8, "p{color=red;}"},
        {"  /* only a comment */ \n\t", 8, ""},
        {"", 7, ""},
        {"p", 8, "null"},
        {"p ! { a: 1 }", 8, "null"},
        {"h1,", 8, "h1{}"},
        {"p { a: 1 } p { b: 2 }", 8, "p{a=1 ;}p{b=2 ;}"},
        {"p { /* c */ a: 1 }", 8, "p{a=1 ;}"},
        {"p {}", 8, "p{}"},
        {"/* open", 8, ""},
    };
    for (const Case& entry : cases)
        EXPECT_EQ(parsed(entry.text, entry.version), entry.expected) << entry.text;
    EXPECT_NE(parsed(sixteen), "null") << "sixteen selectors are allowed";
}

TEST(LegacyStyleSheetTest, CommentsAndWhiteSpaceAreSkipped)
{
    EXPECT_EQ(legacyCssSkip(" \t/* a */\r\nx", 0), 11u);
    EXPECT_EQ(legacyCssSkip("/* unterminated", 0), 15u);
    EXPECT_EQ(legacyCssSkip("x", 0), 0u);
    EXPECT_EQ(legacyCssSkip("ab", 5), 5u) << "a position past the end stays";
    EXPECT_EQ(legacyCssSkip("/", 0), 0u);
}

TEST(LegacyStyleSheetTest, FontFamiliesAndColours)
{
    EXPECT_EQ(convertLegacyFontFamilies("\"Times New Roman\", sans-serif"), "Times New Roman,_sans");
    EXPECT_EQ(convertLegacyFontFamilies("SERIF,mono,,Arial "), "_serif,_typewriter,Arial ");
    EXPECT_EQ(convertLegacyFontFamilies("\"A\" b, c"), "") << "a quoted name must end at a comma";
    EXPECT_EQ(convertLegacyFontFamilies("c, \"A\" b"), "c");
    EXPECT_EQ(parseLegacyStyleColor("#12ab9F"), 0x12AB9Fu);
    EXPECT_EQ(parseLegacyStyleColor("#12ab9"), std::nullopt);
    EXPECT_EQ(parseLegacyStyleColor("12ab9F"), std::nullopt);
    EXPECT_EQ(parseLegacyStyleColor("#12ab9F0"), std::nullopt);
    EXPECT_EQ(parseLegacyStyleColor("#12ab9G"), std::nullopt);
}

}  // namespace
}  // namespace legacy
