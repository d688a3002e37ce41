#include "diagnostics/sampler/Sampler.h"

#include "tests/vm/support/TestCore.h"

#include "gc/GC.h"
#include "platform/host/core/ManualClock.h"
#include "vm/core/ScriptStackNode.h"
#include "vm/core/String.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace diag {
namespace {

using platform::host::Clock;
using platform::host::ManualClock;

// A bare core whose clock moves when the test says, with one frame on its stack.
class SamplerTest : public vmtest::CoreTest
{
protected:
    void SetUp() override
    {
        clock.setDrivingThread();
        // A monotonic reading of 0 means "no mark yet" to the sampler; real clocks are far past it.
        clock.advance(1000000000);
        Clock::setCurrent(&clock);
        CoreTest::SetUp();
        sampler = new Sampler(core, Sampler::kSmallestBufferBytes);
        core->sampler = sampler;
    }
    void TearDown() override
    {
        core->sampler = nullptr;
        delete sampler;
        CoreTest::TearDown();
        Clock::setCurrent(nullptr);
    }

    uint64_t nowMicros() const { return clock.monotonicNanoseconds() / 1000; }
    void advanceMicros(uint64_t micros) { clock.advance(micros * 1000); }
    void safePoint()
    {
        sampler->markSampleDue();
        sampler->takeDueSamples();
    }
    std::vector<Sampler::Sample> samples() const
    {
        std::vector<Sampler::Sample> out;
        const uint8_t* cursor = sampler->firstSample();
        for (uint32_t i = 0; i < sampler->sampleCount(); ++i) {
            out.emplace_back();
            Sampler::readSample(cursor, out.back());
        }
        return out;
    }
    vm::String* text(const char* value) { return core->internStringLatin1(value); }

