#include "gc/GCHeap.h"
#include "gc/HeapPlatform.h"
#include "gc/HeapSettings.h"
#include "tests/platform/HeapHostTest.h"
#include "platform/ios/base/AsyncJob.h"
#include "platform/ios/base/AsyncJobWorker.h"
#include "platform/ios/base/JobContext.h"
#include "player/core/ASyncManager.h"
#include "tests/player/core/TestPlayer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace platform {
namespace {

struct JobLog
{
    void add(std::string line)
    {
        std::lock_guard<std::mutex> hold(mutex);
        lines.push_back(std::move(line));
    }
    std::vector<std::string> take()
    {
        std::lock_guard<std::mutex> hold(mutex);
        return lines;
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

class LoggingJob final : public AsyncJob
{
public:
    LoggingJob(std::string name, JobLog& log, std::shared_future<void> release = {})
        : name_(std::move(name)), log_(log), release_(std::move(release))
    {
    }
    ~LoggingJob() override { log_.add("destroy " + name_); }
    void run(JobContext& context) override
    {
        log_.add("run " + name_);
        file = &context.getFile();
        if (release_.valid())
            release_.wait();
    }
    void complete(player::CorePlayer*) override { log_.add("complete " + name_); }
    void cancel() override { log_.add("cancel " + name_); }

    PlatformFile* file = nullptr;

private:
    std::string name_;
    JobLog& log_;
    std::shared_future<void> release_;
};

// Counts the worker's waits, so that a test moves the clock only once the worker waits for it.
class CountedWaitWorker final : public AsyncJobWorker
{
public:
    using AsyncJobWorker::AsyncJobWorker;
    std::atomic<int> waits{0};

protected:
    void beforeWait() override { ++waits; }
};

class AsyncJobWorkerTest : public host::testing::HeapHostTest
{
protected:

    // Real-time wait for the worker thread to post; time in the test only moves by advanceMs.
    bool waitForMessages(size_t count, int realMs = 2000)
    {
        for (int i = 0; i < realMs; ++i) {
            if (player.queuedMessageCount() >= count)
                return true;
            usleep(1000);
        }
        return false;
    }

    // Waits (real time) until the worker has begun a wait after the given count, so that its
    // deadline is measured from the current time, then passes one idle time-out and waits for its
    // post. Moving the clock before the worker waits, or twice, would muddle the messages.
    bool passIdleTimeout(CountedWaitWorker* worker, int waitsBefore)
    {
        if (!waitUntilWaiting(worker, waitsBefore + 1))
            return false;
        advanceMs(AsyncJobWorker::kIdleTimeoutMs);
        return waitForMessages(1, 8000);
    }
    // True once the worker has begun its count-th wait and is inside it: it holds its lock from the
    // count until the wait has read the clock.
    static bool waitUntilWaiting(CountedWaitWorker* worker, int count)
    {
        for (int i = 0; i < 30000 && worker->waits.load() < count; ++i)
            usleep(1000);
        worker->isQueueEmpty();
        return worker->waits.load() >= count;
    }
    player::ASyncManager manager;
    player::testing::TestPlayer player{manager, nullptr};
    JobLog log;
};

TEST_F(AsyncJobWorkerTest, JobsRunInOrderCompleteOnTheMainThreadAndShareTheThreadsFile)
{
    auto* worker = new AsyncJobWorker(&player);
    player.sharedJobWorker = worker;
    worker->start();
    auto* first = new LoggingJob("a", log);
    auto* second = new LoggingJob("b", log);
    worker->enqueue(first);
    worker->enqueue(second);
    ASSERT_TRUE(waitForMessages(2));
    PlatformFile* firstFile = first->file;
    EXPECT_NE(firstFile, nullptr);
    EXPECT_EQ(second->file, firstFile);
    player.processAsyncMessages(1000);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"run a", "run b", "complete a", "destroy a", "complete b",
                                                    "destroy b"}));
    worker->retire();
    worker->waitForThreadEnd();
    EXPECT_EQ(player.sharedJobWorker, nullptr);
}

TEST_F(AsyncJobWorkerTest, AnIdleWorkerRetiresAfterTenSecondsUnlessAJobArrivesFirst)
{
    auto* worker = new CountedWaitWorker(&player);
    int64_t id = worker->id;
    worker->start();

    // An idle message followed by a job: the delivery finds the worker busy and keeps it.
    ASSERT_TRUE(passIdleTimeout(worker, 0));
    // After posting it waits again: the job ends that wait, the next one follows the job.
    ASSERT_TRUE(waitUntilWaiting(worker, 2));
    const int waitsAfterIdle = worker->waits.load();
    worker->enqueue(new LoggingJob("late", log));
    ASSERT_TRUE(waitForMessages(2, 8000));
    player.processAsyncMessages(1000);
    EXPECT_FALSE(worker->closed);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"run late", "complete late", "destroy late"}));

    uint64_t idleFrom = nowMs();
    ASSERT_TRUE(passIdleTimeout(worker, waitsAfterIdle));
    EXPECT_GE(nowMs() - idleFrom, uint64_t(AsyncJobWorker::kIdleTimeoutMs));
    player.processAsyncMessages(1000);
    ASSERT_TRUE(worker->closed);
    worker->waitForThreadEnd();
    EXPECT_TRUE(worker->idle);
    manager.sweep(&player);
    EXPECT_EQ(manager.findClosedTarget(id), nullptr);
}

TEST_F(AsyncJobWorkerTest, AWakeUpWithNothingToDoKeepsTheIdleTimeRunning)
{
    auto* worker = new CountedWaitWorker(&player);
    worker->start();
    ASSERT_TRUE(waitUntilWaiting(worker, 1));
    advanceMs(AsyncJobWorker::kIdleTimeoutMs - 4000);
    const int waitsBefore = worker->waits.load();
    worker->wake();
    ASSERT_TRUE(waitUntilWaiting(worker, waitsBefore + 1));
    advanceMs(4000);
    ASSERT_TRUE(waitForMessages(1, 8000));
    player.processAsyncMessages(1000);
    EXPECT_TRUE(worker->closed);
    worker->waitForThreadEnd();
}

TEST_F(AsyncJobWorkerTest, ShutdownCancelsTheRunningJobAndDestroysThreeQueuedOnesInOrder)
{
    auto* worker = new AsyncJobWorker(&player);
    worker->start();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    worker->enqueue(new LoggingJob("running", log, released));
    while (log.take().empty())
        usleep(1000);
    for (const char* name : {"b", "c", "d"})
        worker->enqueue(new LoggingJob(name, log));
    worker->shutdown();
    release.set_value();
    ASSERT_TRUE(waitForMessages(1));
    player.processAsyncMessages(1000);
    worker->waitForThreadEnd();
    EXPECT_EQ(log.take(), (std::vector<std::string>{"run running", "cancel running", "cancel b", "destroy b",
                                                    "cancel c", "destroy c", "cancel d", "destroy d",
                                                    "complete running", "destroy running"}));
    worker->close();
}

} // namespace
} // namespace platform
