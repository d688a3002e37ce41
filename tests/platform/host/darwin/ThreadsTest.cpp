#include "platform/host/darwin/Threads.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

namespace platform::darwin {
namespace {

TEST(Threads, StackAddressIsTheTopOfTheCallersStack)
{
    auto check = [] {
        int local = 0;
        char* top = static_cast<char*>(pthreadGetStackAddr(pthread_self()));
        char* here = reinterpret_cast<char*>(&local);
        EXPECT_GT(top, here);
        EXPECT_LT(size_t(top - here), size_t(64) << 20);
    };
    check();
    std::thread other(check);
    other.join();
}

TEST(Threads, RelativeTimedWaitTimesOut)
{
    pthread_cond_t condition;
    ASSERT_EQ(pthreadCondInit(&condition), 0);
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_mutex_lock(&mutex);
    timespec relative{0, 2000000};
    EXPECT_EQ(pthreadCondTimedwaitRelative(&condition, &mutex, &relative), ETIMEDOUT);
    pthread_mutex_unlock(&mutex);
    pthread_cond_destroy(&condition);
}

} // namespace
} // namespace platform::darwin
