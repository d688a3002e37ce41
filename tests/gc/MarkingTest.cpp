#include "CollectorFixture.h"

#include "gc/GCFinalizedObject.h"
#include "gc/GCObject.h"
#include "gc/GCRoot.h"
#include "gc/GCWeakRef.h"

#include <vector>

namespace gc::testing {
namespace {

constexpr uint64_t kMagic = 0x5eed5eed5eed5eedull;

struct Node : GCObject
{
    Node* next = nullptr;
    Node* side = nullptr;
    uint64_t magic = kMagic;
    uint64_t value = 0;
};

struct Roots
{
    Node* head = nullptr;
    Node* extra = nullptr;
};

class MarkingTest : public CollectorFixture
{
protected:
    CollectorSettings collectorSettings() const override
    {
        CollectorSettings settings;
        settings.shortSlices = true;
        return settings;
    }

    Node* newNode(uint64_t value)
    {
        Node* node = new (collector) Node();
        node->value = value;
        return node;
    }

    // Appends a chain of count fresh nodes behind the given node through the barrier.
    void growChain(Node* at, int count, uint64_t firstValue)
    {
        Node* tail = at;
        for (int i = 0; i < count; ++i) {
            Node* node = newNode(firstValue + i);
            GC::writeBarrier(collector, tail, &tail->side, node);
            tail = node;
        }
    }

    // A full collection over the hard limit, where every can-fail page request (mark-stack
    // growth) answers null.
    void collectWithoutMarkStackGrowth()
    {
        HeapSettings& settings = GCHeap::instance()->settings();
        int64_t limit = settings.hardLimit;
        settings.hardLimit = 1;
        collector->collect(false);
        settings.hardLimit = limit;
    }

