#include "tests/player/core/script/ScriptCoreFixture.h"

#include "TestloopsBlock.h"

#include "vm/abc/AbcParser.h"
#include "vm/abc/Multiname.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/objects/ClassClosure.h"

#include <gtest/gtest.h>

#include <functional>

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
    EXPECT_NE(colons.ns, core->publicNamespace());
    EXPECT_EQ(plain.ns, core->publicNamespace());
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

} // namespace
} // namespace player::testing
