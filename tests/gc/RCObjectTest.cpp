#include "CollectorFixture.h"

#include "gc/GCEventListener.h"
#include "gc/GCObject.h"
#include "gc/GCRoot.h"
#include "gc/RCObject.h"
#include "gc/ZeroCountTable.h"

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace gc::testing {
namespace {

struct Counted : RCObject
{
    explicit Counted(int* destroyed) : destroyed(destroyed) {}
    ~Counted() override
    {
        clearSlot(&child);
        ++*destroyed;
    }
    int* destroyed;
    Counted* child = nullptr;
};

struct Holder : GCObject
{
    Counted* slot = nullptr;
};

class RCObjectTest : public CollectorFixture
{
protected:
    Counted* make() { return new (collector) Counted(&destroyed); }

    // Stores through the counting barrier of a collected container.
    void store(Holder* holder, Counted* value) { GC::writeBarrierRC(collector, holder, &holder->slot, value); }

    int destroyed = 0;
};

TEST_F(RCObjectTest, NewObjectStartsAtZeroInTheTable)
{
    Counted* object = make();
    EXPECT_EQ(object->refCount(), 0u);
    EXPECT_TRUE(object->inZeroCountTable());
    EXPECT_FALSE(object->isSticky());
}

TEST_F(RCObjectTest, UnstoredObjectIsReapedUnlessAStackOrScratchWordPointsIntoIt)
{
    Counted* volatile onStack = make();
    GC::ScratchMark mark;
    auto** scratch = static_cast<Counted**>(collector->scratchPush(sizeof(Counted*), mark));
    Counted* inScratch = make();
    // An interior pointer pins as well.
    *reinterpret_cast<char**>(scratch) = reinterpret_cast<char*>(inScratch) + 12;
    inScratch = nullptr;
    collector->zeroCountTable().reap(true);
    EXPECT_EQ(destroyed, 0);
    EXPECT_TRUE(onStack->inZeroCountTable());
    EXPECT_FALSE(onStack->isPinned());

    *scratch = nullptr;
    collector->scratchPopTo(mark);
    collector->zeroCountTable().reap(false);
    EXPECT_EQ(destroyed, 2);
    static_cast<void>(onStack);
}

// The pin scan reads words in groups: a tagged pointer among words outside the heap pins its
// object at every position of a group and of the range's tail.
TEST_F(RCObjectTest, ATaggedScratchWordPinsAtEveryPositionAmongNonHeapWords)
{
    constexpr int kWords = 9;
    GC::ScratchMark mark;
    auto* scratch = static_cast<uintptr_t*>(collector->scratchPush(kWords * sizeof(uintptr_t), mark));
    for (int position = 0; position < kWords; ++position) {
        for (int i = 0; i < kWords; ++i)
            scratch[i] = uintptr_t(i) * 8 + 6;
        scratch[position] = reinterpret_cast<uintptr_t>(make()) | 5;
        collector->zeroCountTable().reap(false);
        EXPECT_EQ(destroyed, position) << position;
        scratch[position] = 0;
        collector->zeroCountTable().reap(false);
        EXPECT_EQ(destroyed, position + 1) << position;
    }
    collector->scratchPopTo(mark);
}

TEST_F(RCObjectTest, ObjectLosingItsLastCountedReferenceIsReaped)
{
    Holder* holder = new (collector) Holder();
    store(holder, make());
    EXPECT_EQ(holder->slot->refCount(), 1u);
    EXPECT_FALSE(holder->slot->inZeroCountTable());
    collector->zeroCountTable().reap(false);
    EXPECT_EQ(destroyed, 0);
    RCObject::clearSlot(&holder->slot);
    EXPECT_EQ(holder->slot, nullptr);
    collector->zeroCountTable().reap(false);
    EXPECT_EQ(destroyed, 1);
}

TEST_F(RCObjectTest, ClearedObjectReentersTheTableAndStoringRemovesIt)
{
    Holder* holder = new (collector) Holder();
    Counted* object = make();
    uint32_t entries = collector->zeroCountTable().entryCount();
    store(holder, object);
    EXPECT_FALSE(object->inZeroCountTable());
    RCObject::clearSlot(&holder->slot);
    EXPECT_TRUE(object->inZeroCountTable());
    EXPECT_EQ(object->zeroCountIndex(), entries);
    store(holder, object);
    EXPECT_FALSE(object->inZeroCountTable());
    EXPECT_EQ(object->refCount(), 1u);
}

TEST_F(RCObjectTest, TheTwoHundredFiftyFourthReferenceMakesTheCountSticky)
{
    Counted* object = make();
    for (int i = 0; i < 253; ++i)
        object->incrementRef();
    EXPECT_FALSE(object->isSticky());
    EXPECT_EQ(object->refCount(), 253u);
    object->incrementRef();
    EXPECT_TRUE(object->isSticky());
    uint32_t word = object->compositeWord();
    object->incrementRef();
    object->decrementRef();
    EXPECT_EQ(object->compositeWord(), word);
    for (int i = 0; i < 300; ++i)
        object->decrementRef();
    collector->zeroCountTable().reap(false);
    EXPECT_EQ(destroyed, 0);
}

TEST_F(RCObjectTest, ReapFreesAWholeChainWhoseDestructorsClearTheirFields)
{
    Counted* head = make();
    Counted* tail = head;
    for (int i = 0; i < 1000; ++i) {
        Counted* next = make();
        GC::writeBarrierRC(collector, tail, &tail->child, next);
        tail = next;
    }
    head = tail = nullptr;
    collector->zeroCountTable().reap(false);
    EXPECT_EQ(destroyed, 1001);
}

// Notes every reaped object together with how many destructors had run when it was named.
struct ReapWatcher : GCEventListener
{
    ReapWatcher(GC* collector, const int* destroyed) : GCEventListener(collector), destroyed(destroyed) {}
    void prereapObject(void* object) override { seen.push_back({object, *destroyed}); }
    const int* destroyed;
    std::vector<std::pair<void*, int>> seen;
};

TEST_F(RCObjectTest, OnlyListenersThatWatchReapedObjectsAreToldOfEach)
{
    const uint32_t before = collector->reapedObjectListeners();
    GCEventListener indifferent(collector);
    auto watcher = std::make_unique<ReapWatcher>(collector, &destroyed);
    EXPECT_EQ(collector->reapedObjectListeners(), before + 2);
    void* first = make();
    void* second = make();
    collector->zeroCountTable().reap(false);
    // Each object is named before its own destructor runs, the last entered first.
    ASSERT_EQ(watcher->seen.size(), 2u);
    EXPECT_EQ(watcher->seen[0], std::make_pair(second, 0));
    EXPECT_EQ(watcher->seen[1], std::make_pair(first, 1));
    EXPECT_EQ(destroyed, 2);
    EXPECT_FALSE(indifferent.seesReapedObjects());
    EXPECT_EQ(collector->reapedObjectListeners(), before + 1);
    make();
    collector->zeroCountTable().reap(false);
    EXPECT_EQ(watcher->seen.size(), 3u);
    watcher.reset();
    EXPECT_EQ(collector->reapedObjectListeners(), before);
}

// A container that drops its children's counts as containers of script values do: during a reap
// the counts are lowered a few drops later.
struct Fan : RCObject
{
    explicit Fan(int* destroyed) : destroyed(destroyed) {}
    ~Fan() override
    {
        for (RCObject*& child : children) {
            if (child)
                child->dropRef();
            child = nullptr;
        }
        ++*destroyed;
    }
    int* destroyed;
    RCObject* children[40] = {};
};

TEST_F(RCObjectTest, CountsDroppedDuringAReapLetTheirObjectsDieInItUnlessHeldOrPinned)
{
    // Two levels of fans, more children than drops wait at once, one child also held by a
    // collected container and one pinned by a scratch word. Fewer objects than a table block
    // holds, so that no reap runs while they are made.
    GC::ScratchMark mark;
    auto** scratch = static_cast<RCObject**>(collector->scratchPush(sizeof(RCObject*), mark));
    Holder* holder = new (collector) Holder();
    Fan* root = new (collector) Fan(&destroyed);
    int made = 1;
    for (int i = 0; i < 10; ++i) {
        Fan* fan = new (collector) Fan(&destroyed);
        ++made;
        for (int j = 0; j < 40; ++j, ++made) {
            Counted* leaf = make();
            if (i == 7 && j == 3)
                store(holder, leaf);
            if (i == 6 && j == 39)
                *scratch = leaf;
            GC::writeBarrierRC(collector, fan, &fan->children[j], leaf);
        }
        GC::writeBarrierRC(collector, root, &root->children[i], fan);
    }
    root = nullptr;
    ZeroCountTable& table = collector->zeroCountTable();
    table.reap(false);
    EXPECT_EQ(destroyed, made - 2);
    EXPECT_EQ(holder->slot->refCount(), 1u);
    EXPECT_EQ(table.entryCount(), 1u);
    EXPECT_TRUE(static_cast<Counted*>(*scratch)->inZeroCountTable());
    EXPECT_EQ(ZeroCountTable::delayedDrops(), nullptr);

    // Outside a reap a drop lowers the count at once.
    RCObject::clearSlot(&holder->slot);
    *scratch = nullptr;
    collector->scratchPopTo(mark);
    table.reap(false);
    EXPECT_EQ(destroyed, made);
    Counted* held = make();
    store(holder, held);
    held->dropRef();
    holder->slot = nullptr;
    EXPECT_EQ(held->refCount(), 0u);
    EXPECT_TRUE(held->inZeroCountTable());
}

// A pin holds for one reap: a counted object that a reap found through a scratch word is freed by a
// later reap that drops its last count once nothing points to it.
TEST_F(RCObjectTest, APinFoundWhileCountedEndsWithItsReap)
{
    GC::ScratchMark mark;
    auto** scratch = static_cast<Counted**>(collector->scratchPush(sizeof(Counted*), mark));
    Holder* holder = new (collector) Holder();
    Counted* parent = make();
    store(holder, parent);
    Counted* child = make();
    GC::writeBarrierRC(collector, parent, &parent->child, child);
    *scratch = child;
    make();
    ZeroCountTable& table = collector->zeroCountTable();
    table.reap(false);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(child->refCount(), 1u);
    EXPECT_FALSE(child->isPinned());

    *scratch = nullptr;
    collector->scratchPopTo(mark);
    RCObject::clearSlot(&holder->slot);
    table.reap(false);
    EXPECT_EQ(destroyed, 3);
    EXPECT_TRUE(table.empty());
}

TEST_F(RCObjectTest, UnmarkedObjectReachingZeroDuringASweepIsNotEntered)
{
    struct Roots { Holder* holder = nullptr; } roots;
    GCRoot root(collector, &roots, sizeof roots);
    roots.holder = new (collector) Holder();
    store(roots.holder, make());
    Counted* dead = make();
    struct Clearing : GCFinalizedObject
    {
        ~Clearing() override { RCObject::clearSlot(&slot); }
        Counted* slot = nullptr;
    };
    auto* clearing = new (collector) Clearing();
    GC::writeBarrierRC(collector, clearing, &clearing->slot, dead);
    dead = nullptr;
    clearing = nullptr;
    clobberStack();
    collector->collect(false);
    // The dying holder's destructor dropped the count of an unmarked object to zero: it was left
    // out of the table and died with the sweep.
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(roots.holder->slot->refCount(), 1u);
}

TEST_F(RCObjectTest, NeedingASecondTableBlockReapsFirst)
{
    // The policy grants one block per reap: the 513th entry finds the first block full.
    for (int i = 0; i < 600; ++i)
        make();
    EXPECT_GE(destroyed, 500);
    EXPECT_LT(collector->zeroCountTable().entryCount(), 600u);
}

TEST_F(RCObjectTest, EntriesFollowTheTableAcrossBlocksAndReapsThatKeepPinnedObjects)
{
    ZeroCountTable& table = collector->zeroCountTable();
    // Past two blocks, so that two reaps move pinned entries into a fresh area on the way.
    constexpr int kObjects = 1300;
    GC::ScratchMark mark;
    auto** pinned = static_cast<Counted**>(collector->scratchPush(kObjects * sizeof(Counted*), mark));
    for (int i = 0; i < kObjects; ++i) {
        pinned[i] = make();
        ASSERT_TRUE(pinned[i]->inZeroCountTable()) << i;
        ASSERT_EQ(pinned[i]->zeroCountIndex(), table.entryCount() - 1) << i;
    }
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(table.entryCount(), uint32_t(kObjects));

    // Every third object is stored (leaving the table from wherever the reaps put it) and then
    // cleared again, entering at the end; every other object stays stored.
    Holder* holders[kObjects / 3 + 1] = {};
    int stored = 0;
    for (int i = 0; i < kObjects; i += 3) {
        Holder* holder = holders[i / 3] = new (collector) Holder();
        store(holder, pinned[i]);
        ASSERT_FALSE(pinned[i]->inZeroCountTable()) << i;
        if (i % 2) {
            RCObject::clearSlot(&holder->slot);
            ASSERT_EQ(pinned[i]->zeroCountIndex(), table.entryCount() - 1) << i;
        } else {
            ++stored;
        }
    }
    std::memset(pinned, 0, kObjects * sizeof(Counted*));
    collector->scratchPopTo(mark);
    table.reap(false);
    EXPECT_EQ(destroyed, kObjects - stored);
    EXPECT_TRUE(table.empty());
    for (int i = 0; i < kObjects; i += 6)
        EXPECT_EQ(holders[i / 3]->slot->refCount(), 1u) << i;
    // A new object starts a table that reaps cleared.
    EXPECT_EQ(make()->zeroCountIndex(), 0u);
}

TEST_F(RCObjectTest, ReferenceCountingOffKeepsObjectsOutOfTheTable)
{
    delete scope;
    delete collector;
    CollectorSettings settings;
    settings.referenceCounting = false;
    collector = new GC(GCHeap::instance(), settings);
    scope = new GCEnterScope(collector);
    Counted* object = make();
    EXPECT_FALSE(object->inZeroCountTable());
    collector->zeroCountTable().reap(false);
    EXPECT_EQ(destroyed, 0);
}

} // namespace
} // namespace gc::testing
