#include "CollectorFixture.h"

#include "gc/GCFinalizedObject.h"
#include "gc/GCObject.h"
#include "gc/GCRoot.h"
#include "gc/GCWeakRef.h"
#include "gc/RCObject.h"
#include "gc/ZeroCountTable.h"

#include <algorithm>
#include <set>
#include <vector>

namespace gc::testing {
namespace {

constexpr uint64_t kLazyIntact = 0x5eed5eed5eed5eedull;
constexpr int kLazyPointers = GC::kContainsPointers | GC::kFinalizeLazily;

struct LazyNeighbour : GCObject
{
    uint64_t payload = kLazyIntact;
};

// Dead lazily finalized objects that have not been destroyed yet: no allocation may return one.
std::set<const void*>* lazyAwaiting = nullptr;

// Finalized after the pause. Its destructor reads what it points to (dead too, by then), frees
// the buffer it owns and asks for a weak reference to itself, as a destructor may.
struct Lazy : GCFinalizedObject
{
    static void* operator new(size_t size, GC* collector) { return collector->alloc(size, kLazyPointers); }
    static void operator delete(void* object) { GC::freeObject(object); }
    static void operator delete(void* object, GC*) { GC::freeObject(object); }

    explicit Lazy(int* counter) : counter(counter) {}
    ~Lazy() override
    {
        ++*counter;
        EXPECT_EQ(check, kLazyIntact);
        if (neighbour) {
            EXPECT_EQ(neighbour->payload, kLazyIntact);
        }
        if (other) {
            EXPECT_EQ(other->check, kLazyIntact);
        }
        if (buffer) {
            EXPECT_EQ(*static_cast<uint64_t*>(buffer), kLazyIntact);
            collector()->free(buffer);
        }
        emptyAnswer = emptyAnswer && collector()->weakRefFor(this)->target() == nullptr;
        if (lazyAwaiting)
            lazyAwaiting->erase(this);
    }

    int* counter;
    uint64_t check = kLazyIntact;
    LazyNeighbour* neighbour = nullptr;
    Lazy* other = nullptr;
    void* buffer = nullptr;
    Lazy* next = nullptr;
    static bool emptyAnswer;
};
bool Lazy::emptyAnswer = true;

// Counted and finalized after the pause: its destructor drops the counts it holds, as script
// objects drop their delegates.
struct CountedLazy : RCObject
{
    static void* operator new(size_t size, GC* collector)
    {
        return collector->alloc(size, GC::kContainsPointers | GC::kReferenceCounted | GC::kFinalizeLazily);
    }
    static void operator delete(void* object) { GC::freeObject(object); }
    static void operator delete(void* object, GC*) { GC::freeObject(object); }

    explicit CountedLazy(int* counter) : counter(counter) {}
    ~CountedLazy() override
    {
        ++*counter;
        EXPECT_EQ(check, kLazyIntact);
        clearSlot(&delegate);
        clearSlot(&other);
        if (lazyAwaiting)
            lazyAwaiting->erase(this);
    }

    int* counter;
    uint64_t check = kLazyIntact;
    CountedLazy* delegate = nullptr;
    CountedLazy* other = nullptr;
};

struct LazyRoots
{
    Lazy* chain = nullptr;
    GCWeakRef* deadRef = nullptr;
};

class LazyFinalizationTest : public CollectorFixture
{
protected:
    void SetUp() override
    {
        CollectorFixture::SetUp();
        lazyAwaiting = &pending;
        Lazy::emptyAnswer = true;
        root = new GCRoot(collector, &roots, sizeof roots);
    }

    void TearDown() override
    {
        delete root;
        CollectorFixture::TearDown();
        lazyAwaiting = nullptr;
    }

    // count objects; every third is kept on the rooted chain, the rest die with their
    // neighbours and buffers (every tenth buffer large).
    void build(int count)
    {
        Lazy* lastDead = nullptr;
        for (int i = 0; i < count; ++i) {
            auto* object = new (collector) Lazy(&finalized);
            if (i % 3 == 0) {
                GC::writeBarrier(collector, object, &object->next, roots.chain);
                roots.chain = object;
                continue;
            }
            pending.insert(object);
            object->neighbour = new (collector) LazyNeighbour();
            size_t bytes = i % 10 == 1 ? 6000 : 48;
            object->buffer = collector->alloc(bytes, 0);
            *static_cast<uint64_t*>(object->buffer) = kLazyIntact;
            // Pairs of dead objects, the second reading the first.
            if (i % 3 == 2)
                object->other = lastDead;
            lastDead = object;
            if (!roots.deadRef)
                roots.deadRef = collector->weakRefFor(object);
        }
        clobberStack();
    }

    // Runs collector work until the paced collection under way has ended.
    void finishPacedCollection()
    {
        if (!collector->marking())
            collector->collectionWork();
        while (collector->marking())
            collector->collectionWork();
    }

