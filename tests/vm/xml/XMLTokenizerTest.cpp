#include "XmlFixture.h"

#include "vm/core/CompatibilityFlags.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/xml/XMLTagRecord.h"
#include "vm/xml/XMLTokenizer.h"

using namespace vm;

namespace {

class XMLTokenizerTest : public xmltest::XmlTest {
protected:
    // The records as "type:text", "/" for an empty tag, attributes in braces,
    // joined by "|"; a failing code ends the list as "!code".
    std::string tokens(String* source, bool ignoreWhitespace = true, bool trimText = true)
    {
        XMLTokenizer tokenizer(core, source);
        tokenizer.setIgnoreWhitespace(ignoreWhitespace);
        tokenizer.setTrimText(trimText);
        XMLTagRecord record(collector);
        std::string out;
        for (;;) {
            int32_t code = tokenizer.getNext(record);
            if (code == XMLTokenizer::kEndOfInput)
                return out;
            if (!out.empty())
                out += "|";
            if (code != XMLTokenizer::kRecord)
                return out + "!" + std::to_string(code);
            out += std::to_string(record.type) + ":" + utf8(record.text);
            if (record.empty)
                out += "/";
            uint32_t index = 0;
            String* name;
            String* value;
            std::string attributes;
            while (XMLTokenizer::nextAttribute(record, index, name, value))
                attributes += (attributes.empty() ? "" : ",") + utf8(name) + "=" + utf8(value);
            if (!attributes.empty())
                out += "{" + attributes + "}";
        }
    }
    std::string tokens(const char* source, bool ignoreWhitespace = true, bool trimText = true)
    {
        return tokens(str(source), ignoreWhitespace, trimText);
    }
    std::string decoded(const char* text)
    {
        String* source = str(text);
        XMLTokenizer tokenizer(core, source);
        return utf8(tokenizer.decodeText(0, source->length(), false));
    }
};

TEST_F(XMLTokenizerTest, RecordsOfEveryTagType)
{
    struct Case {
        const char* source;
        const char* expected;
    } cases[] = {
        {"<a>x</a>", "1:a|3:x|1:/a"},
        {"<a b='1' c=\"2\"/>", "1:a/{b=1,c=2}"},
        {"<a b='1'c='2'>", "1:a{b=1,c=2}"},
        {"<a b = '1' >", "1:a{b=1}"},
        {"<a/>", "1:a/"},
        {"<![CDATA[ <x> ]]>", "4: <x> "},
        {"<![cdata[y]]>", "4:y"},
        {"<!-- c -->", "8: c "},
        {"<?pi data?>", "7:pi data"},
        {"<?xml version='1.0'?><a/>", "13:xml version='1.0'|1:a/"},
        {"<?XML version='1.0'?>", "13:XML version='1.0'"},
        {"<?xml-stylesheet href='s'?>", "7:xml-stylesheet href='s'"},
        {"<?xml?>", "7:xml"},
        {"<!DOCTYPE a [<!ENTITY e 'x'>]><a/>", "10:<!DOCTYPE a [<!ENTITY e 'x'>]>|1:a/"},
        {"<a b='&lt;&amp;'>&#65;</a>", "1:a{b=<&}|3:A|1:/a"},
        {"  <a>  x  </a>  ", "1:a|3:x|1:/a"},
        {"<a> </a>", "1:a|1:/a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tokens(c.source), c.expected) << c.source;
}

TEST_F(XMLTokenizerTest, ResultCodesOfMalformedText)
{
    struct Case {
        const char* source;
        const char* expected;
    } cases[] = {
        {"<![CDATA[x", "!-2"},
        {"<?xml version='1.0'", "!-3"},
        {"<!DOCTYPE a [<x>", "!-4"},
        {"<!-- x", "!-5"},
        {"<a b='1", "!-8"},
        {"<a b='<'>", "!-8"},
        {"<a b=1>", "!-6"},
        {"<a b>", "!-6"},
        {"<a b/>", "!-6"},
        {"<", "!-6"},
        {"<>", "!-6"},
        {"<a", "!-6"},
        {"<a ", "!-6"},
        {"<a b='1'", "!-6"},
        {"<?pi", "!-11"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tokens(c.source), c.expected) << c.source;
}

TEST_F(XMLTokenizerTest, WhitespaceFlags)
{
    EXPECT_EQ(tokens("<a>  x  </a>", false, false), "1:a|3:  x  |1:/a");
    // The player's parser: leading white space skipped, trailing kept.
    EXPECT_EQ(tokens("<a>  x  </a>", true, false), "1:a|3:x  |1:/a");
    EXPECT_EQ(tokens("<a>&#32;x</a>", true, true), "1:a|3:x|1:/a");
    EXPECT_EQ(tokens("<a>\t\r\n</a>", false, false), "1:a|3:\t\r\n|1:/a");
}

TEST_F(XMLTokenizerTest, EntityAndCharacterReferences)
{
    EXPECT_EQ(decoded("&lt;b&gt; &amp;&#65;&#x42;"), "<b> &AB");
    EXPECT_EQ(decoded("&#x;&#X41;&unknown;&#70000;"), "&#x;&#X41;&unknown;&#70000;");
    EXPECT_EQ(decoded("&nbsp;"), "\xC2\xA0");
    EXPECT_EQ(decoded("&quot;&apos;"), "\"'");
    EXPECT_EQ(decoded("a &amp b"), "a &amp b");
    EXPECT_EQ(decoded("&a;&;"), "&a;&;");
    EXPECT_EQ(decoded("&#xffff;&#x1G;&#6x;"), "\xEF\xBF\xBF&#x1G;&#6x;");
    EXPECT_EQ(decoded("&amp;&amp"), "&&amp");
}

TEST_F(XMLTokenizerTest, NamesAreInterned)
{
    XMLTokenizer tokenizer(core, str("<name attr='value'>"));
    XMLTagRecord record(collector);
    ASSERT_EQ(tokenizer.getNext(record), XMLTokenizer::kRecord);
    EXPECT_TRUE(record.text->isInterned());
    EXPECT_TRUE(record.attributes.get(0)->isInterned());
    EXPECT_EQ(record.text, core->internStringLatin1("name"));
}

TEST_F(XMLTokenizerTest, AnErrorLeavesThePositionWhereItWasFound)
{
    XMLTokenizer tokenizer(core, str("<a/><!-- open"));
    XMLTagRecord record(collector);
    EXPECT_EQ(tokenizer.getNext(record), XMLTokenizer::kRecord);
    EXPECT_EQ(tokenizer.getNext(record), XMLTokenizer::kUnterminatedComment);
    // The comment test had already stepped past the "<".
    EXPECT_EQ(tokenizer.getNext(record), XMLTokenizer::kRecord);
    EXPECT_EQ(utf8(record.text), "!-- open");
    tokenizer.setIgnoreWhitespace(true);
    EXPECT_EQ(tokenizer.position(), 0);
}

TEST_F(XMLTokenizerTest, NulCharactersCutTheSourceUnlessKept)
{
    std::u16string text = u"<a>x";
    text.push_back(0);
    text += u"y</a>";
    String* source = str(text);
    core->currentCompatibility()->word16 &= uint16_t(~0x0080);
    EXPECT_EQ(tokens(source), "1:a|3:x");
    EXPECT_EQ(tokens(str(std::u16string(1, u'\0') + u"<a/>")), "");
    core->currentCompatibility()->word16 |= 0x0080;
    EXPECT_EQ(tokens(source), std::string("1:a|3:x") + '\0' + "y|1:/a");
}

} // namespace
