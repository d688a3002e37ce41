#include "XmlObjectFixture.h"

#include "vm/abc/Namespace.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"
#include "vm/xml/E4XNode.h"
#include "vm/xml/QNameObject.h"
#include "vm/xml/XMLClass.h"
#include "vm/xml/XMLListObject.h"
#include "vm/xml/XMLObject.h"

using namespace vm;

namespace {

using XMLObjectTest = xmltest::XmlObjectTest;

TEST_F(XMLObjectTest, IndexAccessAndEnumeration)
{
    XMLObject* x = xml("<a><b/></a>");
    EXPECT_EQ(x->getUintProperty(0), x->toAtom());
    EXPECT_EQ(x->getUintProperty(1), kUndefinedAtom);
    EXPECT_EQ(x->getAtomProperty(str("0")), x->toAtom());
    EXPECT_TRUE(x->hasAtomProperty(str("0")));
    EXPECT_FALSE(x->hasAtomProperty(str("1")));
    EXPECT_EQ(thrown([&] { x->setUintProperty(0, str("v")); }).id, 1087);
    EXPECT_EQ(thrown([&] { x->setAtomProperty(str("0"), str("v")); }).id, 1087);
    EXPECT_TRUE(x->delUintProperty(0));
    EXPECT_TRUE(x->deleteAtomProperty(str("0")));
    EXPECT_EQ(xmlString(x->toAtom()), "<a>\n  <b/>\n</a>");

    std::vector<std::string> seen;
    for (int32_t i = x->nextNameIndex(0); i; i = x->nextNameIndex(i))
        seen.push_back(text(x->nextName(i)) + (x->nextValue(i) == x->toAtom() ? "=x" : "=?"));
    EXPECT_EQ(seen, std::vector<std::string> {"0=x"});
    EXPECT_EQ(thrown([&] { x->getAtomProperty(kUndefinedAtom); }).id, 1010);
}

TEST_F(XMLObjectTest, ChildAssignment)
{
    XMLObject* x = xml("<x><a>1</a><c/><a>2</a></x>");
    x->setByName(name("a"), str("t"));
    EXPECT_EQ(xmlString(x->toAtom()), "<x>\n  <a>t</a>\n  <c/>\n</x>");
    x->setByName(name("n"), str("u"));
    EXPECT_EQ(xmlString(x->children()->xmlAt(2)->toAtom()), "<n>u</n>");
    x->setByName(name("a"), str(""));
    EXPECT_EQ(x->children()->xmlAt(0)->node()->numChildren(), 0u);
    x->setByName(name("c"), xml("<d>e</d>")->toAtom());
    EXPECT_EQ(xmlString(x->children()->xmlAt(1)->toAtom()), "<d>e</d>");
    x->setByName(name("1bad"), str("v"));
    EXPECT_EQ(x->length(), 3u);
    x->setByName(name("*"), str("t"));
    EXPECT_EQ(xmlString(x->toAtom()), "<x>t</x>");

    XMLObject* t = xml("text");
    t->setByName(name("a"), str("v"));
    EXPECT_EQ(xmlString(t->toAtom()), "text");
}

TEST_F(XMLObjectTest, AttributeAssignment)
{
    XMLObject* x = xml("<x p=\"1\" q=\"2\"/>");
    x->setByName(name("@b"), list("<><i>1</i><i>2</i></>")->toAtom());
    EXPECT_EQ(text(x->attribute(str("b"))->toAtom()), "1 2");
    x->setByName(name("@b"), str("v"));
    EXPECT_EQ(text(x->attribute(str("b"))->toAtom()), "v");
    EXPECT_EQ(x->attributes()->length(), 3u);
    x->setByName(name("@*"), str("w"));
    EXPECT_EQ(xmlString(x->toAtom()), "<x p=\"w\"/>");
    x->setByName(name("@b"), xml("<i>z</i>")->toAtom());
    EXPECT_EQ(text(x->attribute(str("b"))->toAtom()), "z");
}

TEST_F(XMLObjectTest, Deletion)
{
    XMLObject* x = xml("<x a=\"1\" b=\"2\"><a/>t<a/><c/></x>");
    EXPECT_TRUE(x->deleteByName(name("a")));
    EXPECT_EQ(xmlString(x->toAtom()), "<x a=\"1\" b=\"2\">\n  t\n  <c/>\n</x>");
    EXPECT_TRUE(x->deleteByName(name("@*")));
    EXPECT_EQ(x->attributes()->length(), 0u);
    EXPECT_TRUE(x->deleteByName(name("0")));
    EXPECT_EQ(x->length(), 2u);
    EXPECT_TRUE(x->hasByName(name("c")));
    EXPECT_FALSE(x->hasByName(name("a")));
}

TEST_F(XMLObjectTest, DescendantsInDocumentOrder)
{
    XMLObject* x = xml("<r><a n=\"1\"><a n=\"2\"/></a><b><a n=\"3\"/></b></r>");
    XMLListObject* found = x->descendantsOf(str("a"));
    ASSERT_EQ(found->length(), 3u);
    EXPECT_EQ(text(found->xmlAt(2)->attribute(str("n"))->toAtom()), "3");
    EXPECT_EQ(text(x->descendantsOf(str("@n"))->toAtom()), "123");
    EXPECT_EQ(x->descendantsOf(str("*"))->length(), 4u);
}

TEST_F(XMLObjectTest, InsertingChildren)
{
    XMLObject* x = xml("<x><a/><b/></x>");
    XMLListObject* kids = x->children();
    EXPECT_EQ(x->insertChildAfter(kNullObjectAtom, xml("<f/>")->toAtom()), x->toAtom());
    EXPECT_EQ(x->insertChildBefore(kNullObjectAtom, xml("<l/>")->toAtom()), x->toAtom());
    EXPECT_EQ(x->insertChildAfter(kids->xmlAt(0)->toAtom(), xml("<m/>")->toAtom()), x->toAtom());
    EXPECT_EQ(x->insertChildBefore(xml("<a/>")->toAtom(), xml("<n/>")->toAtom()), kUndefinedAtom);
    x->prependChild(xml("<p/>")->toAtom());
    x->appendChild(str("tail"));
    EXPECT_EQ(xmlString(x->toAtom()), "<x>\n  <p/>\n  <f/>\n  <a/>\n  <m/>\n  <b/>\n  <l/>\n  tail\n</x>");

    XMLObject* inner = kids->xmlAt(0);
    EXPECT_EQ(thrown([&] { inner->appendChild(x->toAtom()); }).id, 1118);
    EXPECT_EQ(thrown([&] { x->appendChild(x->toAtom()); }).id, 1118);
    inner->appendChild(list("<><i/><j/></>")->toAtom());
    EXPECT_EQ(inner->length(), 2u);
    x->appendChild(list("")->toAtom());
    EXPECT_EQ(xml("text")->insertChildAfter(kNullObjectAtom, str("v")), kUndefinedAtom);
}

// Older content inserts a string as markup, unless the main movie is newer than version 9.
TEST_F(XMLObjectTest, InsertedStringsAreMarkupOnlyForOlderContentInAnOlderMovie)
{
    core->currentCompatibility()->word16 &= uint16_t(~(1u << vm::CompatibilityFlags::kXmlTextForNonXmlValues));
    XMLObject* older = xml("<x/>");
    older->appendChild(str("<i/>"));
    EXPECT_EQ(xmlString(older->toAtom()), "<x>\n  <i/>\n</x>");
    core->mainMovieAboveVersion9 = true;
    XMLObject* newer = xml("<x/>");
    newer->appendChild(str("<i/>"));
    EXPECT_EQ(xmlString(newer->toAtom()), "<x>&lt;i/&gt;</x>");
}

TEST_F(XMLObjectTest, NodeInsertAndReplace)
{
    XMLObject* x = xml("<x><a/></x>");
    E4XNode* node = x->node();
    E4XNode* a = node->getChildAt(0);
    EXPECT_EQ(node->replace(toplevel, 0, str("abc"), kUndefinedAtom), a);
    EXPECT_EQ(a->parent(), nullptr);
    EXPECT_EQ(node->getChildAt(0)->getKind(), E4XNode::kText);
    EXPECT_EQ(text(node->getChildAt(0)->getValue()->toAtom()), "abc");
    XMLObject* b = xml("<b/>");
    EXPECT_EQ(node->replace(toplevel, 7, b->toAtom(), kUndefinedAtom), nullptr);
    ASSERT_EQ(node->numChildren(), 2u);
    EXPECT_EQ(node->getChildAt(1), b->node());
    EXPECT_EQ(b->node()->parent(), node);

    XMLObject* empty = xml("<e/>");
    empty->node()->insert(toplevel, 0, list("")->toAtom());
    EXPECT_EQ(empty->node()->numChildren(), 0u);
    empty->node()->insert(toplevel, 0, list("<><i/><j/></>")->toAtom());
    EXPECT_EQ(xmlString(empty->toAtom()), "<e>\n  <i/>\n  <j/>\n</e>");
    EXPECT_EQ(thrown([&] { b->node()->insert(toplevel, 0, x->toAtom()); }).id, 1118);
    EXPECT_EQ(thrown([&] { node->replace(toplevel, 0, x->toAtom(), kUndefinedAtom); }).id, 1118);
    b->node()->insert(toplevel, 0, xml("t")->toAtom());
    EXPECT_EQ(b->length(), 1u);
}

TEST_F(XMLObjectTest, ReplaceAndSetChildren)
{
    XMLObject* x = xml("<x><a/><b/><a/></x>");
    x->replace(str("a"), xml("<r/>")->toAtom());
    EXPECT_EQ(xmlString(x->toAtom()), "<x>\n  <r/>\n  <b/>\n</x>");
    x->replace(str("7"), str("end"));
    EXPECT_EQ(xmlString(x->toAtom()), "<x>\n  <r/>\n  <b/>\n  end\n</x>");
    x->replace(str("0"), str("start"));
    EXPECT_EQ(x->children()->nodeAt(0)->getKind(), E4XNode::kText);
    x->setChildren(xml("<only/>")->toAtom());
    EXPECT_EQ(xmlString(x->toAtom()), "<x>\n  <only/>\n</x>");
}

TEST_F(XMLObjectTest, NamesAndNamespaces)
{
    XMLObject* text1 = xml("t");
    EXPECT_TRUE(atomIsNull(text1->name()));
    EXPECT_TRUE(atomIsNull(text1->localName()));
    EXPECT_EQ(text(text1->nodeKind()->toAtom()), "text");

    XMLObject* x = xml("<p:x xmlns:p=\"urn:p\"><p:y xmlns:p=\"urn:p\"/><!--c--></p:x>");
    QNameObject* q = QNameObject::asQName(x->name());
    EXPECT_EQ(text(q->uri()), "urn:p");
    EXPECT_EQ(text(x->namespaceOf(kUndefinedAtom, 0)), "urn:p");
    EXPECT_EQ(text(x->namespaceOf(str("p"), 1)), "urn:p");
    EXPECT_EQ(x->namespaceOf(str("q"), 1), kUndefinedAtom);
    EXPECT_EQ(x->namespaceDeclarations()->getLengthProperty(), 1u);
    EXPECT_EQ(x->children()->xmlAt(0)->namespaceDeclarations()->getLengthProperty(), 0u);
    EXPECT_EQ(thrown([&] { x->setLocalName(str("1a")); }).id, 1117);
    x->setLocalName(str("z"));
    EXPECT_EQ(text(x->localName()), "z");
    EXPECT_EQ(text(QNameObject::asQName(x->name())->uri()), "urn:p");

    XMLObject* plain = xml("<a/>");
    plain->addNamespace(str("urn:q"));
    EXPECT_EQ(plain->namespaceDeclarations()->getLengthProperty(), 0u);
    plain->setNamespace(str("urn:q"));
    EXPECT_EQ(xmlString(plain->toAtom()), "<a xmlns=\"urn:q\"/>");
    plain->setName(str("b"));
    EXPECT_EQ(text(plain->localName()), "b");
    EXPECT_EQ(text(plain->inScopeNamespaces()->getUintProperty(0)), "");
    EXPECT_EQ(thrown([&] { plain->setName(str("")); }).id, 1117);

    xmlClass->setIgnoreComments(false);
    XMLObject* comment = xml("<!--c-->");
    comment->setName(str("n"));
    EXPECT_TRUE(atomIsNull(comment->name()));
}

TEST_F(XMLObjectTest, NormalizeMergesAndDropsBlankText)
{
    xmlClass->setIgnoreWhitespace(false);
    XMLObject* x = xml("<x>a<![CDATA[b]]><c/>  <d>e<![CDATA[]]></d></x>");
    x->normalize();
    EXPECT_EQ(x->length(), 3u);
    EXPECT_EQ(text(x->children()->xmlAt(0)->toAtom()), "ab");
    EXPECT_EQ(x->children()->xmlAt(2)->length(), 1u);
}

TEST_F(XMLObjectTest, CallingANameThatIsNoMethod)
{
    XMLObject* x = xml("<x><y/></x>");
    Multiname fooName;
    toplevel->publicName(core->internConstantString("foo"), fooName);
    Atom argv[] = {kUndefinedAtom};
    ThrownError error = thrown([&] { x->callProperty(&fooName, 0, argv); });
    EXPECT_EQ(error.id, 1006);
    EXPECT_NE(error.message.find("value is not a function"), std::string::npos);

    std::vector<xmltest::NotificationCall> calls;
    VMObject* strings = toplevel->getClass(kClassString)->prototype();
    strings->setAtomProperty(core->internConstantString("foo")->toAtom(), recorder(&calls));
    XMLObject* simple = xml("<x>hi</x>");
    Atom args[] = {kUndefinedAtom, str("a")};
    simple->callProperty(&fooName, 1, args);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].receiver, "hi");
    EXPECT_EQ(calls[0].argc, 1);
    EXPECT_EQ(thrown([&] { x->callProperty(&fooName, 0, argv); }).id, 1006);
}

