#include "XmlObjectFixture.h"

#include "vm/abc/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"
#include "vm/xml/QNameClass.h"
#include "vm/xml/QNameObject.h"
#include "vm/xml/XMLClass.h"
#include "vm/xml/XMLListClass.h"
#include "vm/xml/XMLListObject.h"
#include "vm/xml/XMLObject.h"

using namespace vm;

namespace {

// The compiled side of XML, XMLList and QName, reached through the builtin block.
using XmlScriptLayerTest = xmltest::XmlObjectTest;

TEST_F(XmlScriptLayerTest, SettingsThroughTheClassObject)
{
    Atom xmlAtom = xmlClass->toAtom();
    EXPECT_EQ(get(xmlAtom, "length"), core->intToAtom(1));
    EXPECT_EQ(get(listClass->toAtom(), "length"), core->intToAtom(1));
    EXPECT_EQ(get(qnameClass->toAtom(), "length"), core->intToAtom(2));
    set(xmlAtom, "prettyIndent", core->intToAtom(-1));
    EXPECT_EQ(xmlClass->prettyIndent(), -1);
    set(xmlAtom, "ignoreComments", kFalseAtom);
    EXPECT_EQ(get(xmlAtom, "ignoreComments"), kFalseAtom);

    Atom settings = callFunction(get(xmlAtom, "settings"), xmlAtom, {});
    EXPECT_EQ(get(settings, "ignoreComments"), kFalseAtom);
    EXPECT_EQ(get(settings, "prettyPrinting"), kTrueAtom);
    EXPECT_EQ(get(settings, "prettyIndent"), core->intToAtom(-1));
    EXPECT_NE(callFunction(get(xmlAtom, "settings"), xmlAtom, {}), settings);
    set(settings, "prettyIndent", core->intToAtom(9));
    EXPECT_EQ(xmlClass->prettyIndent(), -1);

    Atom setSettings = get(xmlAtom, "setSettings");
    callFunction(setSettings, xmlAtom, {});
    EXPECT_TRUE(xmlClass->ignoreComments());
    EXPECT_EQ(xmlClass->prettyIndent(), 2);

    Atom partial = toplevel->objectClass()->newInstance()->toAtom();
    set(partial, "prettyIndent", core->intToAtom(4));
    set(partial, "ignoreComments", str("no"));
    set(partial, "prettyPrinting", kFalseAtom);
    callFunction(setSettings, xmlAtom, {partial});
    EXPECT_EQ(xmlClass->prettyIndent(), 4);
    EXPECT_TRUE(xmlClass->ignoreComments());
    EXPECT_FALSE(xmlClass->prettyPrinting());
    callFunction(setSettings, xmlAtom, {kUndefinedAtom});
    EXPECT_TRUE(xmlClass->prettyPrinting());

    Atom defaults = callFunction(get(xmlAtom, "defaultSettings"), xmlAtom, {});
    EXPECT_EQ(get(defaults, "ignoreWhitespace"), kTrueAtom);
    EXPECT_EQ(get(defaults, "prettyIndent"), core->intToAtom(2));
}

TEST_F(XmlScriptLayerTest, PrototypeFunctions)
{
    XMLObject* x = xml("<a><b>t</b></a>");
    EXPECT_EQ(text(callPrototype(xmlClass, "toString", xmlClass->prototype()->toAtom())), "");
    EXPECT_EQ(text(callPrototype(listClass, "toString", listClass->prototype()->toAtom())), "");
    EXPECT_EQ(text(callPrototype(xmlClass, "toString", x->children()->xmlAt(0)->toAtom())), "t");
    EXPECT_EQ(thrown([&] { callPrototype(xmlClass, "child", core->intToAtom(5), {str("b")}); }).id, 1034);
    EXPECT_EQ(text(callPrototype(xmlClass, "toJSON", core->intToAtom(5), {str("k")})), "XML");
    EXPECT_EQ(text(callPrototype(listClass, "toJSON", kNullObjectAtom, {str("k")})), "XMLList");

    XMLListObject* b = asList(callPrototype(xmlClass, "child", x->toAtom(), {str("b")}));
    EXPECT_EQ(b->length(), 1u);
    EXPECT_EQ(callPrototype(listClass, "length", b->toAtom()), core->intToAtom(1));
    EXPECT_EQ(callPrototype(xmlClass, "length", x->toAtom()), core->intToAtom(1));
    EXPECT_EQ(text(callPrototype(listClass, "nodeKind", b->toAtom())), "element");
    EXPECT_EQ(callPrototype(xmlClass, "setName", x->toAtom(), {str("z")}), kUndefinedAtom);
    EXPECT_EQ(text(x->localName()), "z");
    EXPECT_EQ(thrown([&] { callPrototype(listClass, "name", list("")->toAtom()); }).id, 1086);

    XMLObject* prefixed = xml("<p:a xmlns:p=\"urn:p\"/>");
    EXPECT_EQ(text(callPrototype(xmlClass, "namespace", prefixed->toAtom())), "urn:p");
    EXPECT_EQ(text(callPrototype(xmlClass, "namespace", prefixed->toAtom(), {str("p")})), "urn:p");
    EXPECT_EQ(callPrototype(xmlClass, "namespace", prefixed->toAtom(), {kUndefinedAtom}), kUndefinedAtom);

    Atom valueOf = xmlClass->prototype()->getAtomProperty(core->internConstantString("valueOf")->toAtom());
    EXPECT_EQ(callFunction(valueOf, x->toAtom(), {}), x->toAtom());
    for (const char* name : {"child", "toString", "valueOf", "toJSON"})
        EXPECT_FALSE(xmlClass->prototype()->getAtomPropertyIsEnumerable(core->internConstantString(name)->toAtom()))
            << name;
    EXPECT_EQ(xmlClass->prototype()->nextNameIndex(0), 0);
}

TEST_F(XmlScriptLayerTest, QNameText)
{
    auto make = [&](Atom ns, Atom local) {
        Atom argv[] = {kUndefinedAtom, ns, local};
        return qnameClass->construct(2, argv);
    };
    auto show = [&](Atom qname) { return text(callPrototype(qnameClass, "toString", qname)); };
    EXPECT_EQ(show(make(str(""), str("a"))), "a");
    EXPECT_EQ(show(make(kNullObjectAtom, str("a"))), "*::a");
    EXPECT_EQ(show(make(str("urn:x"), str("a"))), "urn:x::a");
    std::u16string marked = u"urn:y\uE294";
    Atom markedUri = core->newStringUTF16(marked.data(), int32_t(marked.size()))->toAtom();
    EXPECT_EQ(show(make(markedUri, str("a"))), "urn:y::a");
    EXPECT_EQ(show(qnameClass->prototype()->toAtom()), "");
    EXPECT_EQ(text(get(make(str("urn:x"), str("a")), "localName")), "a");
    EXPECT_EQ(text(get(make(str("urn:x"), str("a")), "uri")), "urn:x");
    ThrownError error = thrown([&] { show(str("a")); });
    EXPECT_EQ(error.id, 1004);
    EXPECT_NE(error.message.find("QName.prototype.toString"), std::string::npos);
}

TEST_F(XmlScriptLayerTest, EqualityOperatorFollowsTheXmlRules)
{
    auto qname = [&](const char* uri, const char* local) {
        Atom argv[] = {kUndefinedAtom, str(uri), str(local)};
        return qnameClass->construct(2, argv);
    };
    XMLObject* tree = xml("<a><b>t</b></a>");
    struct Case {
        const char* what;
        Atom left;
        Atom right;
        bool equal;
    };
    const Case cases[] = {
        {"equal trees", tree->toAtom(), xml("<a><b>t</b></a>")->toAtom(), true},
        {"different text deep down", tree->toAtom(), xml("<a><b>u</b></a>")->toAtom(), false},
        {"simple content compares strings, names aside", xml("<a>1</a>")->toAtom(), xml("<b>1</b>")->toAtom(), true},
        {"simple content against a number", xml("<a>1</a>")->toAtom(), core->intToAtom(1), true},
        {"the strings, not the numbers", xml("<a>1.0</a>")->toAtom(), core->intToAtom(1), false},
        {"simple content against null", xml("<a>null</a>")->toAtom(), kNullObjectAtom, true},
        {"complex content through its string", tree->toAtom(), tree->toString()->toAtom(), true},
        {"XML against another object", tree->toAtom(), toplevel->objectClass()->newInstance()->toAtom(), false},
        {"one-item list against its text", list("<i>7</i>")->toAtom(), str("7"), true},
        {"empty list against undefined", list("")->toAtom(), kUndefinedAtom, true},
        {"lists item by item", list("<i>1</i><j>2</j>")->toAtom(), list("<i>1</i><j>2</j>")->toAtom(), true},
        {"lists of different length", list("<i>1</i><j>2</j>")->toAtom(), list("<i>1</i>")->toAtom(), false},
        {"one-item list against XML", list("<a><b>t</b></a>")->toAtom(), tree->toAtom(), true},
        {"QNames with the same URI and name", qname("urn:x", "a"), qname("urn:x", "a"), true},
        {"QNames in different namespaces", qname("urn:x", "a"), qname("urn:y", "a"), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(core->equals(c.left, c.right), c.equal ? kTrueAtom : kFalseAtom) << c.what;
        EXPECT_EQ(core->equals(c.right, c.left), c.equal ? kTrueAtom : kFalseAtom) << c.what << ", swapped";
    }
}

TEST_F(XmlScriptLayerTest, StrictEqualityIsTheSameNode)
{
    XMLObject* tree = xml("<a><b>t</b></a>");
    XMLObject* sameNode = xmlClass->newXML(tree->node());
    ASSERT_NE(tree, sameNode);
    EXPECT_EQ(core->strictEquals(tree->toAtom(), sameNode->toAtom()), kTrueAtom);
    EXPECT_EQ(core->strictEquals(tree->toAtom(), xml("<a><b>t</b></a>")->toAtom()), kFalseAtom);
    EXPECT_EQ(core->strictEquals(tree->toAtom(), toplevel->objectClass()->newInstance()->toAtom()), kFalseAtom);
}

} // namespace
