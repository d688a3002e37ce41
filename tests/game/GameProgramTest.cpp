// `ravelmoor run` boots the game headless: past the splash, on the title page.
#include "tests/diagnostics/telemetry/TelemetryListener.h"
#include "tests/platform/ios/ProgramLaunch.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>


#include <algorithm>
#include <chrono>
#include <map>
#include <string>

namespace {

TEST(GameProgram, BootsHeadlessToTheTitlePage)
{
    const tests::TemporaryFolder folder("ravelmoor-game");
    ASSERT_FALSE(folder.path().empty());
    const std::string log = folder.file("services.log");
    // 5.5 s at 60 steps a second: the splash goes at 5 s.
    const programtest::Outcome run = programtest::launch(
        "RAVELMOOR_MODE=headless", "run --movie '" GAME_MOVIE_FILE "' --frames 330 --tree --service-log '" + log + "'");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find(" play_btn "), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(" mv1 "), std::string::npos);
    const std::string services = programtest::readFile(log);
    EXPECT_NE(services.find("GameFlurry.startSession()"), std::string::npos) << services;
}

// The tool asks for spans of any length (the run's clock stands still within a step) and a flush
// every frame, turns the frame ends off after 150 records and goes 90 records after its reply: the
// game plays its steps to the end. The session reports memory as it changes, the captured cpu and
// the regions of the frames drawn.
TEST(GameProgram, TelemetryReportsEveryFrameObeysTheToolAndOutlivesIt)
{
    using diag::testing::jsonField;
    diag::testing::TelemetryListener listener;
    ASSERT_NE(listener.port(), 0);
    listener.command(R"({"send": {"method": ".spanThreshold.set", "params": [0], "id": 1}})");
    // The smallest buffer flushes every frame, so the counts below are frames, not flushes.
    listener.command(R"({"send": {"method": ".bufferLength.set", "params": [100], "id": 3}})");
    listener.command(R"({"after": 150, "send": {"method": ".metric.disable", "params": [".exit"], "id": 2}})");
    listener.command(R"({"after": 90, "since": 2, "close": true})");
    // Frames are drawn only where they are shot: every 30th step goes to a PNG file.
    const tests::TemporaryFolder shots("ravelmoor-telemetry");
    ASSERT_FALSE(shots.path().empty());
    const programtest::Outcome run = programtest::launch(
        "RAVELMOOR_MODE=headless", "run --movie '" GAME_MOVIE_FILE "' --frames 900 --png '" + shots.path() +
                                       "' --every 30 --telemetry 127.0.0.1:" + std::to_string(listener.port()) +
                                       " --telemetry-setting CPUCapture=true");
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
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), named(".player.instance")), 1) << "the session's start";
    auto capabilities = std::find_if(lines.begin(), lines.end(), named(".platform.capabilities"));
    ASSERT_NE(capabilities, lines.end()) << "the root movie is loaded when the session starts";
    EXPECT_EQ(jsonField(*capabilities, "value").rfind("&M=", 0), 0u) << *capabilities;
    EXPECT_GT(std::count_if(lines.begin(), lines.end(), named(".player.cpu")), 0) << "captured cpu, every tenth of a second at most";
    // Memory goes only when it changed: no metric repeats its last value.
    std::map<std::string, std::string> lastMemory;
    for (const std::string& line : lines) {
        const std::string name = jsonField(line, "name");
        if (name.rfind(".mem.", 0) != 0 || jsonField(line, "$class") != ".value")
            continue;
        const std::string value = jsonField(line, "value");
        auto last = lastMemory.find(name);
        if (last != lastMemory.end()) {
            EXPECT_NE(last->second, value) << name;
        }
        lastMemory[name] = value;
    }
    EXPECT_GT(lastMemory.count(".mem.total"), 0u);
    // Redrawn objects come as regions inside the renderer's spans, within the drawn surface.
    int regions = 0;
    for (const std::string& line : lines) {
        if (jsonField(line, "name").rfind(".rend.update", 0) != 0 || line.find("\".region\"") == std::string::npos)
            continue;
        ++regions;
        const int xmin = std::stoi(jsonField(line, "xmin")), xmax = std::stoi(jsonField(line, "xmax"));
        const int ymin = std::stoi(jsonField(line, "ymin")), ymax = std::stoi(jsonField(line, "ymax"));
        // The stage is 800 x 439 pixels.
        EXPECT_TRUE(0 <= xmin && xmin <= xmax && xmax <= 800 && 0 <= ymin && ymin <= ymax && ymax <= 439) << line;
    }
    EXPECT_GT(regions, 0);
    EXPECT_NE(std::find_if(lines.begin(), lines.end(), [](const std::string& line) { return jsonField(line, "event") == "closed"; }),
              lines.end());
}

} // namespace
