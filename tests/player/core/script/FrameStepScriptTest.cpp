#include "player/core/FrameContent.h"
#include "tests/player/core/script/ScriptCoreFixture.h"

#include <gtest/gtest.h>

namespace player::testing {
namespace {

display::DisplayList* const kFrameStepList = reinterpret_cast<display::DisplayList*>(uintptr_t(0x1000));

class OneFrameStage : public FrameContent
{
public:
    explicit OneFrameStage(std::vector<std::string>& log) : log_(log) {}
    bool findStreamPace(StreamPace&) override { return false; }
    void advanceTimelines(const void*, bool) override { log_.push_back("advance"); }
    void runFrameActions() override { log_.push_back("actions"); }
    void renderViews() override { log_.push_back("render"); }
    const std::vector<display::DisplayList*>& displayLists() override { return lists_; }

private:
    std::vector<std::string>& log_;
    std::vector<display::DisplayList*> lists_{kFrameStepList};
};

TEST_F(ScriptCoreTest, TheFrameStepBroadcastsEnterFrameThenRunsTheQueuedScriptsOfItsOwnCore)
{
    makeCore();
    display::SObject* root = node("main");
    api.movieRoots.insert(root);
    api.frameScripts[root] = [] {};
    core->addFrameListener(kFrameStepList, PlayerQvmCore::kEnterFrame, newObject("enterer"));
    core->addFrameListener(kFrameStepList, PlayerQvmCore::kExitFrame, newObject("leaver"));
    core->enqueueConstruct(root);
    core->enqueueFrameScript(root);
    api.log.clear();
    // The player owns its core from here: the fixture does not delete it.
    player->adoptQvmCore(core);
    core = nullptr;

    OneFrameStage stage(api.log);
    player->frameContent = &stage;
    player->framePeriodMs = 1000.0 / 30;
    player->movieStarted = true;
    player->reportSwfStart();
    advanceMs(40);
    player->doPlay(1);
    const std::vector<std::string> expected = {"advance",      "enterFrame enterer", "actions",       "construct main",
                                               "script main", "exitFrame leaver",   "init main",     "render"};
    EXPECT_EQ(api.log, expected);
    player->frameContent = nullptr;
}

} // namespace
} // namespace player::testing
