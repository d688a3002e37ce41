// The classes whose service this device lacks: automation records, stage capture events, push
// subscription options and the product manager keep their interface and answer as stubs.

#include "tests/api/natives/system/SystemNativesFixture.h"

#include "PlayerApiFixtureBlock.h"

#include "vm/core/String.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/TypedVectorObject.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VectorClass.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

class StubClassesTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        SystemNativesTest::SetUp();
        enterMovieCode();
    }
    vm::Atom get(vm::Atom object, const char* name) { return toplevel->getPublicProperty(object, text(name)); }
    vm::Atom invoke(vm::Atom object, const char* name, std::initializer_list<vm::Atom> arguments)
    {
        std::vector<vm::Atom> argv {object};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return toplevel->callValue(get(object, name), int32_t(arguments.size()), argv.data());
    }
    vm::Atom str(const char* value) { return text(value)->toAtom(); }
    std::string listOf(vm::Atom vector)
    {
        std::string out;
        auto* items = static_cast<vm::TypedVectorObject*>(vm::atomPointer(vector));
        for (uint32_t i = 0; i < items->getLength(); ++i)
            out += (i ? "," : "") + textOf(items->getUintProperty(i));
        return out;
    }
};

TEST_F(StubClassesTest, AutomationRecordsKeepWhatTheyAreGivenAndCaptureNothing)
{
    const vm::Atom mouse = construct(Block::ClassId::MouseAutomationAction, {str("mouseDown")});
    EXPECT_EQ(textOf(get(mouse, "type")), "mouseDown");
    EXPECT_EQ(core->atomToNumber(get(mouse, "stageX")), 0);
    EXPECT_EQ(core->atomToNumber(get(mouse, "delta")), 0);
    toplevel->setPublicProperty(mouse, text("type"), vm::kNullStringAtom);
    EXPECT_TRUE(vm::atomIsNull(get(mouse, "type")));
    const vm::Atom key = construct(Block::ClassId::KeyboardAutomationAction, {str("keyUp"), core->intToAtom(65)});
    EXPECT_EQ(core->atomToNumber(get(key, "keyCode")), 65);
    const vm::Atom generator = construct(Block::ClassId::ActionGenerator, {});
    EXPECT_EQ(errorOf([&] { invoke(generator, "generateAction", {mouse}); }), "");

    const vm::Atom capture = construct(Block::ClassId::StageCapture, {});
    EXPECT_TRUE(vm::atomIsNull(invoke(capture, "captureBitmapData", {})));
    EXPECT_EQ(core->atomToNumber(get(capture, "capturePTS")), 0);
    EXPECT_NE(errorOf([&] { construct(Block::ClassId::Configuration, {}); }).find("2012"), std::string::npos);
    EXPECT_EQ(textOf(readStatic(Block::ClassId::Configuration, "testAutomationConfiguration")), "");
    EXPECT_TRUE(vm::atomIsNull(readStatic(Block::ClassId::Configuration, "deviceConfiguration")));
}

TEST_F(StubClassesTest, ACapturedEventsCloneHasNoPresentationTime)
{
    const vm::Atom event = construct(Block::ClassId::StageCaptureEvent, {str("capture"), vm::kTrueAtom, vm::kFalseAtom, str("file:///a.png"),
                                                                          core->intToAtom(77), core->doubleToAtom(5)});
    EXPECT_EQ(core->atomToNumber(get(event, "pts")), 5);
    const vm::Atom copy = invoke(event, "clone", {});
    EXPECT_EQ(core->atomToNumber(get(copy, "pts")), 0);
    EXPECT_EQ(textOf(get(copy, "url")), "file:///a.png");
    EXPECT_EQ(core->atomToNumber(get(copy, "checksum")), 77);
    EXPECT_EQ(get(copy, "bubbles"), vm::kTrueAtom);
    EXPECT_EQ(textOf(invoke(event, "toString", {})),
              "[StageCaptureEvent type=\"capture\" bubbles=true cancelable=false eventPhase=2 url=\"file:///a.png\" checksum=77]");
}

TEST_F(StubClassesTest, SubscribeOptionsKeepOnlyNotificationStyles)
{
    const vm::Atom options = construct(Block::ClassId::RemoteNotifierSubscribeOptions, {});
    EXPECT_EQ(listOf(get(options, "notificationStyles")), "");
    auto* vectors = static_cast<vm::VectorClass*>(toplevel->getClass(vm::VectorClass::kVectorClassId));
    vm::TypedVectorObject* asked = vectors->newVectorOf(toplevel->getClass(vm::kClassString), 0);
    for (const char* style : {"alert", "vibrate", "badge"}) {
        const vm::Atom value = str(style);
        asked->push(&value, 1);
    }
    toplevel->setPublicProperty(options, text("notificationStyles"), asked->toAtom());
    EXPECT_EQ(listOf(get(options, "notificationStyles")), "alert,badge");
    const vm::Atom notifier = construct(Block::ClassId::RemoteNotifier, {});
    EXPECT_EQ(errorOf([&] { invoke(notifier, "subscribe", {options}); }), "");
}

TEST_F(StubClassesTest, TheProductManagerChecksDownloadNamesAndDownloadsNothing)
{
    EXPECT_EQ(readStatic(Block::ClassId::ProductManager, "isAllowed"), vm::kTrueAtom);
    const vm::Atom manager = construct(Block::ClassId::ProductManager, {str("helper"), vm::kTrueAtom});
    EXPECT_EQ(get(manager, "installed"), vm::kFalseAtom);
    EXPECT_EQ(get(manager, "running"), vm::kFalseAtom);
    EXPECT_EQ(invoke(manager, "download", {}), vm::kFalseAtom);
    vm::ClassClosure* arrays = toplevel->getClass(vm::kClassArray);
    vm::Atom elements[3] = {arrays->toAtom(), str("tools"), str("v-2_x")};
    const vm::Atom path = arrays->construct(2, elements);
    EXPECT_EQ(invoke(manager, "download", {str("Get it"), str("setup"), path}), vm::kFalseAtom);
    for (const char* bad : {"setup.bin", "a/b", "\xc3\xa9"}) {
        const std::string message = messageOf([&] { invoke(manager, "download", {str("Get it"), str(bad), path}); });
        EXPECT_TRUE(lastThrownIs(vm::kClassArgumentError)) << bad;
        EXPECT_EQ(message, "") << bad;
        EXPECT_EQ(core->atomToNumber(get(lastThrown, "errorID")), 0) << bad;
    }
    vm::Atom withNull[2] = {arrays->toAtom(), vm::kNullObjectAtom};
    const vm::Atom nullPath = arrays->construct(1, withNull);
    EXPECT_NE(errorOf([&] { invoke(manager, "download", {str("c"), str("f"), nullPath}); }).find("1009"), std::string::npos);
}

} // namespace
} // namespace api::testing
