#include "XmlFixture.h"

#include "vm/abc/Multiname.h"
#include "vm/abc/Namespace.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/xml/E4XNode.h"
#include "vm/xml/E4XNodeList.h"
#include "vm/xml/XMLTreeBuilder.h"

using namespace vm;

namespace {

class XMLTreeBuilderTest : public xmltest::XmlTest {
protected:
    std::string uriOf(const E4XNode* node)
    {
        Multiname name;
        if (!node->getQName(name, core->publicNamespace()))
            return "(unnamed)";
        return utf8(name.singleNamespace()->uri());
    }
};

TEST_F(XMLTreeBuilderTest, BuildsElementsTextAndAttributes)
{
    E4XNode* root = parse("<?xml version='1.0'?><!DOCTYPE a><a x='1' y='&amp;'> <b>t</b> <c/></a>");
    ASSERT_EQ(root->getKind(), E4XNode::kElement);
    EXPECT_EQ(utf8(root->localName()), "a");
    ASSERT_EQ(root->numAttributes(), 2u);
    EXPECT_EQ(utf8(root->getAttributeAt(1)->localName()), "y");
    EXPECT_EQ(utf8(root->getAttributeAt(1)->getValue()), "&");
    EXPECT_EQ(root->getAttributeAt(0)->parent(), root);
    ASSERT_EQ(root->numChildren(), 2u);
    E4XNode* b = root->getChildAt(0);
    EXPECT_EQ(b->parent(), root);
    EXPECT_EQ(utf8(b->getChildAt(0)->getValue()), "t");
    EXPECT_TRUE(b->getChildAt(0)->getValue()->isInterned());
    EXPECT_EQ(root->getChildAt(1)->numChildren(), 0u);
}

TEST_F(XMLTreeBuilderTest, WrappedTextHangsBelowParent)
{
    E4XNode* root = parse("text<a/><!--c-->", true);
    EXPECT_EQ(utf8(root->localName()), "parent");
    ASSERT_EQ(root->numChildren(), 2u);
    EXPECT_EQ(root->getChildAt(0)->getKind(), E4XNode::kText);
    settings.ignoreComments = false;
    EXPECT_EQ(parse("text<a/><!--c-->", true)->numChildren(), 3u);
}

TEST_F(XMLTreeBuilderTest, TheWrapperDeclaresTheDefaultNamespace)
{
    // An unprefixed namespace of the same URI already in the intern table must not hide the declaration.
    core->internNamespace(core->newNamespace(core->internStringLatin1("urn:d"), Namespace::kPublic, 0));
    Namespace* defaultNs = Namespace::create(collector, kUndefinedAtom, core->internStringLatin1("urn:d"),
                                             Namespace::kPublic, 0);
    E4XNode* root = XMLTreeBuilder::build(core, str("<a><b/></a>"), defaultNs, core->publicNamespace(), settings);
    EXPECT_EQ(uriOf(root), "urn:d");
    EXPECT_EQ(uriOf(root->getChildAt(0)), "urn:d");
    EXPECT_EQ(uriOf(root->getChildAt(0)->getChildAt(0)), "urn:d");
}

TEST_F(XMLTreeBuilderTest, SettingsChooseWhatIsKept)
{
    settings.ignoreComments = false;
    settings.ignoreProcessingInstructions = false;
    settings.ignoreWhitespace = false;
    E4XNode* root = parse("<a> <!--c--><?t   data ?><![CDATA[ k ]]></a>");
    ASSERT_EQ(root->numChildren(), 4u);
    EXPECT_EQ(utf8(root->getChildAt(0)->getValue()), " ");
    EXPECT_EQ(root->getChildAt(1)->getKind(), E4XNode::kComment);
    E4XNode* pi = root->getChildAt(2);
    EXPECT_EQ(utf8(pi->localName()), "t");
    EXPECT_EQ(utf8(pi->getValue()), "data ");
    EXPECT_EQ(utf8(root->getChildAt(3)->getValue()), " k ");
    E4XNode* bare = parse("<a><?target?></a>")->getChildAt(0);
    EXPECT_EQ(utf8(bare->localName()), "target");
    EXPECT_EQ(utf8(bare->getValue()), "");
}

TEST_F(XMLTreeBuilderTest, NamespacesAndPrefixes)
{
    E4XNode* root = parse("<p:a xmlns:p='urn:p' xmlns='urn:d' p:x='1' y='2'><b/><xml:c/></p:a>");
    EXPECT_EQ(utf8(root->localName()), "a");
    EXPECT_EQ(uriOf(root), "urn:p");
    EXPECT_EQ(root->numNamespaces(), 2u);
    EXPECT_EQ(uriOf(root->getAttributeAt(0)), "urn:p");
    EXPECT_EQ(uriOf(root->getAttributeAt(1)), "");
    EXPECT_EQ(uriOf(root->getChildAt(0)), "urn:d");
    EXPECT_EQ(uriOf(root->getChildAt(1)), "http://www.w3.org/XML/1998/namespace");

    // A prefix bound to the empty URI declares nothing; xmlns='' declares the empty default.
    EXPECT_EQ(parse("<a xmlns:p=''/>")->numNamespaces(), 0u);
    E4XNode* unnamedDefault = parse("<p:a xmlns:p='urn:p' xmlns=''/>");
    EXPECT_EQ(unnamedDefault->numNamespaces(), 2u);
}

TEST_F(XMLTreeBuilderTest, TreeErrorsWithTheirArguments)
{
    struct Case {
        const char* source;
        bool wrapped;
        int32_t id;
        const char* message;
    } cases[] = {
        {"<a></b>", true, 1085, "The element type \"a\" must be terminated by the matching end-tag \"</a>\"."},
        {"<r><a></b></r>", false, 1085, "The element type \"a\" must be terminated by the matching end-tag \"</a>\"."},
        {"<a><b></a>", false, 1085, "The element type \"b\" must be terminated by the matching end-tag \"</b>\"."},
        {"<a>", true, 1085, "The element type \"a\" must be terminated by the matching end-tag \"</a>\"."},
        {"</a>", true, 1088, nullptr},
        {"<a/></b>", true, 1088, nullptr},
        {"<p:a/>", false, 1083, "The prefix \"p\" for element \"a\" is not bound."},
        {"<a q:b='1'/>", false, 1083, "The prefix \"q\" for element \"b\" is not bound."},
        {"<:a/>", false, 1084, nullptr},
        {"<a xmlns:='u'/>", false, 1084, nullptr},
        {"<a b='1' b='2'/>", false, 1104, "Attribute \"b\" was already specified for element \"a\"."},
        {"<a xmlns:p='u' xmlns:q='u' p:b='1' q:b='2'/>", false, 1104, nullptr},
        {"<a b=1/>", false, 1090, nullptr},
        {"<a b/>", false, 1090, nullptr},
        {"<a><![CDATA[x</a>", false, 1091, nullptr},
        {"<?xml version='1.0'", false, 1092, nullptr},
        {"<!DOCTYPE a [", false, 1093, nullptr},
        {"<a><!--x</a>", false, 1094, nullptr},
        {"<a b='<'/>", false, 1095, nullptr},
        {"<a><?pi </a>", false, 1097, nullptr},
    };
    for (const Case& c : cases) {
        xmltest::ThrownError error = thrown([&] { parse(c.source, c.wrapped); });
        EXPECT_EQ(error.id, c.id) << c.source;
        if (c.message) {
            EXPECT_EQ(error.message, "Error #" + std::to_string(c.id) + ": " + c.message) << c.source;
        }
    }
}

TEST_F(XMLTreeBuilderTest, EndTagTests)
{
    // The prefixed form and the plain local name both close a prefixed element.
    EXPECT_EQ(thrown([&] { parse("<p:a xmlns:p='u'></p:a>"); }).id, 0);
    EXPECT_EQ(thrown([&] { parse("<p:a xmlns:p='u'></a>"); }).id, 0);
    // Lenient: a name in another namespace than the default closes by URI difference.
    core->currentCompatibility()->word16 &= uint16_t(~0x4000);
    EXPECT_EQ(thrown([&] { parse("<p:a xmlns:p='u'></b>"); }).id, 0);
    core->currentCompatibility()->word16 |= 0x4000;
    EXPECT_EQ(thrown([&] { parse("<p:a xmlns:p='u'></b>"); }).id, 1088);
}

TEST_F(XMLTreeBuilderTest, DeepDocumentsBuildWithoutRecursion)
{
    std::string text;
    const int depth = 20000;
    for (int i = 0; i < depth; ++i)
        text += "<e>";
    for (int i = 0; i < depth; ++i)
        text += "</e>";
    E4XNode* node = parse(text.c_str());
    int count = 1;
    while (node->numChildren()) {
        node = node->getChildAt(0);
        ++count;
    }
    EXPECT_EQ(count, depth);
}

} // namespace
