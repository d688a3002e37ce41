// The legacy XML token stream: the token records script reads, the results of malformed input and
// the tokens of generated documents against what python3's expat reads from the same bytes.

#include "tests/api/natives/system/SystemNativesFixture.h"

#include "PlayerApiFixtureBlock.h"

#include "gc/GCRoot.h"
#include "gc/RCObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

class XMLParserTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        SystemNativesTest::SetUp();
        enterMovieCode();
        root = std::make_unique<gc::GCRoot>(collector, held, sizeof held);
        parser = construct(Block::ClassId::XMLParser, {});
        tag = construct(Block::ClassId::XMLTag, {});
        for (vm::Atom object : held)
            static_cast<gc::RCObject*>(vm::atomPointer(object))->incrementRef();
    }
    void TearDown() override
    {
        for (vm::Atom object : held)
            static_cast<gc::RCObject*>(vm::atomPointer(object))->decrementRef();
        root.reset();
        SystemNativesTest::TearDown();
    }

    vm::Atom get(vm::Atom object, const char* name) { return toplevel->getPublicProperty(object, text(name)); }
    vm::Atom invoke(vm::Atom object, const char* name, std::initializer_list<vm::Atom> arguments)
    {
        std::vector<vm::Atom> argv {object};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return toplevel->callValue(get(object, name), int32_t(arguments.size()), argv.data());
    }
    void start(const std::string& source, bool ignoreWhite = false)
    {
        vm::String* sourceText = core->newStringUTF8(reinterpret_cast<const uint8_t*>(source.data()), int32_t(source.size()));
        invoke(parser, "startParse", {sourceText->toAtom(), ignoreWhite ? vm::kTrueAtom : vm::kFalseAtom});
    }
    int32_t next() { return int32_t(core->atomToNumber(invoke(parser, "getNext", {tag}))); }
    // The tag as "type value", "/" after it when empty, then its attributes as read from attrs.
    std::string tagText()
    {
        std::string out = std::to_string(int32_t(core->atomToNumber(get(tag, "type")))) + " " + textOf(get(tag, "value"));
        if (get(tag, "empty") == vm::kTrueAtom)
            out += " /";
        const vm::Atom attrs = get(tag, "attrs");
        if (vm::atomIsNull(attrs))
            return out;
        std::vector<std::string> pairs;
        for (const char* name : {"b", "c", "d"}) {
            const vm::Atom value = get(attrs, name);
            if (!vm::atomIsNullOrUndefined(value))
                pairs.push_back(std::string(" ") + name + "=" + textOf(value));
        }
        for (const std::string& pair : pairs)
            out += pair;
        return out;
    }
    int32_t lastResult(const std::string& source)
    {
        start(source);
        int32_t result;
        while ((result = next()) == 0) {}
        return result;
    }

    // The parser and the tag, counted and where the collector sees them: the fixture lives off the stack.
    vm::Atom held[2] = {vm::kNullObjectAtom, vm::kNullObjectAtom};
    vm::Atom& parser = held[0];
    vm::Atom& tag = held[1];
    std::unique_ptr<gc::GCRoot> root;
};

TEST_F(XMLParserTest, TokensCarryKindTextEmptinessAndAttributes)
{
    struct Case {
        const char* source;
        bool ignoreWhite;
        const char* expected;
    };
    const Case cases[] = {
        {"<a b='1' c='2'/>", false, "[1 a / b=1 c=2]"},
        {"<a b=\"1\" b=\"3\">x</a>", false, "[1 a b=3][3 x][1 /a]"},
        {"</a>", false, "[1 /a]"},
        {"a &lt; b", false, "[3 a < b]"},
        {"&#65;&#x41;&#X41;", false, "[3 AA&#X41;]"},
        {"<p d='&amp;&quot;'>&unknown; &#xFFFFF; & no end", false, "[1 p d=&\"][3 &unknown; &#xFFFFF; & no end]"},
        {"<!doctype html>", false, "[10 <!doctype html>]"},
        {"<!DOCTYPE a [<!ENTITY x 'y'>]><a/>", false, "[10 <!DOCTYPE a [<!ENTITY x 'y'>]>][1 a /]"},
        {"<?xml version='1.0'?><?pi data?><!--c--><![CDATA[<raw>]]>", false,
         "[13 xml version='1.0'][7 pi data][8 c][4 <raw>]"},
        {"  <a/>", true, "[1 a /]"},
        {"  <a/>", false, "[3   ][1 a /]"},
        {"<a> t </a>  ", true, "[1 a][3 t ][1 /a]"},
    };
    for (const Case& test : cases) {
        start(test.source, test.ignoreWhite);
        std::string out;
        while (next() == 0)
            out += "[" + tagText() + "]";
        EXPECT_EQ(out, test.expected) << test.source;
    }
}