    ManualClock clock;
    Sampler* sampler = nullptr;
};

TEST_F(SamplerTest, ALateSafePointCatchesUpOneSamplePerWholeMillisecond)
{
    vm::ScriptStackNode frame(core, text("[enter-frame]"));
    frame.line = 12;
    sampler->startSampling();
    ASSERT_TRUE(sampler->sampling());
    safePoint();
    ASSERT_EQ(sampler->sampleCount(), 1u) << "the first due check after the start writes one";

    const uint64_t mark = nowMicros();
    advanceMicros(3500);
    safePoint();
    const std::vector<Sampler::Sample> taken = samples();
    ASSERT_EQ(taken.size(), 4u);
    const uint64_t now = nowMicros();
    EXPECT_EQ(taken[1].time, now - 2000);
    EXPECT_EQ(taken[2].time, now - 1000);
    EXPECT_EQ(taken[3].time, now);
    for (const Sampler::Sample& sample : taken) {
        EXPECT_EQ(sample.kind, Sampler::kStackSample);
        ASSERT_EQ(sample.depth, 1u);
        EXPECT_EQ(sample.stack[0].name, text("[enter-frame]"));
        EXPECT_EQ(sample.stack[0].line, 12);
    }
    // The mark moved to the last whole millisecond after the previous one: 0.5 ms later one is due.
    advanceMicros(500);
    safePoint();
    EXPECT_EQ(samples().back().time, mark + 4000);
}

TEST_F(SamplerTest, NoFrameNoSampleAndPausingKeepsTheBuffer)
{
    // Made before the start: every counted object made while sampling is sampled.
    vm::String* label = text("[io]");
    sampler->startSampling();
    safePoint();
    EXPECT_EQ(sampler->sampleCount(), 0u) << "no script frame is active";
    vm::ScriptStackNode frame(core, label);
    safePoint();
    sampler->pauseSampling();
    EXPECT_FALSE(sampler->sampling());
    safePoint();
    EXPECT_EQ(sampler->sampleCount(), 1u);
    const uint8_t* buffer = sampler->firstSample();
    sampler->startSampling();
    advanceMicros(1000);
    safePoint();
    EXPECT_EQ(sampler->sampleCount(), 2u) << "a start after a pause goes on after the earlier samples";
    EXPECT_EQ(sampler->firstSample(), buffer);

    const uint64_t generation = sampler->generation();
    sampler->clearSamples();
    EXPECT_EQ(sampler->sampleCount(), 0u);
    EXPECT_NE(sampler->generation(), generation) << "readers see that the buffer changed";
    sampler->stopSampling();
    EXPECT_EQ(sampler->firstSample(), nullptr);
    EXPECT_FALSE(sampler->sampling());
}

TEST_F(SamplerTest, AFullBufferEndsSamplingAndKeepsItsSamples)
{
    vm::ScriptStackNode frame(core, text("[render]"));
    sampler->startSampling();
    safePoint();
    // Thirty seconds without a safe point are more samples than a megabyte holds.
    advanceMicros(30000000);
    safePoint();
    EXPECT_FALSE(sampler->sampling());
    const uint32_t count = sampler->sampleCount();
    EXPECT_GT(count, 1000u);
    EXPECT_LT(count, 30000u);
    EXPECT_EQ(samples().back().kind, Sampler::kStackSample);
    safePoint();
    EXPECT_EQ(sampler->sampleCount(), count);
}

TEST_F(SamplerTest, AllocationsGetTheirTypeAndLoseTheirObjectWhenTheyDie)
{
    vm::ScriptStackNode frame(core, text("[newclass]"));
    sampler->startSampling();
    int objects[3];
    // Without internal allocations only the objects that report themselves are sampled.
    sampler->recordAllocation(&objects[0], 48);
    EXPECT_EQ(sampler->sampleCount(), 0u);
    sampler->reportNewObject(&objects[0]);
    sampler->setSampleInternalAllocs(true);
    sampler->recordAllocation(&objects[1], 64);
    sampler->reportNewObject(&objects[1]);
    sampler->recordAllocation(&objects[2], 32);
    sampler->recordDeallocation(&objects[1], 64);
    sampler->recordRelease(&objects[1], 64);
    int never;
    sampler->recordFree(&never, 16);

    const std::vector<Sampler::Sample> taken = samples();
    ASSERT_EQ(taken.size(), 4u);
    EXPECT_EQ(taken[0].kind, Sampler::kTypedAllocation);
    EXPECT_EQ(taken[0].object, &objects[0]);
    EXPECT_EQ(taken[0].size, 0u);
    EXPECT_EQ(taken[1].kind, Sampler::kTypedAllocation);
    EXPECT_EQ(taken[1].object, nullptr) << "its object died";
    EXPECT_EQ(taken[1].size, 64u);
    EXPECT_EQ(taken[2].kind, Sampler::kAllocation);
    EXPECT_EQ(taken[2].object, nullptr);
    EXPECT_EQ(taken[3].kind, Sampler::kDeallocation);
    EXPECT_EQ(taken[3].id, taken[1].id) << "one deallocation, though it was reported twice";
    EXPECT_EQ(taken[3].size, 64u);
    EXPECT_EQ(taken[0].id + 1, taken[1].id);
    EXPECT_EQ(taken[1].depth, 1u);
}

TEST_F(SamplerTest, TheCollectorsAllocationsReachTheSamplerWhileItSamples)
{
    vm::ScriptStackNode frame(core, text("[swf]"));
    sampler->setSampleInternalAllocs(true);
    sampler->startSampling();
    void* object = collector->alloc(200, 0);
    bool allocated = false;
    for (const Sampler::Sample& sample : samples())
        allocated = allocated || (sample.kind == Sampler::kAllocation && sample.size >= 200);
    collector->free(object);
    bool freed = false;
    for (const Sampler::Sample& sample : samples())
        freed = freed || sample.kind == Sampler::kDeallocation;
    EXPECT_TRUE(allocated);
    EXPECT_TRUE(freed);
}

TEST_F(SamplerTest, NothingStartsWhileSamplingIsNotAllowed)
{
    sampler->setSamplingAllowed(false);
    sampler->registerLabel("[swf]");
    sampler->startSampling();
    EXPECT_FALSE(sampler->sampling());
    EXPECT_EQ(sampler->firstSample(), nullptr);
    sampler->setSamplingAllowed(true);
    sampler->startSampling();
    EXPECT_TRUE(sampler->sampling());
}

} // namespace
} // namespace diag
