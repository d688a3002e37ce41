#include "HeadlessWorkers.h"

#include "vm/bytes/ByteArray.h"
#include "vm/concurrent/Isolate.h"
#include "vm/types/Domain.h"
#include "vm/types/DomainEnv.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace vm;
using concurrenttest::CoreWorld;

namespace {

class DomainMemoryTest : public ::testing::Test {
protected:
    CoreWorld& main() { return workers.main; }
    static DomainEnv* newEnv(CoreWorld& world)
    {
        return DomainEnv::create(world.core, Domain::create(world.core, nullptr), nullptr);
    }

    concurrenttest::Workers workers;
};

TEST_F(DomainMemoryTest, SubscribersFollowTheBytesAndRefuseShrinkingBelowAKilobyte)
{
    DomainEnv* env = newEnv(main());
    ByteArray bytes(main().toplevel);
    bytes.setLength(1000);
    EXPECT_FALSE(bytes.addSubscriber(env));
    EXPECT_EQ(env->memorySize(), DomainEnv::kMinimumMemory);
    bytes.setLength(4096);
    ASSERT_TRUE(bytes.addSubscriber(env));
    EXPECT_EQ(env->memoryBase(), bytes.data());
    EXPECT_EQ(env->memorySize(), 4096u);
    EXPECT_EQ(main().errorOf([&] { bytes.setLength(10); }), "Error #1506");
    EXPECT_EQ(main().errorOf([&] { bytes.clear(); }), "Error #1506");
    EXPECT_EQ(main().errorOf([&] { bytes.atomicCompareAndSwapLength(4096, 12); }), "Error #1506");
    // Compression would swap the storage under the view.
    EXPECT_EQ(main().errorOf([&] { bytes.compress(ByteArray::kZlib); }), "Error #3735");
    EXPECT_EQ(main().errorOf([&] { bytes.uncompress(ByteArray::kZlib); }), "Error #3735");
    // Growing moves the bytes; the subscriber follows.
    bytes.setPosition(4096);
    bytes.writeByte(1);
    EXPECT_EQ(env->memoryBase(), bytes.data());
    EXPECT_EQ(env->memorySize(), 4097u);
    EXPECT_TRUE(bytes.removeSubscriber(env));
    EXPECT_FALSE(bytes.removeSubscriber(env));
    bytes.clear();
    EXPECT_EQ(bytes.length(), 0u);
}

TEST_F(DomainMemoryTest, AMoveOfSharedStorageReachesEveryWorkersDomains)
{
    ByteArray bytes(main().toplevel);
    bytes.makeShareable();
    bytes.setLength(2048);
    FixedHeapRef<ByteArray::Buffer> storage(bytes.storage());
    std::atomic<int> phase {0};
    bool followed = false;
    Isolate* worker = workers.startWorker([&](CoreWorld& world, Isolate*) {
        DomainEnv* env = newEnv(world);
        ByteArray mine(world.toplevel, storage.get(), true);
        EXPECT_TRUE(mine.addSubscriber(env));
        phase.store(1);
        workers.signal();
        while (phase.load() < 2)
            world.poll();
        followed = env->memoryBase() == mine.data() && env->memorySize() == 300000u;
    });
    ASSERT_TRUE(workers.waitUntil([&] { return phase.load() == 1; }));
    bytes.setLengthFromScript(300000);
    phase.store(2);
    ASSERT_TRUE(workers.waitForState(worker, Isolate::kTerminated));
    EXPECT_TRUE(followed);
}

} // namespace
