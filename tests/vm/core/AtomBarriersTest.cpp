#include "vm/core/AtomBarriers.h"

#include "support/TestCore.h"

#include "gc/GCBlockHeader.h"

using namespace vm;

namespace {

struct Cell : gc::RCObject
{
    Atom place = kUndefinedAtom;
};

class AtomBarriersTest : public vmtest::CoreTest {
protected:
    Cell* cell() { return new (collector) Cell(); }
    static Atom atomOf(Cell* object) { return reinterpret_cast<Atom>(object) | kObjectTag; }
    void store(Cell* container, Atom value) { atomWriteBarrierRC(collector, container, &container->place, value); }
    static void setMark(const void* object, uint8_t mark)
    {
        uint8_t* byte = gc::markByteOf(object);
        *byte = static_cast<uint8_t>((*byte & ~3) | mark);
    }
    static int markOf(const void* object) { return *gc::markByteOf(object) & 3; }
    // Starts marking and leaves it running; false where every allocation collects.
    bool startMarking()
    {
        collector->collect(true, true);
        collector->collectionWork();
        return collector->marking();
    }
};

} // namespace

TEST_F(AtomBarriersTest, StoresOfAtomsWithoutCountedObjectsLeaveCountsAlone)
{
    Cell* container = cell();
    Cell* held = cell();
    store(container, atomOf(held));
    ASSERT_EQ(held->refCount(), 1u);
    const Atom plain[] = {kNullObjectAtom, kNullStringAtom, kUndefinedAtom, kTrueAtom, integerAtom(-5), kNullObjectAtom};
    for (Atom value : plain) {
        store(container, value);
        EXPECT_EQ(container->place, value);
    }
    // Only the first of them replaced the counted object.
    EXPECT_EQ(held->refCount(), 0u);
    EXPECT_TRUE(held->inZeroCountTable());
}

TEST_F(AtomBarriersTest, CountedStoresMoveCountsAndTheZeroCountTable)
{
    Cell* container = cell();
    Cell* first = cell();
    Cell* second = cell();
    ASSERT_TRUE(first->inZeroCountTable());
    store(container, atomOf(first));
    EXPECT_EQ(first->refCount(), 1u);
    EXPECT_FALSE(first->inZeroCountTable());
    store(container, atomOf(first));
    EXPECT_EQ(first->refCount(), 1u);
    EXPECT_FALSE(first->inZeroCountTable());
    store(container, atomOf(second));
    EXPECT_EQ(first->refCount(), 0u);
    EXPECT_TRUE(first->inZeroCountTable());
    EXPECT_EQ(second->refCount(), 1u);
    EXPECT_EQ(container->place, atomOf(second));
}

TEST_F(AtomBarriersTest, StoresWhileMarkingRequeueAMarkedContainerAndStillCount)
{
    Cell* containers[4] = {cell(), cell(), cell(), cell()};
    Cell* value = cell();
    // Allocated before marking starts: where every allocation collects, a later one would finish it.
    Atom boxed = core->allocDouble(0.5);
    if (!startMarking())
        GTEST_SKIP() << "needs marking held open between allocations";
    struct Case { bool containerMarked; Atom value; int markAfter; };
    const Case cases[] = {
        {false, atomOf(value), 0},
        {true, integerAtom(3), gc::kMarked},
        {true, boxed, gc::kQueued},
        {true, atomOf(value), gc::kQueued},
    };
    for (int i = 0; i < 4; ++i) {
        const Case& c = cases[i];
        setMark(containers[i], c.containerMarked ? gc::kMarked : 0);
        store(containers[i], c.value);
        EXPECT_EQ(markOf(containers[i]), c.markAfter) << i;
        EXPECT_EQ(containers[i]->place, c.value) << i;
    }
    EXPECT_EQ(value->refCount(), 2u);
    collector->collect(true, true);
    EXPECT_EQ(containers[0]->place, atomOf(value));
    EXPECT_EQ(containers[3]->place, atomOf(value));
}

TEST_F(AtomBarriersTest, StoresIntoEmptyPlacesWhileMarkingMarkTheValueNotTheContainer)
{
    Cell* containers[4] = {cell(), cell(), cell(), cell()};
    Cell* values[4] = {cell(), cell(), cell(), cell()};
    Atom boxed = core->allocDouble(0.25);
    if (!startMarking())
        GTEST_SKIP() << "needs marking held open between allocations";
    // A marked container stays marked (no trace of it again); a value with pointers waits on the
    // mark stack, one without is marked at once; an unmarked container leaves its value for its own trace.
    struct Case { bool containerMarked; Atom value; const void* valueObject; int valueMarkAfter; };
    const Case cases[] = {
        {true, atomOf(values[0]), values[0], gc::kQueued},
        {true, boxed, atomPointer(boxed), gc::kMarked},
        {false, atomOf(values[2]), values[2], 0},
        {true, integerAtom(7), nullptr, 0},
    };
    for (int i = 0; i < 4; ++i) {
        const Case& c = cases[i];
        setMark(containers[i], c.containerMarked ? gc::kMarked : 0);
        if (c.valueObject)
            setMark(c.valueObject, 0);
        atomInitBarrierRC(collector, containers[i], &containers[i]->place, c.value);
        EXPECT_EQ(markOf(containers[i]), c.containerMarked ? gc::kMarked : 0) << i;
        if (c.valueObject) {
            EXPECT_EQ(markOf(c.valueObject), c.valueMarkAfter) << i;
        }
        EXPECT_EQ(containers[i]->place, c.value) << i;
    }
    EXPECT_EQ(values[0]->refCount(), 1u);
    collector->collect(true, true);
    EXPECT_EQ(containers[0]->place, atomOf(values[0]));
    EXPECT_EQ(values[0]->refCount(), 1u);
}
