#include "HeadlessWorkers.h"

#include "vm/bytes/ByteArray.h"
#include "vm/concurrent/Aggregate.h"
#include "vm/concurrent/Isolate.h"
#include "vm/concurrent/SafepointTask.h"
#include "vm/concurrent/SharedMutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace vm;
using concurrenttest::CoreWorld;

namespace {

class SafepointTest : public ::testing::Test {
protected:
    CoreWorld& main() { return workers.main; }

    // A worker that runs script-like work: it counts and takes interrupts
    // between steps, as compiled code does at its checks.
    Isolate* startBusyWorker(std::atomic<int64_t>& steps)
    {
        return workers.startWorker([&](CoreWorld& world, Isolate*) {
            while (!stop.load()) {
                steps.fetch_add(1);
                workers.signal();
                world.poll();
            }
        });
    }
    bool waitForSteps(std::atomic<int64_t>& steps, int64_t count)
    {
        return workers.waitUntil([&] { return steps.load() >= count; });
    }

    concurrenttest::Workers workers;
    std::atomic<bool> stop {false};
};

// Work that checks that nobody else moves while it runs.
struct ParkedCheck : SafepointTask {
    void run() override
    {
        before[0] = steps[0]->load();
        before[1] = steps[1]->load();
        for (int n = 0; n < 2000; ++n)
            std::this_thread::yield();
        moved = steps[0]->load() != before[0] || steps[1]->load() != before[1];
        ran = true;
    }
    std::atomic<int64_t>* steps[2];
    int64_t before[2] = {};
    bool moved = true;
    bool ran = false;
};

TEST_F(SafepointTest, ATaskRunsWithEveryOtherWorkerParked)
{
    std::atomic<int64_t> steps[2] = {{0}, {0}};
    Isolate* busy[2] = {startBusyWorker(steps[0]), startBusyWorker(steps[1])};
    // A third worker blocked on a contended lock is parked in a safe region.
    FixedHeapRef<SharedMutex> mutex(new SharedMutex);
    mutex->lock(main().toplevel, workers.primordial);
    std::atomic<bool> locked {false};
    Isolate* blocked = workers.startWorker([&](CoreWorld& world, Isolate* isolate) {
        mutex->lock(world.toplevel, isolate);
        locked.store(true);
        mutex->unlock();
    });
    ASSERT_TRUE(waitForSteps(steps[0], 100));
    ASSERT_TRUE(waitForSteps(steps[1], 100));
    ASSERT_TRUE(concurrenttest::waitForWaiters(mutex->queue(), 1));
    ParkedCheck check;
    check.steps[0] = &steps[0];
    check.steps[1] = &steps[1];
    workers.aggregate->runSafepointTask(check);
    EXPECT_TRUE(check.ran);
    EXPECT_FALSE(check.moved);
    // Everybody resumes afterwards.
    int64_t after = steps[0].load();
    ASSERT_TRUE(waitForSteps(steps[0], after + 100));
    mutex->unlock();
    stop.store(true);
    for (Isolate* worker : {busy[0], busy[1], blocked})
        ASSERT_TRUE(workers.waitForState(worker, Isolate::kTerminated));
    EXPECT_TRUE(locked.load());
}

struct CountingTask : SafepointTask {
    void run() override { ++runs; }
    int runs = 0;
};

TEST_F(SafepointTest, ARequestWaitsForAPendingTerminationToBeTaken)
{
    std::atomic<int64_t> steps {0};
    Isolate* busy = startBusyWorker(steps);
    ASSERT_TRUE(waitForSteps(steps, 10));
    // The worker's interrupt word holds the termination when the request
    // walks the records: the request backs off until it has been taken.
    EXPECT_TRUE(workers.aggregate->terminate(busy->id(), main().toplevel));
    CountingTask task;
    workers.aggregate->runSafepointTask(task);
    EXPECT_EQ(task.runs, 1);
    ASSERT_TRUE(workers.waitForState(busy, Isolate::kTerminated));
}

TEST_F(SafepointTest, AShareableByteArrayIsOneStorageForEveryWorker)
{
    ByteArray bytes(main().toplevel);
    bytes.makeShareable();
    bytes.setLength(16);
    FixedHeapRef<ByteArray::Buffer> storage(bytes.storage());
    std::atomic<int> phase {0};
    std::atomic<uint32_t> lengthSeen {0};
    std::atomic<int> byteSeen {-1};
    Isolate* worker = workers.startWorker([&](CoreWorld& world, Isolate*) {
        ByteArray mine(world.toplevel, storage.get(), true);
        EXPECT_TRUE(mine.isSharedStorage());
        mine.writableData()[3] = 77;
        phase.store(1);
        workers.signal();
        // Busy like script until the other side grew the storage.
        while (phase.load() < 2)
            world.poll();
        lengthSeen.store(mine.length());
        byteSeen.store(mine.data()[3]);
        mine.setPosition(mine.length());
        mine.writeByte(5);
        phase.store(3);
        workers.signal();
    });
    ASSERT_TRUE(workers.waitUntil([&] { return phase.load() == 1; }));
    EXPECT_EQ(bytes.data()[3], 77);
    EXPECT_TRUE(bytes.isSharedStorage());
    // A length change of shared storage: the worker is parked meanwhile and
    // sees the new storage afterwards with the old bytes kept.
    bytes.setLengthFromScript(100000);
    phase.store(2);
    ASSERT_TRUE(workers.waitUntil([&] { return phase.load() == 3; }));
    EXPECT_EQ(lengthSeen.load(), 100000u);
    EXPECT_EQ(byteSeen.load(), 77);
    EXPECT_EQ(bytes.length(), 100001u);
    EXPECT_EQ(bytes.data()[100000], 5);
    ASSERT_TRUE(workers.waitForState(worker, Isolate::kTerminated));
    bytes.clear();
    EXPECT_EQ(bytes.length(), 0u);
}

} // namespace
