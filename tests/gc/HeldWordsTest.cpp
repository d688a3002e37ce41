#include "CollectorFixture.h"

#include "gc/HeldWords.h"
#include "gc/RCObject.h"
#include "gc/ZeroCountTable.h"

namespace gc::testing {
namespace {

struct CountedWordTarget : RCObject
{
    explicit CountedWordTarget(int* destroyed) : destroyed(destroyed) {}
    ~CountedWordTarget() override { ++*destroyed; }
    int* destroyed;
};

using Words = HeldWords<uintptr_t>;

class HeldWordsTest : public CollectorFixture
{
protected:
    // Made out of line so no word of this frame is left pointing at the object, which has no
    // count: only the held words keep it.
    __attribute__((noinline)) void pushNew(Words& words)
    {
        words.push_back(reinterpret_cast<uintptr_t>(new (collector) CountedWordTarget(&destroyed)));
    }

    // Neither pass scans the native stack, so only roots keep anything.
    void reapAndCollect()
    {
        clobberStack();
        collector->zeroCountTable().reap(false);
        collector->collect(false);
    }

    int destroyed = 0;
};

TEST_F(HeldWordsTest, FreshObjectsOnlyTheWordsHoldOutliveReapsAndCollectionsWhileTheWordsMove)
{
    constexpr int kObjects = 40;
    {
        Words words(collector);
        for (int i = 0; i < kObjects; ++i) {
            pushNew(words);
            reapAndCollect();
        }
        EXPECT_EQ(destroyed, 0) << "growing the words moved them several times";
        const uintptr_t kept = words[0];
        words.clear();
        pushNew(words);
        words.push_back(kept);
        reapAndCollect();
        EXPECT_EQ(destroyed, kObjects - 1) << "cleared words hold only what was added after";
    }
    reapAndCollect();
    EXPECT_EQ(destroyed, kObjects + 1) << "the holder's end lets go";
}

} // namespace
} // namespace gc::testing
