#include "gc/GCHeap.h"
#include "gc/HeapEntryFrame.h"
#include "gc/HeapPlatform.h"
#include "player/PlatformCriticalSection.h"
#include "player/ScopedLock.h"
#include "player/TMutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csetjmp>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using player::CriticalSection;

// A recursive mutex that logs its releases, to see the order an abort unwinds in.
class LoggingSection final : public CriticalSection
{
public:
    LoggingSection(char name, std::string& log) : name_(name), log_(log)
    {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
        pthread_mutex_init(&mutex_, &attributes);
        pthread_mutexattr_destroy(&attributes);
    }
    ~LoggingSection() override { pthread_mutex_destroy(&mutex_); }
    bool tryLockElsewhere()
    {
        bool taken = false;
        std::thread other([&] {
            taken = pthread_mutex_trylock(&mutex_) == 0;
            if (taken)
                pthread_mutex_unlock(&mutex_);
        });
        other.join();
        return taken;
    }

protected:
    void platformLock() override { pthread_mutex_lock(&mutex_); }
    void platformUnlock() override
    {
        log_ += name_;
        pthread_mutex_unlock(&mutex_);
    }

private:
    char name_;
    std::string& log_;
    pthread_mutex_t mutex_;
};

class LockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gc::platformInitEntryLock();
        if (!gc::GCHeap::instance())
            gc::GCHeap::create(gc::HeapSettings());
    }
    void TearDown() override
    {
        if (gc::GCHeap::instance())
            gc::GCHeap::destroy();
    }
};

TEST_F(LockTest, NestedLocksInAnEntryFrameCountDepthAndLinkOnce)
{
    std::string log;
    LoggingSection section('a', log);
    gc::platformEntryLock().lock();
    gc::HeapEntryFrame frame;
    gc::platformEntryLock().unlock();
    for (int i = 0; i < 3; ++i)
        section.lock();
    EXPECT_EQ(section.depth(), 3u);
    EXPECT_EQ(frame.unwindHead(), &section);
    section.unlock();
    section.unlock();
    EXPECT_TRUE(section.linked());
    EXPECT_EQ(frame.unwindHead(), &section);
    section.unlock();
    EXPECT_EQ(section.depth(), 0u);
    EXPECT_FALSE(section.linked());
    EXPECT_EQ(frame.unwindHead(), nullptr);
    EXPECT_TRUE(section.tryLockElsewhere());
}

struct AbortRun
{
    LoggingSection* first;
    LoggingSection* second;
    bool jumped = false;
    // Set once both sections are held, so a waiter can queue behind them without racing the entry.
    std::atomic<bool> held{false};
};

// Follows the entry protocol; nothing between the set-jump point and the abort owns a destructor.
__attribute__((noinline)) void lockAndRunOutOfMemory(AbortRun& run)
{
    gc::platformEntryLock().lock();
    gc::HeapEntryFrame frame;
    gc::platformEntryLock().unlock();
    if (setjmp(frame.jumpBuffer()) == 0) {
        run.first->lock();
        run.first->lock();
        run.second->lock();
        run.held = true;
        usleep(20000);
        gc::GCHeap::abortOutOfMemory();
    } else {
        run.jumped = true;
    }
}

TEST_F(LockTest, AnAbortReleasesEveryLevelLastTakenFirstAndAWaiterGetsTheLock)
{
    std::string log;
    LoggingSection a('A', log);
    LoggingSection b('B', log);
    AbortRun run{&a, &b};
    std::atomic<bool> waiterGotIt{false};
    std::thread waiter;
    std::thread entry([&] {
        waiter = std::thread([&] {
            while (!run.held)
                usleep(100);
            a.lock();
            waiterGotIt = true;
            a.unlock();
        });
        lockAndRunOutOfMemory(run);
    });
    entry.join();
    waiter.join();
    EXPECT_TRUE(run.jumped);
    // B was taken last: it is unwound first; A's two levels follow, then the waiter's own release.
    EXPECT_EQ(log, "BAAA");
    EXPECT_TRUE(waiterGotIt);
    EXPECT_EQ(a.depth(), 0u);
    EXPECT_FALSE(a.linked());
    EXPECT_FALSE(b.linked());
}

TEST_F(LockTest, WithoutAnEntryFrameDepthStaysZeroAndUnlockStillReleases)
{
    player::TMutex mutex;
    {
        player::ScopedLock hold(mutex.section);
        player::ScopedLock again(&mutex.section);
        EXPECT_EQ(mutex.section.depth(), 0u);
        EXPECT_FALSE(mutex.section.linked());
    }
    bool taken = false;
    std::thread other([&] {
        taken = pthread_mutex_trylock(mutex.section.nativeMutex()) == 0;
        if (taken)
            pthread_mutex_unlock(mutex.section.nativeMutex());
    });
    other.join();
    EXPECT_TRUE(taken);

    mutex.section.destroyMutex();
    EXPECT_FALSE(mutex.section.ready());
    mutex.section.destroyMutex();
}

} // namespace
