#include "codecs/BackgroundThreadManager.h"

#include <gtest/gtest.h>

#include <atomic>

namespace codecs {
namespace {

TEST(BackgroundThreadManagerTest, ThreadsPerProcessorAndTheLastThreadKeptBack)
{
    struct Case {
        int processors, threads, normal, includeLast;
    };
    for (const Case& c : {Case {1, 0, 0, 0}, Case {2, 2, 1, 2}, Case {24, 16, 15, 16}}) {
        SCOPED_TRACE(c.processors);
        BackgroundThreadManager pool(c.processors);
        EXPECT_EQ(pool.disabled(), c.processors < 2);
        EXPECT_EQ(pool.threadCount(), c.threads);
        EXPECT_EQ(pool.reserveThreads(15, nullptr, false), c.normal);
        EXPECT_EQ(pool.reserveThreads(16, nullptr, true), c.includeLast);
        EXPECT_EQ(pool.reserveThreads(0, nullptr, true), 0);
    }
}

TEST(BackgroundThreadManagerTest, ReservedThreadsRunOneJobEachAndComeBack)
{
    BackgroundThreadManager pool(4);
    int threads[16];
    ASSERT_EQ(pool.reserveThreads(15, threads, false), 3);
    // Reserved threads are invisible to other callers until waited for.
    EXPECT_EQ(pool.reserveThreads(15, nullptr, true), 1);
    std::atomic<int> sum {0};
    struct Job {
        std::atomic<int>* sum;
        int value;
    } jobs[3] = {{&sum, 1}, {&sum, 10}, {&sum, 100}};
    for (int i = 0; i < 3; ++i)
        pool.startJob(threads[i], [](void* data) {
            auto* job = static_cast<Job*>(data);
            *job->sum += job->value;
        }, &jobs[i]);
    for (int i = 0; i < 3; ++i)
        pool.waitDone(threads[i]);
    EXPECT_EQ(sum.load(), 111);
    EXPECT_EQ(pool.jobsRun(), 3);
    EXPECT_EQ(pool.reserveThreads(15, nullptr, false), 3);
}

} // namespace
} // namespace codecs
