#include "tests/player/core/script/ScriptCoreFixture.h"

#include "TestloopsBlock.h"

#include "tests/display/RecordingPlayer.h"
#include "tools/moviewriter/MovieWriter.h"

#include "display/SCharacter.h"
#include "display/ScriptPlayer.h"
#include "player/core/script/PlayerCodeContext.h"
#include "net/text/CharsetTable.h"
#include "vm/bytes/ByteArray.h"
#include "vm/bytes/ByteArrayClass.h"
#include "vm/bytes/ByteArrayObject.h"

#include "vm/abc/AbcParser.h"
#include "vm/abc/Multiname.h"
#include "vm/abc/PoolObject.h"
#include "vm/core/AtomObject.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/VMObject.h"
#include "vm/types/BlockEnv.h"
#include "vm/types/MethodEnv.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace player::testing {
namespace {

class DefinitionsTest : public ScriptCoreTest {
protected:
    void SetUp() override
    {
        ScriptCoreTest::SetUp();
        makeCore();
        toplevel = core->getToplevel(&movie);
        env = toplevel->movieDomainEnv();
    }

    vm::String* text(const char* value) { return core->internStringLatin1(value); }

    // The error text a call raises, empty when it raises nothing.
    std::string errorOf(const std::function<void()>& work)
    {
        vm::TryFrame frame(core);
        frame.catchAction = vm::TryFrame::kCatchHere;
        try {
            work();
            frame.leave();
            return "";
        } catch (const vm::ScriptUnwind&) {
            frame.beginCatch();
            vm::Utf8Buffer message(core->atomToString(core->currentException->value));
            return std::string("thrown ") + message.c_str();
        }
    }