TEST_F(XMLParserTest, MalformedInputGivesItsResultAndLeavesTheTagAsItWas)
{
    struct Case {
        const char* source;
        int32_t result;
    };
    const Case cases[] = {
        {"<!-- x", -5}, {"<a b=1>", -6}, {"<a b>", -6}, {"< >", -6}, {"<a b='1>", -8}, {"<a b='<'>", -8},
        {"<![CDATA[x", -2}, {"<?xml v", -3}, {"<!DOCTYPE a [<b>", -4}, {"<?pi", -11}, {"", -1},
    };
    for (const Case& test : cases)
        EXPECT_EQ(lastResult(test.source), test.result) << test.source;

    start("<kept x='1'/><a b=1>");
    ASSERT_EQ(next(), 0);
    EXPECT_EQ(next(), -6);
    EXPECT_EQ(textOf(get(tag, "value")), "kept");
    EXPECT_FALSE(vm::atomIsNull(get(tag, "attrs")));

    // A tag without attributes reads null attrs; script may set every field.
    start("<plain>");
    ASSERT_EQ(next(), 0);
    EXPECT_TRUE(vm::atomIsNull(get(tag, "attrs")));
    toplevel->setPublicProperty(tag, text("type"), core->intToAtom(7));
    toplevel->setPublicProperty(tag, text("value"), vm::kNullStringAtom);
    EXPECT_EQ(core->atomToNumber(get(tag, "type")), 7);
    EXPECT_TRUE(vm::atomIsNull(get(tag, "value")));
}

TEST_F(XMLParserTest, NullArgumentsAreNamedAndAParserWithoutSourceIsAtItsEnd)
{
    EXPECT_EQ(next(), -1);
    EXPECT_NE(messageOf([&] { invoke(parser, "startParse", {vm::kNullStringAtom, vm::kFalseAtom}); }).find("source"), std::string::npos);
    EXPECT_NE(messageOf([&] { invoke(parser, "getNext", {vm::kNullObjectAtom}); }).find("tag"), std::string::npos);
}

TEST_F(XMLParserTest, DocumentTextIsEscapedOnTheWayOut)
{
    const vm::Atom node = construct(Block::ClassId::XMLNode, {core->intToAtom(3), text("a&b<>\"'")->toAtom()});
    EXPECT_EQ(textOf(invoke(node, "toString", {})), "a&amp;b&lt;&gt;&quot;&apos;");
}

// Well-formed documents of random elements, attributes, text, CDATA and comments, with the
// entities and character references both readers decode.
class DocumentMaker {
public:
    explicit DocumentMaker(uint32_t seed) : random_(seed) {}

    std::string document()
    {
        std::string out = pick(3) == 0 ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" : "";
        element(out, 0);
        return out;
    }

private:
    uint32_t pick(uint32_t count) { return std::uniform_int_distribution<uint32_t>(0, count - 1)(random_); }

    std::string name()
    {
        static const char first[] = "abcxyzABZ_";
        static const char rest[] = "abz09_.-QR";
        std::string out(1, first[pick(sizeof first - 1)]);
        for (uint32_t i = pick(6); i > 0; --i)
            out += rest[pick(sizeof rest - 1)];
        return out;
    }

    std::string characters(char quote)
    {
        static const char* const pieces[] = {"a", "Z", "7", " ", "&amp;", "&lt;", "&gt;", "&quot;", "&apos;", "&#233;",
                                             "&#x4e2d;", "\xc3\xa9", "\xe4\xb8\xad", "-", ";", "#", "\"", "'"};
        std::string out;
        for (uint32_t i = pick(8); i > 0; --i) {
            const char* piece = pieces[pick(sizeof pieces / sizeof *pieces)];
            if (piece[0] != quote)
                out += piece;
        }
        return out;
    }

