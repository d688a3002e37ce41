#include "XmlObjectFixture.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"
#include "vm/xml/E4XNode.h"
#include "vm/xml/XMLClass.h"
#include "vm/xml/XMLListClass.h"
#include "vm/xml/XMLListObject.h"
#include "vm/xml/XMLObject.h"

using namespace vm;

namespace {

using XMLListObjectTest = xmltest::XmlObjectTest;

TEST_F(XMLListObjectTest, EmptyListAndOneItemMethods)
{
    XMLListObject* empty = list("");
    EXPECT_EQ(empty->length(), 0u);
    EXPECT_TRUE(empty->hasSimpleContent());
    EXPECT_FALSE(empty->hasComplexContent());
    EXPECT_EQ(text(empty->toString()->toAtom()), "");
    EXPECT_EQ(text(empty->toXMLString()->toAtom()), "");
    EXPECT_EQ(empty->parent(), kUndefinedAtom);

    ThrownError error = thrown([&] { empty->name(); });
    EXPECT_EQ(error.id, 1086);
    EXPECT_NE(error.message.find("The name method"), std::string::npos);
    XMLListObject* two = list("<><a/><b/></>");
    error = thrown([&] { two->namespaceOf(kUndefinedAtom, 0); });
    EXPECT_NE(error.message.find("The namespace method"), std::string::npos);
    EXPECT_EQ(thrown([&] { two->setName(str("c")); }).id, 1086);
    XMLListObject* one = list("<><a/></>");
    EXPECT_EQ(text(one->localName()), "a");
    EXPECT_EQ(text(one->nodeKind()->toAtom()), "element");
    EXPECT_EQ(one->appendChild(str("t"))->length(), 1u);
}

TEST_F(XMLListObjectTest, ReadingGathersFromEveryElement)
{
    XMLObject* x = xml("<r><i><a>1</a></i>t<i/><i><a>2</a><a>3</a></i></r>");
    XMLListObject* items = asList(x->getByName(name("*")));
    XMLListObject* as = asList(items->getByName(name("a")));
    EXPECT_EQ(text(as->toAtom()), "<a>1</a>\n<a>2</a>\n<a>3</a>");
    EXPECT_EQ(text(as->text()->toAtom()), "123");
    EXPECT_EQ(XMLObject::asXML(as->targetObject())->node(), x->node()->getChildAt(3));

    XMLListObject* none = asList(items->getByName(name("zz")));
    EXPECT_EQ(none->targetObject(), items->toAtom());
    EXPECT_EQ(items->child(str("a"))->length(), 3u);
    EXPECT_EQ(items->elements(str("a"))->length(), 3u);
    EXPECT_EQ(items->text()->length(), 0u);
    EXPECT_EQ(items->descendantsOf(str("a"))->length(), 3u);
    EXPECT_TRUE(items->hasComplexContent());
    EXPECT_EQ(XMLObject::asXML(items->parent())->node(), x->node());
    EXPECT_TRUE(items->hasOwnProperty(str("3")));
    EXPECT_FALSE(items->hasOwnProperty(str("4")));
    EXPECT_TRUE(items->propertyIsEnumerable(str("0")));
    EXPECT_FALSE(items->propertyIsEnumerable(str("x")));

    std::vector<std::string> names;
    for (int32_t i = items->nextNameIndex(0); i; i = items->nextNameIndex(i))
        names.push_back(text(items->nextName(i)));
    EXPECT_EQ(names, (std::vector<std::string> {"0", "1", "2", "3"}));
    EXPECT_EQ(XMLObject::asXML(items->nextValue(2))->getKind(), E4XNode::kText);
}

TEST_F(XMLListObjectTest, AssignmentThroughTheTarget)
{
    XMLObject* x = xml("<x><c/></x>");
    XMLListObject* missing = asList(x->getByName(name("a")));
    missing->setByName(name("b"), str("v"));
    EXPECT_EQ(xmlString(x->toAtom()), "<x>\n  <c/>\n  <a>\n    <b>v</b>\n  </a>\n</x>");
    EXPECT_EQ(missing->length(), 1u);

    XMLListObject* two = asList(xml("<x><a/><a/></x>")->getByName(name("a")));
    EXPECT_EQ(thrown([&] { two->setByName(name("b"), str("v")); }).id, 1089);

    XMLObject* y = xml("<y><item>1</item><item>2</item><z/></y>");
    XMLListObject* items = asList(y->getByName(name("item")));
    items->setByIndex(items->length(), str("3"));
    EXPECT_EQ(items->length(), 3u);
    EXPECT_EQ(xmlString(y->toAtom()), "<y>\n  <item>1</item>\n  <item>2</item>\n  <item>3</item>\n  <z/>\n</y>");

    XMLObject* emptied = xml("<e><item/></e>");
    XMLListObject* stale = asList(emptied->getByName(name("item")));
    emptied->node()->clearChildren();
    emptied->node()->appendChildNode(xml("<k/>")->node());
    emptied->node()->clearChildren();
    stale->setByIndex(stale->length(), str("n"));
    EXPECT_EQ(xmlString(emptied->toAtom()), "<e>\n  <item>n</item>\n</e>");

    XMLObject* withAttribute = xml("<w b=\"1\"/>");
    XMLListObject* attributes = asList(withAttribute->getByName(name("@b")));
    attributes->setByIndex(5, str("2"));
    EXPECT_EQ(xmlString(withAttribute->toAtom()), "<w b=\"1\"/>");
    XMLListObject* newAttribute = asList(withAttribute->getByName(name("@c")));
    newAttribute->setByIndex(0, str("3"));
    EXPECT_EQ(xmlString(withAttribute->toAtom()), "<w b=\"1\" c=\"3\"/>");
    EXPECT_EQ(newAttribute->length(), 1u);
    attributes->setByIndex(0, str("4"));
    EXPECT_EQ(xmlString(withAttribute->toAtom()), "<w b=\"4\" c=\"3\"/>");

    XMLListObject* orphan = list("");
    orphan->setByIndex(0, str("v"));
    EXPECT_EQ(orphan->length(), 1u);
    EXPECT_EQ(orphan->nodeAt(0)->parent(), nullptr);
}

TEST_F(XMLListObjectTest, AssignmentToItems)
{
    XMLObject* x = xml("<x><a>1</a>t<b/></x>");
    XMLListObject* kids = x->children();
    kids->setByIndex(0, str("s"));
    EXPECT_EQ(xmlString(kids->xmlAt(0)->toAtom()), "<a>s</a>");
    kids->setByIndex(1, xml("<n/>")->toAtom());
    EXPECT_EQ(kids->xmlAt(1)->node(), x->node()->getChildAt(1));
    EXPECT_EQ(xmlString(x->toAtom()), "<x>\n  <a>s</a>\n  <n/>\n  <b/>\n</x>");

    kids->setByIndex(1, list("<><p/><q/><r/></>")->toAtom());
    EXPECT_EQ(kids->length(), 5u);
    EXPECT_EQ(x->length(), 5u);
    EXPECT_EQ(kids->nodeAt(3), x->node()->getChildAt(3));
    EXPECT_EQ(xmlString(x->toAtom()), "<x>\n  <a>s</a>\n  <p/>\n  <q/>\n  <r/>\n  <b/>\n</x>");

    EXPECT_TRUE(kids->deleteByIndex(9));
    EXPECT_TRUE(kids->deleteByIndex(4));
    EXPECT_EQ(kids->length(), 4u);
    EXPECT_EQ(x->length(), 4u);
    EXPECT_TRUE(kids->deleteByName(name("0")));
    EXPECT_EQ(x->length(), 3u);
}

TEST_F(XMLListObjectTest, EqualityAndContains)
{
    XMLListObject* a = list("<><i>1</i><i>2</i></>");
    XMLListObject* b = list("<><i>1</i><i>2</i></>");
    EXPECT_TRUE(a->equals(b->toAtom()));
    EXPECT_FALSE(a->equals(list("<><i>1</i></>")->toAtom()));
    EXPECT_TRUE(list("")->equals(kUndefinedAtom));
    XMLListObject* one = list("<><i>7</i></>");
    EXPECT_TRUE(one->equals(str("7")));
    EXPECT_TRUE(one->equals(xml("<i>7</i>")->toAtom()));
    EXPECT_FALSE(a->equals(str("12")));
    EXPECT_TRUE(a->contains(xml("<i>2</i>")->toAtom()));
    EXPECT_FALSE(a->contains(xml("<i>3</i>")->toAtom()));
}

TEST_F(XMLListObjectTest, NormalizeAndCopy)
{
    xmlClass->setIgnoreWhitespace(false);
    XMLObject* x = xml("<x>a</x>");
    x->appendChild(str("b"));
    XMLListObject* texts = x->text();
    texts->append(xml("<y>c</y>")->text()->toAtom());
    ASSERT_EQ(texts->length(), 3u);
    texts->xmlAt(2)->node()->setValue(core->emptyString());
    texts->normalize();
    ASSERT_EQ(texts->length(), 1u);
    EXPECT_EQ(text(texts->toAtom()), "ab");
    EXPECT_EQ(x->length(), 1u);

    XMLListObject* copy = x->children()->copy();
    EXPECT_NE(copy->nodeAt(0), x->node()->getChildAt(0));
    EXPECT_EQ(text(copy->toAtom()), "ab");
    EXPECT_EQ(copy->targetObject(), x->toAtom());
}

} // namespace