    PlayerToplevel* toplevel = nullptr;
    vm::DomainEnv* env = nullptr;
};

TEST_F(DefinitionsTest, ColonsAndTheLastDotSplitAlike)
{
    vm::Multiname colons;
    vm::Multiname dots;
    vm::Multiname plain;
    toplevel->parseQualifiedName(text("a.b::c"), colons);
    toplevel->parseQualifiedName(text("a.b.c"), dots);
    toplevel->parseQualifiedName(text("c"), plain);
    EXPECT_EQ(colons.ns, dots.ns);
    EXPECT_EQ(colons.name, text("c"));
    EXPECT_EQ(dots.name, text("c"));
    // Names are looked for at the API version of the code asking, which sees content's own.
    EXPECT_NE(colons.ns, core->currentPublicNamespace());
    EXPECT_EQ(plain.ns, core->currentPublicNamespace());
    EXPECT_EQ(plain.name, text("c"));
}

TEST_F(DefinitionsTest, TypedVectorNamesApplyVectorAndShortOnesArePlainNames)
{
    vm::Atom vectorOfInt = 0;
    EXPECT_EQ(errorOf([&] { vectorOfInt = toplevel->resolveDefinition(env, text("Vector.<int>")); }), "");
    EXPECT_NE(vectorOfInt, toplevel->getClass(vm::kClassVector)->toAtom());
    EXPECT_EQ(vectorOfInt, toplevel->getClass(vm::kClassVectorInt)->toAtom());
    EXPECT_TRUE(toplevel->hasDefinition(env, text("Vector.<Vector.<int>>")));

    EXPECT_NE(errorOf([&] { toplevel->resolveDefinition(env, text("Vector.<>")); }).find("1065"), std::string::npos);
    EXPECT_FALSE(toplevel->hasDefinition(env, text("Vector.<>")));
    EXPECT_NE(errorOf([&] { toplevel->resolveDefinition(env, nullptr); }).find("1507"), std::string::npos);
}

TEST_F(DefinitionsTest, AFunctionIsADefinitionButNotAClass)
{
    vm::Atom function = 0;
    EXPECT_EQ(errorOf([&] { function = toplevel->resolveDefinition(env, text("isNaN")); }), "");
    EXPECT_NE(function, vm::kUndefinedAtom);
    const std::string notAClass = errorOf([&] { toplevel->getClassByName(env, text("isNaN")); });
    EXPECT_NE(notAClass.find("1014"), std::string::npos) << notAClass;
    EXPECT_EQ(toplevel->getClassByName(env, text("int")), toplevel->getClass(vm::kClassInt));
}

TEST_F(DefinitionsTest, WithoutRunningCodeGetDefinitionByNameIsNull)
{
    EXPECT_EQ(toplevel->getDefinitionByName(text("int")), vm::kNullObjectAtom);
}

TEST_F(DefinitionsTest, AScriptNotRunYetIsInitialisedBeforeItsDefinitionIsRead)
{
    static vm::CompiledBlockDescriptor* const blocks[] = {&TestloopsBlock::descriptor, nullptr};
    vm::AbcParser::setDigestTable(blocks);
    core->handleAbcBlock(TestloopsBlock::stub, 24, &movie, false);
    vm::Atom spin = 0;
    EXPECT_EQ(errorOf([&] { spin = toplevel->resolveDefinition(env, text("spin")); }), "");
    EXPECT_EQ(vm::atomKind(spin), vm::kObjectTag);
    EXPECT_FALSE(vm::atomIsNull(spin));
    vm::AbcParser::setDigestTable(nullptr);
}

TEST_F(DefinitionsTest, AFurtherMovieOfTheDomainRunsItsCodeAsItselfUntilItGoes)
{
    auto second = std::make_unique<display::ScriptPlayer>(nullptr);
    api.domains[second.get()] = &movie;
    EXPECT_EQ(core->codeContextOf(&movie), toplevel->codeContext());

    static vm::CompiledBlockDescriptor* const blocks[] = {&TestloopsBlock::descriptor, nullptr};
    vm::AbcParser::setDigestTable(blocks);
    core->handleAbcBlock(TestloopsBlock::stub, 24, second.get(), false);
    vm::AbcParser::setDigestTable(nullptr);
    EXPECT_EQ(core->getToplevel(second.get()), toplevel);
    vm::Atom spin = 0;
    EXPECT_EQ(errorOf([&] { spin = toplevel->resolveDefinition(env, text("spin")); }), "");
    vm::VMObject* function = vm::objectOrNull(spin);
    ASSERT_NE(function, nullptr);
    auto* context = static_cast<PlayerCodeContext*>(function->functionCodeContext());
    ASSERT_NE(context, nullptr);
    EXPECT_NE(context, toplevel->codeContext());
    EXPECT_EQ(context, core->codeContextOf(second.get())) << "one context per movie";
    EXPECT_EQ(context->movie(), second.get());
    EXPECT_EQ(context->compatibility()->embedderSwitches, PlayerQvmCore::playerSwitchMask(second->swfVersion()));

    second.reset();
    EXPECT_EQ(context->movie(), nullptr) << "code that outlives its movie finds no movie";
    EXPECT_EQ(toplevel->codeContext()->movie(), &movie);
}

TEST_F(DefinitionsTest, AMovieRunsAtTheApiLevelOfItsFormatVersionNeverAboveThePlayers)
{
    static vm::CompiledBlockDescriptor* const blocks[] = {&TestloopsBlock::descriptor, nullptr};
    vm::AbcParser::setDigestTable(blocks);
    const struct {
        uint8_t version;
        int32_t playerLevel;
        int32_t movieLevel;
    } kCases[] = {{6, 50, 1}, {9, 50, 1}, {10, 50, 9}, {11, 50, 11}, {25, 50, 39}, {29, 50, 47},
                  {30, 50, 49}, {40, 50, 49}, {25, 20, 20}, {9, 0, 0}};
    // All alive to the end: each is a domain of its own, keyed by its address.
    std::vector<std::unique_ptr<display::ScriptPlayer>> children;
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.version) + " under " + std::to_string(c.playerLevel));
        core->player().apiVersion = c.playerLevel;
        display::ScriptPlayer* child = children.emplace_back(std::make_unique<display::ScriptPlayer>(nullptr)).get();
        const uint8_t header[8] = {'F', 'W', 'S', c.version, 100, 0, 0, 0};
        child->pushData(header, 8, true);
        core->handleAbcBlock(TestloopsBlock::stub, 24, child, false);
        PlayerToplevel* own = core->getToplevel(child);
        vm::Atom spin = 0;
        EXPECT_EQ(errorOf([&] { spin = own->resolveDefinition(own->movieDomainEnv(), text("spin")); }), "");
        vm::VMObject* function = vm::objectOrNull(spin);
        ASSERT_NE(function, nullptr);
        EXPECT_EQ(function->functionCodeContext()->apiVersion(), c.movieLevel);
        // The block's own names were made at that level too.
        EXPECT_EQ(function->functionCallEnv()->blockEnv()->pool()->apiVersion(), c.movieLevel);
    }
    vm::AbcParser::setDigestTable(nullptr);
}

