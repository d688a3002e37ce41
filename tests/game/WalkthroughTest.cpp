// The walkthrough's input played through the harness as the runner plays it, with the document
// read at each of the file's check lines: every step sets what the solution path says it sets.
#include "tests/game/GameHarness.h"

#include "game/services/ServiceLog.h"
#include "platform/host/core/ScriptedInput.h"
#include "tests/platform/HeapHostTest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace game::testing {
namespace {

// "# check MS NAME NAME=VALUE ...": flags that must be true and members that must read VALUE
// once the clock has reached MS.
struct Check
{
    int64_t ms = 0;
    std::vector<std::string> names;
    std::string line;
};

std::vector<Check> readChecks(const std::string& path)
{
    std::vector<Check> checks;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        std::istringstream words(line);
        std::string hash, keyword;
        Check check;
        if (!(words >> hash >> keyword >> check.ms) || hash != "#" || keyword != "check")
            continue;
        for (std::string name; words >> name;)
            check.names.push_back(name);
        check.line = line;
        checks.push_back(check);
    }
    return checks;
}

class WalkthroughTest : public platform::host::testing::HeapHostTest {
protected:
    void SetUp() override
    {
        HeapHostTest::SetUp();
        ASSERT_TRUE(platform::host::DeviceProfile::preset(platform::host::DeviceProfile::kDefaultPreset, device));
        ServiceLog::clear();
        game = std::make_unique<GameHarness>(clock(), device);
        std::string error;
        ASSERT_TRUE(game->load(GAME_MOVIE_FILE, error)) << error;
    }
    void TearDown() override
    {
        game.reset();
        ServiceLog::clear();
        HeapHostTest::TearDown();
    }

    // The names of the check that do not hold, with what they read.
    std::string failures(const Check& check)
    {
        std::string text;
        for (const std::string& name : check.names) {
            const size_t equals = name.find('=');
            const std::string member = name.substr(0, equals);
            const std::string expected = equals == std::string::npos ? "true" : name.substr(equals + 1);
            const std::string value = game->field(member);
            if (value != expected)
                text += " " + member + " reads \"" + value + "\", not \"" + expected + "\";";
        }
        return text;
    }
    std::string recentConsole() const
    {
        std::string text;
        const auto& lines = game->console();
        for (size_t i = lines.size() > 12 ? lines.size() - 12 : 0; i < lines.size(); ++i)
            text += "\n  " + lines[i];
        return text;
    }

    platform::host::DeviceProfile device;
    std::unique_ptr<GameHarness> game;
};

TEST_F(WalkthroughTest, EachStepOfTheSolutionPathSetsWhatItNames)
{
    platform::host::ScriptedInput input;
    std::string error;
    ASSERT_TRUE(input.load(WALKTHROUGH_INPUT_FILE, error)) << error;
    const std::vector<Check> checks = readChecks(WALKTHROUGH_INPUT_FILE);
    ASSERT_FALSE(checks.empty());
    size_t next = 0;
    for (const Check& check : checks) {
        for (; next < input.events().size() && int64_t(input.events()[next].timeMs) < check.ms; ++next)
            game->play(input.events()[next]);
        game->stepBefore(check.ms);
        const std::string failed = failures(check);
        ASSERT_EQ(failed, "") << check.line << recentConsole();
    }
    // The final page's score is seven points a counted second, and the game's end is logged once.
    const std::string score = game->field("total_txt.text");
    EXPECT_EQ(score, std::to_string(7 * int64_t(game->number("timerunss"))));
    size_t finishes = 0;
    for (const std::string& line : ServiceLog::lines())
        finishes += line.rfind("GameFlurry.logFinishGame(", 0) == 0 ? 1 : 0;
    EXPECT_EQ(finishes, 1u);
}

} // namespace
} // namespace game::testing
