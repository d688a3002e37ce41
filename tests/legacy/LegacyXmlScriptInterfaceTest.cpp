#include "legacy/LegacyXmlScriptInterface.h"

#include <gtest/gtest.h>

#include "legacy/LegacyContext.h"
#include "legacy/LegacyXmlDocument.h"
#include "legacy/ScriptObject.h"

using legacy::LegacyContext;
using legacy::LegacyXmlScriptInterface;
using legacy::ScriptAtom;
using legacy::ScriptObject;

namespace {

// Getter ids are 2i, setters 2i+1, in the order of each property list.
constexpr int kChildNodes = 2, kNodeType = 12, kIgnoreWhite = 4, kLoaded = 6, kStatus = 8, kContentType = 0;

struct XmlFixture {
    LegacyContext context{8};
    LegacyXmlScriptInterface xml{context};
    ScriptObject* prototype = context.newObject();

    ScriptAtom newDocument(const char16_t* text)
    {
        ScriptObject* object = context.newObject();
        object->setProto(prototype);
        ScriptAtom argument = context.makeString(text);
        xml.call(LegacyXmlScriptInterface::kDocumentConstructor, LegacyContext::objectAtom(object), &argument, 1, true);
        return LegacyContext::objectAtom(object);
    }
    ScriptAtom text(ScriptAtom self, int method)
    {
        return xml.call(method, self, nullptr, 0, false);
    }
};

TEST(LegacyXmlScriptInterfaceTest, DocumentPropertiesInheritUntilSet)
{
    XmlFixture f;
    ScriptAtom document = f.newDocument(u"");
    EXPECT_EQ(f.context.toText(f.xml.documentProperty(document, kContentType, nullptr)), u"application/x-www-form-urlencoded");
    f.prototype->setMemberByName("contentType", f.context.makeString(u"text/xml"));
    EXPECT_EQ(f.context.toText(f.xml.documentProperty(document, kContentType, nullptr)), u"text/xml");
    EXPECT_EQ(f.xml.documentProperty(document, kLoaded, nullptr), ScriptAtom::undefined());
    ScriptAtom yes = ScriptAtom::makeBool(true);
    f.xml.documentProperty(document, kLoaded + 1, &yes);
    EXPECT_EQ(f.xml.documentProperty(document, kLoaded, nullptr), yes);

    f.prototype->setMemberByName("ignoreWhite", yes);
    ScriptAtom spaced = f.newDocument(u"<a> <b/> </a>");
    EXPECT_EQ(legacy::LegacyXmlScriptInterface::nodeOf(spaced)->firstChild()->children().size(), 1u);
    ScriptAtom no = ScriptAtom::makeBool(false);
    f.xml.documentProperty(spaced, kIgnoreWhite + 1, &no);
    ScriptAtom source = f.context.makeString(u"<a> <b/> </a>");
    f.xml.call(LegacyXmlScriptInterface::kParseXml, spaced, &source, 1, false);
    EXPECT_EQ(legacy::LegacyXmlScriptInterface::nodeOf(spaced)->firstChild()->children().size(), 3u);

    EXPECT_EQ(f.context.toNumber(f.xml.documentProperty(f.newDocument(u"<a>"), kStatus, nullptr)), -9);
}

TEST(LegacyXmlScriptInterfaceTest, NodeMethodsFollowTheirArgumentRules)
{
    XmlFixture f;
    ScriptAtom document = f.newDocument(u"<r><a/></r>");
    ScriptAtom root = f.xml.nodeProperty(document, 4, nullptr);
    ScriptAtom childNodes = f.xml.nodeProperty(root, kChildNodes, nullptr);
    EXPECT_EQ(f.xml.nodeProperty(root, kChildNodes, nullptr), childNodes) << "the same array every time";

    ScriptAtom name = f.context.makeString(u"b");
    ScriptAtom b = f.xml.call(LegacyXmlScriptInterface::kCreateElement, document, &name, 1, false);
    ScriptAtom nullBefore[] = {b, ScriptAtom::null()};
    f.xml.call(LegacyXmlScriptInterface::kInsertBefore, root, nullBefore, 2, false);
    EXPECT_EQ(LegacyContext::asObject(childNodes)->getLength(), 1) << "a null second argument does nothing";
    ScriptAtom undefinedBefore[] = {b, ScriptAtom::undefined()};
    f.xml.call(LegacyXmlScriptInterface::kInsertBefore, root, undefinedBefore, 2, false);
    EXPECT_EQ(LegacyContext::asObject(childNodes)->getLength(), 2) << "an undefined second argument appends";
    EXPECT_EQ(f.context.toText(f.text(document, LegacyXmlScriptInterface::kToString)), u"<r><a /><b /></r>");

    ScriptAtom prefix = f.context.makeString(u"p");
    EXPECT_EQ(f.xml.call(LegacyXmlScriptInterface::kGetNamespaceForPrefix, root, &prefix, 1, false), ScriptAtom::null());

    ScriptObject* plain = f.context.newObject();
    ScriptAtom one = f.context.makeNumber(1);
    f.xml.call(LegacyXmlScriptInterface::kNodeConstructor, LegacyContext::objectAtom(plain), &one, 1, true);
    EXPECT_EQ(plain->kind(), ScriptObject::kPlain) << "one argument makes no node";
    ScriptAtom both[] = {f.context.makeNumber(3), f.context.makeString(u"hi")};
    f.xml.call(LegacyXmlScriptInterface::kNodeConstructor, LegacyContext::objectAtom(plain), both, 2, true);
    EXPECT_EQ(f.context.toNumber(f.xml.nodeProperty(LegacyContext::objectAtom(plain), kNodeType, nullptr)), 3);
}

}  // namespace
