#include "tests/api/natives/system/SystemNativesFixture.h"

#include "api/natives/system/NativeGeometry.h"
#include "api/natives/system/ResponderObject.h"

#include "PlayerApiFixtureBlock.h"

#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

class SmallClassesTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        SystemNativesTest::SetUp();
        enterMovieCode();
    }
};

TEST_F(SmallClassesTest, AResponderCallsItsFunctionWithOneValueAndSwallowsWhatItThrows)
{
    std::vector<vm::Atom> seen;
    vm::VMObject* result = scriptFunction([&](int32_t argc, vm::Atom* argv) { seen.assign(argv, argv + argc + 1); });
    vm::VMObject* throwing = scriptFunction([&](int32_t, vm::Atom*) { toplevel->throwTypeError(1034); });
    auto* responder = static_cast<ResponderObject*>(vm::atomPointer(construct(Block::ClassId::Responder, {result->toAtom()})));
    EXPECT_EQ(responder->statusFunction(), nullptr);
    EXPECT_TRUE(ResponderObject::invoke(responder, responder->resultFunction(), core->intToAtom(7)));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(vm::atomIsNull(seen[0]));
    EXPECT_EQ(core->atomToInt32(seen[1]), 7);
    EXPECT_FALSE(ResponderObject::invoke(responder, responder->statusFunction(), core->intToAtom(1)));

    auto* failing = static_cast<ResponderObject*>(
        vm::atomPointer(construct(Block::ClassId::Responder, {throwing->toAtom(), result->toAtom()})));
    EXPECT_FALSE(ResponderObject::invoke(failing, failing->resultFunction(), vm::kNullObjectAtom));
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_NE(traces[0].find("1034"), std::string::npos);
}

TEST_F(SmallClassesTest, RectanglesRoundEachEdgeToEvenWithoutCorrectingANegativeSize)
{
    struct Case {
        double x, y, width, height;
        display::SRECT expected;
    };
    auto edges = [](int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax) {
        display::SRECT r;
        r.xmin = xmin;
        r.xmax = xmax;
        r.ymin = ymin;
        r.ymax = ymax;
        return r;
    };
    for (const Case& c : {Case {0.5, 1.5, 1, 1, edges(0, 2, 2, 2)}, Case {10, 0, -4, 2.6, edges(10, 6, 0, 3)}}) {
        vm::VMObject* rectangle = static_cast<vm::VMObject*>(vm::atomPointer(construct(
            Block::ClassId::Rectangle, {core->doubleToAtom(c.x), core->doubleToAtom(c.y), core->doubleToAtom(c.width), core->doubleToAtom(c.height)})));
        const display::SRECT r = rectangleToSRECT(toplevel, rectangle);
        EXPECT_EQ(r.xmin, c.expected.xmin) << c.x;
        EXPECT_EQ(r.xmax, c.expected.xmax) << c.x;
        EXPECT_EQ(r.ymin, c.expected.ymin) << c.x;
        EXPECT_EQ(r.ymax, c.expected.ymax) << c.x;
    }
}

TEST_F(SmallClassesTest, WorkersNeedAnApiLevelAbove48)
{
    for (int32_t level : {48, 49}) {
        player->apiVersion = level;
        EXPECT_EQ(readStatic(Block::ClassId::Worker, "isSupported"), level > 48 ? vm::kTrueAtom : vm::kFalseAtom) << level;
    }
    const struct {
        uint32_t classId;
        const char* name;
        const char* value;
    } constants[] = {{Block::ClassId::WorkerState, "NEW", "new"},
                     {Block::ClassId::WorkerState, "RUNNING", "running"},
                     {Block::ClassId::WorkerState, "TERMINATED", "terminated"},
                     {Block::ClassId::MessageChannelState, "OPEN", "open"},
                     {Block::ClassId::MessageChannelState, "CLOSING", "closing"},
                     {Block::ClassId::MessageChannelState, "CLOSED", "closed"}};
    for (const auto& c : constants)
        EXPECT_EQ(textOf(readStatic(c.classId, c.name)), c.value) << c.name;
}

