#include "platform/host/testing/HostTest.h"

#include "platform/host/core/SystemClock.h"
#include "platform/host/foundation/RunLoop.h"
#include "platform/host/foundation/Thread.h"

#include <sched.h>

namespace platform::host::testing {

namespace {

// A detached thread that has finished its body may still be on its way out.
constexpr uint64_t kThreadExitGraceNanoseconds = 1000000000;

} // namespace

void HostTest::SetUp()
{
    host_ = std::make_unique<Host>(hostConfig());
}

void HostTest::TearDown()
{
    uint64_t giveUp = SystemClock::realMonotonicNanoseconds() + kThreadExitGraceNanoseconds;
    while (ns::Thread::liveCount() != 0 && SystemClock::realMonotonicNanoseconds() < giveUp)
        sched_yield();
    EXPECT_EQ(ns::Thread::liveCount(), 0u) << "a stand-in thread is still running";
    EXPECT_EQ(ns::RunLoop::main().pendingPerforms(), 0u) << "a perform is still pending on the main run loop";
    ns::RunLoop::main().removeAllSources();
    host_.reset();
}

void HostTest::advanceMs(uint64_t milliseconds)
{
    host_->manualClock()->advance(milliseconds * 1000000);
}

} // namespace platform::host::testing
