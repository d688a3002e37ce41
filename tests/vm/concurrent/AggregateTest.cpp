#include "HeadlessWorkers.h"

#include "vm/concurrent/Aggregate.h"
#include "vm/concurrent/Isolate.h"
#include "vm/concurrent/IsolateLink.h"
#include "vm/concurrent/SharedChannel.h"
#include "vm/core/ErrorMessages.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace vm;
using concurrenttest::CoreWorld;

namespace {

class AggregateTest : public ::testing::Test {
protected:
    concurrenttest::Workers workers;
    Aggregate* aggregate = workers.aggregate;
};

TEST_F(AggregateTest, PrimordialRunsAtOnceAndWorkersStartNew)
{
    EXPECT_TRUE(workers.primordial->isPrimordial());
    EXPECT_EQ(aggregate->getState(workers.primordial), Isolate::kRunning);
    Isolate* worker = workers.createWorker([](CoreWorld&, Isolate*) {});
    EXPECT_FALSE(worker->isPrimordial());
    EXPECT_EQ(worker->parentId(), workers.primordial->id());
    EXPECT_EQ(aggregate->getState(worker), Isolate::kNew);
    // Terminating a worker that never started leaves it startable.
    EXPECT_FALSE(aggregate->terminate(worker->id(), workers.main.toplevel));
    EXPECT_EQ(aggregate->getState(worker), Isolate::kNew);
    ASSERT_TRUE(aggregate->spawn(worker));
    ASSERT_TRUE(workers.waitForState(worker, Isolate::kTerminated));
    EXPECT_EQ(workers.statesOf(worker->id()),
              (std::vector<int32_t> {Isolate::kCanStart, Isolate::kStarting, Isolate::kRunning, Isolate::kTerminated}));
    auto running = aggregate->runningIsolates();
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(running[0].get(), workers.primordial);
}

TEST_F(AggregateTest, RunningWorkersAreListedAndAnEscapingErrorEndsInStateNine)
{
    std::atomic<bool> release {false};
    Isolate* waiting = workers.startWorker([&](CoreWorld&, Isolate*) {
        while (!release.load())
            std::this_thread::yield();
    });
    Isolate* failing = workers.startWorker(
        [](CoreWorld& world, Isolate*) { world.core->throwErrorOfType(BuiltinErrorClass::Error, 1000); });
    ASSERT_TRUE(workers.waitForState(waiting, Isolate::kRunning));
    ASSERT_TRUE(workers.waitForState(failing, Isolate::kException));
    EXPECT_EQ(workers.statesOf(failing->id()).back(), Isolate::kException);
    EXPECT_EQ(aggregate->runningIsolates().size(), 2u);
    release.store(true);
    ASSERT_TRUE(workers.waitForState(waiting, Isolate::kTerminated));
}

TEST_F(AggregateTest, ATerminatedWorkerLeavesItsBlockingReceive)
{
    FixedHeapRef<SharedChannel> channel;
    std::atomic<int32_t> received {0};
    Isolate* worker = workers.createWorker([&](CoreWorld& world, Isolate* self) {
        Atom value = channel->receive(world.toplevel, self, true);
        received.store(value == kUndefinedAtom ? 1 : 2);
    });
    channel.set(new SharedChannel(workers.primordial->id(), worker->id()));
    aggregate->spawn(worker);
    ASSERT_TRUE(concurrenttest::waitForWaiters(channel->queue(), 1));
    ASSERT_TRUE(workers.waitForState(worker, Isolate::kRunning));
    EXPECT_TRUE(aggregate->terminate(worker->id(), workers.main.toplevel));
    ASSERT_TRUE(workers.waitForState(worker, Isolate::kTerminated));
    EXPECT_EQ(received.load(), 1);
    EXPECT_FALSE(aggregate->getIsolate(worker->id()));
    // A terminated worker cannot be terminated again.
    EXPECT_FALSE(aggregate->terminate(worker->id(), workers.main.toplevel));
}

TEST_F(AggregateTest, AWorkerThatTerminatesItselfGetsErrorFifteenThirteen)
{
    std::string error;
    int32_t stateDuring = 0;
    Isolate* worker = workers.startWorker([&](CoreWorld& world, Isolate* self) {
        error = world.errorOf([&] { self->aggregate()->terminate(self->id(), world.toplevel); });
        stateDuring = self->aggregate()->getState(self);
    });
    ASSERT_TRUE(workers.waitForState(worker, Isolate::kTerminated));
    EXPECT_EQ(error, "Error #1513");
    EXPECT_EQ(stateDuring, Isolate::kFinishing);
}

TEST_F(AggregateTest, IdsWrapAroundAndSkipIdsInUse)
{
    Isolate* second = workers.createWorker([](CoreWorld&, Isolate*) {});
    aggregate->setNextId(Aggregate::kLastId);
    Isolate* wrapped = workers.createWorker([](CoreWorld&, Isolate*) {});
    EXPECT_NE(wrapped->id(), workers.primordial->id());
    EXPECT_NE(wrapped->id(), second->id());
    EXPECT_EQ(wrapped->id(), 3);
    aggregate->requestCloseAll();
    EXPECT_EQ(aggregate->newIsolate(workers.primordial), nullptr);
    EXPECT_EQ(aggregate->getState(second), Isolate::kTerminated);
}

TEST_F(AggregateTest, SharedPropertiesCarryCopiesAndUndefinedRemoves)
{
    CoreWorld& main = workers.main;
    Isolate* self = workers.primordial;
    String* key = main.str("answer");
    self->setSharedProperty(main.toplevel, key, main.core->intToAtom(42));
    self->setSharedProperty(main.toplevel, main.str("text"), main.str("hello")->toAtom());
    self->setSharedProperty(main.toplevel, main.str("half"), main.core->allocDouble(0.5));
    std::string seen;
    Isolate* worker = workers.startWorker([&](CoreWorld& world, Isolate*) {
        seen = world.text(self->getSharedProperty(world.toplevel, world.str("answer"))) + " "
               + world.text(self->getSharedProperty(world.toplevel, world.str("text"))) + " "
               + world.text(self->getSharedProperty(world.toplevel, world.str("half")));
    });
    ASSERT_TRUE(workers.waitForState(worker, Isolate::kTerminated));
    EXPECT_EQ(seen, "42 hello 0.5");
    self->setSharedProperty(main.toplevel, key, kUndefinedAtom);
    EXPECT_EQ(self->getSharedProperty(main.toplevel, key), kUndefinedAtom);
}

} // namespace