    void element(std::string& out, int depth)
    {
        const std::string tagName = name();
        out += "<" + tagName;
        std::vector<std::string> used;
        for (uint32_t i = pick(4); i > 0; --i) {
            const std::string attribute = name();
            if (std::find(used.begin(), used.end(), attribute) != used.end())
                continue;
            used.push_back(attribute);
            const char quote = pick(2) ? '"' : '\'';
            out += " " + attribute + (pick(4) ? "=" : " = ") + quote + characters(quote) + quote;
        }
        if (pick(4) == 0) {
            out += pick(2) ? "/>" : " />";
            return;
        }
        out += pick(5) ? ">" : " >";
        for (uint32_t i = depth < 4 ? pick(5) : 0; i > 0; --i) {
            switch (pick(6)) {
            case 0:
                out += "<![CDATA[" + characters(0) + "<&>]]>";
                break;
            case 1:
                out += "<!-- c" + std::to_string(pick(100)) + " -->";
                break;
            case 2:
            case 3:
                out += characters(0);
                break;
            default:
                element(out, depth + 1);
            }
        }
        out += "</" + tagName + ">";
    }

    std::mt19937 random_;
};

std::string hexed(const std::string& text)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

TEST_F(XMLParserTest, GeneratedDocumentsReadAsExpatReadsThem)
{
    constexpr int kDocuments = 60;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("xml-parser-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    DocumentMaker maker(20261230);
    std::vector<std::string> documents;
    std::string command = "python3 " RAVELMOOR_EXPAT_TOKENS;
    for (int i = 0; i < kDocuments; ++i) {
        documents.push_back(maker.document());
        const std::filesystem::path path = folder / (std::to_string(i) + ".xml");
        std::ofstream(path, std::ios::binary) << documents.back();
        command += " " + path.string();
    }
    std::string expected;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            expected.append(buffer, got);
        EXPECT_EQ(::pclose(pipe), 0);
    }
    std::filesystem::remove_all(folder);

    std::string actual;
    for (const std::string& document : documents) {
        start(document);
        std::string pendingText;
        auto flush = [&] {
            if (!pendingText.empty())
                actual += "T " + hexed(pendingText) + "\n";
            pendingText.clear();
        };
        int32_t result;
        while ((result = next()) == 0) {
            const int32_t type = int32_t(core->atomToNumber(get(tag, "type")));
            const std::string value = textOf(get(tag, "value"));
            if (type == 3 || type == 4) {
                pendingText += value;
                continue;
            }
            if (type != 1)
                continue;
            flush();
            if (value[0] == '/') {
                actual += "E " + hexed(value.substr(1)) + "\n";
                continue;
            }
            std::vector<std::pair<std::string, std::string>> pairs;
            const vm::Atom attrs = get(tag, "attrs");
            if (!vm::atomIsNull(attrs)) {
                auto* object = static_cast<vm::VMObject*>(vm::atomPointer(attrs));
                for (int32_t index = object->nextNameIndex(0); index > 0; index = object->nextNameIndex(index))
                    pairs.emplace_back(hexed(textOf(object->nextName(index))), hexed(textOf(object->nextValue(index))));
            }
            std::sort(pairs.begin(), pairs.end());
            actual += "S " + hexed(value);
            for (const auto& [name, value] : pairs)
                actual += " " + name + "=" + value;
            actual += "\n";
            if (get(tag, "empty") == vm::kTrueAtom)
                actual += "E " + hexed(value) + "\n";
        }
        EXPECT_EQ(result, -1) << document;
        flush();
        actual += "=\n";
    }
    std::istringstream expectedLines(expected), actualLines(actual);
    std::string want, got;
    for (int document = 0; std::getline(expectedLines, want);) {
        ASSERT_TRUE(std::getline(actualLines, got)) << documents[size_t(document)];
        ASSERT_EQ(got, want) << documents[size_t(document)];
        document += want == "=";
    }
    EXPECT_FALSE(std::getline(actualLines, got));
}

} // namespace
} // namespace api::testing
