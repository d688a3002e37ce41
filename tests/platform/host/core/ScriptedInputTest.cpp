#include "platform/host/core/ManualClock.h"
#include "platform/host/core/ScriptedInput.h"

#include <gtest/gtest.h>

namespace platform::host {
namespace {

using Kind = InputEvent::Kind;

class Collect final : public InputSink
{
public:
    explicit Collect(Clock& clock) : clock_(clock) {}
    void deliver(const InputEvent& event) override { seen.emplace_back(clock_.monotonicNanoseconds() / 1000000, event); }
    std::vector<std::pair<uint64_t, InputEvent>> seen;

private:
    Clock& clock_;
};

const char* kEveryLine = R"(# every event kind
1500 tap 512 384
1600 down 1 100 200
1650 move 1 140 200
1700 up 1 140 200
1800 pinch 512 384 120 180 60
1900 accel 0.5 -0.25 -1
1910 location 51.50735 -0.1277583 30 5 8 1.5
1920 heading 271.5
1930 location-error 1
1940 location-auth 3
2000 text "Hello \"you\""
2050 key 13
2500 rotate landscape-left
3000 background
3500 foreground
4000 memory-warning
4500 alert-button 0
4600 push-token 0A1bFF
4700 push-error 3010
5000 shot menu.png
6000 quit
)";

TEST(ScriptedInput, EveryLineGivesItsEventsOnTime)
{
    ScriptedInput script;
    std::string error;
    ASSERT_TRUE(script.parse(kEveryLine, "every.txt", error)) << error;
    ManualClock clock;
    Collect sink(clock);
    ASSERT_TRUE(script.schedule(clock, sink));
    clock.advance(7000ull * 1000000);

    std::vector<std::tuple<uint64_t, Kind, int32_t, double, double>> touches;
    for (auto& [time, event] : sink.seen) {
        EXPECT_EQ(time, event.timeMs);
        if (event.kind == Kind::down || event.kind == Kind::move || event.kind == Kind::up)
            touches.emplace_back(time, event.kind, event.touch, event.x, event.y);
    }
    std::vector<std::tuple<uint64_t, Kind, int32_t, double, double>> expected{
        {1500, Kind::down, 1, 512, 384}, {1550, Kind::up, 1, 512, 384},    {1600, Kind::down, 1, 100, 200},
        {1650, Kind::move, 1, 140, 200}, {1700, Kind::up, 1, 140, 200},    {1800, Kind::down, 1, 452, 384},
        {1800, Kind::down, 2, 572, 384}, {1820, Kind::move, 1, 442, 384},  {1820, Kind::move, 2, 582, 384},
        {1840, Kind::move, 1, 432, 384}, {1840, Kind::move, 2, 592, 384},  {1860, Kind::move, 1, 422, 384},
        {1860, Kind::move, 2, 602, 384}, {1860, Kind::up, 1, 422, 384},    {1860, Kind::up, 2, 602, 384}};
    EXPECT_EQ(touches, expected);

    const auto& last = sink.seen;
    ASSERT_EQ(last.size(), expected.size() + 16);
    auto sensor = [&](size_t index) { return last[expected.size() + index].second; };
    EXPECT_EQ(sensor(0).kind, Kind::accel);
    EXPECT_EQ(sensor(0).readings, (std::vector<double> {0.5, -0.25, -1}));
    EXPECT_EQ(sensor(1).readings, (std::vector<double> {51.50735, -0.1277583, 30, 5, 8, 1.5}));
    EXPECT_EQ(sensor(2).kind, Kind::heading);
    EXPECT_EQ(sensor(2).readings, std::vector<double> {271.5});
    EXPECT_EQ(sensor(3).kind, Kind::locationError);
    EXPECT_EQ(sensor(3).value, 1);
    EXPECT_EQ(sensor(4).kind, Kind::locationAuth);
    EXPECT_EQ(sensor(4).value, 3);
    auto at = [&](size_t fromEnd) { return last[last.size() - fromEnd].second; };
    EXPECT_EQ(at(11).text, "Hello \"you\"");
    EXPECT_EQ(at(10).value, 13);
    EXPECT_EQ(at(9).kind, Kind::rotate);
    EXPECT_EQ(at(9).value, 4);
    EXPECT_EQ(at(8).kind, Kind::background);
    EXPECT_EQ(at(7).kind, Kind::foreground);
    EXPECT_EQ(at(6).kind, Kind::memoryWarning);
    EXPECT_EQ(at(5).kind, Kind::alertButton);
    EXPECT_EQ(at(4).kind, Kind::pushToken);
    EXPECT_EQ(at(4).text, "0a1bff");
    EXPECT_EQ(at(3).kind, Kind::pushError);
    EXPECT_EQ(at(3).value, 3010);
    EXPECT_EQ(at(2).text, "menu.png");
    EXPECT_EQ(at(1).kind, Kind::quit);
}

TEST(ScriptedInput, ABadLineIsReportedWithFileAndLineBeforeAnythingRuns)
{
    struct Case
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"100 tap 1 2\n200 hop 3 4\n", "s.txt:2: unknown event 'hop'"},
        {"x tap 1 2\n", "s.txt:1: expected a time in milliseconds"},
        {"\n# note\n100 down 0 5 5\n", "s.txt:3: down takes a touch number (from 1) and x y"},
        {"100 text \"open\n", "s.txt:1: unterminated or misplaced quoted text"},
        {"100 rotate sideways\n", "s.txt:1: unknown orientation 'sideways'"},
        {"200 quit\n100 quit\n", "s.txt:2: time 100 is before the line above (200)"},
        {"100 pinch 1 2 3 4 0\n", "s.txt:1: pinch takes centre x y, start and end distance, and a duration in ms above 0"},
        {"0 points screen\n", "s.txt:1: points takes stage or view"},
        {"0 push-token abc\n", "s.txt:1: push-token takes the device token as an even number of hex digits"},
        {"0 push-token 0g\n", "s.txt:1: push-token takes the device token as an even number of hex digits"},
        {"0 push-error\n", "s.txt:1: push-error takes an error code"},
        {"0 link -1\n", "s.txt:1: link takes the number of a link of the web view shown (from 0)"},
        {"0 link\n", "s.txt:1: link takes the number of a link of the web view shown (from 0)"},
        {"0 accel 1 2\n", "s.txt:1: accel takes x y z in g"},
        {"0 location 1 2 3 4 5\n", "s.txt:1: location takes latitude longitude altitude, horizontal and vertical accuracy and speed"},
        {"0 heading north\n", "s.txt:1: heading takes the true heading in degrees"},
        {"0 location-auth 1\n", "s.txt:1: location-auth takes 0, 2, 3 or 4"},
    };
    for (const Case& c : cases) {
        ScriptedInput script;
        std::string error;
        ASSERT_TRUE(script.parse("5 key 1\n", "ok", error));
        EXPECT_FALSE(script.parse(c.text, "s.txt", error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(script.events().size(), 1u) << "a failed parse keeps nothing of the bad script";
    }
}

TEST(ScriptedInput, FingerLinesAfterAPointsStageLineAreStagePoints)
{
    ScriptedInput script;
    std::string error;
    ASSERT_TRUE(script.parse("100 tap 1 2\n100 points stage\n200 tap 3 4\n200 key 13\n300 points view\n400 down 1 5 6\n",
                             "points.txt", error))
        << error;
    std::vector<std::pair<Kind, bool>> seen;
    for (const InputEvent& event : script.events())
        seen.emplace_back(event.kind, event.stagePoint);
    const std::vector<std::pair<Kind, bool>> expected {{Kind::down, false}, {Kind::up, false}, {Kind::down, true},
                                                       {Kind::key, false},  {Kind::up, true},    {Kind::down, false}};
    EXPECT_EQ(seen, expected);
}

TEST(ScriptedInput, ARecordedRunReplaysTheSame)
{
    ScriptedInput script;
    std::string error;
    ASSERT_TRUE(script.parse(kEveryLine, "every.txt", error)) << error;
    ASSERT_TRUE(script.parse(std::string(kEveryLine) + "6000 pinch 10.5 20.25 33 7 45\n6100 link 3\n", "every.txt", error)) << error;
    EXPECT_EQ(script.events().back().kind, Kind::webLink);
    EXPECT_EQ(script.events().back().value, 3);
    ManualClock clock;
    std::string recording;
    InputRecorder recorder(clock, recording);
    ASSERT_TRUE(script.schedule(clock, recorder));
    clock.advance(7000ull * 1000000);

    ScriptedInput replay;
    ASSERT_TRUE(replay.parse(recording, "recorded", error)) << error;
    EXPECT_EQ(replay.events(), script.events());
}

} // namespace
} // namespace platform::host
