// The script sensors over the process globals' generic sources: an object joins its source with its
// first listener, paces it by the interval it asks for, and hands the source's newer readings to
// "update" listeners on the player's clock. The device's own sources run on the input script's
// lines in the runner's tests.
#include "tests/api/natives/system/SystemNativesFixture.h"

#include "api/natives/events/EventObject.h"

#include "PlayerApiFixtureBlock.h"

#include "player/core/CTGlobals.h"
#include "player/core/SensorEventSource.h"
#include "player/core/VirtualGlobals.h"

#include "vm/core/String.h"
#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

class SensorTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        device.offersAccelerometer = true;
        globals.virtualGlobals = &device;
        playerGlobals = &globals;
        SystemNativesTest::SetUp();
        enterMovieCode();
    }

    vm::Atom get(vm::Atom object, const char* name) { return toplevel->getPublicProperty(object, text(name)); }
    vm::Atom call(vm::Atom object, const char* name, std::initializer_list<vm::Atom> arguments)
    {
        std::vector<vm::Atom> argv {object};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return toplevel->callValue(get(object, name), int32_t(arguments.size()), argv.data());
    }
    vm::VMObject* recorder(std::vector<std::string>& heard)
    {
        return scriptFunction([this, &heard](int32_t, vm::Atom* argv) {
            const vm::Atom event = argv[1];
            std::string line = textOf(get(event, "type"));
            for (const char* field : {"timestamp", "accelerationX", "accelerationY", "accelerationZ"})
                line += " " + textOf(get(event, field));
            heard.push_back(line);
        });
    }
    player::SensorEventSource& source() { return *device.accelerometerSource(); }
    void reading(double timestamp, double x, double y, double z)
    {
        player::AccelerometerEventInfo info;
        info.timestamp = timestamp;
        info.x = x;
        info.y = y;
        info.z = z;
        source().copyEventInfo(info);
    }

    player::CTGlobals globals;
    player::DefaultVirtualGlobals device {&globals};
};

TEST_F(SensorTest, NewerReadingsReachScriptOnThePlayersClockFromTheFirstOn)
{
    EXPECT_EQ(readStatic(Block::ClassId::Accelerometer, "isSupported"), vm::kTrueAtom);
    EXPECT_EQ(readStatic(Block::ClassId::Geolocation, "isSupported"), vm::kFalseAtom);
    const vm::Atom sensor = construct(Block::ClassId::Accelerometer, {});
    EXPECT_EQ(get(sensor, "muted"), vm::kFalseAtom);
    EXPECT_EQ(source().listenerCount(), 0u) << "muted asks for the source but joins nothing";

    std::vector<std::string> heard;
    vm::VMObject* listener = recorder(heard);
    call(sensor, "addEventListener", {text("update")->toAtom(), listener->toAtom()});
    EXPECT_EQ(source().listenerCount(), 1u);
    EXPECT_EQ(source().intervalMs(), 100);

    runTimersFor(150);
    EXPECT_TRUE(heard.empty()) << "no reading yet";
    // Two readings between firings: only the later one is heard, at getTimer.
    reading(5000, 0.1, 0.2, -1);
    reading(5040, 0.3, 0.2, -1);
    const int32_t firstHeardAt = [&] {
        for (int32_t ms = 1; ms <= 100; ++ms) {
            runTimersFor(1);
            if (!heard.empty())
                return player->clockMs();
        }
        return -1;
    }();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], "update " + std::to_string(firstHeardAt) + " 0.3 0.2 -1");
    // The next one is timed from the first on the device's scale.
    reading(5290, 0, 0, 1);
    runTimersFor(100);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1], "update " + std::to_string(firstHeardAt + 250) + " 0 0 1");
    runTimersFor(300);
    EXPECT_EQ(heard.size(), 2u) << "a reading is heard once";

    call(sensor, "removeEventListener", {text("update")->toAtom(), listener->toAtom()});
    EXPECT_EQ(device.accelerometerSource()->listenerCount(), 0u);
    reading(6000, 1, 1, 1);
    runTimersFor(200);
    EXPECT_EQ(heard.size(), 2u) << "nothing after the last listener left";
}

