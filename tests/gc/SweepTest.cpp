#include "CollectorFixture.h"

#include "gc/GCEndObserver.h"
#include "gc/GCEventListener.h"
#include "gc/GCFinalizedObject.h"
#include "gc/GCObject.h"
#include "gc/GCRoot.h"
#include "gc/GCWeakRef.h"
#include "gc/SizeClassAllocator.h"

#include <memory>
#include <utility>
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

struct AskingListener : GCEventListener
{
    using GCEventListener::GCEventListener;
    void presweep() override
    {
        if (ref)
            answers.push_back(GC::weakTargetSurvives(ref));
    }
    GCWeakRef* ref = nullptr;
    std::vector<bool> answers;
};

TEST_F(SweepTest, AskingWhetherAWeakTargetSurvivesNeverKeepsItAlive)
{
    SweepRoots roots;
    GCRoot root(collector, &roots, sizeof roots);
    AskingListener listener(collector);
    roots.object = new (collector) Plain();
    roots.ref = collector->weakRefFor(roots.object);
    listener.ref = roots.ref;
    collector->collect(false);
    roots.object = nullptr;
    clobberStack();
    collector->collect(false);
    EXPECT_TRUE(roots.ref->isCleared());
    collector->collect(false);
    EXPECT_EQ(listener.answers, (std::vector<bool> {true, false, false}));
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

TEST_F(SweepTest, FinalizersReachEveryBlockAfterBlocksAmongThemWereReleased)
{
    constexpr int kPerBlock = 4008 / sizeof(Finalized);
    constexpr int kBlocks = 8;
    std::vector<Finalized*> kept(kPerBlock * (kBlocks + 2), nullptr);
    GCRoot root(collector, kept.data(), kept.size() * sizeof(Finalized*));
    int count = 0;
    for (int i = 0; i < kPerBlock * kBlocks; ++i)
        kept[i] = new (collector) Finalized(&count);
    // Every other block dies wholly and is released, so blocks move within the allocator.
    for (int i = 0; i < kPerBlock * kBlocks; ++i) {
        if ((i / kPerBlock) % 2)
            kept[i] = nullptr;
    }
    clobberStack();
    // Two collections each time: in the stress build one may have begun while all was rooted.
    collector->collect(false);
    collector->collect(false);
    ASSERT_EQ(count, kPerBlock * kBlocks / 2);
    for (int i = kPerBlock * kBlocks; i < kPerBlock * (kBlocks + 2); ++i)
        kept[i] = new (collector) Finalized(&count);
    collector->collect(false);
    EXPECT_EQ(count, kPerBlock * kBlocks / 2);
    for (Finalized*& object : kept)
        object = nullptr;
    clobberStack();
    collector->collect(false);
    collector->collect(false);
    EXPECT_EQ(count, kPerBlock * (kBlocks + 2));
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

// Each end observer still registered hears the end once, after the last destructors ran.
TEST_F(SweepTest, DestroyingTheCollectorRunsEveryFinalizerThenTellsItsEndObservers)
{
    struct Observer final : GCEndObserver {
        explicit Observer(const int& finalized) : finalized(finalized) {}
        void collectorEnding(GC& ending) override { heard.emplace_back(&ending, finalized); }
        const int& finalized;
        std::vector<std::pair<const GC*, int>> heard;
    };
    int count = 0;
    Observer first(count), removed(count), last(count);
    for (Observer* observer : {&first, &removed, &last})
        collector->addEndObserver(observer);
    collector->removeEndObserver(&removed);
    SweepRoots roots;
    {
        GCRoot root(collector, &roots, sizeof roots);
        roots.object = new (collector) Finalized(&count);
        new (collector, GC::kContainsPointers) Finalized(&count);
    }
    const GC* ending = collector;
    delete scope;
    scope = nullptr;
    delete collector;
    collector = nullptr;
    EXPECT_EQ(count, 2);
    const std::vector<std::pair<const GC*, int>> once {{ending, 2}};
    EXPECT_EQ(first.heard, once);
    EXPECT_EQ(last.heard, once);
    EXPECT_TRUE(removed.heard.empty());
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

// A paced collection leaves the blocks of allocators without finalizers to be counted after its
// pause. Items taken from them afterwards must live on beside the survivors, the dead ones must
// be reclaimed, and once all is counted the budgets must be the ones an exact count gives.
TEST_F(SweepTest, BlocksCountedAfterAPacedCollectionKeepTheLiveAndReclaimTheDead)
{
    if (kStress)
        GTEST_SKIP() << "the stress build sweeps at every step";
    SweepRoots roots;
    GCRoot root(collector, &roots, sizeof roots);
    Plain* chain = nullptr;
    for (int i = 0; i < 4000; ++i) {
        Plain* node = new (collector) Plain();
        if (i % 4 == 0) {
            GC::writeBarrier(collector, node, &node->next, chain);
            chain = node;
        }
    }
    roots.object = chain;
    chain = nullptr;
    collector->collectionWork();
    while (collector->marking())
        collector->collectionWork();
    SizeClassAllocator* allocator = collector->allocatorFor(0, 3);
    ASSERT_TRUE(allocator->hasNeedSweepBlocks());

    // Newcomers reuse the dead items and hang off the survivors.
    auto* survivors = static_cast<Plain*>(roots.object);
    for (int i = 0; i < 1500; ++i) {
        Plain* fresh = new (collector) Plain();
        GC::writeBarrier(collector, fresh, &fresh->next, survivors->next);
        GC::writeBarrier(collector, survivors, &survivors->next, fresh);
    }
    for (int set = 0; set < GC::kBinSetCount; ++set) {
        for (int c = 0; c < GC::kSizeClassCount; ++c)
            collector->allocatorFor(set, c)->sweepAll();
    }
    // The newcomers came after the collection's end, which knew nothing of them.
    EXPECT_EQ(collector->policy().liveEstimate(),
              static_cast<double>(collector->bytesInUse() - 1500 * allocator->itemSize()));

    collector->collect(false);
    int reachable = 0;
    for (auto* node = static_cast<Plain*>(roots.object); node; node = node->next)
        ++reachable;
    EXPECT_EQ(reachable, 1000 + 1500);
    EXPECT_EQ(allocator->bytesInUse(), uint64_t(reachable) * allocator->itemSize());
}

// A finalized object of the 200-byte class (20 items a block) whose destructor may allocate
// objects of its own class into a rooted table.
struct Spawner : GCFinalizedObject
{
    explicit Spawner(uint64_t tag) : tag(tag) {}
    ~Spawner() override
    {
        ++finalized;
        if (tag == kSpawnTag) {
            for (int i = 0; i < spawnCount; ++i)
                spawnInto[i] = new (collector()) Spawner(kSpawnedTag + uint64_t(i));
        }
    }
    static constexpr uint64_t kSpawnTag = 1;
    static constexpr uint64_t kSpawnedTag = 1000;
    static int finalized;
    static Spawner** spawnInto;
    static int spawnCount;
    uint64_t tag;
    uint64_t payload[23] = {};
};
int Spawner::finalized = 0;
Spawner** Spawner::spawnInto = nullptr;
int Spawner::spawnCount = 0;
static_assert(sizeof(Spawner) == 200);

constexpr int kSpawnerClass = 22;
constexpr int kFinalizedPointerSet = 1;

struct SpawnTables
{
    Spawner* keep[64] = {};
    Spawner* spawned[64] = {};
};

class FinalizerAllocationTest : public CollectorFixture
{
protected:
    void SetUp() override
    {
        CollectorFixture::SetUp();
        Spawner::finalized = 0;
        Spawner::spawnInto = tables.spawned;
        Spawner::spawnCount = 0;
        root = new GCRoot(collector, &tables, sizeof tables);
        allocator = collector->allocatorFor(kFinalizedPointerSet, kSpawnerClass);
    }

    void TearDown() override
    {
        delete root;
        Spawner::spawnInto = nullptr;
        CollectorFixture::TearDown();
    }

    // Every spawned object is alive and untouched, and its destructor has not run.
    void expectSpawnedIntact(int count)
    {
        for (int i = 0; i < count; ++i) {
            ASSERT_NE(tables.spawned[i], nullptr) << i;
            EXPECT_EQ(tables.spawned[i]->tag, Spawner::kSpawnedTag + uint64_t(i)) << i;
            EXPECT_EQ(GC::collectorOf(tables.spawned[i]), collector) << i;
        }
    }

    SpawnTables tables;
    GCRoot* root = nullptr;
    SizeClassAllocator* allocator = nullptr;
};

TEST_F(FinalizerAllocationTest, BlocksMadeByADestructorDuringThePassAreNotSweptByIt)
{
    ASSERT_EQ(allocator->itemSize(), 200u);
    ASSERT_EQ(allocator->itemsPerBlock(), 20u);
    // Block 1: the spawner and 19 live objects; block 2: 20 live; block 3: one live. The
    // destructor's 60 objects fill block 3 and need new blocks after it.
    tables.keep[0] = new (collector) Spawner(Spawner::kSpawnTag);
    for (int i = 1; i < 42; ++i)
        tables.keep[i] = new (collector) Spawner(2);
    Spawner::spawnCount = 60;
    tables.keep[0] = nullptr;
    clobberStack();
    // A cycle that the allocations started (the stress build) saw the spawner rooted.
    collector->collect(false);
    collector->collect(false);

    ASSERT_EQ(Spawner::finalized, 1);
    expectSpawnedIntact(60);
    uint32_t blocks = allocator->blockCount();
    EXPECT_GE(blocks, 6u);
    // They stay alive through later collections while rooted, and die once unrooted.
    collector->collect(false);
    ASSERT_EQ(Spawner::finalized, 1);
    expectSpawnedIntact(60);
    for (Spawner*& spawned : tables.spawned)
        spawned = nullptr;
    clobberStack();
    collector->collect(false);
    EXPECT_EQ(Spawner::finalized, 61);
}

TEST_F(FinalizerAllocationTest, AnItemADestructorTakesFromTheBlockBeingFinalizedKeepsItsBlock)
{
    // One full block; the item at the lowest address is freed, the one at the highest address
    // spawns, every other one dies. The destructor's object takes the freed slot, which the
    // pass has already passed over.
    for (int i = 0; i < 20; ++i)
        tables.keep[i] = new (collector) Spawner(2);
    ASSERT_EQ(allocator->blockCount(), 1u);
    int lowest = 0;
    int highest = 0;
    for (int i = 1; i < 20; ++i) {
        if (tables.keep[i] < tables.keep[lowest])
            lowest = i;
        if (tables.keep[i] > tables.keep[highest])
            highest = i;
    }
    Spawner* freedSlot = tables.keep[lowest];
    tables.keep[highest]->tag = Spawner::kSpawnTag;
    delete tables.keep[lowest];
    Spawner::spawnCount = 1;
    for (Spawner*& kept : tables.keep)
        kept = nullptr;
    clobberStack();
    collector->collect(false);
    collector->collect(false);

    EXPECT_EQ(Spawner::finalized, 20);
    ASSERT_EQ(allocator->blockCount(), 1u);
    expectSpawnedIntact(1);
    // (The stress build's collections during the set-up may free the slot later.)
    if (!kStress) {
        EXPECT_EQ(tables.spawned[0], freedSlot);
    }
    EXPECT_EQ(allocator->bytesInUse(), 200u);
    // The block still holds it: new objects never land on it.
    for (int i = 0; i < 40; ++i)
        tables.keep[i] = new (collector) Spawner(3);
    for (int i = 0; i < 40; ++i)
        EXPECT_NE(tables.keep[i], tables.spawned[0]);
    expectSpawnedIntact(1);
}

TEST_F(FinalizerAllocationTest, DestroyingTheCollectorFinalizesWhatDestructorsAllocateMeanwhile)
{
    // At destruction nothing is marked; the objects the spawner's destructor makes (in its own
    // class, in slots of its block and in new blocks) are finalized before the pages go too.
    tables.keep[0] = new (collector) Spawner(Spawner::kSpawnTag);
    tables.keep[1] = new (collector) Spawner(2);
    Spawner::spawnCount = 30;
    delete root;
    root = nullptr;
    delete scope;
    scope = nullptr;
    delete collector;
    collector = nullptr;
    EXPECT_EQ(Spawner::finalized, 32);
    collector = new GC(GCHeap::instance(), CollectorSettings());
    scope = new GCEnterScope(collector);
}

// The pause runs the destructors of a paced collection's dead objects but counts none of their
// blocks: a later allocation counts the full blocks before it takes a fresh one, reusing the dead
// items and giving back a block of which nothing lives, without running any destructor again.
TEST_F(FinalizerAllocationTest, BlocksOfFinalizedItemsAreCountedAfterThePauseAndReused)
{
    if (kStress)
        GTEST_SKIP() << "needs a paced collection";
    for (int i = 0; i < 40; ++i)
        tables.keep[i] = new (collector) Spawner(2);
    ASSERT_EQ(allocator->blockCount(), 2u);
    // Every item of the first block dies, every other one of the second.
    const GCBlockHeader* firstBlock = blockHeaderOf(tables.keep[0]);
    std::vector<Spawner*> survivors;
    for (Spawner*& kept : tables.keep) {
        if (kept && blockHeaderOf(kept) != firstBlock && survivors.size() < 10 && (&kept - tables.keep) % 2 == 0)
            survivors.push_back(kept);
        else
            kept = nullptr;
    }
    ASSERT_EQ(survivors.size(), 10u);
    survivors.clear();
    clobberStack();
    collector->collectionWork();
    while (collector->marking())
        collector->collectionWork();
    EXPECT_EQ(Spawner::finalized, 30);
    EXPECT_EQ(allocator->blockCount(), 2u);

    const GCBlockHeader* secondBlock = nullptr;
    for (Spawner* kept : tables.keep)
        secondBlock = kept ? blockHeaderOf(kept) : secondBlock;
    for (int i = 0; i < 10; ++i) {
        tables.spawned[i] = new (collector) Spawner(Spawner::kSpawnedTag + uint64_t(i));
        EXPECT_EQ(blockHeaderOf(tables.spawned[i]), secondBlock) << i;
    }
    EXPECT_EQ(allocator->blockCount(), 1u);
    EXPECT_EQ(Spawner::finalized, 30);
    expectSpawnedIntact(10);
    int kept = 0;
    for (Spawner* object : tables.keep) {
        if (object) {
            EXPECT_EQ(object->tag, 2u);
            ++kept;
        }
    }
    EXPECT_EQ(kept, 10);
    collector->collect(false);
    EXPECT_EQ(Spawner::finalized, 30);
    EXPECT_EQ(allocator->bytesInUse(), 20u * allocator->itemSize());
}

// A destructor that builds a small graph in a class without finalizers, whose blocks the pass
// leaves to be counted later: the block made for it during the sweep must not be taken for one
// of those, or its items would enter the next collection marked and never be scanned.
struct GraphHolder : GCObject
{
    Plain* child = nullptr;
    GraphHolder* next = nullptr;
    uint64_t payload[119] = {};
};
static_assert(sizeof(GraphHolder) == 968);

struct GraphBuilder : GCFinalizedObject
{
    ~GraphBuilder() override
    {
        auto* holder = new (collector()) GraphHolder();
        auto* child = new (collector()) Plain();
        child->payload[0] = 77;
        GC::writeBarrier(collector(), holder, &holder->child, child);
        auto* second = new (collector()) GraphHolder();
        GC::writeBarrier(collector(), second, &second->next, holder);
        *built = second;
    }
    GraphHolder** built = nullptr;
};

struct BuilderRoots
{
    GraphHolder* built = nullptr;
    GraphBuilder* builder = nullptr;
    GraphHolder* fullBlock[4] = {};
};

TEST_F(SweepTest, AGraphADestructorBuildsDuringTheSweepSurvivesLaterCollections)
{
    BuilderRoots roots;
    GCRoot root(collector, &roots, sizeof roots);
    // One full block of the holders' class, so that the destructor's holder needs a new one.
    for (GraphHolder*& holder : roots.fullBlock)
        holder = new (collector) GraphHolder();
    roots.builder = new (collector) GraphBuilder();
    roots.builder->built = &roots.built;
    roots.builder = nullptr;
    clobberStack();
    collector->collect(false);
    collector->collect(false);
    ASSERT_NE(roots.built, nullptr);
    for (int i = 0; i < 3; ++i) {
        collector->collect(false);
        GraphHolder* holder = roots.built->next;
        ASSERT_NE(holder, nullptr);
        ASSERT_NE(holder->child, nullptr);
        EXPECT_EQ(holder->child->payload[0], 77u) << "collection " << i;
    }
}

// Marking closes with every block of finalized objects read for dead items ahead of the pause,
// which then passes over the blocks read as holding nothing dead. What the program does between
// that reading and the pause must still have its dead objects finalized there.
class FinalizationCheckedAheadTest : public CollectorFixture
{
protected:
    // Enough blocks that reading them leaves the pause to a later slice.
    static constexpr int kNodes = 40000;
    static constexpr int kDeletedBefore = kNodes / 8;

    // A chain that lives, with every eighth node of each block deleted while marking runs: the
    // deleted items wait on the quick list when the blocks are read.
    void SetUp() override
    {
        CollectorFixture::SetUp();
        if (kStress)
            GTEST_SKIP() << "needs a collection held open between allocations";
        root = std::make_unique<GCRoot>(collector, &chains, sizeof chains);
        buildChains();
        collector->collect(false);
        detachSpares();
        while (!collector->marking())
            collector->collectionWork();
        deleteDetached();
        collector->policy().remaining = -(1 << 30);
        collector->markIncrement();
        while (collector->marking() && !collector->finalizationCheckedAhead()) {
            collector->policy().remaining = -1;
            collector->collectionWork();
        }
        // The allocations of the test itself then run no collector work.
        collector->policy().remaining = 1 << 30;
    }

    void TearDown() override
    {
        root.reset();
        CollectorFixture::TearDown();
    }

    __attribute__((noinline)) void buildChains()
    {
        for (int i = 0; i < kNodes; ++i) {
            auto* node = new (collector) Finalized(&destructed);
            Finalized*& chain = i % 8 == 7 ? chains.spares : chains.head;
            GC::writeBarrier(collector, node, &node->next, chain);
            chain = node;
        }
    }

    // Out of the roots, before marking starts, and out of every stack frame the stack scans read.
    __attribute__((noinline)) void detachSpares()
    {
        detached = chains.spares;
        chains.spares = nullptr;
    }

    __attribute__((noinline)) void deleteDetached()
    {
        while (Finalized* node = detached) {
            detached = node->next;
            delete node;
        }
    }

    // Deletes every other node from the head on: their items wait on the quick list for the
    // next objects of their class.
    __attribute__((noinline)) void deleteMarkedNodes(int count)
    {
        Finalized* node = chains.head;
        for (int i = 0; i < count; ++i) {
            Finalized* gone = node->next;
            GC::writeBarrier(collector, node, &node->next, gone->next);
            delete gone;
            node = node->next;
        }
    }

    // The last of them would stay in a register the final stack scan reads: a plain object
    // without a destructor takes its place.
    __attribute__((noinline)) void allocateUnreachable(int count)
    {
        for (int i = 0; i < count; ++i)
            new (collector) Finalized(&destructed);
        new (collector) Plain();
    }

    void finishCollection()
    {
        clobberStack();
        while (collector->marking()) {
            collector->policy().remaining = -1;
            collector->collectionWork();
        }
    }

    struct Chains
    {
        Finalized* head = nullptr;
        Finalized* spares = nullptr;
    };
    Chains chains;
    Finalized* detached = nullptr;
    std::unique_ptr<GCRoot> root;
    int destructed = 0;
};

TEST_F(FinalizationCheckedAheadTest, ObjectsMadeInFreedItemsOfReadBlocksAreFinalized)
{
    ASSERT_TRUE(collector->marking());
    allocateUnreachable(kDeletedBefore);
    finishCollection();
    EXPECT_EQ(destructed, 2 * kDeletedBefore);
}

TEST_F(FinalizationCheckedAheadTest, AnObjectInTheItemOfAFreedMarkedOneIsFinalized)
{
    ASSERT_TRUE(collector->marking());
    constexpr int kUnlinked = 50;
    deleteMarkedNodes(kUnlinked);
    clobberStack();
    allocateUnreachable(kUnlinked);
    finishCollection();
    EXPECT_EQ(destructed, kDeletedBefore + 2 * kUnlinked);
}

TEST_F(FinalizationCheckedAheadTest, SweepingEverythingAfterwardsFinalizesEveryObject)
{
    ASSERT_TRUE(collector->marking());
    collector->sweepEverything();
    EXPECT_EQ(destructed, kNodes);
    chains.head = nullptr;
}

} // namespace
} // namespace gc::testing
