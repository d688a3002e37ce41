#include "fonts/core/FontFace.h"
#include "fonts/layout/FallbackFontRegistry.h"
#include "fonts/layout/FontCache.h"
#include "gc/GCHeap.h"
#include "gc/HeapSettings.h"
#include "text/natives/EngineErrorTranslation.h"
#include "text/natives/TextEngineContext.h"
#include "text/natives/TextEngineGlobals.h"
#include "text/natives/TextEngineLock.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>

namespace text {
namespace {

TEST(EngineErrorTranslation, KindsBecomeScriptErrors)
{
    struct Case
    {
        fonts::EngineError code;
        int32_t id;
    };
    const Case cases[] = {
        {0, 0},
        {0xFFFFFF00u, 0},
        {1, 1000},
        {fonts::makeEngineError(fonts::ErrorKind::outOfMemory, fonts::EngineModule::face, 3), 1000},
        {14, 2161},
        {fonts::makeEngineError(fonts::ErrorKind::badFontData, fonts::EngineModule::source, 1), 2161},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scriptErrorIdFor(c.code), c.id) << std::hex << c.code;
}

TEST(TextEngineLockTest, TryModeReturnsAtOnceWhileAnotherThreadHoldsTheEngine)
{
    TextEngineLock lock;
    std::atomic<int> stage{0};
    std::thread holder([&] {
        TextEngineGuard guard(lock);
        stage = 1;
        while (stage != 2)
            std::this_thread::yield();
    });
    while (stage != 1)
        std::this_thread::yield();
    {
        TextEngineGuard tryGuard(lock, TextEngineLock::kTry);
        EXPECT_FALSE(tryGuard.holds());
        lock.release(tryGuard);
    }
    stage = 2;
    holder.join();
    TextEngineGuard waiting(lock);
    EXPECT_TRUE(waiting.holds());
}

TEST(TextEngineLockTest, WaitingThreadGetsTheEngineWhenItIsGivenBack)
{
    TextEngineLock lock;
    std::atomic<bool> entered{false};
    auto first = std::make_unique<TextEngineGuard>(lock);
    std::thread waiter([&] {
        TextEngineGuard guard(lock);
        entered = guard.holds();
    });
    first.reset();
    waiter.join();
    EXPECT_TRUE(entered);
}

class TextEngineContextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gc::HeapSettings settings;
        settings.hardLimit = 4096;
        gc::GCHeap::create(settings);
    }
    void TearDown() override
    {
        globals.stop();
        gc::GCHeap::destroy();
    }

    TextEngineGlobals globals;
    fonts::EngineError error = 0;
};

TEST_F(TextEngineContextTest, OneContextUntilTheServicesStop)
{
    TextEngineContext* context = globals.context(&error);
    ASSERT_TRUE(context) << error;
    EXPECT_EQ(globals.context(&error), context);
    EXPECT_TRUE(context->fontCache());
    EXPECT_TRUE(context->fallbackRegistry()->classLists[46]);
    fonts::EngineAllocator* allocator = context->allocator();
    EXPECT_EQ(allocator->queryFeature(allocator, 3), 1u);
    EXPECT_EQ(allocator->queryFeature(allocator, 4), 0u);
    globals.stop();
    EXPECT_TRUE(globals.context(&error));
    EXPECT_EQ(error, 0u);
}

TEST_F(TextEngineContextTest, DefaultFontIsTheBuiltinFont)
{
    TextEngineContext* context = globals.context(&error);
    ASSERT_TRUE(context);
    fonts::FontFace* face = context->defaultFont(&error);
    ASSERT_TRUE(face) << error;
    EXPECT_EQ(context->defaultFont(&error), face);
    EXPECT_EQ(face->glyphForChar(&error, 'x'), 0u);
    EXPECT_EQ(face->advanceWidth(&error, 0), 500u);
}

TEST_F(TextEngineContextTest, AllocatorCopiesOnReallocateAndFailsInsteadOfAborting)
{
    TextEngineContext* context = globals.context(&error);
    ASSERT_TRUE(context);
    fonts::EngineAllocator* allocator = context->allocator();
    auto* bytes = static_cast<uint8_t*>(allocator->allocate(allocator, 300));
    ASSERT_TRUE(bytes);
    for (int i = 0; i < 300; ++i)
        bytes[i] = uint8_t(i);
    auto* smaller = static_cast<uint8_t*>(allocator->reallocate(allocator, bytes, 40));
    ASSERT_TRUE(smaller);
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(smaller[i], uint8_t(i));
    auto* larger = static_cast<uint8_t*>(allocator->reallocate(allocator, smaller, 9000));
    ASSERT_TRUE(larger);
    EXPECT_EQ(larger[39], 39);

    // Past the heap's hard limit: null, and the old block stays.
    EXPECT_EQ(allocator->allocate(allocator, size_t(64) << 20), nullptr);
    EXPECT_EQ(allocator->reallocate(allocator, larger, size_t(64) << 20), nullptr);
    EXPECT_EQ(larger[39], 39);
    allocator->free(allocator, larger);
    allocator->free(allocator, nullptr);
}

TEST_F(TextEngineContextTest, FreeMemoryRequestSkipsThePurgeWhileTheEngineIsBusy)
{
    TextEngineContext* context = globals.context(&error);
    ASSERT_TRUE(context);
    {
        TextEngineGuard busy(globals.lock());
        gc::GCHeap::instance()->releaseMemory(gc::GCHeap::kReleaseAll);
    }
    gc::GCHeap::instance()->releaseMemory(gc::GCHeap::kReleaseAll);
    TextEngineGuard again(globals.lock(), TextEngineLock::kTry);
    EXPECT_TRUE(again.holds()) << "the listener gave the engine back";
}

TEST(OffsetForRotation, TurnsTheOffset)
{
    struct Case
    {
        uint32_t rotation;
        int32_t x, y;
    };
    for (const Case& c : {Case{0, 13, 24}, {1, 6, 23}, {2, 7, 16}, {3, 14, 17}, {7, 13, 24}}) {
        int32_t x = 0, y = 0;
        offsetForRotation(10, 20, c.rotation, 3, 4, &x, &y);
        EXPECT_EQ(x, c.x) << c.rotation;
        EXPECT_EQ(y, c.y) << c.rotation;
    }
}

} // namespace
} // namespace text
