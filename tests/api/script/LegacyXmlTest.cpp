// The first-generation XML tree: parsing, writing back, the tree operations and their refusals.

#include "tests/api/natives/system/SystemNativesFixture.h"

#include "PlayerApiFixtureBlock.h"

#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

class LegacyXmlTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        SystemNativesTest::SetUp();
        enterMovieCode();
    }
    vm::Atom get(vm::Atom object, const char* name) { return toplevel->getPublicProperty(object, text(name)); }
    void set(vm::Atom object, const char* name, vm::Atom value) { toplevel->setPublicProperty(object, text(name), value); }
    vm::Atom call(vm::Atom object, const char* name, std::initializer_list<vm::Atom> arguments = {})
    {
        std::vector<vm::Atom> argv {object};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return toplevel->callValue(get(object, name), int32_t(arguments.size()), argv.data());
    }
    vm::Atom document(const char* source)
    {
        return construct(Block::ClassId::XMLDocument, {source ? text(source)->toAtom() : vm::kNullStringAtom});
    }
    vm::Atom element(const char* name)
    {
        return construct(Block::ClassId::XMLNode, {core->intToAtom(1), text(name)->toAtom()});
    }
    std::string written(vm::Atom node) { return textOf(call(node, "toString")); }
    // The node names (or text values) of a node's children, along the sibling links.
    std::string childList(vm::Atom node)
    {
        std::string out;
        for (vm::Atom child = get(node, "firstChild"); !vm::atomIsNull(child); child = get(child, "nextSibling")) {
            const bool isElement = core->atomToNumber(get(child, "nodeType")) == 1;
            out += (out.empty() ? "" : ",") + textOf(get(child, isElement ? "nodeName" : "nodeValue"));
        }
        return out;
    }
};

