#include "display/ScriptPlayer.h"
#include "gc/GCHeap.h"
#include "gc/HeapEntryFrame.h"
#include "gc/HeapPlatform.h"
#include "gc/HeapSettings.h"
#include "tests/platform/HeapHostTest.h"
#include "player/core/ASyncManager.h"
#include "player/core/ASyncOwner.h"
#include "player/core/NetworkASync.h"
#include "player/core/NetworkASyncMessageImpl.h"
#include "tests/player/core/TestPlayer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace player {
namespace {

using testing::TestPlayer;

class Target final : public NetworkASync
{
public:
    using NetworkASync::NetworkASync;

    void beginShutdown() override { ++shutdownsBegun; }
    void waitForShutdown(int32_t remainingMs, int32_t) override
    {
        platform::host::Clock::current().sleepFor(uint64_t(remainingMs) * 1000000);
    }

    std::vector<int> received;
    int shutdownsBegun = 0;
};

class Message final : public NetworkASyncMessageImpl
{
public:
    explicit Message(int value, std::function<void()> onDeliver = {}, int* deleted = nullptr)
        : value_(value), onDeliver_(std::move(onDeliver)), deleted_(deleted)
    {
    }
    ~Message() override
    {
        if (deleted_)
            ++*deleted_;
    }
    void deliver(NetworkASync* target) override
    {
        static_cast<Target*>(target)->received.push_back(value_);
        if (onDeliver_)
            onDeliver_();
    }

private:
    int value_;
    std::function<void()> onDeliver_;
    int* deleted_;
};

class ASyncManagerTest : public platform::host::testing::HeapHostTest
{
protected:

