#include "display/DisplayList.h"
#include "gc/GCHeap.h"
#include "gc/GCRoot.h"
#include "player/core/FrameContent.h"
#include "player/core/script/PlayerSystemServices.h"
#include "tests/player/core/script/ScriptCoreFixture.h"
#include "vm/core/MethodFrame.h"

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
    // The core holds frame listeners weakly: the test keeps them, as their owners would.
    vm::VMObject* listeners[] = {newObject("enterer"), newObject("leaver")};
    gc::GCRoot held(collector, listeners, sizeof listeners);
    core->addFrameListener(kFrameStepList, PlayerQvmCore::kEnterFrame, listeners[0]);
    core->addFrameListener(kFrameStepList, PlayerQvmCore::kExitFrame, listeners[1]);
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

TEST_F(ScriptCoreTest, AnAdoptedCoreAnswersFromThePlayersSystemServices)
{
    makeCore();
    // Any services will do: only who answers is checked.
    class NoServices final : public PlayerSystemServices {
        SecurityContext* securityContextOf(display::ScriptPlayer*) override { return nullptr; }
        std::string contextUrl(SecurityContext*) override { return {}; }
        int32_t sandboxType(SecurityContext*) override { return kApplication; }
        bool isPrivilegedContext(SecurityContext*) override { return false; }
        int32_t allowNetworking() override { return kNetworkingAll; }
        int32_t checkUrlSchemePolicy(const std::string&, SecurityContext*, int32_t, bool) override { return 1; }
        bool navigationSwitch() override { return true; }
        std::string hostPageUrl() override { return {}; }
        bool isScriptAccessAllowed(SecurityContext*, bool) override { return false; }
        int32_t allowScriptAccess() override { return kScriptAccessNever; }
        bool addUrlRequest(const NavigationRequest&) override { return false; }
        void checkSandbox(const NavigationRequest&, const std::vector<std::string>&, bool) override {}
        void startFireAndForget(const NavigationRequest&, const std::vector<std::string>&, bool) override {}
        bool performEditCommand(int32_t) override { return false; }
        void showRedrawRegions(bool, uint32_t) override {}
        void flushSharedObjects() override {}
        void closeDatabases() override {}
    } services;
    player->systemServices = &services;
    PlayerQvmCore* adopted = core;
    player->adoptQvmCore(core);
    core = nullptr;
    EXPECT_EQ(adopted->systemServices, &services);
    player->adoptQvmCore(nullptr);
    player->systemServices = nullptr;
}

TEST_F(ScriptCoreTest, AMemoryWarningReleasesTheCachesAndTheNextFrameRedrawsWhileAnAbortIsFatal)
{
    class CacheStage final : public FrameContent
    {
    public:
        bool findStreamPace(StreamPace&) override { return false; }
        void advanceTimelines(const void*, bool) override {}
        void runFrameActions() override {}
        void renderViews() override {}
        void releaseRenderCaches() override { ++releases; }
        const std::vector<display::DisplayList*>& displayLists() override { return lists; }

        display::DisplayList list{nullptr};
        std::vector<display::DisplayList*> lists{&list};
        int releases = 0;
    } stage;
    player->frameContent = &stage;
    player->framePeriodMs = 1000.0 / 30;
    player->movieStarted = true;
    player->reportSwfStart();

    player->memoryStatusChange(gc::HeapStatus::normal, gc::HeapStatus::freeMemoryRequest);
    EXPECT_EQ(stage.releases, 1);
    EXPECT_TRUE(player->fullRedrawPending);
    player->memoryStatusChange(gc::HeapStatus::normal, gc::HeapStatus::softLimit);
    EXPECT_EQ(stage.releases, 1) << "other statuses change nothing";
    EXPECT_FALSE(player->fatalError);
    advanceMs(40);
    player->doPlay(1);
    EXPECT_FALSE(player->fullRedrawPending);
    EXPECT_EQ(stage.releases, 2) << "the next frame redraws from nothing";

    player->memoryStatusChange(gc::HeapStatus::softLimit, gc::HeapStatus::abort);
    EXPECT_TRUE(player->fatalError);
    player->frameContent = nullptr;
}

TEST_F(ScriptCoreTest, AFatalErrorQuitsOnlyOnceNoScriptRuns)
{
    makeCore();
    PlayerQvmCore* adopted = core;
    player->adoptQvmCore(core);
    core = nullptr;
    player->setFatalError(true);
    vm::MethodFrame method;
    method.enter(adopted, static_cast<vm::MethodEnv*>(nullptr));
    EXPECT_TRUE(player->quitIfFatal());
    EXPECT_FALSE(player->quitIssued) << "running script keeps its frames";
    method.exit(adopted);
    EXPECT_TRUE(player->quitIfFatal());
    EXPECT_TRUE(player->quitIssued);
    player->adoptQvmCore(nullptr);
}

} // namespace
} // namespace player::testing