    // Allocations of the sizes that died, none of which may land on an object still lazyAwaiting
    // its destructor; collector work runs as the budget asks.
    void allocateAndCheck(int count)
    {
        for (int i = 0; i < count; ++i) {
            void* objects[] = {new (collector) Lazy(&finalized), new (collector) LazyNeighbour(), collector->alloc(48, 0)};
            for (void* object : objects)
                ASSERT_EQ(pending.count(object), 0u) << "reused before its destructor ran";
        }
    }

    int finalized = 0;
    // Destructions per object, for objects that may outlive the test body: the collector's end
    // destroys them after it.
    int destructions[128] = {};
    std::set<const void*> pending;
    LazyRoots roots;
    GCRoot* root = nullptr;
};

TEST_F(LazyFinalizationTest, DestructorsRunAfterThePauseBeforeTheirMemoryIsReusedOrTheNextCollection)
{
    build(900);
    clobberStack();
    finishPacedCollection();
    // Weak references to the dead read null at once, whenever their destructors run.
    EXPECT_EQ(roots.deadRef->target(), nullptr);
    if (!kStress) {
        EXPECT_TRUE(collector->lazyFinalizationPending());
        EXPECT_LT(finalized, 600);
    }
    allocateAndCheck(3000);
    uint32_t collections = collector->policy().collections();
    // The stress build collects at every allocation, each collection leaving a pass of its own.
    while (!kStress && collector->lazyFinalizationPending()) {
        ASSERT_EQ(collector->policy().collections(), collections) << "a collection started first";
        allocateAndCheck(10);
    }
    if (kStress)
        collector->collect(false);
    // A stale word of the scanned stack may keep one pair alive; every other dead object is gone.
    EXPECT_LE(pending.size(), 2u);
    EXPECT_TRUE(Lazy::emptyAnswer);
    int survivors = 0;
    for (Lazy* object = roots.chain; object; object = object->next) {
        EXPECT_EQ(object->check, kLazyIntact);
        ++survivors;
    }
    EXPECT_EQ(survivors, 300);
}

TEST_F(LazyFinalizationTest, FullCollectionsAndTheCollectorsEndRunEveryDueDestructor)
{
    build(300);
    finishPacedCollection();
    collector->collect(false);
    EXPECT_FALSE(collector->lazyFinalizationPending());
    EXPECT_TRUE(pending.empty());
    EXPECT_GE(finalized, 200);

    roots.chain = nullptr;
    build(90);
    finishPacedCollection();
    delete root;
    delete scope;
    delete collector;
    // Everything built is destroyed, once.
    EXPECT_EQ(finalized, 300 + 90);
    EXPECT_TRUE(pending.empty());
    collector = new GC(GCHeap::instance(), CollectorSettings());
    scope = new GCEnterScope(collector);
    roots = LazyRoots();
    root = new GCRoot(collector, &roots, sizeof roots);
}

// The lazy slices run the destructors; an allocation that finds its size's blocks waiting for
// them runs only a few blocks' worth itself and takes a fresh block, never a waiting one.
TEST_F(LazyFinalizationTest, AnAllocationRunsTheDestructorsOfOnlyAFewWaitingBlocks)
{
    if (kStress)
        GTEST_SKIP() << "the stress build finishes every pass at the next allocation";
    // Every other object deleted at once, so that every block has room and waits on the free list.
    constexpr int kDead = 6000;
    std::vector<Lazy*> made;
    for (int i = 0; i < 2 * kDead; ++i)
        made.push_back(new (collector) Lazy(&finalized));
    for (size_t i = 0; i < made.size(); ++i) {
        if (i % 2)
            pending.insert(made[i]);
        else
            delete made[i];
    }
    made.clear();
    clobberStack();
    finishPacedCollection();
    ASSERT_TRUE(collector->lazyFinalizationPending());
    ASSERT_LT(finalized - kDead, kDead / 2);

    int most = 0;
    for (int i = 0; i < 300; ++i) {
        int ran = finalized;
        EXPECT_EQ(pending.count(new (collector) Lazy(&finalized)), 0u);
        most = std::max(most, finalized - ran);
    }
    EXPECT_LT(most, kDead / 2);

    while (collector->lazyFinalizationPending())
        allocateAndCheck(10);
    // A stale word of the scanned stack may keep one alive.
    EXPECT_GE(finalized, 2 * kDead - 1);
}

// Large objects finalized lazily wait in the pause like small ones: their destructors run after
// it, before their pages go, reading dead neighbours intact; one deleted by hand meanwhile runs
// its destructor once.
TEST_F(LazyFinalizationTest, LargeObjectsRunTheirDestructorsAfterThePauseOnce)
{
    if (kStress)
        GTEST_SKIP() << "the stress build finishes every pass at the next allocation";
    struct LargeLazy : Lazy
    {
        using Lazy::Lazy;
        char pad[3000] = {};
    };
    constexpr int kDead = 20;
    std::vector<LargeLazy*> dead;
    for (int i = 0; i < kDead; ++i) {
        auto* object = new (collector) LargeLazy(&destructions[0]);
        object->neighbour = new (collector) LazyNeighbour();
        pending.insert(object);
        dead.push_back(object);
    }
    clobberStack();
    finishPacedCollection();
    ASSERT_TRUE(collector->lazyFinalizationPending());
    int& large = destructions[0];
    EXPECT_EQ(large, 0);

    delete dead[3];
    EXPECT_EQ(large, 1);
    while (collector->lazyFinalizationPending())
        allocateAndCheck(10);
    collector->collect(false);
    EXPECT_EQ(large, kDead);
    EXPECT_TRUE(pending.empty());
}

// Deleting a lazily finalized object by hand runs its destructor once, whether its block still
// waits for the lazy pass (the dead neighbours' destructors run first) or not.
TEST_F(LazyFinalizationTest, ExplicitDeleteWhileThePassIsPendingRunsEachDestructorOnce)
{
    if (kStress)
        GTEST_SKIP() << "the stress build finishes every pass at the next allocation";
    build(300);
    finishPacedCollection();
    ASSERT_TRUE(collector->lazyFinalizationPending());
    int live = 0;
    for (Lazy* object = roots.chain; object; object = object->next)
        ++live;
    Lazy* first = roots.chain;
    roots.chain = first->next;
    delete first;
    collector->collect(false);
    EXPECT_EQ(finalized, 300 - live + 1);
    EXPECT_TRUE(pending.empty());
}

// Dead counted objects hold counts on live ones and on each other (pairs in cycles, so that only
// tracing finds them dead). Their destructors run after the pause, interleaved with reaps that
// may take a dead object whose count a neighbour's destructor dropped: each runs once, the live
// counts come back to what live objects hold, and no memory is reused early.
TEST_F(LazyFinalizationTest, CountedObjectsDropTheirCountsOnceAfterThePause)
{
    constexpr int kLive = 10;
    constexpr int kDead = 2000;
    struct Targets
    {
        CountedLazy* live[kLive];
    } targets {};
    GCRoot targetsRoot(collector, &targets, sizeof targets);
    for (CountedLazy*& slot : targets.live)
        GC::writeBarrierRCNoContainer(&slot, new (collector) CountedLazy(&finalized));
    CountedLazy* previous = nullptr;
    for (int i = 0; i < kDead; ++i) {
        auto* object = new (collector) CountedLazy(&finalized);
        pending.insert(object);
        GC::writeBarrierRC(collector, object, &object->delegate, targets.live[i % kLive]);
        if (i % 2) {
            GC::writeBarrierRC(collector, object, &object->other, previous);
            GC::writeBarrierRC(collector, previous, &previous->other, object);
        }
        previous = object;
    }
    previous = nullptr;
    clobberStack();
    finishPacedCollection();
    if (!kStress) {
        EXPECT_TRUE(collector->lazyFinalizationPending());
    }
    while (collector->lazyFinalizationPending()) {
        for (int i = 0; i < 20; ++i) {
            void* fresh = new (collector) CountedLazy(&finalized);
            ASSERT_EQ(pending.count(fresh), 0u) << "reused before its destructor ran";
        }
        collector->zeroCountTable().reap(false);
        collector->collectionWork();
    }
    collector->collect(false);
    // A stale word of the scanned stack may keep one pair alive, with its two counts.
    EXPECT_LE(pending.size(), 2u);
    int counts = 0;
    for (CountedLazy* target : targets.live) {
        EXPECT_EQ(target->check, kLazyIntact);
        counts += static_cast<int>(target->refCount());
    }
    EXPECT_LE(counts, kLive + static_cast<int>(pending.size()));
    EXPECT_TRUE(Lazy::emptyAnswer);
}

// Of two dead objects that count each other, the one destroyed second drops its count on the one
// destroyed first: that object must read as no longer counted, not enter the zero-count table and
// be destroyed again by the next reap.
TEST_F(LazyFinalizationTest, ACountDroppedOnAnObjectAlreadyDestroyedIsIgnored)
{
    constexpr int kPairs = 64;
    for (int i = 0; i < kPairs; ++i) {
        auto* first = new (collector) CountedLazy(&destructions[2 * i]);
        auto* second = new (collector) CountedLazy(&destructions[2 * i + 1]);
        GC::writeBarrierRC(collector, first, &first->other, second);
        GC::writeBarrierRC(collector, second, &second->other, first);
    }
    clobberStack();
    finishPacedCollection();
    while (collector->lazyFinalizationPending())
        collector->collectionWork();
    collector->zeroCountTable().reap(false);
    collector->collect(false);
    int destroyed = 0;
    for (int count : destructions) {
        EXPECT_LE(count, 1);
        destroyed += count;
    }
    // A stale word of the scanned stack may keep one pair alive.
    EXPECT_GE(destroyed, 2 * kPairs - 2);
}

} // namespace
} // namespace gc::testing