    ASyncManager manager;
    TestPlayer player{manager, nullptr};
};

TEST_F(ASyncManagerTest, TargetsAreRegisteredFromOneAndFoundOnlyWhileOpen)
{
    auto* first = new Target(manager, &player);
    auto* second = new Target(manager, nullptr);
    EXPECT_EQ(first->id, 1);
    EXPECT_EQ(second->id, 2);
    EXPECT_TRUE(first->hasPlayer);
    EXPECT_FALSE(second->hasPlayer);
    EXPECT_EQ(second->hiddenMovie, NetworkASync::kHiddenPointerMask);
    EXPECT_EQ(second->movie(), nullptr);
    EXPECT_EQ(manager.head(), second);

    first->close();
    EXPECT_EQ(manager.findTarget(1), nullptr);
    EXPECT_EQ(manager.findClosedTarget(1), first);
    EXPECT_EQ(manager.findTarget(2), second);
    EXPECT_EQ(manager.findClosedTarget(2), nullptr);
    EXPECT_EQ(manager.findTarget(3), nullptr);

    // Closed but busy survives; once idle the next sweep deletes it. Ids are never reused.
    first->idle = false;
    manager.sweep(nullptr);
    EXPECT_EQ(manager.findClosedTarget(1), first);
    first->idle = true;
    manager.sweep(nullptr);
    EXPECT_EQ(manager.findClosedTarget(1), nullptr);
    EXPECT_EQ((new Target(manager, nullptr))->id, 3);
}

TEST_F(ASyncManagerTest, OnlyTheFirstMessageOfAnEmptyQueueForAnOpenTargetWakesTheMainThread)
{
    auto* open = new Target(manager, &player);
    auto* closing = new Target(manager, &player);
    open->postMessage(new Message(1));
    open->postMessage(new Message(2));
    EXPECT_EQ(player.wakeUps, 1);
    player.processAsyncMessages(1000);
    EXPECT_EQ(open->received, (std::vector<int>{1, 2}));

    int deleted = 0;
    closing->postMessage(new Message(3, {}, &deleted));
    closing->close();
    closing->postMessage(new Message(4, {}, &deleted));
    EXPECT_EQ(deleted, 1) << "posting to a closed target deletes at once";
    player.processAsyncMessages(1000);
    EXPECT_EQ(deleted, 2);
    EXPECT_TRUE(closing->received.empty());
    EXPECT_EQ(player.queuedMessageCount(), 0u);
}

TEST_F(ASyncManagerTest, DrainBudgetNestingAndFrameStep)
{
    auto* target = new Target(manager, &player);
    for (int i = 1; i <= 3; ++i)
        target->postMessage(new Message(i, [this] { advanceMs(1); }));

    player.processAsyncMessages(0);
    EXPECT_EQ(target->received, (std::vector<int>{1})) << "budget 0 still delivers one";
    EXPECT_EQ(player.wakeUps, 2) << "a drain out of time asks for another while targets remain";

    player.doPlayNesting = 1;
    player.processAsyncMessages(1000);
    EXPECT_EQ(target->received.size(), 1u);
    player.doPlayNesting = 0;

    auto* nesting = new Target(manager, &player);
    nesting->postMessage(new Message(10, [this] { player.processAsyncMessages(1000); }));
    player.processAsyncMessages(0);
    EXPECT_EQ(target->received, (std::vector<int>{1, 2})) << "a nested drain delivers nothing";
    player.processAsyncMessages(1000);
    EXPECT_EQ(target->received, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(nesting->received, (std::vector<int>{10}));
}

// Another thread stays inside the heap, so an abort leaves the heap aborting instead of gone.
class ThreadInsideHeap
{
public:
    ThreadInsideHeap()
        : thread_([this] {
              gc::platformEntryLock().lock();
              gc::HeapEntryFrame frame;
              gc::platformEntryLock().unlock();
              entered_.set_value();
              leave_.get_future().wait();
          })
    {
        entered_.get_future().wait();
    }
    ~ThreadInsideHeap()
    {
        leave_.set_value();
        thread_.join();
    }

private:
    std::promise<void> entered_;
    std::promise<void> leave_;
    std::thread thread_;
};

TEST_F(ASyncManagerTest, AnAbortHandlesOnceThenEntryIsRefusedAndTheMessageWaits)
{
    ThreadInsideHeap inside;
    auto* target = new Target(manager, &player);
    target->postMessage(new Message(1, [] { gc::GCHeap::abortOutOfMemory(); }));
    target->postMessage(new Message(2));
    target->postMessage(new Message(3));
    player.processAsyncMessages(1000);
    EXPECT_EQ(target->received, (std::vector<int>{1}));
    ASSERT_EQ(gc::GCHeap::instance()->status(), gc::HeapStatus::abort);

    EXPECT_TRUE(player.isAbortPending());
    player.processAsyncMessages(1000);
    EXPECT_EQ(player.destroyRequests, 1);
    EXPECT_TRUE(player.abortHandled);
    EXPECT_FALSE(player.isAbortPending());

    player.processAsyncMessages(1000);
    EXPECT_EQ(player.destroyRequests, 1);
    EXPECT_EQ(target->received, (std::vector<int>{1}));
    EXPECT_EQ(player.queuedMessageCount(), 2u) << "the refused message goes back to the head";
    EXPECT_EQ(player.wakeUps, 1);
    EXPECT_FALSE(player.messages.draining);
    player.refuseEntry = true;
    player.abortHandled = false;
    EXPECT_TRUE(player.isAbortPending()) << "refuseEntry runs the abort path from inside a frame too";
}

TEST_F(ASyncManagerTest, SweepAndPurgeKeepWhatBelongsToAnotherPlayer)
{
    TestPlayer other{manager, nullptr};
    auto* mine = new Target(manager, &player);
    auto* theirs = new Target(manager, &other);
    auto* theirsBusy = new Target(manager, &other);
    theirsBusy->idle = false;
    theirs->close();
    mine->close();
    int64_t mineId = mine->id;
    manager.sweep(&player);
    EXPECT_EQ(manager.findClosedTarget(mineId), nullptr);
    EXPECT_EQ(manager.findClosedTarget(theirs->id), theirs);

    auto* mineOpen = new Target(manager, &player);
    mineOpen->postMessage(new Message(1), &player);
    theirsBusy->postMessage(new Message(2), &player);
    theirsBusy->postMessage(new Message(3), &player);
    player.purgeAsyncMessages();
    ASSERT_EQ(player.queuedMessageCount(), 2u);
    EXPECT_EQ(player.messages.head->targetId, theirsBusy->id);
    player.processAsyncMessages(1000);
    EXPECT_EQ(theirsBusy->received, (std::vector<int>{2, 3}));
    EXPECT_TRUE(mineOpen->received.empty());
}

// A stream's destructor joins its worker, and the worker may be posting, which looks targets up
// under the manager's lock: held across the delete, the two wait for each other for ever.
class JoiningTarget final : public NetworkASync
{
public:
    using NetworkASync::NetworkASync;
    ~JoiningTarget() override
    {
        std::thread worker([this] { foundWhileDeleted = manager().findTarget(id) != nullptr; });
        worker.join();
    }

    static inline bool foundWhileDeleted = true;
};

TEST_F(ASyncManagerTest, ASweptTargetIsDeletedWithTheManagersLockFreeAndAlreadyUnlinked)
{
    auto* target = new JoiningTarget(manager, &player);
    target->close();
    manager.sweep(&player);
    EXPECT_FALSE(JoiningTarget::foundWhileDeleted);
}

TEST_F(ASyncManagerTest, ShutdownClosesIdleTargetsAtOnceAndWaitsForABusyOneAtMostTheLimit)
{
    auto* idle = new Target(manager, &player);
    int deleted = 0;
    idle->postMessage(new Message(1, {}, &deleted));
    int64_t idleId = idle->id;
    uint64_t start = nowMs();
    manager.shutdownPlayerTargets(&player);
    EXPECT_EQ(nowMs(), start);
    EXPECT_EQ(deleted, 1) << "the player's queue is purged";
    EXPECT_EQ(manager.findClosedTarget(idleId), nullptr) << "closed, idle, swept";

    auto* busy = new Target(manager, &player);
    busy->idle = false;
    start = nowMs();
    manager.shutdownPlayerTargets(&player);
    EXPECT_EQ(busy->shutdownsBegun, 1);
    EXPECT_TRUE(busy->closed);
    EXPECT_EQ(busy->player.load(), nullptr);
    EXPECT_LE(nowMs() - start, uint64_t(ASyncManager::kShutdownLimitMs));
    EXPECT_EQ(manager.findClosedTarget(busy->id), busy) << "busy targets outlive the sweep";
    busy->idle = true;
}

// A target made for a movie, with a load client reporting to a movie or cancellable work of its own.
class MovieTarget final : public NetworkASync, private ASyncOwner, private ASyncClient, private ASyncAuxiliary
{
public:
    MovieTarget(ASyncManager& manager, CorePlayer* player, display::ScriptPlayer* clientMovie, bool cancellable)
        : NetworkASync(manager, player), clientMovie_(clientMovie), cancellable_(cancellable)
    {
    }
    ASyncOwner* owner() override { return clientMovie_ ? this : nullptr; }
    ASyncAuxiliary* auxiliary() override { return cancellable_ ? this : nullptr; }

    std::vector<std::string> calls;

private:
    ASyncClient* client() override { return this; }
    void cancel(bool) override { calls.push_back("owner cancel"); }
    display::ScriptPlayer* movie() const override { return clientMovie_; }
    bool isFinished() const override { return false; }
    void abandon() override { calls.push_back("abandon"); }
    void cancel(int reason, int detail) override { calls.push_back("cancel " + std::to_string(reason) + " " + std::to_string(detail)); }

    display::ScriptPlayer* clientMovie_;
    bool cancellable_;
};

TEST_F(ASyncManagerTest, AStoppedMoviesClientsAreAbandonedAndItsUnownedWorkCancelledOnlyWhenAsked)
{
    display::ScriptPlayer stopped(nullptr);
    display::ScriptPlayer other(nullptr);
    auto* load = new MovieTarget(manager, &player, &stopped, true);
    auto* otherLoad = new MovieTarget(manager, &player, &other, false);
    auto* work = new MovieTarget(manager, &player, nullptr, true);
    work->setMovie(&stopped);
    auto* otherWork = new MovieTarget(manager, &player, nullptr, true);
    otherWork->setMovie(&other);
    auto* bare = new MovieTarget(manager, &player, nullptr, false);
    bare->setMovie(&stopped);
    EXPECT_EQ(static_cast<NetworkASync*>(work)->movie(), &stopped);
    EXPECT_EQ(work->hiddenMovie, reinterpret_cast<uint64_t>(&stopped) ^ NetworkASync::kHiddenPointerMask);

    manager.cancelMovieTargets(&stopped, false);
    EXPECT_EQ(load->calls, (std::vector<std::string>{"abandon"})) << "an owner's client goes, never its own work";
    EXPECT_TRUE(work->calls.empty());

    manager.cancelMovieTargets(&stopped, true);
    EXPECT_EQ(load->calls, (std::vector<std::string>{"abandon", "abandon"}));
    EXPECT_EQ(work->calls, (std::vector<std::string>{"cancel 0 0"}));
    EXPECT_TRUE(otherLoad->calls.empty());
    EXPECT_TRUE(otherWork->calls.empty());
    EXPECT_TRUE(bare->calls.empty());
    for (NetworkASync* target : {static_cast<NetworkASync*>(load), static_cast<NetworkASync*>(otherLoad),
                                 static_cast<NetworkASync*>(work), static_cast<NetworkASync*>(otherWork),
                                 static_cast<NetworkASync*>(bare)})
        EXPECT_FALSE(target->closed) << "closing is the hooks' own business";
}

TEST_F(ASyncManagerTest, PostersOnFourThreadsWhileTheMainThreadDrainsAndAnotherPlayerPurges)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2000;
    TestPlayer other{manager, nullptr};
    std::vector<Target*> targets;
    for (int i = 0; i < kThreads; ++i)
        targets.push_back(new Target(manager, &player));
    auto* otherTarget = new Target(manager, &other);

    std::atomic<int> running{kThreads};
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                targets[t]->postMessage(new Message(i));
            --running;
        });
    }
    std::thread purger([&] {
        while (running > 0) {
            otherTarget->postMessage(new Message(0));
            other.purgeAsyncMessages();
        }
    });
    while (running > 0)
        player.processAsyncMessages(1000);
    for (auto& poster : posters)
        poster.join();
    purger.join();
    player.processAsyncMessages(1000);

    for (Target* target : targets) {
        ASSERT_EQ(target->received.size(), size_t(kPerThread));
        for (int i = 0; i < kPerThread; ++i)
            ASSERT_EQ(target->received[i], i);
    }
}

} // namespace
} // namespace player

namespace player {
namespace {

TEST_F(ASyncManagerTest, AWakeUpFromAnotherThreadIsDrainedByTheMainRunLoop)
{
    player.drainOnMainRunLoop = true;
    auto* target = new Target(manager, &player);
    std::thread([target] {
        target->postMessage(new Message(1));
        target->postMessage(new Message(2));
    }).join();
    EXPECT_TRUE(target->received.empty());
    platform::ns::RunLoop::main().runMode(platform::ns::RunLoop::kDefaultMode, 1, true);
    EXPECT_EQ(target->received, (std::vector<int>{1, 2}));
    EXPECT_EQ(player.wakeUps, 1);
}

} // namespace
} // namespace player
