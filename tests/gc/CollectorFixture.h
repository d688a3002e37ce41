#pragma once

#include "gc/CollectorSettings.h"
#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/GCHeap.h"
#include "platform/host/core/Clock.h"

#include <gtest/gtest.h>

#include <atomic>

namespace gc::testing {

#if defined(RAVELMOOR_GC_STRESS) && RAVELMOOR_GC_STRESS
constexpr bool kStress = true;
#else
constexpr bool kStress = false;
#endif

// A clock that moves a fixed step at every reading, so that the collector's pacing and its
// time-bounded mark increments do the same work on every run, however loaded the machine is.
// With 1 ms slices an increment makes about ten steps of at most 100 items.
class SteppingClock final : public platform::host::Clock
{
public:
    static constexpr uint64_t kStepNanoseconds = 100000;

    uint64_t monotonicNanoseconds() const override;
    int64_t wallNanoseconds() const override;
    void sleepFor(uint64_t nanoseconds) override;
    // A bounded wait steps the clock to its deadline and times out.
    int waitUntil(pthread_cond_t* condition, pthread_mutex_t* mutex, uint64_t deadline) override;

private:
    mutable std::atomic<uint64_t> now_{0};
};

// A fresh collector per test, entered for the whole test body, on a stepping clock.
class CollectorFixture : public ::testing::Test
{
protected:
    static void ensureHeap()
    {
        if (!GCHeap::instance())
            GCHeap::create(HeapSettings());
    }

    virtual CollectorSettings collectorSettings() const { return CollectorSettings(); }

    void SetUp() override
    {
        platform::host::Clock::setCurrent(&clock);
        ensureHeap();
        collector = new GC(GCHeap::instance(), collectorSettings());
        scope = new GCEnterScope(collector);
    }

    void TearDown() override
    {
        delete scope;
        delete collector;
        platform::host::Clock::setCurrent(nullptr);
    }

    SteppingClock clock;

    GC* collector = nullptr;
    GCEnterScope* scope = nullptr;
};

// Overwrites the stack below the caller so that stale words of finished calls do not pin objects.
void clobberStack();

} // namespace gc::testing
