#include "XmlFixture.h"

#include "support/TestObjects.h"

#include "vm/abc/Multiname.h"
#include "vm/abc/Namespace.h"
#include "vm/core/RCList.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/xml/E4XNodeList.h"
#include "vm/xml/E4XTreeEdits.h"
#include "vm/xml/ElementE4XNode.h"
#include "vm/xml/ValueE4XNode.h"

#include <string>
#include <vector>

using namespace vm;

namespace {

class E4XNodeTest : public xmltest::XmlTest {
protected:
    Namespace* prefixed(const char* prefix, const char* uri)
    {
        return Namespace::create(collector, core->internStringLatin1(prefix)->toAtom(), core->internStringLatin1(uri),
                                 Namespace::kPublic, 0);
    }
    ElementE4XNode* element(const char* name)
    {
        ElementE4XNode* node = ElementE4XNode::create(collector, nullptr);
        node->setQName(core, str(name), nullptr);
        return node;
    }
    std::string prefixOf(const E4XNode* node)
    {
        Multiname name;
        node->getQName(name, core->publicNamespace());
        Atom prefix = name.singleNamespace()->prefix();
        if (prefix == kUndefinedAtom)
            return "(undefined)";
        return utf8(static_cast<String*>(atomPointer(prefix)));
    }
};

TEST_F(E4XNodeTest, SingleChildFormAndList)
{
    ElementE4XNode* a = element("a");
    TextE4XNode* x = TextE4XNode::create(collector, nullptr, str("x"));
    a->appendChildNode(x);
    EXPECT_FALSE(a->hasChildList());
    EXPECT_EQ(a->getChildAt(0), x);
    EXPECT_EQ(a->getChildAt(1), nullptr);
    EXPECT_EQ(x->parent(), a);
    TextE4XNode* y = TextE4XNode::create(collector, nullptr, str("y"));
    a->setChildAt(0, y);
    EXPECT_FALSE(a->hasChildList());
    EXPECT_EQ(a->getChildAt(0), y);
    a->appendChildNode(x);
    ASSERT_TRUE(a->hasChildList());
    EXPECT_EQ(a->childList()->items.impl().capacity() >= 2, true);
    EXPECT_EQ(a->numChildren(), 2u);
    EXPECT_EQ(x->childIndex(), 1);
    a->deleteChildAt(0);
    EXPECT_EQ(y->parent(), nullptr);
    EXPECT_EQ(a->numChildren(), 1u);
    EXPECT_EQ(y->childIndex(), -1);
    a->deleteChildAt(5);
    EXPECT_EQ(a->numChildren(), 1u);
}

TEST_F(E4XNodeTest, NamesAreStoredPlainOrInARecord)
{
    ElementE4XNode* a = element("a");
    EXPECT_EQ(a->nameRecord(), nullptr);
    EXPECT_TRUE(a->localName()->isInterned());
    a->setQName(core, str("b"), prefixed("p", "urn:p"));
    ASSERT_NE(a->nameRecord(), nullptr);
    a->setQName(core, str("c"), core->publicNamespace());
    EXPECT_NE(a->nameRecord(), nullptr);
    EXPECT_EQ(utf8(a->localName()), "c");
    ElementE4XNode* unnamed = ElementE4XNode::create(collector, nullptr);
    Multiname name;
    EXPECT_FALSE(unnamed->getQName(name, core->publicNamespace()));
    EXPECT_EQ(utf8(unnamed->nodeKindName(core)), "element");
    EXPECT_EQ(utf8(CDATAE4XNode::create(collector, nullptr, str(""))->nodeKindName(core)), "text");
    EXPECT_EQ(utf8(PIE4XNode::create(collector, nullptr, str(""))->nodeKindName(core)), "processing-instruction");
}

TEST_F(E4XNodeTest, AddInScopeNamespaceRules)
{
    ElementE4XNode* plain = element("a");
    plain->addInScopeNamespace(core, prefixed("", "urn:d"), core->publicNamespace());
    EXPECT_EQ(plain->numNamespaces(), 0u);
    ElementE4XNode* unnamed = ElementE4XNode::create(collector, nullptr);
    unnamed->addInScopeNamespace(core, prefixed("", "urn:d"), core->publicNamespace());
    EXPECT_EQ(unnamed->numNamespaces(), 1u);

    E4XNode* root = parse("<p:a xmlns:p='urn:1' p:x='1'/>");
    root->addInScopeNamespace(core, prefixed("p", "urn:2"), core->publicNamespace());
    ASSERT_EQ(root->numNamespaces(), 1u);
    EXPECT_EQ(utf8(root->getNamespaces()->items.get(0)->uri()), "urn:2");
    EXPECT_EQ(prefixOf(root), "(undefined)");
    EXPECT_EQ(prefixOf(root->getAttributeAt(0)), "(undefined)");
    Multiname name;
    root->getQName(name, core->publicNamespace());
    EXPECT_EQ(utf8(name.singleNamespace()->uri()), "urn:1");
}

TEST_F(E4XNodeTest, InScopeNamespacesNearestWins)
{
    E4XNode* root = parse("<a xmlns:p='urn:outer' xmlns:q='urn:q'><b xmlns:p='urn:inner'/></a>");
    RCList<Namespace> list(collector, 4);
    root->getChildAt(0)->collectInScopeNamespaces(core, list);
    ASSERT_EQ(list.length(), 2u);
    EXPECT_EQ(utf8(list.get(0)->uri()), "urn:inner");
    EXPECT_EQ(utf8(list.get(1)->uri()), "urn:q");
    auto* a = static_cast<ElementE4XNode*>(root);
    EXPECT_EQ(a->indexOfNamespace(core, prefixed("q", "urn:q")), 1);
    EXPECT_EQ(a->indexOfNamespace(core, prefixed("r", "urn:q")), -1);
}

TEST_F(E4XNodeTest, DeepCopyAndEquality)
{
    settings.ignoreComments = false;
    E4XNode* original = parse("<a x='1' y='2'><b>t</b><!--c--></a>");
    E4XNode* copy = original->deepCopy(core, core->publicNamespace(), settings);
    EXPECT_NE(copy, original);
    EXPECT_EQ(copy->parent(), nullptr);
    EXPECT_TRUE(copy->equals(core, original));
    EXPECT_EQ(copy->getChildAt(0)->getChildAt(0)->getValue(), original->getChildAt(0)->getChildAt(0)->getValue());
    EXPECT_EQ(copy->getChildAt(0)->parent(), copy);

    settings.ignoreComments = true;
    E4XNode* withoutComment = original->deepCopy(core, core->publicNamespace(), settings);
    EXPECT_EQ(withoutComment->numChildren(), 1u);
    EXPECT_FALSE(withoutComment->equals(core, original));

    settings.ignoreComments = false;
    EXPECT_TRUE(parse("<a y='2' x='1'><b>t</b><!--c--></a>")->equals(core, original));
    EXPECT_TRUE(parse("<a xmlns:n='urn:n' y='2' x='1'><b>t</b><!--c--></a>")->equals(core, original));
    EXPECT_FALSE(parse("<a x='1' y='2'><!--c--><b>t</b></a>")->equals(core, original));
    EXPECT_FALSE(parse("<a x='1' y='3'><b>t</b><!--c--></a>")->equals(core, original));
    EXPECT_FALSE(parse("<a xmlns='urn:d' x='1' y='2'><b>t</b><!--c--></a>")->equals(core, original));
}

TEST_F(E4XNodeTest, SimpleAndComplexContent)
{
    EXPECT_TRUE(parse("<a>t</a>")->hasSimpleContent());
    EXPECT_FALSE(parse("<a><b/></a>")->hasSimpleContent());
    EXPECT_TRUE(parse("<a><b/></a>")->hasComplexContent());
    EXPECT_FALSE(CommentE4XNode::create(collector, nullptr, str("c"))->hasSimpleContent());
    EXPECT_TRUE(AttributeE4XNode::create(collector, nullptr, str("v"))->hasSimpleContent());
}

TEST_F(E4XNodeTest, NotificationInScope)
{
    E4XNode* root = parse("<a><b/></a>");
    EXPECT_FALSE(root->getChildAt(0)->hasNotificationInScope());
    auto* function = new (collector) vmtest::ValueObject(kUndefinedAtom);
    root->setNotification(core, function, core->publicNamespace());
    EXPECT_EQ(root->getNotification(), function);
    EXPECT_EQ(utf8(root->localName()), "a");
    EXPECT_TRUE(root->getChildAt(0)->hasNotificationInScope());
    EXPECT_EQ(root->deepCopy(core, core->publicNamespace(), settings)->getNotification(), nullptr);
}

TEST_F(E4XNodeTest, DeepTreesHitTheStackLimitOrIterate)
{
    std::string text;
    const int depth = 5000;
    for (int i = 0; i < depth; ++i)
        text += "<e a='1'>";
    for (int i = 0; i < depth; ++i)
        text += "</e>";
    E4XNode* root = parse(text.c_str());
    EXPECT_GT(root->memorySize(), size_t(depth));
    EXPECT_EQ(root->getChildAt(0)->getChildAt(0)->treeMemorySize(), root->memorySize());

    char here;
    core->setStackLimit(reinterpret_cast<uintptr_t>(&here) - 256 * 1024);
    EXPECT_EQ(thrown([&] { root->deepCopy(core, core->publicNamespace(), settings); }).id, 1023);
    EXPECT_EQ(thrown([&] { root->equals(core, parse(text.c_str())); }).id, 1023);
    EXPECT_EQ(thrown([&] { toXMLString(root); }).id, 1023);
    core->setStackLimit(0);

    E4XNode* child = root->getChildAt(0);
    root->dispose();
    EXPECT_EQ(child->parent(), nullptr);
    EXPECT_EQ(child->numChildren(), 0u);
    EXPECT_EQ(root->numChildren(), 1u);
}

} // namespace

