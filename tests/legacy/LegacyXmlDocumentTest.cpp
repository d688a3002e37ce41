#include "legacy/LegacyXmlDocument.h"

#include <gtest/gtest.h>

#include <string>

#include "legacy/LegacyContext.h"
#include "legacy/ScriptObject.h"
#include "legacy/StringRep16.h"
#include "net/text/XmlTextParser16.h"

using legacy::LegacyContext;
using legacy::LegacyXmlDocument;
using legacy::LegacyXmlNode;
using legacy::ScriptObject;

namespace {

std::string utf8(const std::u16string& units)
{
    return legacy::StringRep16::toUtf8(units);
}

std::u16string utf16(const std::string& text)
{
    return legacy::StringRep16::fromUtf8(text);
}

std::string written(LegacyXmlNode* node)
{
    std::u16string out;
    node->writeTo(out);
    return utf8(out);
}

TEST(LegacyXmlDocumentTest, ParseStatusAndWrittenForm)
{
    struct Case {
        const char* source;
        int status;
        const char* written;
    } cases[] = {
        {"<a><b/></a>", 0, "<a><b /></a>"},
        {"<a>", -9, "<a />"},
        {"</a>", -10, ""},
        {"<a><b></a>", -9, "<a><b /></a>"},
        {"<ab></a>", -10, "<ab />"},
        {"<a><b></c>", -10, "<a><b /></a>"},
        {"<a x='1' y=\"2\"/>", 0, "<a x=\"1\" y=\"2\" />"},
        {"<a x=\"1\" x=\"2\"/>", 0, "<a x=\"1\" />"},
        {"<a><![CDATA[<b>]]></a>", 0, "<a>&lt;b&gt;</a>"},
        {"<a><!-- gone --></a>", 0, "<a />"},
        {"<?xml version=\"1.0\"?><?xml again?><!DOCTYPE a><a/>", 0,
         "<?xml version=\"1.0\"?><?xml again?><!DOCTYPE a><a />"},
        {"<a><!-- open", -5, "<a />"},
        {"<a b=c/>", -6, ""},
        {"<a b=\"<\"/>", -8, ""},
    };
    for (const Case& c : cases) {
        LegacyContext context(8);
        LegacyXmlDocument* document = LegacyXmlDocument::create(context, utf16(c.source), nullptr);
        EXPECT_EQ(document->status(), c.status) << c.source;
        EXPECT_EQ(written(document), c.written) << c.source;
    }
}

TEST(LegacyXmlDocumentTest, TextValuesDecodeReferencesOnFirstRead)
{
    LegacyContext context(8);
    LegacyXmlDocument* document = LegacyXmlDocument::create(context, u"<a>&lt;&amp;&foo;&#65;&#x42;&#;</a>", nullptr);
    ASSERT_EQ(document->status(), 0);
    LegacyXmlNode* text = document->firstChild()->firstChild();
    ASSERT_NE(text, nullptr);
    std::u16string value;
    ASSERT_TRUE(text->nodeValue(value));
    EXPECT_EQ(utf8(value), "<&&foo;AB&#;");
    std::u16string name;
    EXPECT_FALSE(text->nodeName(name)) << "a text node has no name";
    EXPECT_EQ(written(document), "<a>&lt;&amp;&amp;foo;AB&amp;#;</a>");
}

TEST(LegacyXmlDocumentTest, IgnoreWhiteDropsOnlyWhiteRuns)
{
    LegacyContext context(8);
    LegacyXmlDocument* document = LegacyXmlDocument::create(context, {}, nullptr);
    document->setIgnoreWhite(true);
    document->parse(u"<a>\n  <b/>  <c> x </c>\n</a>");
    ASSERT_EQ(document->status(), 0);
    LegacyXmlNode* a = document->firstChild();
    ASSERT_EQ(a->children().size(), 2u);
    std::u16string value;
    ASSERT_TRUE(a->children()[1]->firstChild()->nodeValue(value));
    EXPECT_EQ(value, u" x ");
}

TEST(LegacyXmlDocumentTest, IdAttributesNameElementsByVersion)
{
    for (int version : {7, 8}) {
        LegacyContext context(version);
        ScriptObject* object = context.newObject();
        LegacyXmlDocument* document = LegacyXmlDocument::attachNew(context, u"<a><b id=\"k\"/></a>", object);
        ASSERT_EQ(document->status(), 0);
        ScriptObject* element = document->firstChild()->firstChild()->scriptObject(false);
        ASSERT_NE(element, nullptr);
        ScriptObject* holder = version >= 8 ? LegacyContext::asObject(object->getMember("idMap")) : object;
        ASSERT_NE(holder, nullptr) << version;
        EXPECT_EQ(LegacyContext::asObject(holder->getMember("k")), element) << version;
        EXPECT_EQ(object->getMember("idMap") == legacy::ScriptAtom::undefined(), version < 8);
    }
}

TEST(LegacyXmlDocumentTest, TreeOperationsKeepTheTreeSound)
{
    LegacyContext context(8);
    LegacyXmlDocument* document = LegacyXmlDocument::create(context, u"<a><b><c/></b><d/></a>", nullptr);
    LegacyXmlNode* a = document->firstChild();
    LegacyXmlNode* b = a->firstChild();
    LegacyXmlNode* c = b->firstChild();
    LegacyXmlNode* d = b->nextSibling();

    c->appendChild(a);
    EXPECT_EQ(a->parent(), document) << "appending an ancestor does nothing";
    a->appendChild(b);
    EXPECT_EQ(written(document), "<a><b><c /></b><d /></a>") << "re-appending keeps the order";

    a->insertBefore(c, b);
    EXPECT_EQ(written(document), "<a><c /><b /><d /></a>");
    EXPECT_EQ(a->firstChild(), c);
    EXPECT_EQ(c->nextSibling(), b);
    EXPECT_EQ(b->previousSibling(), c);

    a->removeChild(b);
    EXPECT_EQ(c->nextSibling(), d);
    EXPECT_EQ(d->previousSibling(), c);
    EXPECT_EQ(b->parent(), nullptr);

    ScriptObject* childNodes = a->childNodesArray();
    EXPECT_EQ(childNodes->getLength(), 2);
    a->removeChild(c);
    EXPECT_EQ(childNodes->getLength(), 1) << "childNodes follows the tree";
    EXPECT_EQ(a->firstChild(), d);

    LegacyXmlNode* clone = a->cloneNode(true);
    EXPECT_EQ(clone->parent(), nullptr);
    EXPECT_EQ(written(clone), "<a><d /></a>");
}

TEST(LegacyXmlDocumentTest, NamespacesAreFoundOnTheNodeAndItsAncestors)
{
    LegacyContext context(8);
    LegacyXmlDocument* document = LegacyXmlDocument::create(
        context, u"<r xmlns=\"urn:d\" xmlns:p=\"urn:p\"><p:e/></r>", nullptr);
    LegacyXmlNode* element = document->firstChild()->firstChild();
    std::u16string prefix, local, uri;
    ASSERT_TRUE(element->prefix(prefix));
    ASSERT_TRUE(element->localName(local));
    EXPECT_EQ(prefix, u"p");
    EXPECT_EQ(local, u"e");
    ASSERT_TRUE(element->namespaceForPrefix(prefix, uri));
    EXPECT_EQ(uri, u"urn:p");
    ASSERT_TRUE(element->namespaceForPrefix(u"", uri));
    EXPECT_EQ(uri, u"urn:d");
    EXPECT_EQ(element->prefixForNamespace(u"urn:p"), std::u16string(u"p"));
    EXPECT_EQ(element->prefixForNamespace(u"urn:none"), std::nullopt);
}

TEST(LegacyXmlDocumentTest, DeepNestingParsesAndWritesWithoutRecursion)
{
    LegacyContext context(8);
    std::u16string source;
    constexpr int kDepth = 100000;
    for (int i = 0; i < kDepth; ++i)
        source += u"<a>";
    for (int i = 0; i < kDepth; ++i)
        source += u"</a>";
    LegacyXmlDocument* document = LegacyXmlDocument::create(context, source, nullptr);
    EXPECT_EQ(document->status(), 0);
    std::u16string out;
    document->writeTo(out);
    EXPECT_EQ(out.size(), source.size() - 2) << "the innermost element is written empty";
}

struct TokenCase {
    const char* source;
    int version;
    bool ignoreWhite;
    // The results and the texts of the nodes, "=code" for a non-zero result.
    std::vector<std::string> expected;
};

std::vector<std::string> tokens(const TokenCase& c)
{
    std::u16string source = utf16(c.source);
    net::XmlTextParser16 parser;
    parser.init(source, c.version, false, c.ignoreWhite);
    net::XmlTextNode16 node;
    std::vector<std::string> out;
    for (;;) {
        int result = parser.next(node);
        if (result != 0) {
            out.push_back("=" + std::to_string(result));
            return out;
        }
        std::string entry = std::to_string(node.kind) + ":" + utf8(source.substr(node.offset, node.length));
        if (node.empty)
            entry += "/";
        for (const auto& attribute : node.attributes)
            entry += " " + utf8(attribute.name) + "=" + utf8(attribute.value);
        out.push_back(entry);
    }
}

TEST(XmlTextParser16Test, TokensAndResultCodes)
{
    const TokenCase cases[] = {
        {"<a b='1' b=\"2\">", 6, false, {"1:a b=1 b=2", "=-1"}},
        {"</a><a/><a >", 6, false, {"1:/a", "1:a/", "1:a", "=-1"}},
        {"<!ELEMENT x>", 6, false, {"1:!ELEMENT", "=-1"}},
        {"<a b=1>", 6, false, {"=-6"}},
        {"<a b>", 6, false, {"=-6"}},
        {"<a b='\n'>", 6, false, {"=-8"}},
        {"<a b='\n'>", 7, false, {"1:a b=\n", "=-1"}},
        {"<a b='&LT;&lt;&#65;&#x41;&#X41;'>", 7, false, {"1:a b=&LT;<AA&#X41;", "=-1"}},
        {"<!-- x", 6, false, {"=-5"}},
        {"<![CDATA[x]]", 6, false, {"=-2"}},
        {"<![cdata[<x>]]>", 6, false, {"6:<x>", "=-1"}},
        {"<!DOCTYPE a [<!ENTITY e \"v\">]>x", 6, false, {"5:<!DOCTYPE a [<!ENTITY e \"v\">]>", "3:x", "=-1"}},
        {"<?xml-stylesheet href=\"s\"?>", 6, false, {"4:<?xml-stylesheet href=\"s\"?>", "=-1"}},
        {"<?xml", 6, false, {"=-3"}},
        {"  <a/>  ", 6, true, {"1:a/", "=-1"}},
        {"  <a/>  ", 5, true, {"1:a/", "3:", "=-1"}},
        {"<", 6, false, {"=-6"}},
        {"<a", 6, false, {"=-6"}},
    };
    for (const TokenCase& c : cases)
        EXPECT_EQ(tokens(c), c.expected) << c.source << " v" << c.version;
}

}  // namespace