TEST_F(XMLObjectTest, QueriesAndContains)
{
    xmlClass->setIgnoreComments(false);
    xmlClass->setIgnoreProcessingInstructions(false);
    XMLObject* x = xml("<x><!--c--><?p d?><?q e?><a/>t<b/></x>");
    EXPECT_EQ(x->comments()->length(), 1u);
    EXPECT_EQ(x->processingInstructions(str("*"))->length(), 2u);
    EXPECT_EQ(x->processingInstructions(str("q"))->length(), 1u);
    EXPECT_EQ(x->processingInstructions(str("@q"))->length(), 0u);
    EXPECT_EQ(x->elements(str("*"))->length(), 2u);
    EXPECT_EQ(x->text()->length(), 1u);
    EXPECT_EQ(x->child(str("4"))->length(), 1u);
    EXPECT_EQ(x->child(str("9"))->length(), 0u);
    EXPECT_EQ(x->child(str("b"))->length(), 1u);
    EXPECT_TRUE(x->contains(x->toAtom()));
    EXPECT_TRUE(x->contains(x->copy()->toAtom()));
    EXPECT_FALSE(x->contains(str("t")));
    EXPECT_EQ(x->children()->xmlAt(3)->childIndex(), 3);
    EXPECT_TRUE(x->propertyIsEnumerable(str("0")));
    EXPECT_FALSE(x->propertyIsEnumerable(str("1")));
    EXPECT_EQ(x->parent(), kUndefinedAtom);
    EXPECT_EQ(XMLObject::asXML(x->children()->xmlAt(3)->parent())->node(), x->node());
}

