#pragma once

// The game past its title page, for the close-ups' clips: a close-up is entered by its label, its
// clip read and driven by paths ("@ravel_222.m1.currentFrame"), taps land at stage points, and
// the service log and the console are read back.

#include "tests/game/GameHarness.h"

#include "game/services/ServiceLog.h"

#include "tests/platform/HeapHostTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace game::testing {

class CloseUpFixture : public platform::host::testing::HeapHostTest {
protected:
    static constexpr const char* kInterstitial = "AdIosUtil.showInterstitialAd()";

    void SetUp() override
    {
        HeapHostTest::SetUp();
        ASSERT_TRUE(platform::host::DeviceProfile::preset(platform::host::DeviceProfile::kDefaultPreset, device));
        ServiceLog::clear();
        game = std::make_unique<GameHarness>(clock(), device);
        std::string error;
        ASSERT_TRUE(game->load(GAME_MOVIE_FILE, error)) << error;
        game->stepMs(5000);
        game->tap(480, 300);
        ASSERT_EQ(game->currentFrame(), 4);
        ServiceLog::clear();
        game->clearConsole();
    }
    void TearDown() override
    {
        game.reset();
        ServiceLog::clear();
        HeapHostTest::TearDown();
    }

    // The main timeline stops at the close-up: its clips are built and their frame scripts run.
    void enter(const std::string& label)
    {
        ASSERT_EQ(game->callWith("gotoAndStop", label), "");
        ASSERT_EQ(game->field("currentLabel"), label);
    }
    void setFlags(std::initializer_list<const char*> flags, bool value = true)
    {
        for (const char* flag : flags)
            game->setFlag(flag, value);
    }
    bool flag(const std::string& name) { return game->field(name) == "true"; }
    // Both of the document's touch flags off, or both on.
    bool inputLocked() { return game->field("mouseEnabled") == "false" && game->field("mouseChildren") == "false"; }
    bool inputOn() { return game->field("mouseEnabled") == "true" && game->field("mouseChildren") == "true"; }
    int32_t frameOf(const std::string& clip) { return int32_t(game->number(clip + ".currentFrame")); }
    bool hasListener(const std::string& object, const char* type = "click")
    {
        return game->answer(object + ".hasEventListener", type) == "true";
    }
    // Player steps until the condition holds, at most the time given; false if it never held.
    bool stepUntil(const std::function<bool()>& condition, int32_t limitMs)
    {
        for (int32_t waited = 0; waited <= limitMs; waited += 10) {
            if (condition())
                return true;
            game->stepMs(10);
        }
        return condition();
    }
    static int64_t logged(const std::string& line)
    {
        const std::vector<std::string> lines = ServiceLog::lines();
        return std::count(lines.begin(), lines.end(), line);
    }
    bool consoleHas(const std::string& line) const
    {
        const std::vector<std::string>& lines = game->console();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    std::string consoleText() const
    {
        std::string text;
        for (const std::string& line : game->console())
            text += line + "\n";
        return text;
    }

    platform::host::DeviceProfile device;
    std::unique_ptr<GameHarness> game;
};

} // namespace game::testing