    // Counts the nodes reachable from node, checking that each is still a live object.
    uint64_t countReachable(Node* node) const
    {
        uint64_t count = 0;
        std::vector<Node*> work{node};
        while (!work.empty()) {
            Node* n = work.back();
            work.pop_back();
            if (!n)
                continue;
            bool live = collector->findObjectStart(n) == n && (*markByteOf(n) & 3) != kFreeItem && n->magic == kMagic;
            EXPECT_TRUE(live);
            if (!live)
                return count;
            ++count;
            work.push_back(n->next);
            work.push_back(n->side);
        }
        return count;
    }
};

TEST_F(MarkingTest, LongListMutatedDuringMarkingSurvivesTheFinish)
{
    Roots roots;
    GCRoot root(collector, &roots, sizeof roots);
    const int kLength = kStress ? 4000 : 20000;
    Node* last = nullptr;
    for (int i = 0; i < kLength; ++i) {
        Node* node = newNode(i);
        if (last)
            GC::writeBarrier(collector, last, &last->next, node);
        else
            roots.head = node;
        last = node;
    }
    last = nullptr;

    if (!collector->marking())
        collector->collectionWork();
    ASSERT_TRUE(collector->marking());
    uint64_t added = 0;
    Node* cursor = roots.head;
    for (int round = 0; round < 40 && collector->marking(); ++round) {
        collector->markIncrement();
        // Hang fresh chains off nodes that marking has most likely passed already, and move a
        // piece of the list behind one of them, so only the barriers keep the pieces alive.
        for (int step = 0; step < 400 && cursor->next; ++step)
            cursor = cursor->next;
        if (!cursor->next)
            break;
        growChain(cursor, 50, 1000000 + added);
        added += 50;
        Node* moved = cursor->next;
        if (moved && moved->next) {
            Node* previouslyMoved = roots.head->side;
            GC::writeBarrier(collector, cursor, &cursor->next, moved->next);
            GC::writeBarrier(collector, moved, &moved->next, nullptr);
            GC::writeBarrier(collector, moved, &moved->side, previouslyMoved);
            GC::writeBarrier(collector, roots.head, &roots.head->side, moved);
        }
    }
    cursor = nullptr;
    clobberStack();
    collector->collect(false);
    EXPECT_FALSE(collector->marking());
    EXPECT_EQ(countReachable(roots.head), kLength + added);
}

TEST_F(MarkingTest, StoreIntoAMarkedObjectKeepsTheNewTargetAlive)
{
    if (kStress)
        GTEST_SKIP() << "needs a collection held open between allocations";
    Roots roots;
    GCRoot root(collector, &roots, sizeof roots);
    roots.head = newNode(1);
    collector->collectionWork();
    ASSERT_TRUE(collector->marking());
    while (!GC::isMarked(roots.head))
        collector->markIncrement();
    Node* fresh = newNode(2);
    GC::writeBarrier(collector, roots.head, &roots.head->next, fresh);
    EXPECT_TRUE(GC::isQueued(roots.head));
    fresh = nullptr;
    clobberStack();
    collector->collect(false);
    ASSERT_NE(roots.head->next, nullptr);
    EXPECT_EQ(countReachable(roots.head->next), 1u);
    EXPECT_EQ(roots.head->next->value, 2u);
}

TEST_F(MarkingTest, HeapWordsHonourOnlyTheFirstTwoWordsOfASmallObject)
{
    struct Words { uintptr_t word[2]; GCWeakRef* refs[2]; } words{};
    GCRoot root(collector, &words, sizeof words);
    char* eight = static_cast<char*>(collector->alloc(64, 0));
    char* sixteen = static_cast<char*>(collector->alloc(64, 0));
    words.word[0] = reinterpret_cast<uintptr_t>(eight + 8);
    words.word[1] = reinterpret_cast<uintptr_t>(sixteen + 16);
    words.refs[0] = collector->weakRefFor(eight);
    words.refs[1] = collector->weakRefFor(sixteen);
    eight = sixteen = nullptr;
    clobberStack();
    collector->collect(false);
    EXPECT_NE(words.refs[0]->target(), nullptr);
    EXPECT_EQ(words.refs[1]->target(), nullptr);
}

TEST_F(MarkingTest, DeletingALargeRootDuringItsScanLeavesNoStaleItem)
{
    if (kStress)
        GTEST_SKIP() << "needs a collection held open between allocations";
    // An older root with much work is scanned after the 5000-byte root, so its items sit above
    // the large root's and the first short increment stops before reaching them.
    constexpr int kLists = 3000;
    auto* busy = new uintptr_t[kLists]();
    GCRoot busyRoot(collector, busy, kLists * sizeof(uintptr_t));
    for (int list = 0; list < kLists; ++list) {
        Node* head = nullptr;
        for (int i = 0; i < 30; ++i) {
            Node* node = newNode(i);
            GC::writeBarrier(collector, node, &node->next, head);
            head = node;
        }
        busy[list] = reinterpret_cast<uintptr_t>(head);
    }
    auto* range = new uintptr_t[625]();
    auto* root = new GCRoot(collector, range, 5000);
    for (int i = 0; i < 625; ++i)
        range[i] = reinterpret_cast<uintptr_t>(newNode(i));
    // The allocations above may have left a collection part-way; finish it, and the lazy work it
    // leaves, so that the one under test begins here and pushes both roots' items afresh.
    while (collector->marking())
        collector->collectionWork();
    while (!collector->marking())
        collector->collectionWork();
    delete root;
    // Poison what the removed root covered: a stale item would now scan garbage words.
    for (int i = 0; i < 625; ++i)
        range[i] = 0x10;
    delete[] range;
    while (collector->marking())
        collector->collectionWork();
    collector->collect(false);
    for (int list = 0; list < kLists; ++list)
        ASSERT_EQ(countReachable(reinterpret_cast<Node*>(busy[list])), 30u);
    delete[] busy;
}

struct Traced : GCFinalizedObject
{
    static constexpr int kSlots = 3000;
    Node* slots[kSlots];
    bool gcTrace(GC* gc, size_t cursor) override
    {
        // Report the slots in pieces of 500 to exercise the continuation items.
        size_t begin = cursor * 500;
        for (size_t i = begin; i < begin + 500 && i < kSlots; ++i)
            gc->traceGCPointer(slots[i]);
        return begin + 500 < kSlots;
    }
};

TEST_F(MarkingTest, ExactTracerWorkingInPiecesMarksEverySlot)
{
    Roots roots;
    GCRoot root(collector, &roots, sizeof roots);
    auto* traced = new (collector, GC::kContainsPointers | GC::kExactlyTraced) Traced();
    roots.extra = reinterpret_cast<Node*>(traced);
    for (int i = 0; i < Traced::kSlots; ++i)
        GC::writeBarrierNoContainer(&traced->slots[i], newNode(i));
    traced = nullptr;
    clobberStack();
    collector->collect(false);
    collector->collect(false);
    auto* kept = reinterpret_cast<Traced*>(roots.extra);
    for (int i = 0; i < Traced::kSlots; ++i) {
        ASSERT_EQ(countReachable(kept->slots[i]), 1u) << i;
        ASSERT_EQ(kept->slots[i]->value, uint64_t(i));
    }
}

struct WideTraced : Traced
{
    bool gcTrace(GC* gc, size_t) override
    {
        for (Node* slot : slots)
            gc->traceGCPointer(slot);
        return false;
    }
};

TEST_F(MarkingTest, MarkStackThatCannotGrowStillMarksEverythingThroughRecovery)
{
    // This tracer queues all its slots at once: far more items than a segment and its spare hold.
    Roots roots;
    GCRoot root(collector, &roots, sizeof roots);
    Traced* traced = new (collector, GC::kContainsPointers | GC::kExactlyTraced) WideTraced();
    roots.extra = reinterpret_cast<Node*>(traced);
    // Collecting at every allocation makes building the graph quadratic: keep it smaller there.
    const int kLists = kStress ? 600 : Traced::kSlots;
    const int kDepth = kStress ? 5 : 30;
    for (int list = 0; list < kLists; ++list) {
        Node* head = nullptr;
        for (int i = 0; i < kDepth; ++i) {
            Node* node = newNode(list * kDepth + i);
            GC::writeBarrier(collector, node, &node->next, head);
            head = node;
        }
        GC::writeBarrierNoContainer(&traced->slots[list], head);
    }
    traced = nullptr;
    clobberStack();
    collectWithoutMarkStackGrowth();
    auto* kept = reinterpret_cast<Traced*>(roots.extra);
    uint64_t reached = 0;
    for (int list = 0; list < kLists; ++list)
        reached += countReachable(kept->slots[list]);
    EXPECT_EQ(reached, uint64_t(kLists) * kDepth);
}

// Small containers finalized after the pause, each queueing all its slots at once: where the
// stack cannot take them, the recovery must rescan these containers among their own bins.
struct LazyFan : GCFinalizedObject
{
    static constexpr int kSlots = 200;
    Node* slots[kSlots] = {};
    bool gcTrace(GC* gc, size_t) override
    {
        for (Node* slot : slots)
            gc->traceGCPointer(slot);
        return false;
    }
};

TEST_F(MarkingTest, OverflowRecoveryRescansContainersFinalizedLazily)
{
    const int kFans = kStress ? 20 : 1000;
    const int kSlotsUsed = kStress ? 20 : LazyFan::kSlots;
    struct FanRoots
    {
        LazyFan** fans = nullptr;
    } roots;
    GCRoot root(collector, &roots, sizeof roots);
    roots.fans = static_cast<LazyFan**>(collector->alloc(kFans * sizeof(LazyFan*), GC::kContainsPointers | GC::kZero));
    for (int f = 0; f < kFans; ++f) {
        auto* fan = new (collector, GC::kContainsPointers | GC::kExactlyTraced | GC::kFinalizeLazily) LazyFan();
        GC::writeBarrier(collector, roots.fans, &roots.fans[f], fan);
        for (int i = 0; i < kSlotsUsed; ++i)
            GC::writeBarrier(collector, fan, &fan->slots[i], newNode(uint64_t(f) * LazyFan::kSlots + i));
    }
    clobberStack();
    collectWithoutMarkStackGrowth();
    uint64_t reached = 0;
    for (int f = 0; f < kFans; ++f) {
        for (int i = 0; i < kSlotsUsed; ++i)
            reached += countReachable(roots.fans[f]->slots[i]);
    }
    EXPECT_EQ(reached, uint64_t(kFans) * kSlotsUsed);
}

TEST_F(MarkingTest, TaggedValuesMarkOnlyPointerTags)
{
    struct Holder : GCFinalizedObject
    {
        uintptr_t values[8];
        bool gcTrace(GC* gc, size_t) override
        {
            for (uintptr_t value : values)
                gc->markTaggedValue(value);
            return false;
        }
    };
    Roots roots;
    GCRoot root(collector, &roots, sizeof roots);
    auto* holder = new (collector, GC::kContainsPointers | GC::kExactlyTraced) Holder();
    roots.extra = reinterpret_cast<Node*>(holder);
    GCWeakRef* refs[8];
    GCRoot refsRoot(collector, refs, sizeof refs);
    for (uintptr_t tag = 0; tag < 8; ++tag) {
        void* target = collector->alloc(16, 0);
        refs[tag] = collector->weakRefFor(target);
        holder->values[tag] = reinterpret_cast<uintptr_t>(target) | tag;
    }
    holder = nullptr;
    clobberStack();
    collector->collect(false);
    for (uintptr_t tag = 0; tag < 8; ++tag) {
        bool pointerTag = tag == 1 || tag == 2 || tag == 3 || tag == 4 || tag == 7;
        EXPECT_EQ(refs[tag]->target() != nullptr, pointerTag) << "tag " << tag;
    }
}

struct NativeHolder : GCRoot
{
    explicit NativeHolder(GC* collector) : GCRoot(collector) {}
    uint64_t padding[40] = {};
    Node* held = nullptr;
};

TEST_F(MarkingTest, RootEmbeddedInANativeObjectCoversItsWholeBlock)
{
    void* memory = manualAlloc(sizeof(NativeHolder));
    GCHeap::instance()->manualAllocator().noteAllocation(memory, sizeof(NativeHolder));
    auto* holder = new (memory) NativeHolder(collector);
    EXPECT_EQ(holder->start(), memory);
    EXPECT_GE(holder->size(), sizeof(NativeHolder) & ~size_t(7));
    holder->held = newNode(5);
    clobberStack();
    collector->collect(false);
    EXPECT_EQ(countReachable(holder->held), 1u);
    EXPECT_EQ(holder->held->value, 5u);
    holder->~NativeHolder();
    manualFree(memory);
}

TEST_F(MarkingTest, StackWordsKeepObjectsAliveThroughAFullCollection)
{
    Node* volatile local = newNode(77);
    collector->collect(true);
    EXPECT_EQ(countReachable(local), 1u);
    EXPECT_EQ(local->value, 77u);
}

} // namespace
} // namespace gc::testing
