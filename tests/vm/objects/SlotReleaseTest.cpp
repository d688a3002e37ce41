// A dying object drops the counts its declared slots hold: what only they held is freed by its
// count at the next reap, and objects that die in one collection with their vtable drop theirs too.

#include "NativeClassFixture.h"

#include "TestbuiltinBlock.h"

#include "vm/core/String.h"
#include "vm/objects/VMObject.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VTable.h"

#include "gc/GC.h"
#include "gc/GCRoot.h"
#include "gc/GCWeakRef.h"
#include "gc/ZeroCountTable.h"

#include <cstring>
#include <string>

using namespace vm;

namespace slotreleasetest {

namespace {

// Shapes of the test block: their label is a declared String slot past the object's native part.
class SlotReleaseTest : public objectstest::NativeClassFixture {
protected:
    void SetUp() override
    {
        NativeClassFixture::SetUp();
        parseBuiltin({});
        shapeVTable = instanceVTable(TestbuiltinBlock::ClassId::Shape);
        intptr_t binding = shapeVTable->traits()->getBindings()->findByName(core->internConstantString("label"));
        labelSlot = TraitsBindings::idOf(binding);
    }
    VMObject* shape(VTable* vtable, Atom label)
    {
        auto* object = ::new (VMObject::allocate(collector, sizeof(VMObject), vtable->traits())) VMObject(vtable, nullptr);
        object->coerceAndSetSlot(labelSlot, label);
        return object;
    }

    // A shape whose label is a 1 MB string; nothing else holds either. The answer is a weak
    // reference to the string.
    __attribute__((noinline)) gc::GCWeakRef* dropShapeWithLargeLabel()
    {
        const std::string text(1 << 20, 'x');
        String* label = core->newStringLatin1(text.c_str());
        VMObject* object = shape(shapeVTable, label->toAtom());
        EXPECT_EQ(object->getSlotAtom(labelSlot), label->toAtom());
        return collector->weakRefFor(label);
    }

    // Shapes on a vtable of their own that dies with them, each labelled with the kept string. A
    // count of their own that nothing drops leaves them to the collection.
    __attribute__((noinline)) void dropShapesOnTheirOwnVTable(Atom kept, int count)
    {
        VTable* own = VTable::create(shapeVTable->traits(), nullptr, toplevel);
        for (int i = 0; i < count; ++i)
            shape(own, kept)->incrementRef();
    }

    VTable* shapeVTable = nullptr;
    uint32_t labelSlot = 0;
};

__attribute__((noinline)) void clobberStack()
{
    volatile char buffer[16384];
    std::memset(const_cast<char*>(buffer), 0, sizeof buffer);
    asm volatile("" : : "r"(buffer) : "memory");
}

} // namespace

TEST_F(SlotReleaseTest, WhatOnlyADeclaredSlotHeldIsFreedAtTheNextReap)
{
    const uint32_t sweeps = collector->sweepCount();
    gc::GCWeakRef* label = dropShapeWithLargeLabel();
    clobberStack();
    // Without the stack scan nothing but counts keeps the two alive.
    collector->zeroCountTable().reap(false);
    EXPECT_EQ(label->target(), nullptr);
#ifndef RAVELMOOR_GC_STRESS
    EXPECT_EQ(collector->sweepCount(), sweeps) << "freed by a collection, not by its count";
#else
    (void)sweeps;
#endif
}

// The same under a collector that collects at every allocation, as well as under the default one.
namespace {
class SlotReleaseCollectionTest : public SlotReleaseTest, public ::testing::WithParamInterface<int32_t> {
protected:
    SlotReleaseCollectionTest() { collectorSettings.mode = GetParam(); }
};
} // namespace

TEST_P(SlotReleaseCollectionTest, ObjectsDyingWithTheirVTableInACollectionDropWhatTheirSlotsCounted)
{
    constexpr int kShapes = 20;
    // Made, not interned: a constant string's count may stick.
    String* kept = core->newStringLatin1("kept by a root");
    gc::GCRoot root(collector, &kept, sizeof(kept));
    kept->incrementRef();
    const uint32_t before = kept->refCount();
    dropShapesOnTheirOwnVTable(kept->toAtom(), kShapes);
    // Collecting at every allocation, the first shapes die while later ones are made.
    if (!collector->greedy()) {
        ASSERT_EQ(kept->refCount(), before + kShapes);
    }
    clobberStack();
    // The first collection runs the destructors after its pause too; the second shows that the
    // counts dropped there left nothing for a reap to free twice.
    for (int i = 0; i < 2; ++i)
        collector->collect(true, true);
    EXPECT_EQ(kept->refCount(), before);
    EXPECT_EQ(text(kept->toAtom()), "kept by a root");
    kept->decrementRef();
}

INSTANTIATE_TEST_SUITE_P(Collectors, SlotReleaseCollectionTest,
                         ::testing::Values(gc::CollectorSettings::kIncremental, gc::CollectorSettings::kGreedy),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             return info.param == gc::CollectorSettings::kGreedy ? "AtEveryAllocation" : "Default";
                         });

} // namespace slotreleasetest