// The byte streams' platform side: character sets, the system code page and embedded data.
class ToplevelHooksTest : public DefinitionsTest {
protected:
    static std::vector<uint8_t> bytesOf(const vm::ByteArray& array)
    {
        return std::vector<uint8_t>(array.data(), array.data() + array.length());
    }
    static std::u16string unitsOf(vm::String* string)
    {
        std::u16string units;
        for (int32_t i = 0; i < string->length(); ++i)
            units += char16_t(string->charAt(i));
        return units;
    }
};

TEST_F(ToplevelHooksTest, CharsetNamesFindTheirCodePagesInEitherCase)
{
    const struct {
        const char* name;
        int32_t codePage;
    } cases[] = {{"Shift_JIS", 932}, {"UTF-8", 65001}, {"iso-8859-1", 28591}, {"UTF-16BE", 1201}, {"klingon", 0}, {"", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(toplevel->charsetCodePage(text(c.name)), c.codePage) << c.name;
    EXPECT_STREQ(net::CharsetTable::instance().nameOf(65001), "utf-8");
    EXPECT_EQ(net::CharsetTable::instance().nameOf(4), nullptr);
}

TEST_F(ToplevelHooksTest, MultiByteTextTravelsInItsCodePage)
{
    const struct {
        const char* charset;
        std::u16string text;
        std::vector<uint8_t> bytes;
        std::u16string readBack;
    } cases[] = {
        {"shift_jis", u"\u65e5\u672c", {0x93, 0xfa, 0x96, 0x7b}, u"\u65e5\u672c"},
        {"utf-16", u"AB", {'A', 0, 'B', 0}, u"AB"},
        {"utf-16be", u"AB", {0, 'A', 0, 'B'}, u"AB"},
        // EBCDIC has its own question mark for the euro sign it lacks.
        {"ibm037", u"A\u20ac", {0xc1, 0x6f}, u"A?"},
        // An unlisted name converts as Mac Roman.
        {"klingon", u"\u00e9", {0x8e}, u"\u00e9"},
        // Text stops at its first zero, written or read.
        {"windows-1252", std::u16string(u"ab\0cd", 5), {'a', 'b'}, u"ab"},
    };
    for (const auto& c : cases) {
        vm::ByteArray array(toplevel);
        array.writeMultiByte(core->newStringUTF16(c.text.data(), int32_t(c.text.size())), text(c.charset));
        EXPECT_EQ(bytesOf(array), c.bytes) << c.charset;
        array.setPosition(0);
        EXPECT_EQ(unitsOf(array.readMultiByte(array.length(), text(c.charset))), c.readBack) << c.charset;
        EXPECT_EQ(array.position(), array.length()) << c.charset;
    }

    vm::ByteArray odd(toplevel);
    odd.write("a\0b", 3);
    odd.setPosition(0);
    EXPECT_EQ(unitsOf(odd.readMultiByte(3, text("utf-16"))), u"a") << "two-byte text reads whole units only";
    EXPECT_EQ(odd.position(), 2u);
    vm::ByteArray hidden(toplevel);
    hidden.write("ab\0cd", 5);
    hidden.setPosition(0);
    EXPECT_EQ(unitsOf(hidden.readMultiByte(5, text("windows-1252"))), u"ab");
    EXPECT_EQ(hidden.position(), 5u) << "the bytes after the zero are read all the same";
}

TEST_F(ToplevelHooksTest, UnmarkedBytesAreSystemTextOnlyOnceContentAsksForIt)
{
    vm::ByteArray array(toplevel);
    array.write("\xe9t\xe9", 3);
    EXPECT_NE(unitsOf(array.toString()), u"\u00c8t\u00c8") << "UTF-8 by default";
    player->useCodePage = true;
    EXPECT_EQ(unitsOf(array.toString()), u"\u00c8t\u00c8") << "the device's code page is Mac Roman";
}

TEST_F(ToplevelHooksTest, AnInstanceOfAClassLinkedToBinaryDataStartsWithACopyOfItsBytes)
{
    tools::MovieWriter writer(13);
    writer.setFrameRect(0, 2000, 0, 2000);
    writer.tag(87, std::vector<uint8_t> {1, 0, 0, 0, 0, 0, 'd', 'a', 't', 'a'});
    writer.showFrame();
    writer.end();
    displaytest::RecordingPlayer services;
    auto loaded = std::make_unique<display::ScriptPlayer>(&services);
    services.root = loaded.get();
    displaytest::deliver(*loaded, writer.build(tools::MovieWriter::Compression::None));
    display::SCharacter* data = loaded->findCharacter(1);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->kind, display::SCharacter::BinaryData);

    vm::ClassClosure* byteArrayClass = toplevel->getClass(vm::kClassByteArray);
    EXPECT_EQ(static_cast<vm::ByteArrayObject*>(vm::ByteArrayClass::createInstance(byteArrayClass))->bytes().length(), 0u);
    toplevel->linkSymbolClass(loaded.get(), data, byteArrayClass);
    auto* array = static_cast<vm::ByteArrayObject*>(vm::ByteArrayClass::createInstance(byteArrayClass));
    toplevel->removeMovie(loaded.get());
    loaded.reset();
    EXPECT_EQ(bytesOf(array->bytes()), (std::vector<uint8_t> {'d', 'a', 't', 'a'})) << "the bytes outlive their movie";
    EXPECT_EQ(array->bytes().position(), 0u);
}

TEST_F(ToplevelHooksTest, OlderObjectEncodingsAreAmf0AndAStreamGivesUpOneValueAtATime)
{
    vm::ByteArray array(toplevel);
    array.objectEncoding = vm::DataIOBase::kAmf0;
    vm::VMObject* record = ScriptCoreTest::plainObject(toplevel);
    toplevel->setPublicProperty(record->toAtom(), text("name"), text("key")->toAtom());
    toplevel->setPublicProperty(record->toAtom(), text("self"), record->toAtom());
    array.writeObject(record->toAtom());
    array.writeObject(core->doubleToAtom(1.5));
    EXPECT_EQ(array.data()[0], 3) << "an AMF0 object marker";

    array.setPosition(0);
    const vm::Atom back = array.readObject();
    EXPECT_TRUE(core->atomToString(toplevel->getPublicProperty(back, text("name")))->equalsLatin1("key"));
    EXPECT_EQ(toplevel->getPublicProperty(back, text("self")), back) << "a reference to the object itself";
    EXPECT_EQ(array.bytesAvailable(), 9u) << "the number is left for the next read";
    EXPECT_EQ(core->atomToNumber(array.readObject()), 1.5);

    // Strict arrays of one element, nested 300 deep.
    std::vector<uint8_t> deepNesting;
    for (int i = 0; i < 300; ++i)
        deepNesting.insert(deepNesting.end(), {0x0a, 0x00, 0x00, 0x00, 0x01});
    deepNesting.push_back(0x05);
    const struct {
        std::vector<uint8_t> bytes;
        const char* error;
    } bad[] = {{{0x00, 0x3f}, "2030"},
               {{0x07, 0x00, 0x05}, "2006"},
               {{0x0a, 0x00, 0x00, 0x10, 0x00}, "2030"},
               {deepNesting, "2006"},
               // Lengths of gigabytes in a few bytes: refused before any room is made for them.
               {{0x0c, 0xff, 0xff, 0xff, 0xf0, 'a'}, "2030"},
               {{0x0f, 0xc6, 0x00, 0x00, 0x13, '<'}, "2030"}};
    for (const auto& c : bad) {
        vm::ByteArray broken(toplevel);
        broken.objectEncoding = vm::DataIOBase::kAmf0;
        broken.write(c.bytes.data(), uint32_t(c.bytes.size()));
        broken.setPosition(0);
        const std::string error = errorOf([&] { broken.readObject(); });
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    // Markers without a value of their own read as undefined.
    vm::ByteArray unsupported(toplevel);
    unsupported.objectEncoding = vm::DataIOBase::kAmf0;
    const uint8_t marker = 0x0d;
    unsupported.write(&marker, 1);
    unsupported.setPosition(0);
    EXPECT_EQ(unsupported.readObject(), vm::kUndefinedAtom);
}

} // namespace
} // namespace player::testing