// Negative intervals are refused; the rest are whole milliseconds of at least 15.
TEST_F(SensorTest, RequestedIntervalsAreWholeMillisecondsOfAtLeastFifteen)
{
    const vm::Atom sensor = construct(Block::ClassId::Accelerometer, {});
    std::vector<std::string> heard;
    call(sensor, "addEventListener", {text("update")->toAtom(), recorder(heard)->toAtom()});
    EXPECT_NE(errorOf([&] { call(sensor, "setRequestedUpdateInterval", {core->doubleToAtom(-1)}); }).find("#1508"), std::string::npos);
    EXPECT_EQ(source().intervalMs(), 100) << "nothing changes";
    struct Case
    {
        double requested;
        double stored;
    };
    for (const Case& c : {Case {0, 15}, Case {5, 15}, Case {std::nan(""), 15}, Case {20.7, 20}}) {
        call(sensor, "setRequestedUpdateInterval", {core->doubleToAtom(c.requested)});
        EXPECT_EQ(source().intervalMs(), c.stored) << c.requested;
    }
}

TEST_F(SensorTest, OnlyApplicationContentMakesSensors)
{
    services.sandbox = RecordingSystemServices::kRemote;
    EXPECT_NE(errorOf([&] { construct(Block::ClassId::Accelerometer, {}); }).find("#3205"), std::string::npos);
    EXPECT_NE(errorOf([&] { construct(Block::ClassId::Geolocation, {}); }).find("#3205"), std::string::npos);
}

// The device's source may go while a sensor listens (the process globals stop first at
// teardown): the sensor forgets it and reports muted.
TEST_F(SensorTest, ASensorOutlivingItsSourceForgetsIt)
{
    const vm::Atom sensor = construct(Block::ClassId::Accelerometer, {});
    std::vector<std::string> heard;
    vm::VMObject* listener = recorder(heard);
    call(sensor, "addEventListener", {text("update")->toAtom(), listener->toAtom()});
    device.releaseSource(&source());
    runTimersFor(200);
    EXPECT_EQ(get(sensor, "muted"), vm::kFalseAtom) << "a new source is asked for";
    call(sensor, "removeEventListener", {text("update")->toAtom(), listener->toAtom()});
    EXPECT_TRUE(heard.empty());
}

// A sensor that only asked whether it is muted holds no source: another sensor's last listener
// leaving deletes the source, and the first one asks for a new one.
TEST_F(SensorTest, AskingWhetherMutedKeepsNoSource)
{
    const vm::Atom asking = construct(Block::ClassId::Accelerometer, {});
    EXPECT_EQ(get(asking, "muted"), vm::kFalseAtom);
    const vm::Atom listening = construct(Block::ClassId::Accelerometer, {});
    std::vector<std::string> heard;
    vm::VMObject* listener = recorder(heard);
    call(listening, "addEventListener", {text("status")->toAtom(), listener->toAtom()});
    call(listening, "removeEventListener", {text("status")->toAtom(), listener->toAtom()});
    EXPECT_EQ(get(asking, "muted"), vm::kFalseAtom);
    device.offersAccelerometer = false;
    EXPECT_EQ(get(asking, "muted"), vm::kTrueAtom) << "no source to be had";
}

// A "status" listener alone joins the source, but no timer polls it.
TEST_F(SensorTest, AStatusListenerHoldsTheSourceWithoutPolling)
{
    const vm::Atom sensor = construct(Block::ClassId::Accelerometer, {});
    std::vector<std::string> heard;
    vm::VMObject* listener = recorder(heard);
    call(sensor, "addEventListener", {text("status")->toAtom(), listener->toAtom()});
    EXPECT_EQ(source().listenerCount(), 1u);
    reading(100, 1, 2, 3);
    runTimersFor(200);
    EXPECT_TRUE(heard.empty());
    call(sensor, "removeEventListener", {text("status")->toAtom(), listener->toAtom()});
    EXPECT_EQ(device.accelerometerSource()->listenerCount(), 0u);
}

} // namespace
} // namespace api::testing
