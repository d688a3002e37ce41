#include "CollectorFixture.h"

#include "gc/GCEventListener.h"
#include "gc/GCFinalizedObject.h"
#include "gc/GCObject.h"
#include "gc/GCRoot.h"
#include "gc/GCWeakRef.h"
#include "gc/SizeClassAllocator.h"

#include <vector>

namespace gc::testing {
namespace {

struct Plain : GCObject
{
    Plain* next = nullptr;
    uint64_t payload[3] = {};
};

struct Finalized : GCFinalizedObject
{
    explicit Finalized(int* counter) : counter(counter) {}
    ~Finalized() override { ++*counter; }
    int* counter;
    Finalized* next = nullptr;
};

struct SweepRoots
{
    void* object = nullptr;
    GCWeakRef* ref = nullptr;
    GCWeakRef* second = nullptr;
};

using SweepTest = CollectorFixture;

TEST_F(SweepTest, WeakReferenceToADeadObjectReadsNull)
{
    SweepRoots roots;
    GCRoot root(collector, &roots, sizeof roots);
    Plain* target = new (collector) Plain();
    roots.ref = collector->weakRefFor(target);
    EXPECT_EQ(roots.ref->target(), target);
    target = nullptr;
    clobberStack();
    collector->collect(false);
    EXPECT_EQ(roots.ref->target(), nullptr);
}

TEST_F(SweepTest, WeakReferenceCellOutlivesSweepsWhileItsTargetLives)
{
    SweepRoots roots;
    GCRoot root(collector, &roots, sizeof roots);
    roots.object = new (collector) Plain();
    collector->weakRefFor(roots.object);
    clobberStack();
    collector->collect(false);
    collector->collect(false);
    roots.ref = collector->weakRefFor(roots.object);
    EXPECT_EQ(roots.ref->target(), roots.object);
    EXPECT_EQ(collector->weakRefFor(roots.object), roots.ref);
}

struct ResurrectingListener : GCEventListener
{
    using GCEventListener::GCEventListener;
    void presweep() override
    {
        if (ref)
            seen = ref->target();
    }
    GCWeakRef* ref = nullptr;
    void* seen = nullptr;
};

TEST_F(SweepTest, PresweepListenerReadingAWeakReferenceKeepsTheTargetAlive)
{
    SweepRoots roots;
    GCRoot root(collector, &roots, sizeof roots);
    ResurrectingListener listener(collector);
    Plain* head = new (collector) Plain();
    head->next = new (collector) Plain();
    head->next->payload[0] = 99;
    roots.ref = collector->weakRefFor(head);
    listener.ref = roots.ref;
    head = nullptr;
    clobberStack();
    collector->collect(false);
    auto* kept = static_cast<Plain*>(roots.ref->target());
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(listener.seen, kept);
    ASSERT_NE(kept->next, nullptr);
    EXPECT_EQ(kept->next->payload[0], 99u);
    listener.ref = nullptr;
    collector->collect(false);
    EXPECT_EQ(roots.ref->target(), nullptr);
}

struct AskingFinalizer : GCFinalizedObject
{
    ~AskingFinalizer() override { answer = GC::collectorOf(this)->weakRefFor(this); }
    static GCWeakRef* answer;
};
GCWeakRef* AskingFinalizer::answer = nullptr;

TEST_F(SweepTest, WeakReferenceRequestedForADyingObjectIsTheSharedEmptyCell)
{
    AskingFinalizer::answer = nullptr;
    new (collector) AskingFinalizer();
    clobberStack();
    collector->collect(false);
    ASSERT_NE(AskingFinalizer::answer, nullptr);
    EXPECT_EQ(AskingFinalizer::answer->target(), nullptr);
    Plain* other = new (collector) Plain();
    EXPECT_NE(collector->weakRefFor(other), AskingFinalizer::answer);
}

TEST_F(SweepTest, FinalizersRunOnceForDeadObjectsOnly)
{
    SweepRoots roots;
    GCRoot root(collector, &roots, sizeof roots);
    int deadCount = 0;
    int liveCount = 0;
    for (int i = 0; i < 500; ++i)
        new (collector) Finalized(&deadCount);
    auto* live = new (collector) Finalized(&liveCount);
    live->next = new (collector) Finalized(&liveCount);
    roots.object = live;
    live = nullptr;
    clobberStack();
    collector->collect(false);
    EXPECT_EQ(deadCount, 500);
    EXPECT_EQ(liveCount, 0);
    collector->collect(false);
    collector->collect(false);
    EXPECT_EQ(deadCount, 500);
    roots.object = nullptr;
    collector->collect(false);
    EXPECT_EQ(liveCount, 2);
}

TEST_F(SweepTest, ExplicitDeleteRunsTheFinalizerOnceAndFreesAtOnce)
{
    int count = 0;
    auto* object = new (collector) Finalized(&count);
    delete object;
    EXPECT_EQ(count, 1);
    collector->collect(false);
    EXPECT_EQ(count, 1);
}

TEST_F(SweepTest, DestroyingTheCollectorRunsEveryFinalizer)
{
    int count = 0;
    SweepRoots roots;
    {
        GCRoot root(collector, &roots, sizeof roots);
        roots.object = new (collector) Finalized(&count);
        new (collector, GC::kContainsPointers) Finalized(&count);
    }
    delete scope;
    scope = nullptr;
    delete collector;
    collector = nullptr;
    EXPECT_EQ(count, 2);
    ensureHeap();
    collector = new GC(GCHeap::instance(), CollectorSettings());
    scope = new GCEnterScope(collector);
}

TEST_F(SweepTest, DestroyingWithLazySweepPendingFinalizesTheSurvivorsOnce)
{
    int count = 0;
    SweepRoots roots;
    {
        GCRoot root(collector, &roots, sizeof roots);
        Finalized* chain = nullptr;
        for (int i = 0; i < 300; ++i) {
            auto* object = new (collector) Finalized(&count);
            if (i % 3 == 0) {
                object->next = chain;
                chain = object;
            }
        }
        roots.object = chain;
        chain = nullptr;
        clobberStack();
        if (!collector->marking())
            collector->collectionWork();
        while (collector->marking())
            collector->collectionWork();
        EXPECT_EQ(count, 200);
    }
    delete scope;
    scope = nullptr;
    delete collector;
    collector = nullptr;
    EXPECT_EQ(count, 300);
    collector = new GC(GCHeap::instance(), CollectorSettings());
    scope = new GCEnterScope(collector);
}

TEST_F(SweepTest, PolicyDrivenCollectionLeavesLazyWorkThatFullCollectionsDoNot)
{
    if (kStress)
        GTEST_SKIP() << "the stress build sweeps at every step";
    SweepRoots roots;
    GCRoot root(collector, &roots, sizeof roots);
    std::vector<Plain*> keep;
    Plain* chain = nullptr;
    for (int i = 0; i < 2000; ++i) {
        Plain* node = new (collector) Plain();
        if (i % 2 == 0) {
            node->next = chain;
            chain = node;
        }
    }
    roots.object = chain;
    chain = nullptr;
    SizeClassAllocator* allocator = collector->allocatorFor(0, 3);
    ASSERT_EQ(allocator->itemSize(), 32u);
    collector->collectionWork();
    while (collector->marking())
        collector->collectionWork();
    EXPECT_TRUE(allocator->hasNeedSweepBlocks());
    collector->collect(false);
    EXPECT_FALSE(allocator->hasNeedSweepBlocks());
}

} // namespace
} // namespace gc::testing
