// A worker's debugger session comes from its root player's, asked for on the worker's thread
// while the root player may be ending its own.

#include "player/core/ASyncManager.h"
#include "player/core/CTGlobals.h"
#include "player/core/DebuggerSession.h"
#include "tests/player/core/HeadlessPlayer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace player {
namespace {

// What the sessions did, from any thread.
struct SessionLog
{
    void add(const std::string& entry)
    {
        std::lock_guard<std::mutex> hold(lock);
        entries.push_back(entry);
        changed.notify_all();
    }
    std::vector<std::string> read()
    {
        std::lock_guard<std::mutex> hold(lock);
        return entries;
    }

    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> entries;
};

// Stands for the platform's session. The root's makes its workers'; a test may hold the making
// part way, then the session reads itself again, which a session deleted meanwhile fails under
// the address sanitizer.
class LoggingDebuggerSession final : public DebuggerSession
{
public:
    LoggingDebuggerSession(SessionLog& log, std::string name) : log_(log), name_(std::move(name)) {}
    ~LoggingDebuggerSession() override { log_.add(name_ + " ended"); }

    DebuggerSession* workerSession(CorePlayer&) override
    {
        if (hold)
            hold();
        log_.add(name_ + " made a worker's");
        return new LoggingDebuggerSession(log_, "worker");
    }
    void setMoviePassword(const std::string&) override {}
    bool poll() override { return false; }
    void tagProcessed() override {}
    void scriptCoreChanged(PlayerQvmCore*) override {}
    void trace(const std::string&) override {}
    void movieUnloaded(display::ScriptPlayer*) override {}
    void displayObjectRemoved(display::SObject*) override {}
    void displayObjectPlaced(display::SObject*) override {}
    void reportAccessors(legacy::ScriptObject*) override {}
    void objectCreated(legacy::ScriptObject*) override {}
    void memberAssigned(legacy::ScriptObject*, legacy::ScriptSlot&, bool) override {}
    void memberDeleted(legacy::ScriptObject*, legacy::ScriptAtom) override {}
    void accessDenied(const std::string&) override {}
    void debugFileLoaded(display::ScriptPlayer*, const uint8_t*, int32_t) override {}

    std::function<void()> hold;

private:
    SessionLog& log_;
    std::string name_;
};

class SessionMakingPlayer final : public testing::HeadlessPlayer
{
public:
    using HeadlessPlayer::HeadlessPlayer;

    DebuggerSession* createDebuggerSession() override
    {
        made = new LoggingDebuggerSession(*log, "root");
        return made;
    }

    SessionLog* log = nullptr;
    LoggingDebuggerSession* made = nullptr;
};

class WorkerDebuggerSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        globals.debuggerMode = true;
        root.log = &log;
        // The enable-debugger tag of the root's movie.
        root.setDebuggerPassword("");
        ASSERT_NE(root.made, nullptr);
    }

    // The root's teardown as the platform runs it when the application exits.
    void endRoot()
    {
        root.destroying = true;
        root.stopAndTearDown();
    }

    CTGlobals globals;
    ASyncManager async;
    SessionLog log;
    SessionMakingPlayer root {async, nullptr, &globals};
    ASyncManager workerAsync;
};

// A worker whose movie asks after the root's session ended gets none; one that asked before keeps
// its own, which outlives the root's.
TEST_F(WorkerDebuggerSessionTest, AWorkerGetsASessionOnlyWhileTheRootsLasts)
{
    SessionMakingPlayer early {workerAsync, nullptr, nullptr, &root};
    SessionMakingPlayer late {workerAsync, nullptr, nullptr, &root};
    early.setDebuggerPassword("");
    ASSERT_NE(early.debuggerSession(), nullptr);
    EXPECT_EQ(early.made, nullptr) << "a worker's session comes from the root's";

    endRoot();
    late.setDebuggerPassword("");
    EXPECT_EQ(late.debuggerSession(), nullptr);
    EXPECT_EQ(log.read(), (std::vector<std::string> {"root made a worker's", "root ended"}));
}

// The root ends its session while a worker, on its thread, is making its own from it: the root's
// session goes only once the worker's is made.
TEST_F(WorkerDebuggerSessionTest, TheRootsSessionOutlastsAWorkerMakingItsSessionFromIt)
{
    std::promise<void> entered;
    root.made->hold = [&] {
        entered.set_value();
        // Gives the root's session time to end, which it must not before this returns.
        std::unique_lock<std::mutex> hold(log.lock);
        log.changed.wait_for(hold, std::chrono::milliseconds(300), [&] { return !log.entries.empty(); });
    };
    SessionMakingPlayer worker {workerAsync, nullptr, nullptr, &root};
    std::thread workerThread([&] { worker.setDebuggerPassword(""); });
    entered.get_future().wait();
    endRoot();
    workerThread.join();

    EXPECT_NE(worker.debuggerSession(), nullptr);
    EXPECT_EQ(log.read(), (std::vector<std::string> {"root made a worker's", "root ended"}));
}

} // namespace
} // namespace player