TEST_F(LegacyXmlTest, ATextParsesIntoLinkedNodesAndIsWrittenBackWithoutWhitespace)
{
    const vm::Atom doc = document("<a><b/>t</a>");
    EXPECT_EQ(written(doc), "<a><b />t</a>");
    const vm::Atom a = get(doc, "firstChild");
    EXPECT_EQ(get(doc, "lastChild"), a);
    EXPECT_EQ(childList(a), "b,t");
    const vm::Atom b = get(a, "firstChild");
    EXPECT_EQ(get(b, "parentNode"), a);
    EXPECT_EQ(get(get(b, "nextSibling"), "previousSibling"), b);
    EXPECT_EQ(call(b, "hasChildNodes"), vm::kFalseAtom);
    EXPECT_EQ(core->atomToNumber(get(get(a, "lastChild"), "nodeType")), 3);

    struct Case {
        const char* source;
        const char* expected;
    };
    const Case cases[] = {
        {"<e x=\"&lt;&amp;&gt;\"/>", "<e x=\"&lt;&amp;&gt;\" />"},
        {"<p>1 &lt; 2</p>", "<p>1 &lt; 2</p>"},
        {"<p><![CDATA[<i>raw</i>]]></p>", "<p>&lt;i&gt;raw&lt;/i&gt;</p>"},
        {"<?xml version=\"1.0\"?><!-- gone --><?pi data?><r/>", "<?xml version=\"1.0\"?><r />"},
        {"<?xml a?><?xml b?><r/>", "<?xml a?><?xml b?><r />"},
        {"<!DOCTYPE r [<!ELEMENT r ANY>]><r/>", "<!DOCTYPE r [<!ELEMENT r ANY>]><r />"},
        {"", "<>"},
        {"q'\"", "q&apos;&quot;"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(written(document(c.source)), c.expected) << c.source;
    EXPECT_EQ(written(document(nullptr)), "<>");
    EXPECT_EQ(written(construct(Block::ClassId::XMLNode, {core->intToAtom(3), vm::kNullStringAtom})), "");

    // Ids enter idMap, across parses too; white is kept unless asked otherwise.
    const vm::Atom withIds = document("<r id=\"k\"> <c id=\"m\"/> </r>");
    EXPECT_EQ(childList(get(withIds, "firstChild")), " ,c, ");
    EXPECT_EQ(get(get(withIds, "idMap"), "k"), get(withIds, "firstChild"));
    set(withIds, "ignoreWhite", vm::kTrueAtom);
    call(withIds, "parseXML", {text("<s> <c/> </s>")->toAtom()});
    EXPECT_EQ(childList(get(withIds, "firstChild")), "c");
    EXPECT_NE(get(get(withIds, "idMap"), "m"), vm::kUndefinedAtom) << "a second parse adds to idMap";
}

TEST_F(LegacyXmlTest, AFailedParseThrowsItsErrorAndLeavesAnEmptyElement)
{
    struct Case {
        const char* source;
        const char* error;
    };
    const Case cases[] = {
        {"</a>", "2070"},  {"<a>", "1096"},     {"<a></b>", "1096"},   {"<!-- open", "1094"},
        {"<a x=\"1>", "1095"}, {"<?pi open", "2071"}, {"<![CDATA[x", "1091"}, {"<?xml v", "1092"},
    };
    for (const Case& c : cases) {
        const vm::Atom doc = document(nullptr);
        const std::string error = errorOf([&] { call(doc, "parseXML", {text(c.source)->toAtom()}); });
        EXPECT_NE(error.find(std::string("Error #") + c.error), std::string::npos) << c.source << ": " << error;
        EXPECT_TRUE(lastThrownIs(vm::kClassError)) << c.source;
        EXPECT_EQ(textOf(get(doc, "nodeName")), "") << c.source;
        EXPECT_TRUE(vm::atomIsNull(get(doc, "firstChild"))) << c.source;
    }
    const vm::Atom doc = document(nullptr);
    errorOf([&] { call(doc, "parseXML", {text("<?xml kept?><a>")->toAtom()}); });
    EXPECT_EQ(written(doc), "<?xml kept?><>");
    EXPECT_NE(errorOf([&] { call(doc, "parseXML", {vm::kNullStringAtom}); }).find("2007"), std::string::npos);
}

TEST_F(LegacyXmlTest, ANewParseUnlinksTheOldChildrenFromTheDocument)
{
    const vm::Atom doc = document("<a/><b/>");
    const vm::Atom a = get(doc, "firstChild");
    const vm::Atom mirror = get(doc, "childNodes");
    call(doc, "parseXML", {text("<c/>")->toAtom()});
    EXPECT_TRUE(vm::atomIsNull(get(a, "parentNode")));
    EXPECT_TRUE(vm::atomIsNull(get(a, "nextSibling")));
    EXPECT_EQ(get(doc, "childNodes"), mirror) << "the child array is kept";
    EXPECT_EQ(vm::ArrayObject::fromAtom(mirror)->getLength(), 1u) << "a new parse fills it again";
    // The old child can go elsewhere without touching the document.
    const vm::Atom other = element("o");
    call(other, "appendChild", {a});
    EXPECT_EQ(childList(doc), "c");
    EXPECT_EQ(childList(other), "a");
}

TEST_F(LegacyXmlTest, TreeOperationsKeepLinksAndTheChildArrayAndRefuseCyclesAndStrangers)
{
    const vm::Atom root = element("r");
    const vm::Atom x = element("x");
    const vm::Atom y = element("y");
    const vm::Atom z = element("z");
    call(root, "appendChild", {x});
    const vm::Atom mirror = get(root, "childNodes");
    call(root, "appendChild", {y});
    call(root, "insertBefore", {z, y});
    EXPECT_EQ(childList(root), "x,z,y");
    auto* children = vm::ArrayObject::fromAtom(mirror);
    ASSERT_EQ(children->getLength(), 3u);
    EXPECT_EQ(children->getUintProperty(1), z);
    call(root, "appendChild", {x});
    EXPECT_EQ(childList(root), "x,z,y") << "a child appended again keeps its place";

    call(y, "appendChild", {element("leaf")});
    EXPECT_NE(errorOf([&] { call(y, "appendChild", {root}); }).find("2103"), std::string::npos);
    EXPECT_NE(errorOf([&] { call(y, "appendChild", {y}); }).find("2103"), std::string::npos);
    EXPECT_NE(errorOf([&] { call(root, "appendChild", {vm::kNullObjectAtom}); }).find("1009"), std::string::npos);
    EXPECT_NE(errorOf([&] { call(root, "insertBefore", {element("n"), get(y, "firstChild")}); }).find("2102"), std::string::npos);
    EXPECT_NE(errorOf([&] { call(root, "insertBefore", {y, x}); }).find("2102"), std::string::npos) << "already a child";

    // A child the array does not list (script set its parent by hand) is refused before any link moves.
    const vm::Atom stray = element("s");
    set(stray, "parentNode", root);
    const vm::Atom newcomer = element("n");
    EXPECT_NE(errorOf([&] { call(root, "insertBefore", {newcomer, stray}); }).find("2102"), std::string::npos);
    EXPECT_TRUE(vm::atomIsNull(get(newcomer, "parentNode")));
    EXPECT_TRUE(vm::atomIsNull(get(stray, "previousSibling")));
    EXPECT_EQ(childList(root), "x,z,y");

    // Moving a node to another parent takes it out of the first.
    const vm::Atom other = element("o");
    call(other, "appendChild", {z});
    EXPECT_EQ(childList(root), "x,y");
    EXPECT_EQ(children->getLength(), 2u);
    call(x, "removeNode");
    EXPECT_EQ(childList(root), "y");
    EXPECT_EQ(get(root, "firstChild"), y);
    EXPECT_TRUE(vm::atomIsNull(get(y, "previousSibling")));
}

TEST_F(LegacyXmlTest, ClonesCopyNamesAndAttributesAndChildrenOnlyWhenDeep)
{
    const vm::Atom doc = document("<p:item xmlns:p=\"u\" k=\"v\"><c/></p:item>");
    const vm::Atom item = get(doc, "firstChild");
    const vm::Atom shallow = call(item, "cloneNode", {vm::kFalseAtom});
    // Attributes are written in the attribute object's own order, which is its hash order.
    const std::string shallowText = written(shallow);
    EXPECT_TRUE(shallowText == "<p:item xmlns:p=\"u\" k=\"v\" />" || shallowText == "<p:item k=\"v\" xmlns:p=\"u\" />")
        << shallowText;
    EXPECT_NE(get(shallow, "attributes"), get(item, "attributes")) << "a new attribute object";
    EXPECT_EQ(written(call(item, "cloneNode", {vm::kTrueAtom})), written(item));
    EXPECT_TRUE(vm::atomIsNull(get(shallow, "parentNode")));

    EXPECT_EQ(textOf(get(item, "prefix")), "p");
    EXPECT_EQ(textOf(get(item, "localName")), "item");
    EXPECT_EQ(textOf(get(item, "namespaceURI")), "u");
    const vm::Atom child = get(item, "firstChild");
    EXPECT_EQ(textOf(call(child, "getPrefixForNamespace", {text("u")->toAtom()})), "p") << "found on the parent";
    EXPECT_EQ(textOf(get(child, "prefix")), "");
    EXPECT_TRUE(vm::atomIsNull(call(child, "getNamespaceForPrefix", {text("q")->toAtom()})));
    EXPECT_TRUE(vm::atomIsNull(get(doc, "prefix")));

    const vm::Atom withDefault = get(document("<r xmlns=\"d\"><c/></r>"), "firstChild");
    EXPECT_EQ(textOf(get(get(withDefault, "firstChild"), "namespaceURI")), "d");
}

} // namespace
} // namespace api::testing
