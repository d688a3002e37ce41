// `ravelmoor run` boots the game headless: past the splash, on the title page.
#include "tests/diagnostics/telemetry/TelemetryListener.h"
#include "tests/platform/ios/ProgramLaunch.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace {

TEST(GameProgram, BootsHeadlessToTheTitlePage)
{
    char folder[] = "/tmp/ravelmoor-game-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string log = std::string(folder) + "/services.log";
    // 5.5 s at 60 steps a second: the splash goes at 5 s.
    const programtest::Outcome run = programtest::launch(
        "RAVELMOOR_MODE=headless", "run --movie '" GAME_MOVIE_FILE "' --frames 330 --tree --service-log '" + log + "'");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find(" play_btn "), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(" mv1 "), std::string::npos);
    const std::string services = programtest::readFile(log);
    EXPECT_NE(services.find("GameFlurry.startSession()"), std::string::npos) << services;
    unlink(log.c_str());
    rmdir(folder);
}

// The tool asks for spans of any length (the run's clock stands still within a step) and a flush
// every frame, turns the frame ends off after 60 records and goes 90 records after its reply: the game plays its
// steps to the end.
TEST(GameProgram, TelemetryReportsEveryFrameObeysTheToolAndOutlivesIt)
{
    using diag::testing::jsonField;
    diag::testing::TelemetryListener listener;
    ASSERT_NE(listener.port(), 0);
    listener.command(R"({"send": {"method": ".spanThreshold.set", "params": [0], "id": 1}})");
    // The smallest buffer flushes every frame, so the counts below are frames, not flushes.
    listener.command(R"({"send": {"method": ".bufferLength.set", "params": [100], "id": 3}})");
    listener.command(R"({"after": 60, "send": {"method": ".metric.disable", "params": [".exit"], "id": 2}})");
    listener.command(R"({"after": 90, "since": 2, "close": true})");
    const programtest::Outcome run = programtest::launch(
        "RAVELMOOR_MODE=headless", "run --movie '" GAME_MOVIE_FILE "' --frames 900 --telemetry 127.0.0.1:" + std::to_string(listener.port()));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    listener.waitFor([](const std::string& line) { return jsonField(line, "event") == "closed"; }, nullptr,
                     std::chrono::milliseconds(20000));
    const std::vector<std::string>& lines = listener.lines();
    auto named = [](const std::string& name) {
        return [name](const std::string& line) { return jsonField(line, "name") == name; };
    };
    auto disabled = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return jsonField(line, "$class") == ".response" && jsonField(line, "id") == "2";
    });
    ASSERT_NE(disabled, lines.end());
    EXPECT_EQ(jsonField(*disabled, "result"), "true");
    EXPECT_GT(std::count_if(lines.begin(), disabled, named(".exit")), 5);
    EXPECT_EQ(std::count_if(disabled, lines.end(), named(".exit")), 0) << "off from the next frame on";
    EXPECT_GT(std::count_if(disabled, lines.end(), named(".tlm.doplay")), 10);
    EXPECT_GT(std::count_if(lines.begin(), lines.end(), named(".enter")), 20);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), named(".swf.size")), 1) << "the root movie's load";
    EXPECT_NE(std::find_if(lines.begin(), lines.end(), [](const std::string& line) { return jsonField(line, "event") == "closed"; }),
              lines.end());
}

} // namespace
