#include "CollectorFixture.h"

#include "gc/HeldObject.h"
#include "gc/RCObject.h"
#include "gc/ZeroCountTable.h"

namespace gc::testing {
namespace {

struct CountedHeld : RCObject
{
    explicit CountedHeld(int* destroyed) : destroyed(destroyed) {}
    ~CountedHeld() override { ++*destroyed; }
    int* destroyed;
};

class HeldObjectTest : public CollectorFixture
{
protected:
    // Made out of line so no word of this frame is left pointing at the object.
    void holdNew(HeldObject& held) { held.hold(new (collector) CountedHeld(&destroyed)); }

    void reapAndCollect()
    {
        clobberStack();
        collector->zeroCountTable().reap(false);
        collector->collect(false);
    }

    int destroyed = 0;
};

TEST_F(HeldObjectTest, AHeldObjectOutlivesReapsAndCollectionsUntilLetGoOrReplaced)
{
    auto held = std::make_unique<HeldObject>();
    holdNew(*held);
    reapAndCollect();
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(held->get()->refCount(), 1u);

    holdNew(*held);
    reapAndCollect();
    EXPECT_EQ(destroyed, 1) << "the replaced object is no longer held";

    held->hold(held->get());
    EXPECT_EQ(held->get()->refCount(), 1u) << "holding the same object again counts it once";

    held.reset();
    reapAndCollect();
    EXPECT_EQ(destroyed, 2) << "the holder's end lets go";
}

} // namespace
} // namespace gc::testing
