#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "diagnostics/PlayerHalt.h"
#include "diagnostics/PlayerMovieScope.h"
#include "display/ScriptPlayer.h"

namespace {

struct HaltHost : diag::PlayerHaltHost {
    bool pending = false, threaded = true, isHalted = false, manager = true;
    std::vector<std::string> log;
    bool debuggerConnected() const override { return true; }
    bool haltPending() const override { return pending; }
    bool runsScriptVm() const override { return false; }
    bool doActionsThreaded() const override { return threaded; }
    bool legacyGlobalBuilt() const override { return false; }
    bool onDoActionsThread() const override { return false; }
    bool evaluatingRequest() const override { return false; }
    bool halted() const override { return isHalted; }
    void discardPendingActions() override { log.push_back("discard"); }
    void halt(legacy::ScriptAtom) override { log.push_back("halt"); }
    void setHaltPending(bool value) override { pending = value; }
    bool hasDoActionsManager() const override { return manager; }
    void serviceViewsWhileHalted() override { log.push_back("views"); }
    void waitForResume(int token) override { log.push_back("wait " + std::to_string(token)); }
    void resume(bool stepping, int token) override
    {
        log.push_back("resume " + std::to_string(stepping) + " " + std::to_string(token));
    }
};

TEST(PlayerHaltTest, HaltIsRequestedWaitedForAndResumed)
{
    HaltHost host;
    diag::requestHalt(host);
    EXPECT_TRUE(host.pending);
    diag::waitWhileHalted(host);
    host.threaded = false;
    diag::waitWhileHalted(host);
    EXPECT_EQ(host.log, (std::vector<std::string> {"views", "wait 0", "wait 0"})) << "views only while threaded";

    host.log.clear();
    diag::resumeFromHalt(host, true);
    EXPECT_FALSE(host.pending);
    EXPECT_TRUE(host.log.empty()) << "a player that is not halted has nothing to resume";
    host.isHalted = true;
    diag::resumeFromHalt(host, true);
    diag::resumeFromHalt(host, false);
    host.manager = false;
    diag::resumeFromHalt(host, false);
    EXPECT_EQ(host.log, (std::vector<std::string> {"resume 0 0", "resume 1 0"}));
}

struct MovieHost : diag::MovieScopeHost {
    display::ScriptPlayer* current = nullptr;
    display::ScriptPlayer* calling = nullptr;
    display::ScriptPlayer* root = nullptr;
    std::vector<display::ScriptPlayer*> list;
    std::vector<std::pair<display::ScriptPlayer*, const std::uint8_t*>> code;
    std::int32_t actionPosition = 0;
    bool global = false;

    display::ScriptPlayer* currentMovie() override { return current; }
    void setCurrentMovie(display::ScriptPlayer* movie) override { current = movie; }
    display::ScriptPlayer* callingMovie() override { return calling; }
    void setCallingMovie(display::ScriptPlayer* movie) override { calling = movie; }
    display::ScriptPlayer* rootMovie() override { return root; }
    void setCurrentActionPosition(std::int32_t position) override { actionPosition = position; }
    bool legacyGlobalBuilt() override { return global; }
    std::vector<display::ScriptPlayer*> movies() override { return list; }
    bool codeBelongsTo(display::ScriptPlayer* movie, const std::uint8_t* position) override
    {
        for (const auto& [owner, start] : code) {
            if (owner == movie && position >= start && position < start + 16)
                return true;
        }
        return false;
    }
};

TEST(PlayerMovieScopeTest, RestoresBothMoviesAndFallsBackToTheRootForAMovieThatWentAway)
{
    display::ScriptPlayer root(nullptr);
    display::ScriptPlayer child(nullptr);
    auto passing = std::make_unique<display::ScriptPlayer>(nullptr);
    MovieHost host;
    host.root = &root;
    host.current = passing.get();
    host.calling = &root;
    {
        diag::PlayerMovieScope scope(host, &child);
        EXPECT_EQ(host.current, &child);
        EXPECT_EQ(host.calling, &child);
        passing.reset();
    }
    EXPECT_EQ(host.current, &root) << "the running movie went away";
    EXPECT_EQ(host.calling, &root);
    EXPECT_EQ(host.actionPosition, -1);
}

TEST(PlayerMovieScopeTest, TheActionFormFindsTheMovieHoldingTheCode)
{
    display::ScriptPlayer root(nullptr);
    display::ScriptPlayer owner(nullptr);
    display::ScriptPlayer other(nullptr);
    const std::uint8_t bytes[64] = {};
    MovieHost host;
    host.root = &root;
    host.current = &root;
    host.list = {&root, &other, &owner};
    host.code = {{&root, bytes}, {&owner, bytes + 32}};

    struct Case {
        const char* name;
        diag::ScopedAction action;
        bool global;
        display::ScriptPlayer* calling;
    } cases[] = {
        {"in the current movie", {&other, bytes + 4, false}, false, &root},
        {"found in the movie list", {&other, bytes + 40, false}, false, &owner},
        {"nowhere", {&other, bytes + 20, false}, false, nullptr},
        {"not owned", {&other, bytes + 40, true}, false, nullptr},
        {"legacy global built", {&other, bytes + 40, false}, true, nullptr},
    };
    for (const Case& c : cases) {
        host.global = c.global;
        diag::PlayerMovieScope scope(host, c.action);
        EXPECT_EQ(host.current, &other) << c.name;
        EXPECT_EQ(host.calling, c.calling) << c.name;
    }
}

}  // namespace
