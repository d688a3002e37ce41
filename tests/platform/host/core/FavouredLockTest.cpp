#include "platform/host/core/FavouredLock.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace platform::host {
namespace {

// The favoured thread's plain stores and the others' barrier must still exclude each other: a
// counter bumped in two steps under the lock loses no step.
TEST(FavouredLock, SerialisesTheFavouredThreadWithOthers)
{
    FavouredLock lock;
    lock.lock();
    lock.favourThisThread();
    lock.unlock();
    volatile long counter = 0;
    auto bump = [&](int times) {
        for (int i = 0; i < times; ++i) {
            lock.lock();
            const long seen = counter;
            counter = seen + 1;
            lock.unlock();
        }
    };
    std::vector<std::thread> others;
    for (int t = 0; t < 3; ++t)
        others.emplace_back(bump, 2000);
    bump(200000);
    for (std::thread& thread : others)
        thread.join();
    EXPECT_EQ(counter, 206000);

    // Favour moves to another thread; the first now takes the slow way.
    std::thread mover([&] {
        lock.lock();
        lock.favourThisThread();
        lock.unlock();
        bump(50000);
    });
    bump(2000);
    mover.join();
    EXPECT_EQ(counter, 258000);
}

} // namespace
} // namespace platform::host