// A core outside every worker aggregate: no current worker, a domain that refuses null bytes and
// makes nothing while unsupported, and a channel made by script that is closed and prints as any.
TEST_F(SmallClassesTest, WorkerClassesOutsideAnAggregate)
{
    auto member = [&](vm::Atom object, const char* name) { return toplevel->getPublicProperty(object, text(name)); };
    auto invoke = [&](vm::Atom object, const char* name, std::initializer_list<vm::Atom> arguments) {
        std::vector<vm::Atom> argv {object};
        argv.insert(argv.end(), arguments);
        return toplevel->callValue(member(object, name), int32_t(arguments.size()), argv.data());
    };
    player->apiVersion = player::CorePlayer::kDefaultApiVersion;
    EXPECT_EQ(readStatic(Block::ClassId::Worker, "current"), vm::kNullObjectAtom);
    const vm::Atom domain = readStatic(Block::ClassId::WorkerDomain, "current");
    ASSERT_EQ(vm::atomKind(domain), vm::kObjectTag);
    ASSERT_FALSE(vm::atomIsNull(domain));
    EXPECT_EQ(readStatic(Block::ClassId::WorkerDomain, "current"), domain);
    EXPECT_NE(errorOf([&] { invoke(domain, "createWorker", {vm::kNullObjectAtom}); }).find("2007"), std::string::npos);
    // Unsupported comes first.
    player->apiVersion = 48;
    EXPECT_EQ(invoke(domain, "createWorker", {vm::kNullObjectAtom}), vm::kNullObjectAtom);

    const vm::Atom channel = construct(Block::ClassId::MessageChannel, {});
    EXPECT_EQ(textOf(invoke(channel, "toString", {})), "[object MessageChannel]");
    EXPECT_EQ(textOf(member(channel, "state")), "closed");
    EXPECT_NE(errorOf([&] { invoke(channel, "send", {vm::kTrueAtom}); }).find("3736"), std::string::npos);
}

// Their listener lists are the natives', shared with the other world; the capture flag still
// tells two registrations apart.
TEST_F(SmallClassesTest, AWorkersOrChannelsCaptureListenerGoesOnlyWithTheCaptureFlag)
{
    auto invoke = [&](vm::Atom object, const char* name, std::initializer_list<vm::Atom> arguments) {
        std::vector<vm::Atom> argv {object};
        argv.insert(argv.end(), arguments);
        return toplevel->callValue(toplevel->getPublicProperty(object, text(name)), int32_t(arguments.size()), argv.data());
    };
    for (uint32_t classId : {Block::ClassId::Worker, Block::ClassId::MessageChannel}) {
        const vm::Atom dispatcher = construct(classId, {});
        const vm::Atom type = text(classId == Block::ClassId::Worker ? "workerState" : "channelMessage")->toAtom();
        const vm::Atom listener = scriptFunction([](int32_t, vm::Atom*) {})->toAtom();
        invoke(dispatcher, "addEventListener", {type, listener, vm::kTrueAtom});
        invoke(dispatcher, "removeEventListener", {type, listener});
        EXPECT_EQ(invoke(dispatcher, "hasEventListener", {type}), vm::kTrueAtom) << classId;
        invoke(dispatcher, "removeEventListener", {type, listener, vm::kTrueAtom});
        EXPECT_EQ(invoke(dispatcher, "hasEventListener", {type}), vm::kFalseAtom) << classId;
    }
}

// A player without the device's services has neither sensor: each is unsupported and muted, and
// only a negative update interval is refused.
TEST_F(SmallClassesTest, SensorsAreUnsupportedAndMutedAndRefuseANegativeInterval)
{
    for (uint32_t id : {Block::ClassId::Accelerometer, Block::ClassId::Geolocation}) {
        EXPECT_EQ(readStatic(id, "isSupported"), vm::kFalseAtom) << id;
        const vm::Atom sensor = construct(id, {});
        EXPECT_EQ(toplevel->getPublicProperty(sensor, text("muted")), vm::kTrueAtom) << id;
        const auto request = [&](double interval) {
            vm::Atom argv[2] = {sensor, core->doubleToAtom(interval)};
            return errorOf([&] { toplevel->callValue(toplevel->getPublicProperty(sensor, text("setRequestedUpdateInterval")), 1, argv); });
        };
        EXPECT_EQ(request(-1), "ArgumentError: Error #1508") << id;
        EXPECT_EQ(request(0), "") << id;
    }
}

} // namespace
} // namespace api::testing