namespace {

// Collections at every allocation: every node field must be traced and every
// counted field must hold its count.
class E4XNodeCollectionTest : public xmltest::XmlTest {
protected:
    E4XNodeCollectionTest() { collectorSettings.mode = gc::CollectorSettings::kGreedy; }
};

TEST_F(E4XNodeCollectionTest, TreesSurviveCollectionsAtEveryAllocation)
{
    settings.ignoreComments = false;
    settings.ignoreProcessingInstructions = false;
    const char* text = "<p:r xmlns:p='urn:p' xmlns='urn:d' a='1' p:b='two'><x>text &amp; more</x><!--c--><?pi v?>"
                       "<![CDATA[raw]]><y z='3'><w/></y></p:r>";
    E4XNode* tree = parse(text);
    E4XNode* copy = tree->deepCopy(core, core->publicNamespace(), settings);
    std::string written = toXMLString(tree);
    tree->setNotification(core, new (collector) vmtest::ValueObject(kUndefinedAtom), core->publicNamespace());
    collector->collect();
    EXPECT_TRUE(copy->equals(core, tree));
    EXPECT_EQ(toXMLString(copy), written);
    EXPECT_TRUE(parse(written.c_str())->equals(core, tree));
    EXPECT_NE(tree->getNotification(), nullptr);
    EXPECT_EQ(utf8(tree->getAttributeAt(1)->getValue()), "two");
}

} // namespace

