#include "tests/api/natives/system/SystemNativesFixture.h"

#include "api/natives/system/SandboxBridge.h"
#include "api/natives/system/SandboxBridgeProxy.h"

#include "PlayerApiFixtureBlock.h"

#include "player/core/script/PlayerToplevel.h"

#include "display/ScriptPlayer.h"
#include "vm/abc/Multiname.h"
#include "vm/core/String.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/VMObject.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VTable.h"

#include <gtest/gtest.h>

namespace api::testing {
namespace {

// An Array of another sandbox's toplevel, seen from the test's toplevel through a proxy.
class SandboxBridgeTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        SystemNativesTest::SetUp();
        other = core->getToplevel(&otherMovie);
        vm::ClassClosure* arrayClass = other->getClass(vm::kClassArray);
        vm::Atom argv[1] = {arrayClass->toAtom()};
        bridged = arrayClass->construct(0, argv);
        proxy = SandboxBridgeProxy::create(toplevel, static_cast<vm::VMObject*>(vm::atomPointer(bridged)), vm::kNullObjectAtom);
    }

    vm::Atom callOnProxy(const char* name, std::initializer_list<vm::Atom> arguments)
    {
        vm::Multiname multiname;
        toplevel->publicName(text(name), multiname);
        std::vector<vm::Atom> argv {proxy->toAtom()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return proxy->callProperty(&multiname, int32_t(arguments.size()), argv.data());
    }

    display::ScriptPlayer otherMovie {nullptr};
    player::PlayerToplevel* other = nullptr;
    vm::Atom bridged = vm::kUndefinedAtom;
    SandboxBridgeProxy* proxy = nullptr;
};

TEST_F(SandboxBridgeTest, AFunctionArgumentArrivesAsAProxyThatCallsBack)
{
    ASSERT_NE(other, toplevel);
    const vm::Atom isNaN = toplevel->resolveDefinition(toplevel->movieDomainEnv(), text("isNaN"));
    callOnProxy("push", {isNaN});
    const vm::Atom received = other->getPublicProperty(bridged, text("0"));
    EXPECT_NE(received, isNaN);
    vm::Atom argv[2] = {vm::kNullObjectAtom, text("x")->toAtom()};
    EXPECT_EQ(other->callValue(received, 1, argv), vm::kTrueAtom);
    argv[1] = core->intToAtom(5);
    EXPECT_EQ(other->callValue(received, 1, argv), vm::kFalseAtom);
}

TEST_F(SandboxBridgeTest, WritesDoNothingAndDeletesAnswerFalse)
{
    callOnProxy("push", {core->intToAtom(7)});
    proxy->setAtomProperty(text("extra")->toAtom(), core->intToAtom(1));
    EXPECT_EQ(other->getPublicProperty(bridged, text("extra")), vm::kUndefinedAtom);
    EXPECT_FALSE(proxy->deleteAtomProperty(text("0")->toAtom()));
    EXPECT_EQ(other->getPublicProperty(bridged, text("0")), core->intToAtom(7));
    EXPECT_EQ(core->atomToInt32(proxy->getAtomProperty(text("length")->toAtom())), 1);
}

TEST_F(SandboxBridgeTest, AnErrorIsRemadeInTheCallersToplevel)
{
    const std::string message = errorOf([&] { callOnProxy("noSuchMethod", {}); });
    EXPECT_NE(message, "");
    EXPECT_TRUE(lastThrownIs(vm::kClassError)) << message;
    ASSERT_EQ(vm::atomKind(lastThrown), vm::kObjectTag);
    EXPECT_EQ(static_cast<vm::VMObject*>(vm::atomPointer(lastThrown))->toplevel(), toplevel);
    EXPECT_NE(message.find("1006"), std::string::npos) << message;
}

TEST_F(SandboxBridgeTest, SecurityNativesCopyArgumentsAndResults)
{
    EXPECT_EQ(SandboxBridge::duplicateSandboxBridgeInputArguments(bridged, vm::kNullObjectAtom, toplevel),
              vm::kNullObjectAtom);
    EXPECT_EQ(SandboxBridge::duplicateSandboxBridgeOutputArgument(core->intToAtom(1), bridged, toplevel),
              vm::kNullObjectAtom);
    vm::ClassClosure* arrayClass = toplevel->getClass(vm::kClassArray);
    vm::Atom argv[1] = {arrayClass->toAtom()};
    const vm::Atom mine = arrayClass->construct(0, argv);
    toplevel->setPublicProperty(mine, text("0"), text("a")->toAtom());
    const vm::Atom copied = SandboxBridge::duplicateSandboxBridgeInputArguments(bridged, mine, toplevel);
    EXPECT_TRUE(other->atomIsType(copied, other->getClass(vm::kClassArray)->instanceTraits()));
    EXPECT_EQ(textOf(other->getPublicProperty(copied, text("0"))), "a");
}

// A function of this toplevel handed to the other one: arguments arrive as this toplevel's
// copies, the result and what the function throws go back as the other's.
TEST_F(SandboxBridgeTest, ABridgedFunctionCopiesItsArgumentsResultAndErrors)
{
    bool throws = false;
    vm::Atom received = vm::kUndefinedAtom;
    vm::ClassClosure* arrayClass = toplevel->getClass(vm::kClassArray);
    vm::Atom make[1] = {arrayClass->toAtom()};
    const vm::Atom answer = arrayClass->construct(0, make);
    vm::VMObject* echo = answeringFunction([&](int32_t argc, vm::Atom* argv) {
        received = argc > 0 ? argv[1] : vm::kUndefinedAtom;
        if (throws)
            toplevel->throwTypeError(1034);
        return answer;
    });
    const vm::Atom bridgedFunction = SandboxBridge::wrapFunction(echo->toAtom(), vm::kNullObjectAtom, toplevel, other);
    ASSERT_TRUE(other->atomIsType(bridgedFunction, other->functionClass()->instanceTraits()));
    EXPECT_EQ(static_cast<vm::VMObject*>(vm::atomPointer(bridgedFunction))->toplevel(), other);

    vm::Atom argv[2] = {vm::kNullObjectAtom, bridged};
    other->setPublicProperty(bridged, text("0"), text("a")->toAtom());
    const vm::Atom result = other->callValue(bridgedFunction, 1, argv);
    ASSERT_EQ(vm::atomKind(received), vm::kObjectTag);
    EXPECT_NE(received, bridged);
    EXPECT_EQ(static_cast<vm::VMObject*>(vm::atomPointer(received))->toplevel(), toplevel);
    EXPECT_EQ(textOf(toplevel->getPublicProperty(received, text("0"))), "a");
    ASSERT_EQ(vm::atomKind(result), vm::kObjectTag);
    EXPECT_NE(result, answer);
    EXPECT_EQ(static_cast<vm::VMObject*>(vm::atomPointer(result))->toplevel(), other);

    throws = true;
    EXPECT_NE(errorOf([&] { other->callValue(bridgedFunction, 1, argv); }), "");
    ASSERT_EQ(vm::atomKind(lastThrown), vm::kObjectTag);
    EXPECT_EQ(static_cast<vm::VMObject*>(vm::atomPointer(lastThrown))->toplevel(), other);
}

// Made for null, the function fails only when it is called.
TEST_F(SandboxBridgeTest, ABridgedNullFunctionFailsOnlyWhenCalled)
{
    vm::ClassClosure* security = other->playerClass(PlayerApiFixtureBlock::ClassId::Security);
    const intptr_t binding = security->traits()->getBindings()->findByName(core->internConstantString("createSandboxBridgeProxyFunction"));
    vm::Atom argv[5] = {security->toAtom(), vm::kNullObjectAtom, vm::kNullObjectAtom, bridged, bridged};
    vm::Atom made = vm::kUndefinedAtom;
    EXPECT_EQ(errorOf([&] { made = security->vtable()->methodAt(vm::TraitsBindings::idOf(binding))->invoke(4, argv); }), "");
    ASSERT_TRUE(other->atomIsType(made, other->functionClass()->instanceTraits()));
    vm::Atom call[1] = {vm::kNullObjectAtom};
    EXPECT_NE(errorOf([&] { other->callValue(made, 0, call); }).find("1009"), std::string::npos);
}

} // namespace
} // namespace api::testing
