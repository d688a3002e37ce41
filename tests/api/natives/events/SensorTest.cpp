// The script sensors over the device's services: the accelerometer source of the process globals
// starts with the first listener, is paced by the shortest requested interval, and its newer
// readings reach "update" listeners on the player's clock.
#include "tests/api/natives/system/SystemNativesFixture.h"

#include "api/natives/events/EventObject.h"

#include "PlayerApiFixtureBlock.h"

#include "player/core/CTGlobals.h"
#include "player/core/SensorEventSource.h"
#include "player/core/VirtualGlobals.h"

#include "vm/core/String.h"
#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

// A device accelerometer that reports what the sensor asks of it.
class FakeAccelerometer final : public player::SensorEventSource {
public:
    FakeAccelerometer(player::CTGlobals* globals, std::vector<std::string>& log) : SensorEventSource(globals), log_(log) {}
    bool isUnsupported() override { return false; }
    void start() override { log_.push_back("start"); }
    void stop() override { log_.push_back("stop"); }
    void applyInterval() override { log_.push_back("interval " + std::to_string(int(intervalMs()))); }

private:
    std::vector<std::string>& log_;
};

// Offers the accelerometer only.
class FakeDevice final : public player::DefaultVirtualGlobals {
public:
    FakeDevice(player::CTGlobals* globals, std::vector<std::string>& log) : DefaultVirtualGlobals(globals), log_(log)
    {
        offersAccelerometer = true;
    }
    player::SensorEventSource* createAccelerometerSource() override { return new FakeAccelerometer(globals_, log_); }

private:
    std::vector<std::string>& log_;
};

class SensorTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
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
        player::SensorEventInfo info;
        info.timestamp = timestamp;
        info.x = x;
        info.y = y;
        info.z = z;
        source().takeReading(info);
    }

    std::vector<std::string> log;
    player::CTGlobals globals;
    FakeDevice device {&globals, log};
};

TEST_F(SensorTest, TheDevicesAccelerometerIsSupportedAndItsNewerReadingsReachScriptOnThePlayersClock)
{
    EXPECT_EQ(readStatic(Block::ClassId::Accelerometer, "isSupported"), vm::kTrueAtom);
    EXPECT_EQ(readStatic(Block::ClassId::Geolocation, "isSupported"), vm::kFalseAtom);
    const vm::Atom sensor = construct(Block::ClassId::Accelerometer, {});
    EXPECT_EQ(get(sensor, "muted"), vm::kFalseAtom);
    EXPECT_TRUE(log.empty()) << "nothing starts before a listener";

    std::vector<std::string> heard;
    vm::VMObject* listener = recorder(heard);
    call(sensor, "addEventListener", {text("update")->toAtom(), listener->toAtom()});
    EXPECT_EQ(log, (std::vector<std::string> {"interval 100", "start"}));

    runTimersFor(150);
    EXPECT_TRUE(heard.empty()) << "no reading yet";
    // Two readings between firings: only the later one is heard.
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

    call(sensor, "setRequestedUpdateInterval", {core->doubleToAtom(0)});
    EXPECT_EQ(log.back(), "interval 15") << "raised to the platform's minimum";
    call(sensor, "removeEventListener", {text("update")->toAtom(), listener->toAtom()});
    EXPECT_EQ(log.back(), "stop");
    reading(6000, 1, 1, 1);
    runTimersFor(200);
    EXPECT_EQ(heard.size(), 2u) << "nothing after the last listener left";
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

TEST_F(SensorTest, AStatusListenerHoldsTheDeviceWithoutPolling)
{
    const vm::Atom sensor = construct(Block::ClassId::Accelerometer, {});
    std::vector<std::string> heard;
    vm::VMObject* listener = recorder(heard);
    call(sensor, "addEventListener", {text("status")->toAtom(), listener->toAtom()});
    EXPECT_EQ(log, (std::vector<std::string> {"interval 100", "start"}));
    reading(100, 1, 2, 3);
    runTimersFor(200);
    EXPECT_TRUE(heard.empty());
    call(sensor, "removeEventListener", {text("status")->toAtom(), listener->toAtom()});
    EXPECT_EQ(log.back(), "stop");
}

} // namespace
} // namespace api::testing