namespace {

struct RecordingListener : E4XChangeListener {
    void nodeRemoved(E4XNode*, E4XNode* removed) override { events.push_back("nodeRemoved:" + xmltest::XmlTest::utf8(removed->getValue())); }
    void textSet(E4XNode*, String* value, String* former) override
    {
        events.push_back("textSet:" + xmltest::XmlTest::utf8(value) + "<-" + xmltest::XmlTest::utf8(former));
    }
    void namespaceRemoved(E4XNode*, Namespace* ns) override { events.push_back("namespaceRemoved:" + xmltest::XmlTest::utf8(ns->uri())); }
    std::vector<std::string> events;
};

TEST_F(E4XNodeTest, NormalizeMergesTextAndDropsWhitespace)
{
    ElementE4XNode* a = element("a");
    a->appendChildNode(TextE4XNode::create(collector, nullptr, str("x")));
    a->appendChildNode(CDATAE4XNode::create(collector, nullptr, str("y")));
    a->appendChildNode(element("b"));
    a->appendChildNode(TextE4XNode::create(collector, nullptr, str(" \t")));
    static_cast<ElementE4XNode*>(a->getChildAt(2))->appendChildNode(TextE4XNode::create(collector, nullptr, str("")));
    RecordingListener listener;
    E4XTreeEdits::normalize(core, a, &listener);
    EXPECT_TRUE(listener.events.empty());
    ASSERT_EQ(a->numChildren(), 2u);
    EXPECT_EQ(utf8(a->getChildAt(0)->getValue()), "xy");
    EXPECT_EQ(a->getChildAt(1)->numChildren(), 0u);

    ElementE4XNode* noted = element("n");
    noted->appendChildNode(TextE4XNode::create(collector, nullptr, str("p")));
    noted->appendChildNode(TextE4XNode::create(collector, nullptr, str("q")));
    noted->setNotification(core, new (collector) vmtest::ValueObject(kUndefinedAtom), core->publicNamespace());
    E4XTreeEdits::normalize(core, noted, &listener);
    EXPECT_EQ(listener.events, (std::vector<std::string> {"nodeRemoved:q", "textSet:pq<-p"}));
}

TEST_F(E4XNodeTest, RemoveNamespaceWalksElementChildren)
{
    E4XNode* root = parse("<a xmlns:p='urn:p'><b xmlns:p='urn:p'/><p:c/></a>");
    Namespace* ns = prefixed("p", "urn:p");
    E4XTreeEdits::removeNamespace(core, root, ns, core->publicNamespace(), nullptr);
    EXPECT_EQ(root->numNamespaces(), 0u);
    EXPECT_EQ(root->getChildAt(0)->numNamespaces(), 0u);

    // The declaration the element's own name resolves to stays.
    E4XNode* named = parse("<p:a xmlns:p='urn:p'/>");
    Namespace* own = named->getNamespaces()->items.get(0);
    E4XTreeEdits::removeNamespace(core, named, own, core->publicNamespace(), nullptr);
    EXPECT_EQ(named->numNamespaces(), 1u);
}

TEST_F(E4XNodeTest, TreeEditsHitTheStackLimitOnDeepTrees)
{
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += "<e>";
    for (int i = 0; i < 5000; ++i)
        text += "</e>";
    E4XNode* root = parse(text.c_str());
    char here;
    core->setStackLimit(reinterpret_cast<uintptr_t>(&here) - 128 * 1024);
    EXPECT_EQ(thrown([&] { E4XTreeEdits::normalize(core, root, nullptr); }).id, 1023);
    EXPECT_EQ(thrown([&] { E4XTreeEdits::removeNamespace(core, root, prefixed("p", "u"), core->publicNamespace(), nullptr); }).id, 1023);
    core->setStackLimit(0);
}

} // namespace
