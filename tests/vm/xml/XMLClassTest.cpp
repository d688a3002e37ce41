#include "XmlObjectFixture.h"

#include "vm/abc/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"
#include "vm/xml/E4XNode.h"
#include "vm/xml/QNameClass.h"
#include "vm/xml/QNameObject.h"
#include "vm/xml/XMLClass.h"
#include "vm/xml/XMLListClass.h"
#include "vm/xml/XMLListObject.h"
#include "vm/xml/XMLObject.h"

using namespace vm;

namespace {

using XMLClassTest = xmltest::XmlObjectTest;

TEST_F(XMLClassTest, CallAndConstructConvertToOneNode)
{
    for (Atom empty : {kNullObjectAtom, kUndefinedAtom}) {
        Atom argv[] = {kUndefinedAtom, empty};
        for (Atom made : {xmlClass->call(1, argv), xmlClass->call(0, argv), xmlClass->construct(0, argv)}) {
            XMLObject* x = XMLObject::asXML(made);
            ASSERT_NE(x, nullptr);
            EXPECT_EQ(x->getKind(), E4XNode::kText);
            EXPECT_EQ(text(x->toString()->toAtom()), "");
        }
    }
    XMLObject* plain = xml("abc");
    EXPECT_EQ(plain->getKind(), E4XNode::kText);
    EXPECT_EQ(text(plain->toString()->toAtom()), "abc");
    XMLObject* spaced = xml("  \n<a>t</a>\n ");
    EXPECT_EQ(xmlString(spaced->toAtom()), "<a>t</a>");
    EXPECT_EQ(spaced->node()->parent(), nullptr);
    EXPECT_EQ(xmlString(xml("<!--c--><a/>")->toAtom()), "<a/>");
    xmlClass->setIgnoreComments(false);
    EXPECT_EQ(xmlString(xml("<!--c--><a/>")->toAtom()), "<a/>");

    for (const char* bad : {"<a/><b/>", "x<a/>", "<a/>y"})
        EXPECT_EQ(thrown([&] { xml(bad); }).id, 1088) << bad;
    EXPECT_EQ(thrown([&] { xmlClass->toXML(kNullObjectAtom); }).id, 1009);
    EXPECT_EQ(thrown([&] { xmlClass->toXML(kUndefinedAtom); }).id, 1010);
}

TEST_F(XMLClassTest, CallKeepsTheValueAndConstructCopies)
{
    XMLObject* x = xml("<a><b/></a>");
    Atom argv[] = {kUndefinedAtom, x->toAtom()};
    EXPECT_EQ(xmlClass->call(1, argv), x->toAtom());
    XMLObject* copy = XMLObject::asXML(xmlClass->construct(1, argv));
    ASSERT_NE(copy, x);
    copy->setByName(name("c"), str("t"));
    EXPECT_EQ(xmlString(x->toAtom()), "<a>\n  <b/>\n</a>");

    XMLListObject* one = x->children();
    Atom listArgv[] = {kUndefinedAtom, one->toAtom()};
    EXPECT_EQ(XMLObject::asXML(xmlClass->call(1, listArgv))->node(), one->nodeAt(0));
    EXPECT_NE(XMLObject::asXML(xmlClass->construct(1, listArgv))->node(), one->nodeAt(0));
    for (const char* source : {"<><a/><b/></>", "<></>"}) {
        Atom many[] = {kUndefinedAtom, list(source)->toAtom()};
        EXPECT_EQ(thrown([&] { xmlClass->call(1, many); }).id, 1088) << source;
    }
}

TEST_F(XMLClassTest, ListConversions)
{
    XMLListObject* pair = list("<><a/><b>t</b></>");
    ASSERT_EQ(pair->length(), 2u);
    EXPECT_EQ(xmlString(pair->toAtom()), "<a/>\n<b>t</b>");
    EXPECT_TRUE(atomIsNull(pair->targetObject()));
    XMLListObject* mixed = list("<a/>text<b/>");
    ASSERT_EQ(mixed->length(), 3u);
    EXPECT_EQ(mixed->nodeAt(1)->getKind(), E4XNode::kText);
    EXPECT_EQ(mixed->nodeAt(0)->parent(), nullptr);
    EXPECT_EQ(list("")->length(), 0u);

    Atom none[] = {kUndefinedAtom, kNullObjectAtom};
    EXPECT_EQ(asList(listClass->construct(1, none))->length(), 0u);
    EXPECT_EQ(asList(listClass->call(1, none))->length(), 0u);

    XMLObject* x = xml("<r><item/><item/></r>");
    XMLListObject* items = asList(x->getByName(name("item")));
    Atom argv[] = {kUndefinedAtom, items->toAtom()};
    EXPECT_EQ(listClass->call(1, argv), items->toAtom());
    XMLListObject* copy = asList(listClass->construct(1, argv));
    EXPECT_NE(copy, items);
    ASSERT_EQ(copy->length(), 2u);
    EXPECT_EQ(copy->nodeAt(1), items->nodeAt(1));
    EXPECT_EQ(copy->targetObject(), items->targetObject());
    Multiname target;
    copy->getTargetProperty(target);
    EXPECT_EQ(text(target.name->toAtom()), "item");

    XMLObject* child = items->xmlAt(0);
    Atom childArgv[] = {kUndefinedAtom, child->toAtom()};
    XMLListObject* single = asList(listClass->construct(1, childArgv));
    ASSERT_EQ(single->length(), 1u);
    EXPECT_EQ(single->xmlAt(0), child);
    EXPECT_EQ(XMLObject::asXML(single->targetObject())->node(), x->node());
}

TEST_F(XMLClassTest, SettingsReachParseCopyAndWriter)
{
    xmlClass->setPrettyIndent(-1);
    EXPECT_EQ(xmlClass->prettyIndent(), -1);
    xmlClass->setIgnoreWhitespace(false);
    XMLObject* x = xml("<a><b> t </b><!--c--></a>");
    EXPECT_EQ(xmlString(x->toAtom()), "<a><b> t </b></a>");
    xmlClass->setPrettyIndent(4);
    EXPECT_EQ(xmlString(x->toAtom()), "<a>\n    <b>t</b>\n</a>");
    xmlClass->setPrettyPrinting(false);
    EXPECT_EQ(xmlString(x->toAtom()), "<a><b> t </b></a>");

    xmlClass->setIgnoreComments(false);
    XMLObject* kept = xml("<a> <!--c--></a>");
    EXPECT_EQ(kept->node()->numChildren(), 2u);
    xmlClass->setIgnoreComments(true);
    EXPECT_EQ(kept->node()->numChildren(), 2u);
    EXPECT_EQ(kept->copy()->node()->numChildren(), 1u);
    EXPECT_FALSE(xmlClass->ignoreComments() && xmlClass->ignoreWhitespace());
}

TEST_F(XMLClassTest, GenericInstanceCreationMakesUsableObjects)
{
    XMLObject* x = XMLObject::asXML(xmlClass->newInstance()->toAtom());
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->getKind(), E4XNode::kText);
    EXPECT_EQ(asList(listClass->newInstance()->toAtom())->length(), 0u);
    QNameObject* q = QNameObject::asQName(qnameClass->newInstance()->toAtom());
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(text(q->localNameText()->toAtom()), "");
}

