#include "net/text/XmlTextParser.h"
#include "net/text/XmlTextParser16.h"

#include <gtest/gtest.h>

namespace net {
namespace {

std::u16string widened(std::string_view text)
{
    std::u16string out;
    for (unsigned char c : text)
        out += char16_t(c);
    return out;
}

// Kind and text of every node, then "=code" of the final result.
std::vector<std::string> tokens8(std::string_view source, int version, bool ignoreWhite)
{
    XmlTextParser parser;
    parser.init(source, version, false, true, ignoreWhite);
    XmlTextNode node;
    std::vector<std::string> out;
    for (int result; (result = parser.next(node)) == 0;)
        out.push_back(std::to_string(node.kind) + ":" + node.text);
    return out;
}

std::vector<std::string> kinds8(std::string_view source, int version, bool ignoreWhite)
{
    XmlTextParser parser;
    parser.init(source, version, false, false, ignoreWhite);
    XmlTextNode node;
    std::vector<std::string> out;
    int result;
    while ((result = parser.next(node)) == 0)
        out.push_back(std::to_string(node.kind) + (node.empty ? "e" : "") + "/" + std::to_string(node.attributes.size()));
    out.push_back("=" + std::to_string(result));
    return out;
}

std::vector<std::string> kinds16(std::string_view source, int version, bool ignoreWhite)
{
    std::u16string wide = widened(source);
    XmlTextParser16 parser;
    parser.init(wide, version, false, ignoreWhite);
    XmlTextNode16 node;
    std::vector<std::string> out;
    int result;
    while ((result = parser.next(node)) == 0)
        out.push_back(std::to_string(node.kind) + (node.empty ? "e" : "") + "/" + std::to_string(node.attributes.size()));
    out.push_back("=" + std::to_string(result));
    return out;
}

TEST(XmlTextParserTest, BothWidthsGiveTheSameKindsAndCodes)
{
    struct Case {
        const char* source;
        int version;
        bool ignoreWhite;
        std::vector<std::string> expected;
    } cases[] = {
        {"<a b=\"1\" b='2'>x</a>", 6, false, {"1/2", "3/0", "1/0", "=-1"}},
        {"<a/><a >", 6, false, {"1e/0", "1/0", "=-1"}},
        {"<!ELEMENT x>", 6, false, {"1/0", "=-1"}},
        {"<a b=1>", 6, false, {"=-6"}},
        {"<a b>", 6, false, {"=-6"}},
        {"<a b=\"<\">", 6, false, {"=-8"}},
        {"<a b=\"x\n\">", 6, false, {"=-8"}},
        {"<a b=\"x\n\">", 7, false, {"1/1", "=-1"}},
        {"<a b=\"x", 7, false, {"=-6"}},
        {"<a", 7, false, {"=-6"}},
        {"<>", 7, false, {"=-6"}},
        {"<a b \x01=\"1\">", 7, false, {"=-6"}},
        {"<!-- x", 6, false, {"=-5"}},
        {"<![CDATA[x]]", 6, false, {"=-2"}},
        {"<?xml x", 6, false, {"=-3"}},
        {"<!DOCTYPE x [<!ENTITY y \"z\">]", 6, false, {"=-4"}},
        {"<!DOCTYPE x [<!ENTITY y \"z\">]><r/>", 6, false, {"5/0", "1e/0", "=-1"}},
        {"<!-- c --><?xml-stylesheet href='s'?><![CDATA[<&>]]>", 6, false, {"4/0", "6/0", "=-1"}},
        {"  <a/>  ", 6, true, {"1e/0", "=-1"}},
        {"  <a/>  ", 5, true, {"1e/0", "3/0", "=-1"}},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(kinds8(item.source, item.version, item.ignoreWhite), item.expected) << item.source;
        EXPECT_EQ(kinds16(item.source, item.version, item.ignoreWhite), item.expected) << item.source;
    }
}

TEST(XmlTextParserTest, TextsAndAttributesDecodeByVersion)
{
    EXPECT_EQ(tokens8("<a>&#233;</a>", 6, false)[1], "3:\xC3\xA9");
    EXPECT_EQ(tokens8("<a>&#233;</a>", 5, false)[1], "3:\xE9");
    EXPECT_EQ(tokens8("<a>&#65;&#x41;&#X41;&LT;&bogus;&amp</a>", 6, false)[1], "3:AA&#X41;<&bogus;&amp");
    EXPECT_EQ(tokens8("<a>&#x20AC;&nbsp;</a>", 6, false)[1], "3:\xE2\x82\xAC\xA0");
    EXPECT_EQ(tokens8("</a>", 6, false)[0], "1:/a");
    EXPECT_EQ(tokens8("  <a/>  ", 5, true)[1], "3:");

    XmlTextParser parser;
    parser.init("<p b='1' B=\"2.5e1\" c=' -7x' d='&lt;'>  a \t b </p>", 7, false, true, false);
    XmlTextNode node;
    ASSERT_EQ(parser.next(node), 0);
    EXPECT_STREQ(node.attribute("b"), "2.5e1") << "the last of a name given twice";
    double number = 0;
    EXPECT_TRUE(node.attributeNumber("B", number));
    EXPECT_EQ(number, 25);
    int32_t integer = 0;
    EXPECT_TRUE(node.attributeInt("c", integer));
    EXPECT_EQ(integer, -7);
    EXPECT_FALSE(node.attributeNumber("c", number) && number != -7);
    EXPECT_STREQ(node.attribute("d"), "<");
    EXPECT_EQ(node.attribute("e"), nullptr);
    parser.condenseWhite = true;
    ASSERT_EQ(parser.next(node), 0);
    EXPECT_EQ(node.text, " a b ");
    EXPECT_TRUE(node.attributes.empty());

    // The 16-bit variant leaves capitalised names in attribute values alone.
    std::u16string wide = u"<a v='&LT;&lt;'/>";
    XmlTextParser16 wideParser;
    wideParser.init(wide, 7, false, false);
    XmlTextNode16 wideNode;
    ASSERT_EQ(wideParser.next(wideNode), 0);
    EXPECT_EQ(wideNode.attributes.at(0).value, u"&LT;<");
}

TEST(XmlTextParserTest, CodePageContentConvertsToUtf8)
{
    XmlTextParser parser;
    parser.init("<a n='\x8E'>\x8E</a>", 6, false, true, false);
    parser.encoding = 6;
    XmlTextNode node;
    ASSERT_EQ(parser.next(node), 0);
    EXPECT_STREQ(node.attribute("n"), "\xC3\xA9");
    ASSERT_EQ(parser.next(node), 0);
    EXPECT_EQ(node.text, "\xC3\xA9");
    parser.init("<a>&#233;</a>", 6, true, true, false);
    ASSERT_EQ(parser.next(node), 0);
    ASSERT_EQ(parser.next(node), 0);
    EXPECT_EQ(node.text, "\xC3\xA9") << "a reference reads in the Windows code page";
}

} // namespace
} // namespace net
