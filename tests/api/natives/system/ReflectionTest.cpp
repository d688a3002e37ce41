#include "tests/api/natives/system/SystemNativesFixture.h"

#include "PlayerApiFixtureBlock.h"

#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/json/JsonParser.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VTable.h"
#include "vm/types/Toplevel.h"
#include "vm/xml/XMLListObject.h"
#include "vm/xml/XMLObject.h"

#include <gtest/gtest.h>

#include <string>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

// The reflection functions of the player's package and the errors the engine raises.
class ReflectionTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        SystemNativesTest::SetUp();
        enterMovieCode();
    }

    vm::Atom brannoc(const char* name, vm::Atom value)
    {
        vm::VMObject* global = toplevel->mainScriptEnv()->global();
        const intptr_t binding = global->traits()->getBindings()->findByName(core->internConstantString(name));
        vm::Atom argv[2] = {global->toAtom(), value};
        return global->vtable()->methodAt(vm::TraitsBindings::idOf(binding))->invoke(1, argv);
    }
    std::string aliasOf(vm::Atom value)
    {
        vm::XMLObject* description = vm::XMLObject::asXML(call("skellan.utils.describeType", {value}));
        EXPECT_EQ(textOf(description->localName()), "type");
        vm::XMLListObject* alias = description->attribute(text("alias")->toAtom());
        return alias->length() == 0 ? "(none)" : textOf(alias->toAtom());
    }
    vm::Atom read(vm::Atom object, const char* name) { return toplevel->getPublicProperty(object, text(name)); }
};

TEST_F(ReflectionTest, QualifiedNamesAreTheVmsOwn)
{
    const vm::Atom timer = construct(Block::ClassId::Timer, {core->intToAtom(10)});
    for (vm::Atom value : {core->intToAtom(5), vm::kNullObjectAtom, vm::kUndefinedAtom, timer}) {
        EXPECT_EQ(textOf(call("skellan.utils.getQualifiedClassName", {value})), textOf(brannoc("getQualifiedClassName", value)));
        EXPECT_EQ(textOf(call("skellan.utils.getQualifiedSuperclassName", {value})),
                  textOf(brannoc("getQualifiedSuperclassName", value)));
    }
    EXPECT_EQ(textOf(call("skellan.utils.getQualifiedClassName", {timer})), "skellan.utils::Timer");
    EXPECT_EQ(textOf(call("skellan.utils.getQualifiedSuperclassName", {timer})), "skellan.events::EventDispatcher");
}

TEST_F(ReflectionTest, DescribeTypeNamesTheAliasOfARegisteredClass)
{
    const vm::Atom point = construct(Block::ClassId::Point, {});
    EXPECT_EQ(aliasOf(point), "(none)");
    call("skellan.net.registerClassAlias", {text("game.Point")->toAtom(), toplevel->playerClass(Block::ClassId::Point)->toAtom()});
    EXPECT_EQ(aliasOf(point), "game.Point");
}

TEST_F(ReflectionTest, TheEnginesErrorsConstructAsErrorDoes)
{
    for (uint32_t id : {Block::ClassId::StackOverflowError, Block::ClassId::ScriptTimeoutError, Block::ClassId::InvalidSWFError}) {
        vm::Atom error = vm::kUndefinedAtom;
        ASSERT_EQ(errorOf([&] { error = construct(id, {}); }), "") << id;
        EXPECT_TRUE(toplevel->atomIsType(error, toplevel->getClass(vm::kClassError)->instanceTraits()));
        EXPECT_EQ(textOf(read(error, "message")), "");
        EXPECT_EQ(core->atomToInt32(read(error, "errorID")), 0);
        // Dynamic: script may hang its own values on them.
        toplevel->setPublicProperty(error, text("detail"), core->intToAtom(3));
        EXPECT_EQ(core->atomToInt32(read(error, "detail")), 3);
    }
    const vm::Atom timeout = construct(Block::ClassId::ScriptTimeoutError,
                                       {text("A script has executed for longer than the default timeout period of 15 seconds.")->toAtom(),
                                        core->intToAtom(1502)});
    EXPECT_EQ(core->atomToInt32(read(timeout, "errorID")), 1502);
    EXPECT_EQ(textOf(read(timeout, "message")), "A script has executed for longer than the default timeout period of 15 seconds.");
}

TEST_F(ReflectionTest, StackExhaustionAndStuckScriptsRaiseTheEnginesOwnErrors)
{
    auto thrown = [&](uint32_t classId) {
        return toplevel->atomIsType(lastThrown, toplevel->playerClassTraits(int32_t(classId)))
                   ? core->atomToInt32(read(lastThrown, "errorID"))
                   : -1;
    };
    // Far deeper than any thread's stack.
    const std::string nested(4000000, '[');
    ASSERT_NE(errorOf([&] { vm::JsonParser(toplevel, core->newStringLatin1(nested.c_str())).parse(); }), "");
    EXPECT_EQ(thrown(Block::ClassId::StackOverflowError), 1023);
    for (int32_t id : {1502, 1503}) {
        ASSERT_NE(errorOf([&] {
                      core->requestInterrupt(1);
                      core->serviceInterrupt(toplevel, true);
                  }),
                  "");
        EXPECT_EQ(thrown(Block::ClassId::ScriptTimeoutError), id);
    }

    // Once a script was killed, its timeout error is not reported again when it surfaces.
    errorOf([&] { core->terminateScript(toplevel); });
    const vm::Atom timeout = lastThrown;
    const vm::Atom other = construct(Block::ClassId::StackOverflowError, {});
    core->reportUncaughtError(vm::Exception::create(core, timeout), toplevel);
    EXPECT_TRUE(traces.empty());
    core->reportUncaughtError(vm::Exception::create(core, other), toplevel);
    EXPECT_EQ(traces.size(), 1u);
}

} // namespace
} // namespace api::testing