TEST_F(XMLClassTest, QNameConstruction)
{
    QNameObject* q = qnameClass->newQName(core->internConstantString("a"), nullptr, false);
    Atom same[] = {kUndefinedAtom, q->toAtom()};
    EXPECT_EQ(qnameClass->construct(1, same), q->toAtom());
    EXPECT_EQ(qnameClass->call(1, same), q->toAtom());

    auto make = [&](std::initializer_list<Atom> args) {
        std::vector<Atom> argv {kUndefinedAtom};
        argv.insert(argv.end(), args);
        return QNameObject::asQName(qnameClass->construct(int32_t(args.size()), argv.data()));
    };
    QNameObject* any = make({str("*")});
    EXPECT_EQ(text(any->localNameText()->toAtom()), "*");
    EXPECT_TRUE(atomIsNull(any->uri()));
    EXPECT_TRUE(atomIsNull(make({kNullObjectAtom, str("a")})->uri()));
    QNameObject* defaulted = make({kUndefinedAtom, str("a")});
    EXPECT_EQ(text(defaulted->uri()), "");
    EXPECT_EQ(text(defaulted->localNameText()->toAtom()), "a");
    QNameObject* unnamed = make({str("urn:x"), kUndefinedAtom});
    EXPECT_EQ(text(unnamed->localNameText()->toAtom()), "");
    EXPECT_EQ(text(unnamed->uri()), "urn:x");
    EXPECT_EQ(text(make({})->localNameText()->toAtom()), "");
    EXPECT_EQ(text(make({kNullObjectAtom})->localNameText()->toAtom()), "null");
    QNameObject* fromQName = make({make({str("urn:y"), str("b")})->toAtom(), q->toAtom()});
    EXPECT_EQ(text(fromQName->localNameText()->toAtom()), "a");
    EXPECT_EQ(text(fromQName->uri()), "urn:y");
    Namespace* ns = core->newNamespaceFromAtom(str("urn:z"), Namespace::kPublic);
    EXPECT_EQ(text(make({ns->toAtom(), str("c")})->uri()), "urn:z");

    std::vector<std::string> names;
    for (int32_t i = unnamed->nextNameIndex(0); i; i = unnamed->nextNameIndex(i))
        names.push_back(text(unnamed->nextName(i)) + "=" + text(unnamed->nextValue(i)));
    EXPECT_EQ(names, (std::vector<std::string> {"uri=urn:x", "localName="}));
}

} // namespace
