// Movies placed by the real display tree and timelines, their script objects built by the core's
// queues.

#include "tests/display/MovieFixtures.h"
#include "tests/display/RecordingPlayer.h"
#include "tests/player/core/script/ScriptCoreFixture.h"

#include "tools/moviewriter/MovieScript.h"
#include "tools/moviewriter/MovieWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace player::testing {
namespace {

// The recording player with the real script core behind it.
class QueuePlayer : public displaytest::RecordingPlayer {
public:
    PlayerQvmCore* core = nullptr;
    display::ScriptVmServices* vmCore() override { return core; }
    display::ScriptVmServices* ensureVmCore() override { return core; }
    // As the player does: a destroyed node leaves the core's queues.
    QueuePlayer()
    {
        events.onDestroyed = [this](display::SObject* node) {
            if (core)
                core->forgetNode(node);
        };
    }
};

std::vector<uint8_t> describedMovie(const std::string& description)
{
    tools::MovieWriter writer;
    auto compression = tools::MovieWriter::Compression::None;
    std::string error;
    if (!tools::MovieScript::parse(description, writer, compression, error))
        throw std::logic_error(error);
    return writer.build(tools::MovieWriter::Compression::None);
}

// A movie loaded on the recording player, its root named "main" with an empty frame script.
class TimelineConstructionTest : public ScriptCoreTest {
protected:
    void TearDown() override
    {
        movie_.reset();
        services_.core = nullptr;
        ScriptCoreTest::TearDown();
    }

    display::ScriptPlayer& load(const std::vector<uint8_t>& bytes)
    {
        services_.core = &makeCore();
        movie_ = std::make_unique<display::ScriptPlayer>(&services_);
        services_.root = movie_.get();
        api.rootMovie = movie_.get();
        displaytest::deliver(*movie_, bytes);
        if (display::SObject* root = movie_->displayObject()) {
            root->name = "main";
            api.frameScripts[root] = [] {};
        }
        return *movie_;
    }

private:
    QueuePlayer services_;
    std::unique_ptr<display::ScriptPlayer> movie_;
};

const char* const kNestedMovie = R"(version 13
stage 550 400
rate 24
attributes script3
shape box version 1
  bounds 0 200 0 200
end
sprite holder
  place box 1 name "inner"
  showframe
end
place holder 1 name "outer"
place box 2
showframe
place box 3 name "late"
showframe
)";

TEST_F(TimelineConstructionTest, PlacedTimelineObjectsAreBuiltParentFirstAndNamedOnTheirParent)
{
    display::ScriptPlayer& loaded = load(describedMovie(kNestedMovie));
    ASSERT_NE(loaded.displayObject(), nullptr);
    api.movieRoots.insert(loaded.displayObject());

    core->executeQueued({});
    std::vector<std::string> built;
    for (const std::string& entry : api.log)
        if (entry.rfind("construct", 0) == 0 || entry.find('.') != std::string::npos || entry.rfind("init", 0) == 0)
            built.push_back(entry);
    const std::vector<std::string> expected = {"construct main",  "construct outer", "main.outer",
                                               "construct inner", "outer.inner",     "construct instance1",
                                               "init main"};
    EXPECT_EQ(built, expected);

    // The next frame's placement waits for the next run.
    api.log.clear();
    loaded.advance(1, false);
    core->executeQueued({});
    EXPECT_NE(std::find(api.log.begin(), api.log.end(), "main.late"), api.log.end());
    EXPECT_EQ(std::count(api.log.begin(), api.log.end(), "script main"), 1);
}

TEST_F(TimelineConstructionTest, FrameScriptsRunOnlyForTheTargetFrameOfASeek)
{
    display::ScriptPlayer& loaded = load(displaytest::threeFrameMovie().build(tools::MovieWriter::Compression::None));
    ASSERT_NE(loaded.displayObject(), nullptr);
    const auto scriptRuns = [&] {
        core->executeQueued({});
        return std::count(api.log.begin(), api.log.end(), "script main");
    };
    EXPECT_EQ(scriptRuns(), 1);
    loaded.gotoFrame(2);
    EXPECT_EQ(loaded.currentFrame(), 2);
    EXPECT_EQ(scriptRuns(), 2);
    loaded.gotoFrame(0);
    EXPECT_EQ(scriptRuns(), 3);
}

// Frame 1 holds a clip with a named child; frame 2 drops it; frames 3 and 4 place and drop
// another such clip, which only a jump from frame 2 to frame 5 passes over.
const char* const kSeekMovie = R"(version 13
stage 550 400
rate 24
attributes script3
shape box version 1
  bounds 0 200 0 200
end
sprite leaf
  place box 1
  showframe
end
sprite holder
  place leaf 1 name "inner"
  showframe
end
place holder 1 name "outer"
showframe
remove 1
showframe
place holder 2 name "passed"
showframe
remove 2
showframe
place box 3 name "target"
showframe
)";

// The named objects built and bound, in order (generated names left out).
std::vector<std::string> constructions(const std::vector<std::string>& log)
{
    std::vector<std::string> built;
    for (const std::string& entry : log)
        if ((entry.rfind("construct", 0) == 0 || entry.find('.') != std::string::npos) && entry.find("instance") == std::string::npos)
            built.push_back(entry);
    return built;
}

TEST_F(TimelineConstructionTest, AClipPlacedAgainByABackwardSeekIsBuiltWithItsChildren)
{
    display::ScriptPlayer& loaded = load(describedMovie(kSeekMovie));
    ASSERT_NE(loaded.displayObject(), nullptr);
    core->executeQueued({});
    loaded.gotoFrame(1);
    core->executeQueued({});
    api.log.clear();

    loaded.gotoFrame(0);
    core->executeQueued({});
    const std::vector<std::string> expected = {"construct outer", "main.outer", "construct inner", "outer.inner"};
    EXPECT_EQ(constructions(api.log), expected);
}

TEST_F(TimelineConstructionTest, AJumpBuildsOnlyWhatLivesOnItsTargetFrame)
{
    display::ScriptPlayer& loaded = load(describedMovie(kSeekMovie));
    ASSERT_NE(loaded.displayObject(), nullptr);
    core->executeQueued({});
    loaded.gotoFrame(1);
    core->executeQueued({});
    api.log.clear();

    loaded.gotoFrame(4);
    core->executeQueued({});
    const std::vector<std::string> expected = {"construct target", "main.target"};
    EXPECT_EQ(constructions(api.log), expected);
}

} // namespace
} // namespace player::testing
