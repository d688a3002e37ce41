#include "HeadlessWorkers.h"

#include "vm/concurrent/Aggregate.h"
#include "vm/concurrent/ChannelListener.h"
#include "vm/concurrent/InterruptibleWait.h"
#include "vm/concurrent/Isolate.h"
#include "vm/concurrent/SharedChannel.h"
#include "vm/concurrent/SharedCondition.h"
#include "vm/concurrent/SharedMutex.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <mutex>
#include <vector>

using namespace vm;
using concurrenttest::CoreWorld;

namespace {

class SynchronizationTest : public ::testing::Test {
protected:
    CoreWorld& main() { return workers.main; }
    Isolate* self() { return workers.primordial; }
    // Until the queue has n threads blocked in it.
    bool waitForWaiters(WaitQueue& queue, int32_t n)
    {
        return concurrenttest::waitForWaiters(queue, n);
    }

    concurrenttest::Workers workers;
    std::mutex orderLock;
    std::vector<int> order;
};

TEST_F(SynchronizationTest, RecursiveHoldsAndTryLock)
{
    FixedHeapRef<SharedMutex> mutex(new SharedMutex);
    mutex->lock(main().toplevel, self());
    mutex->lock(main().toplevel, self());
    EXPECT_TRUE(mutex->tryLock());
    EXPECT_TRUE(mutex->unlock());
    EXPECT_TRUE(mutex->unlock());
    std::atomic<int> tried {0};
    Isolate* other = workers.startWorker([&](CoreWorld& world, Isolate* isolate) {
        // Held elsewhere: tryLock fails, unlock reports no hold.
        tried.store(mutex->tryLock() ? 2 : 1);
        workers.signal();
        EXPECT_FALSE(mutex->unlock());
        mutex->lock(world.toplevel, isolate);
        tried.store(3);
        mutex->unlock();
    });
    ASSERT_TRUE(workers.waitUntil([&] { return tried.load() == 1; }));
    ASSERT_TRUE(waitForWaiters(mutex->queue(), 1));
    // Someone waits in lock: tryLock is refused, to the owner as well.
    EXPECT_FALSE(mutex->tryLock());
    EXPECT_TRUE(mutex->unlock());
    ASSERT_TRUE(workers.waitForState(other, Isolate::kTerminated));
    EXPECT_EQ(tried.load(), 3);
    EXPECT_FALSE(mutex->ownedByCallingThread());
}

TEST_F(SynchronizationTest, WaitersTakeTheMutexInArrivalOrder)
{
    FixedHeapRef<SharedMutex> mutex(new SharedMutex);
    mutex->lock(main().toplevel, self());
    std::vector<Isolate*> started;
    for (int n = 0; n < 3; ++n) {
        started.push_back(workers.startWorker([&, n](CoreWorld& world, Isolate* isolate) {
            mutex->lock(world.toplevel, isolate);
            {
                std::lock_guard<std::mutex> hold(orderLock);
                order.push_back(n);
            }
            mutex->unlock();
        }));
        ASSERT_TRUE(waitForWaiters(mutex->queue(), n + 1));
    }
    mutex->unlock();
    for (Isolate* worker : started)
        ASSERT_TRUE(workers.waitForState(worker, Isolate::kTerminated));
    EXPECT_EQ(order, (std::vector<int> {0, 1, 2}));
}

TEST_F(SynchronizationTest, TerminatingALockWaiterEndsItsWaitAndTheOwnerKeepsTheMutex)
{
    FixedHeapRef<SharedMutex> mutex(new SharedMutex);
    mutex->lock(main().toplevel, self());
    std::string error;
    Isolate* worker = workers.startWorker([&](CoreWorld& world, Isolate* isolate) {
        error = world.errorOf([&] { mutex->lock(world.toplevel, isolate); });
    });
    ASSERT_TRUE(waitForWaiters(mutex->queue(), 1));
    EXPECT_TRUE(workers.aggregate->terminate(worker->id(), main().toplevel));
    ASSERT_TRUE(workers.waitForState(worker, Isolate::kTerminated));
    EXPECT_EQ(error, "Error #1513");
    EXPECT_TRUE(mutex->ownedByCallingThread());
    EXPECT_TRUE(mutex->unlock());
}

TEST_F(SynchronizationTest, ConditionWaitsGiveUpTheMutexAndNotifyWakesTheLongestWaiter)
{
    FixedHeapRef<SharedMutex> mutex(new SharedMutex);
    FixedHeapRef<SharedCondition> condition(new SharedCondition(mutex.get()));
    mutex->lock(main().toplevel, self());
    mutex->lock(main().toplevel, self());
    // wait(0) gives the mutex up, takes both holds back and times out.
    EXPECT_TRUE(condition->wait(main().toplevel, self(), 0));
    EXPECT_TRUE(mutex->unlock());
    EXPECT_TRUE(mutex->unlock());
    EXPECT_FALSE(mutex->ownedByCallingThread());

    std::vector<Isolate*> started;
    for (int n = 0; n < 2; ++n) {
        started.push_back(workers.startWorker([&, n](CoreWorld& world, Isolate* isolate) {
            mutex->lock(world.toplevel, isolate);
            bool timedOut = condition->wait(world.toplevel, isolate, -1);
            EXPECT_FALSE(timedOut);
            EXPECT_TRUE(mutex->ownedByCallingThread());
            {
                std::lock_guard<std::mutex> hold(orderLock);
                order.push_back(n);
            }
            mutex->unlock();
        }));
        ASSERT_TRUE(waitForWaiters(condition->queue(), n + 1));
    }
    mutex->lock(main().toplevel, self());
    condition->notify();
    mutex->unlock();
    ASSERT_TRUE(workers.waitUntil([&] {
        std::lock_guard<std::mutex> hold(orderLock);
        return order.size() == 1;
    }));
    mutex->lock(main().toplevel, self());
    condition->notifyAll();
    mutex->unlock();
    for (Isolate* worker : started)
        ASSERT_TRUE(workers.waitForState(worker, Isolate::kTerminated));
    EXPECT_EQ(order, (std::vector<int> {0, 1}));
}

TEST_F(SynchronizationTest, TerminatingAConditionWaiterRaisesInItAndLeavesTheMutexFree)
{
    FixedHeapRef<SharedMutex> mutex(new SharedMutex);
    FixedHeapRef<SharedCondition> condition(new SharedCondition(mutex.get()));
    std::string error;
    bool heldAfter = true;
    Isolate* worker = workers.startWorker([&](CoreWorld& world, Isolate* isolate) {
        mutex->lock(world.toplevel, isolate);
        error = world.errorOf([&] { condition->wait(world.toplevel, isolate, -1); });
        heldAfter = mutex->ownedByCallingThread();
    });
    ASSERT_TRUE(waitForWaiters(condition->queue(), 1));
    EXPECT_TRUE(workers.aggregate->terminate(worker->id(), main().toplevel));
    ASSERT_TRUE(workers.waitForState(worker, Isolate::kTerminated));
    EXPECT_EQ(error, "Error #1513");
    EXPECT_FALSE(heldAfter);
    EXPECT_TRUE(mutex->tryLock());
    EXPECT_TRUE(mutex->unlock());
}

TEST_F(SynchronizationTest, AnInterruptWakesOnlyTheTerminatedWaiter)
{
    WaitQueue queue;
    std::atomic<int> outcome[2] = {{0}, {0}};
    std::vector<Isolate*> started;
    for (int n = 0; n < 2; ++n) {
        started.push_back(workers.startWorker([&, n](CoreWorld&, Isolate* isolate) {
            InterruptibleWait wait(queue, isolate);
            wait.wait(InterruptibleWait::kNoLimit);
            outcome[n].store(wait.interrupted() ? 1 : 2);
        }));
        ASSERT_TRUE(waitForWaiters(queue, n + 1));
    }
    EXPECT_TRUE(workers.aggregate->terminate(started[0]->id(), main().toplevel));
    ASSERT_TRUE(workers.waitForState(started[0], Isolate::kTerminated));
    EXPECT_EQ(outcome[0].load(), 1);
    EXPECT_EQ(outcome[1].load(), 0);
    queue.notify();
    ASSERT_TRUE(workers.waitForState(started[1], Isolate::kTerminated));
    EXPECT_EQ(outcome[1].load(), 2);
}

TEST_F(SynchronizationTest, AZeroWaitTimesOutAtOnce)
{
    WaitQueue queue;
    InterruptibleWait wait(queue, self());
    wait.wait(0);
    EXPECT_TRUE(wait.timedOut());
    EXPECT_FALSE(wait.interrupted());
}

struct RecordingListener : ChannelListener {
    void stateChanged(int32_t state) override { states.push_back(state); }
    void messageArrived() override { ++messages; }
    std::vector<int32_t> states;
    int messages = 0;
};

TEST_F(SynchronizationTest, ChannelsCarryValuesBlockForRoomAndCloseAfterDraining)
{
    FixedHeapRef<SharedChannel> toWorker;
    std::atomic<int> phase {0};
    std::vector<std::string> seen;
    Isolate* worker = workers.createWorker([&](CoreWorld& world, Isolate* isolate) {
        while (phase.load() < 1)
            std::this_thread::yield();
        for (int n = 0; n < 3; ++n)
            seen.push_back(world.text(toWorker->receive(world.toplevel, isolate, true)));
        phase.store(2);
        workers.signal();
        while (phase.load() < 3)
            std::this_thread::yield();
        // The last queued message arrives though the channel is closing.
        seen.push_back(world.text(toWorker->receive(world.toplevel, isolate, true)));
        seen.push_back(world.text(toWorker->receive(world.toplevel, isolate, false)));
    });
    toWorker.set(new SharedChannel(self()->id(), worker->id()));
    RecordingListener listener;
    toWorker->addListener(&listener);
    EXPECT_EQ(toWorker->receive(main().toplevel, self(), false), kUndefinedAtom);
    workers.aggregate->spawn(worker);
    EXPECT_TRUE(toWorker->send(main().toplevel, self(), main().core->intToAtom(1), -1));
    EXPECT_TRUE(toWorker->send(main().toplevel, self(), main().str("two")->toAtom(), -1));
    phase.store(1);
    // Blocks until the receiver has taken the queue down below two.
    EXPECT_TRUE(toWorker->send(main().toplevel, self(), main().core->allocDouble(3.5), 2));
    ASSERT_TRUE(workers.waitUntil([&] { return phase.load() == 2; }));
    EXPECT_TRUE(toWorker->send(main().toplevel, self(), main().str("last")->toAtom(), -1));
    toWorker->close();
    EXPECT_FALSE(toWorker->send(main().toplevel, self(), main().core->intToAtom(9), -1));
    phase.store(3);
    ASSERT_TRUE(workers.waitForState(worker, Isolate::kTerminated));
    EXPECT_EQ(seen, (std::vector<std::string> {"1", "two", "3.5", "last", "undefined"}));
    EXPECT_EQ(listener.messages, 4);
    EXPECT_EQ(listener.states, (std::vector<int32_t> {SharedChannel::kClosing, SharedChannel::kClosed}));
    EXPECT_EQ(toWorker->state(), SharedChannel::kClosed);
    toWorker->removeListener(&listener);
}

TEST_F(SynchronizationTest, SendWithLimitZeroReturnsOnceTheReceiverDrainedTheQueue)
{
    FixedHeapRef<SharedChannel> channel;
    std::atomic<int> received {0};
    Isolate* worker = workers.createWorker([&](CoreWorld& world, Isolate* isolate) {
        while (channel->receive(world.toplevel, isolate, true) != kUndefinedAtom) {
            received.fetch_add(1);
            workers.signal();
        }
    });
    channel.set(new SharedChannel(self()->id(), worker->id()));
    workers.aggregate->spawn(worker);
    EXPECT_TRUE(channel->send(main().toplevel, self(), main().core->intToAtom(1), -1));
    EXPECT_TRUE(channel->send(main().toplevel, self(), main().core->intToAtom(2), 0));
    EXPECT_EQ(channel->messageCount(), 0);
    EXPECT_TRUE(workers.waitUntil([&] { return received.load() == 2; }));
    channel->close();
    ASSERT_TRUE(workers.waitForState(worker, Isolate::kTerminated));
}

} // namespace
