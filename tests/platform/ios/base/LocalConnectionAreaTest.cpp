#include "platform/ios/base/LocalConnectionArea.h"

#include "platform/host/core/Host.h"
#include "platform/host/core/ManualClock.h"
#include "platform/ios/base/SharedMemory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <semaphore.h>
#include <sys/stat.h>

#include <memory>
#include <vector>

namespace platform {
namespace {

using R = net::LocalConnectionRegistry;

class LocalConnectionAreaTest : public ::testing::Test
{
protected:
    // The host's temporary container scopes the semaphores to this test.
    host::Host host_{host::HostConfig::forTests()};
};

TEST_F(LocalConnectionAreaTest, PerUserNamesComeFromTheUserId)
{
    EXPECT_EQ(LocalConnectionArea::perUserKey(501), 59918130u);
    EXPECT_EQ(LocalConnectionArea::perUserKey(0), 3071522579u);
    LocalConnectionArea area(true, 501);
    EXPECT_EQ(area.semaphoreName(), "59918130");
    EXPECT_TRUE(area.available());
    // Owner only, for the global one too.
    for (const char* name : {"59918130", LocalConnectionArea::kGlobalSemaphore}) {
        LocalConnectionArea global(false, 0);
        struct stat info {};
        const std::string file = "/dev/shm/sem." + LocalConnectionArea::systemSemaphoreName(name).substr(1);
        ASSERT_EQ(::stat(file.c_str(), &info), 0) << file;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
    }
}

TEST_F(LocalConnectionAreaTest, AreasOfOneKindShareTheSegmentUntilTheLastGoes)
{
    auto first = std::make_unique<LocalConnectionArea>(false, 0);
    auto second = std::make_unique<LocalConnectionArea>(false, 0);
    LocalConnectionArea perUser(true, 501);
    ASSERT_TRUE(first->addName("shared", R::kRemote, '3'));
    EXPECT_EQ(second->getVersion("shared", R::kRemote), 3) << "the second attached without wiping it";
    EXPECT_EQ(perUser.getVersion("shared", R::kRemote), 0) << "the per-user area is another segment";
    first.reset();
    EXPECT_EQ(second->getVersion("shared", R::kRemote), 3);
    second.reset();
    LocalConnectionArea fresh(false, 0);
    EXPECT_EQ(fresh.getVersion("shared", R::kRemote), 0) << "the last area took the segment with it";
}

TEST_F(LocalConnectionAreaTest, TheLockIsRecursivePerThreadAndTakesTheSemaphoreOnce)
{
    LocalConnectionArea area(true, 501);
    sem_t* semaphore = sem_open(LocalConnectionArea::systemSemaphoreName("59918130").c_str(), 0);
    ASSERT_NE(semaphore, SEM_FAILED);
    auto count = [&] {
        int value = -1;
        sem_getvalue(semaphore, &value);
        return value;
    };
    std::vector<int32_t> depths;
    std::vector<int> counts;
    for (bool take : {true, true, false, false}) {
        depths.push_back(take ? area.lock() : area.unlock());
        counts.push_back(count());
    }
    EXPECT_EQ(depths, (std::vector<int32_t>{1, 2, 1, 0}));
    EXPECT_EQ(counts, (std::vector<int>{0, 0, 0, 1}));
    EXPECT_EQ(area.unlock(), 0);
    EXPECT_EQ(count(), 1) << "an unlock without a lock posts nothing";
    sem_close(semaphore);
}

TEST_F(LocalConnectionAreaTest, TheEmulatedSegmentCallsKeepTheirErrors)
{
    int32_t id = -1;
    bool wasAttached = true;
    ASSERT_TRUE(shmGetSegment(id, 77, 64, wasAttached));
    EXPECT_FALSE(wasAttached);
    EXPECT_EQ(shmControl(id, kShmSet, nullptr), -1);
    EXPECT_EQ(shmControl(id + 1000, kShmStatistics, nullptr), -1);
    EXPECT_EQ(shmFindOrCreate(78, -1), -1);
    uint8_t* memory = shmAttach(id);
    ASSERT_NE(memory, nullptr);
    EXPECT_FALSE(shmRemoveIfUnused(id)) << "still attached";
    EXPECT_EQ(shmDetach(memory), 0);
    EXPECT_EQ(shmDetach(memory), -1);
    EXPECT_TRUE(shmRemoveIfUnused(id));
    EXPECT_EQ(id, 0);
}

TEST_F(LocalConnectionAreaTest, AMessageNobodyTakesGoesStaleAfterFiveSeconds)
{
    LocalConnectionArea area(false, 0);
    ASSERT_TRUE(area.addName("_slow", R::kRemote, '3'));
    const std::vector<uint8_t> message = {0x02, 0x00, 0x05, '_', 's', 'l', 'o', 'w'};
    ASSERT_EQ(area.writeMessage(message.data(), message.size(), 10, 3, R::kRemote), R::kWritten);
    ASSERT_NE(host_.manualClock(), nullptr);
    host_.manualClock()->advance(5000000000ull);
    EXPECT_FALSE(area.expireMessage());
    host_.manualClock()->advance(20000000ull);
    EXPECT_TRUE(area.expireMessage());
    EXPECT_EQ(area.getVersion("_slow", R::kRemote), 0) << "its listener is taken for gone";
}

} // namespace
} // namespace platform