TEST_F(XMLObjectTest, NotificationsReachEveryFunctionUpTheTree)
{
    std::vector<xmltest::NotificationCall> calls;
    XMLObject* x = xml("<r><c><d/></c></r>");
    EXPECT_EQ(thrown([&] { x->setNotification(str("f")); }).id, 1508);
    Atom f = recorder(&calls);
    x->setNotification(f);
    EXPECT_EQ(x->notification(), f);
    XMLObject* c = x->children()->xmlAt(0);
    c->setByName(name("@b"), str("v"));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].currentTarget.substr(0, 3), "<r>");
    EXPECT_EQ(calls[0].type, "attributeAdded");
    EXPECT_EQ(calls[0].target.substr(0, 9), "<c b=\"v\">");
    EXPECT_EQ(calls[0].value, "b");
    EXPECT_EQ(calls[0].detail, "v");

    calls.clear();
    c->setByName(name("@b"), str("w"));
    c->deleteByName(name("d"));
    c->appendChild(xml("<e/>")->toAtom());
    c->setByName(name("e"), str("t"));
    std::vector<std::string> types;
    for (const auto& call : calls)
        types.push_back(call.type + ":" + call.value + ":" + call.detail);
    EXPECT_EQ(types, (std::vector<std::string> {"attributeChanged:b:v", "nodeRemoved:<d/>:undefined",
                                                "nodeAdded:<e/>:undefined", "textSet:t:undefined"}));

    calls.clear();
    c->addNamespace(str("urn:n"));
    c->replace(str("e"), xml("<f/>")->toAtom());
    c->setLocalName(str("g"));
    types.clear();
    for (const auto& call : calls)
        types.push_back(call.type + ":" + call.value + ":" + call.detail);
    EXPECT_EQ(types, (std::vector<std::string> {"namespaceAdded:urn:n:undefined", "nodeChanged:<f/>:<e>t</e>",
                                                "nameSet:g:c"}));
    EXPECT_EQ(c->namespaceDeclarations()->getLengthProperty(), 0u);

    Atom failing = recorder(&calls, true);
    c->setNotification(failing);
    ThrownError error = thrown([&] { c->setByName(name("@k"), str("1")); });
    EXPECT_EQ(error.id, -1);
    EXPECT_EQ(text(c->attribute(str("k"))->toAtom()), "1");
    c->setNotification(kNullObjectAtom);
    EXPECT_TRUE(atomIsNull(c->notification()));
}

} // namespace
