#include "XmlFixture.h"

#include "vm/abc/Namespace.h"
#include "vm/core/RCList.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/xml/ElementE4XNode.h"
#include "vm/xml/ValueE4XNode.h"
#include "vm/xml/XMLWriter.h"

#include <cstdio>
#include <fstream>
#include <string>

using namespace vm;

namespace {

class XMLWriterTest : public xmltest::XmlTest {
protected:
    std::string written(const char* source) { return toXMLString(parse(source)); }
};

TEST_F(XMLWriterTest, DefaultLayout)
{
    struct Case {
        const char* source;
        const char* expected;
    } cases[] = {
        {"<a>x</a>", "<a>x</a>"},
        {"<a><b>x</b></a>", "<a>\n  <b>x</b>\n</a>"},
        {"<a><b><c/></b></a>", "<a>\n  <b>\n    <c/>\n  </b>\n</a>"},
        {"<a/>", "<a/>"},
        {"<a><![CDATA[ <&> ]]></a>", "<a><![CDATA[ <&> ]]></a>"},
        {"<a>&lt;&amp;&gt;</a>", "<a>&lt;&amp;&gt;</a>"},
        {"<a b='&quot;&#9;&gt;&apos;'/>", "<a b=\"&quot;&#x9;>'\"/>"},
        {"<a xmlns:p='urn:p'><p:b p:c='1'/></a>", "<a xmlns:p=\"urn:p\">\n  <p:b p:c=\"1\"/>\n</a>"},
        {"<a xmlns=''><b/></a>", "<a>\n  <b/>\n</a>"},
        {"<a xmlns='urn:d' c='1'/>", "<a c=\"1\" xmlns=\"urn:d\"/>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(written(c.source), c.expected) << c.source;
}

TEST_F(XMLWriterTest, TextAndCommentLayout)
{
    settings.ignoreWhitespace = false;
    settings.ignoreComments = false;
    E4XNode* padded = parse("<a>  x  </a>");
    EXPECT_EQ(toXMLString(padded), "<a>x</a>");
    EXPECT_EQ(toString(padded), "  x  ");
    EXPECT_EQ(written("<a>x<!--c--></a>"), "<a>\n  x\n  <!--c-->\n</a>");

    settings.prettyPrinting = false;
    EXPECT_EQ(toXMLString(padded), "<a>  x  </a>");
    EXPECT_EQ(written("<a><b>x</b></a>"), "<a><b>x</b></a>");
    settings.prettyPrinting = true;
    settings.prettyIndent = -1;
    EXPECT_EQ(written("<a> x <b/></a>"), "<a> x <b/></a>");
    settings.prettyIndent = 4;
    EXPECT_EQ(written("<a><b/></a>"), "<a>\n    <b/>\n</a>");
}

TEST_F(XMLWriterTest, StringConversion)
{
    settings.ignoreComments = false;
    settings.ignoreProcessingInstructions = false;
    EXPECT_EQ(toString(parse("<a>x<![CDATA[<y>]]></a>")), "x<y>");
    EXPECT_EQ(toString(parse("<a><!--c--></a>")), "");
    EXPECT_EQ(toString(parse("<a/>")), "");
    EXPECT_EQ(toString(parse("<a><!--c--></a>")->getChildAt(0)), "<!--c-->");
    EXPECT_EQ(toString(parse("<a><?t d?></a>")->getChildAt(0)), "<?t d?>");
    EXPECT_EQ(toString(parse("<a b='&lt;'/>")->getAttributeAt(0)), "<");
    EXPECT_EQ(toString(parse("<a><b>x</b></a>")), "<a>\n  <b>x</b>\n</a>");
}

TEST_F(XMLWriterTest, ChildWrittenAloneRepeatsAncestorDeclarations)
{
    E4XNode* root = parse("<a xmlns:p='urn:p' xmlns:q='urn:q'><p:b/></a>");
    EXPECT_EQ(toXMLString(root->getChildAt(0)), "<p:b xmlns:p=\"urn:p\" xmlns:q=\"urn:q\"/>");
}

TEST_F(XMLWriterTest, GeneratedPrefixes)
{
    Namespace* unprefixed = Namespace::create(collector, kUndefinedAtom, core->internStringLatin1("urn:g"),
                                              Namespace::kPublic, 0);
    ElementE4XNode* a = ElementE4XNode::create(collector, nullptr);
    a->setQName(core, str("a"), unprefixed);
    EXPECT_EQ(toXMLString(a), "<a xmlns=\"urn:g\"/>");

    ElementE4XNode* outer = static_cast<ElementE4XNode*>(parse("<o xmlns='urn:o'/>"));
    outer->appendChildNode(a);
    EXPECT_EQ(toXMLString(outer), "<o xmlns=\"urn:o\">\n  <aaa:a xmlns:aaa=\"urn:g\"/>\n</o>");

    // Every three-letter prefix taken: the generator moves on to four letters.
    XMLWriter writer(core, settings, core->publicNamespace());
    RCList<Namespace> taken(collector, 17600);
    taken.add(Namespace::create(collector, core->emptyString()->toAtom(), core->emptyString(), Namespace::kPublic, 0));
    char letters[4] = {};
    for (int i = 0; i < 26 * 26 * 26; ++i) {
        letters[0] = char('a' + i / 676);
        letters[1] = char('a' + i / 26 % 26);
        letters[2] = char('a' + i % 26);
        taken.add(Namespace::create(collector, core->internStringLatin1(letters, 3)->toAtom(), str("urn:t"),
                                    Namespace::kPublic, 0));
    }
    Namespace* generated = writer.generatePrefix(str("urn:new"), taken);
    EXPECT_EQ(utf8(static_cast<String*>(atomPointer(generated->prefix()))), "aaaa");
}

TEST_F(XMLWriterTest, DebuggerFormWritesTheStartTagOnly)
{
    XMLWriter writer(core, settings, core->publicNamespace());
    TextWriter text(core);
    RCList<Namespace> ancestors(collector, 8);
    writer.write(text, parse("<a x='1'><b/></a>"), ancestors, 0, false);
    EXPECT_EQ(utf8(text.toString()), "<a x=\"1\">");
}

// Written documents are well formed for xmllint and read back to an equal tree.
TEST_F(XMLWriterTest, OutputIsWellFormedAndRoundTrips)
{
    settings.ignoreComments = false;
    settings.ignoreProcessingInstructions = false;
    const char* documents[] = {
        "<a>x</a>",
        "<root xmlns='urn:d' xmlns:p='urn:p' p:at='&quot;&lt;&amp;&#9;&#10;'><p:c><d>t &amp; u</d></p:c><e/></root>",
        "<r><!-- note --><?proc data?><![CDATA[<raw & text>]]><s a='1' b=\"'\">&gt;</s></r>",
        "<r><a xmlns:q='urn:q'><q:b q:x='1'/></a><q:c xmlns:q='urn:other'/></r>",
        "<r>caf&#233; &#x4e2d;</r>",
    };
    for (const char* document : documents) {
        E4XNode* tree = parse(document);
        std::string out = toXMLString(tree);
        std::string path = ::testing::TempDir() + "xml_writer_roundtrip.xml";
        {
            std::ofstream file(path, std::ios::binary);
            file << out;
        }
        std::string command = "xmllint --noout '" + path + "' 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string diagnostics;
        char buffer[256];
        while (fgets(buffer, sizeof(buffer), pipe))
            diagnostics += buffer;
        int status = pclose(pipe);
        EXPECT_EQ(status, 0) << out << "\n" << diagnostics;
        std::remove(path.c_str());

        E4XNode* reread = parse(out.c_str());
        EXPECT_TRUE(reread->equals(core, tree)) << document << "\n" << out;
    }
}

} // namespace
