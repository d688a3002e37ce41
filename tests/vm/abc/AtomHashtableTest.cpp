// The atom table: growth, deleted markers, iteration order and the not-enumerable mark.

#include "AbcTestSupport.h"

#include "vm/abc/AtomHashtable.h"
#include "vm/abc/AtomHashtableObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"

#include "gc/GCBlockHeader.h"
#include "gc/GCObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>

namespace abctest {
namespace {

using vm::Atom;
using vm::AtomHashtable;
using vm::AtomHashtableObject;

// The table lives inside a collected owner, as in every real use.
struct Owner : public gc::GCObject {
    AtomHashtable table;
};

// An owner with room for its table's entries in its own allocation, as small plain objects have.
struct AreaOwner : public gc::GCObject {
    AtomHashtable table;
    Atom area[AtomHashtable::kLargestInlineWords];
};

class AtomHashtableTest : public AbcTest {
protected:
    AtomHashtable& make(int32_t size, bool mark = false)
    {
        owner = new (collector) Owner();
        owner->table.initialize(collector, size, mark);
        return owner->table;
    }
    Atom str(const char* text) { return core->internConstantString(text)->toAtom(); }
    Atom num(int64_t value) { return vm::integerAtom(value); }

    Owner* owner = nullptr;
};

TEST_F(AtomHashtableTest, GrowsAtEightyPercentFromTwoEntries)
{
    for (int32_t size : {0, 1, 2}) {
        AtomHashtable& table = make(size);
        EXPECT_EQ(table.capacity(), 2u) << size;
        table.add(num(1), str("one"));
        EXPECT_EQ(table.capacity(), 4u) << size;
        table.destroy();
    }
    AtomHashtable& table = make(4);
    table.add(num(1), str("one"));
    table.add(num(2), str("two"));
    EXPECT_EQ(table.capacity(), 4u);
    table.add(num(3), str("three"));
    EXPECT_EQ(table.capacity(), 8u);
    EXPECT_EQ(table.get(num(2)), str("two"));
    EXPECT_EQ(table.get(num(9)), vm::kUndefinedAtom);
    table.destroy();
}

TEST_F(AtomHashtableTest, DeletedMarkersAreRebuiltAtTheSameSize)
{
    AtomHashtable& table = make(8);
    for (int i = 0; i < 5; ++i)
        table.add(num(i), num(i * 10));
    uint32_t full = table.capacity();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(table.remove(num(i)), num(i * 10));
    EXPECT_TRUE(table.hasDeletedMarkers());
    EXPECT_EQ(table.count(), 5);
    EXPECT_EQ(table.remove(num(0)), vm::kUndefinedAtom);
    // The next insertion finds the table full of markers and rebuilds it at the same size.
    table.add(str("k"), num(1));
    EXPECT_EQ(table.capacity(), full);
    EXPECT_FALSE(table.hasDeletedMarkers());
    EXPECT_EQ(table.count(), 1);
    EXPECT_EQ(table.get(str("k")), num(1));
    table.destroy();

    // Removing a key and adding it again takes a fresh slot and counts it again.
    AtomHashtable& roomy = make(64);
    roomy.add(str("k"), num(1));
    roomy.remove(str("k"));
    roomy.add(str("k"), num(2));
    EXPECT_EQ(roomy.count(), 2);
    EXPECT_EQ(roomy.get(str("k")), num(2));
    roomy.destroy();
}

TEST_F(AtomHashtableTest, IntegerKeysAreEnumeratedFirst)
{
    AtomHashtable& table = make(8);
    table.add(str("b"), num(1));
    table.add(num(2), num(2));
    table.add(str("a"), num(3));
    table.add(num(1), num(4));
    std::vector<Atom> keys;
    for (int32_t i = table.nextIndex(0); i; i = table.nextIndex(i))
        keys.push_back(table.keyAt(i));
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(std::set<Atom>(keys.begin(), keys.begin() + 2), (std::set<Atom> {num(1), num(2)}));
    EXPECT_EQ(std::set<Atom>(keys.begin() + 2, keys.end()), (std::set<Atom> {str("a"), str("b")}));
    EXPECT_TRUE(table.hasIterationWords());
    EXPECT_EQ(table.valueAt(3), table.get(table.keyAt(3)));
    EXPECT_EQ(table.keyAt(9), vm::kNullStringAtom);
    EXPECT_EQ(table.valueAt(9), vm::kUndefinedAtom);
    table.removeAt(1);
    EXPECT_EQ(table.nextIndex(3), 0);
    table.destroy();

    // Integer keys that come after many names, one by one and in pairs, still come first.
    for (bool pairs : {false, true}) {
        AtomHashtable& mixed = make(4);
        // On the stack, where the reap of the zero-count table sees the names before they are stored.
        Atom entries[18];
        for (int32_t i = 0; i < 12; ++i)
            entries[i] = str(("n" + std::to_string(i)).c_str());
        for (int32_t i = 0; i < 6; ++i)
            entries[12 + i] = num(i);
        for (Atom key : entries) {
            Atom pair[2] = {key, num(0)};
            if (pairs)
                mixed.addPairs(pair, 1);
            else
                mixed.add(key, num(0));
        }
        std::vector<Atom> order;
        for (uint32_t p = mixed.nextPosition(AtomHashtable::kEndPosition); p != AtomHashtable::kEndPosition;
             p = mixed.nextPosition(p)) {
            Atom key, value;
            bool enumerable;
            mixed.entryAtPosition(p, key, value, enumerable);
            order.push_back(key);
        }
        ASSERT_EQ(order.size(), std::size(entries)) << pairs;
        for (size_t i = 0; i < order.size(); ++i)
            EXPECT_EQ(vm::atomKind(order[i]) == vm::kIntegerTag, i < 6) << pairs << " " << i;
        mixed.destroy();
    }
}

// An iteration by index that stops before the end leaves its place in the storage; the storage is
// released with it (by destroy or by its destructor when its owner dies) without reading that place as
// a counted value.
TEST_F(AtomHashtableTest, ATableLeftInTheMiddleOfAnIterationIsReleasedSafely)
{
    for (bool integerKeys : {false, true}) {
        for (int32_t stop = 1; stop <= 12; ++stop) {
            AtomHashtable& table = make(16);
            vm::String* value = core->newStringLatin1("held");
            for (int32_t i = 0; i < 12; ++i)
                table.add(integerKeys ? num(i) : str(("k" + std::to_string(i)).c_str()), value->toAtom());
            int32_t index = 0;
            for (int32_t n = 0; n < stop; ++n)
                index = table.nextIndex(index);
            ASSERT_EQ(index, stop);
            EXPECT_EQ(table.valueAt(stop), value->toAtom());
            table.destroy();
            EXPECT_EQ(value->refCount(), 0u) << stop;
        }
    }
}

TEST_F(AtomHashtableTest, NotEnumerableMark)
{
    AtomHashtable& table = make(8, true);
    table.add(str("hidden"), num(1));
    table.add(str("shown"), num(2));
    table.setEnumerable(str("hidden"), false);
    EXPECT_FALSE(table.isEnumerable(str("hidden")));
    EXPECT_TRUE(table.isEnumerable(str("shown")));
    EXPECT_TRUE(table.containsKey(str("hidden")));
    int listed = 0;
    for (int32_t i = table.nextIndex(0); i; i = table.nextIndex(i)) {
        EXPECT_EQ(table.keyAt(i), str("shown"));
        ++listed;
    }
    EXPECT_EQ(listed, 1);
    // A marked key is put again with its mark and still removed by name.
    table.add(str("hidden"), num(3));
    EXPECT_FALSE(table.isEnumerable(str("hidden")));
    EXPECT_EQ(table.remove(str("hidden")), num(3));
    EXPECT_FALSE(table.containsKey(str("hidden")));
    table.destroy();
}

TEST_F(AtomHashtableTest, ManyKeysSurviveGrowthAndACollection)
{
    AtomHashtable& table = make(0);
    for (int i = 0; i < 500; ++i)
        table.add(core->internInt(i)->toAtom(), num(i));
    collector->collect();
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(table.get(core->internInt(i)->toAtom()), num(i)) << i;
    EXPECT_EQ(table.capacity(), 1024u);
    table.destroy();
}

// addPairs is add pair by pair: the same entries in the same places (so the same enumeration
// order), the same growth and the same counts, a replaced value's dropped, whether the table has
// room for every pair, must grow on the way, or is being marked.
TEST_F(AtomHashtableTest, AddPairsLeavesWhatAddingOneByOneLeaves)
{
    constexpr int32_t kPairs = 40;
    struct Case {
        const char* name;
        int32_t size;
        bool marking;
    };
    const Case cases[] = {
        {"room", AtomHashtable::sizeFor(kPairs), false},
        {"grows", 4, false},
        {"marking", AtomHashtable::sizeFor(kPairs), true},
    };
    for (const Case& c : cases) {
        // On the stack, where the reap of the zero-count table sees them.
        Atom pairs[2 * kPairs];
        for (int32_t i = 0; i < kPairs; ++i) {
            std::string name = "k" + std::to_string(i);
            // Every seventh key repeats the one three before it; every third is an integer.
            pairs[2 * i] = i % 7 == 6 ? pairs[2 * (i - 3)] : i % 3 == 0 ? num(i) : core->internStringLatin1(name.c_str())->toAtom();
            std::string value = "v" + std::to_string(i);
            pairs[2 * i + 1] = core->newStringLatin1(value.c_str())->toAtom();
        }
        auto* one = new (collector) Owner();
        auto* all = new (collector) Owner();
        one->table.initialize(collector, c.size, true);
        all->table.initialize(collector, c.size, true);
        if (c.marking) {
            collector->collect(true, true);
            collector->collectionWork();
            if (!collector->marking())
                continue;
        }
        for (int32_t i = 0; i < kPairs; ++i)
            one->table.add(pairs[2 * i], pairs[2 * i + 1]);
        all->table.addPairs(pairs, kPairs);
        EXPECT_EQ(all->table.count(), one->table.count()) << c.name;
        EXPECT_EQ(all->table.capacity(), one->table.capacity()) << c.name;
        int32_t i = one->table.nextIndex(0);
        int32_t j = all->table.nextIndex(0);
        for (; i && j; i = one->table.nextIndex(i), j = all->table.nextIndex(j)) {
            EXPECT_EQ(all->table.keyAt(j), one->table.keyAt(i)) << c.name;
            EXPECT_EQ(all->table.valueAt(j), one->table.valueAt(i)) << c.name;
        }
        EXPECT_EQ(i, j) << c.name;
        for (int32_t n = 0; n < kPairs; ++n) {
            bool held = one->table.get(pairs[2 * n]) == pairs[2 * n + 1];
            auto* value = static_cast<vm::String*>(vm::atomPointer(pairs[2 * n + 1]));
            EXPECT_EQ(value->refCount(), held ? 2u : 0u) << c.name << " " << n;
        }
        collector->collect(true, true);
        one->table.destroy();
        all->table.destroy();
    }
}

// A table kept in its owner's allocation answers, grows, iterates and counts as one with a storage of
// its own; it leaves the area empty when it moves out (on growing, and on the first iteration by
// index), and its owner's release of the area drops the counts it holds.
TEST_F(AtomHashtableTest, ATableInItsOwnersAllocationBehavesAsOneWithItsOwnStorage)
{
    ASSERT_EQ(AtomHashtable::inlineBytesFor(AtomHashtable::sizeFor(5)), 8 * AtomHashtable::kLargestInlineWords);
    ASSERT_EQ(AtomHashtable::inlineBytesFor(AtomHashtable::sizeFor(7)), 0u);
    enum Step { kAdd, kAddAll, kAddPairs, kRemove, kIterate };
    struct Case {
        const char* name;
        int32_t entries;
        std::vector<Step> steps;
        bool movesOut;
    };
    const Case cases[] = {
        {"filled in place", 5, {kAddPairs}, false},
        {"added one by one", 5, {kAdd, kRemove}, false},
        {"grown out", 2, {kAddPairs, kAddAll}, true},
        {"iterated out", 5, {kAdd, kIterate}, true},
    };
    for (const Case& c : cases) {
        std::vector<vm::String*> values;
        Atom pairs[2 * 6];
        for (int32_t i = 0; i < 6; ++i) {
            pairs[2 * i] = i % 2 ? num(i) : str(("k" + std::to_string(i)).c_str());
            values.push_back(core->newStringLatin1(("v" + std::to_string(i)).c_str()));
            pairs[2 * i + 1] = values.back()->toAtom();
        }
        auto* own = new (collector) Owner();
        auto* held = new (collector) AreaOwner();
        own->table.initialize(collector, AtomHashtable::sizeFor(c.entries), true);
        held->table.initializeInline(held, held->area, AtomHashtable::sizeFor(c.entries), true);
        for (Step step : c.steps) {
            for (AtomHashtable* table : {&own->table, &held->table}) {
                switch (step) {
                case kAdd:
                case kAddAll:
                    for (int32_t i = 0; i < (step == kAdd ? c.entries : 6); ++i)
                        table->add(pairs[2 * i], pairs[2 * i + 1]);
                    break;
                case kAddPairs:
                    table->addPairs(pairs, c.entries);
                    break;
                case kRemove:
                    table->remove(pairs[0]);
                    break;
                case kIterate:
                    table->nextIndex(0);
                    break;
                }
            }
        }
        EXPECT_EQ(held->table.count(), own->table.count()) << c.name;
        EXPECT_EQ(held->table.capacity(), own->table.capacity()) << c.name;
        for (uint32_t p = held->table.nextPosition(AtomHashtable::kEndPosition), q = own->table.nextPosition(AtomHashtable::kEndPosition);;
             p = held->table.nextPosition(p), q = own->table.nextPosition(q)) {
            ASSERT_EQ(p, q) << c.name;
            if (p == AtomHashtable::kEndPosition)
                break;
            Atom key, value, ownKey, ownValue;
            bool enumerable, ownEnumerable;
            held->table.entryAtPosition(p, key, value, enumerable);
            own->table.entryAtPosition(q, ownKey, ownValue, ownEnumerable);
            EXPECT_EQ(key, ownKey) << c.name;
            EXPECT_EQ(value, ownValue) << c.name;
        }
        bool areaEmpty = std::all_of(std::begin(held->area), std::end(held->area), [](Atom word) {
            return word == 0 || word == vm::kUndefinedAtom || vm::atomKind(word) == vm::kIntegerTag;
        });
        EXPECT_EQ(areaEmpty, c.movesOut) << c.name;
        auto expectCounts = [&](uint32_t whileStored, const char* when) {
            for (size_t i = 0; i < values.size(); ++i) {
                bool stored = own->table.get(pairs[2 * i]) == pairs[2 * i + 1];
                EXPECT_EQ(values[i]->refCount(), stored ? whileStored : 0u) << c.name << " " << when << " " << i;
            }
        };
        expectCounts(2, "held by both");
        // The owner's destructor releases the area: the entries there, none that moved out.
        AtomHashtable::releaseInlineArea(held->area, AtomHashtable::inlineBytesFor(AtomHashtable::sizeFor(c.entries)));
        expectCounts(c.movesOut ? 2 : 1, "area released");
        if (c.movesOut) {
            held->table.destroy();
            expectCounts(1, "moved table destroyed");
        }
        own->table.destroy();
    }
}

// Stores into a table in its owner's allocation requeue the owner while marking, as stores into a
// storage requeue the storage: one by one and all pairs at once.
TEST_F(AtomHashtableTest, StoresIntoATableInItsOwnerRequeueTheMarkedOwner)
{
    auto* held = new (collector) AreaOwner();
    held->table.initializeInline(held, held->area, AtomHashtable::sizeFor(4), true);
    collector->collect(true, true);
    collector->collectionWork();
    if (!collector->marking())
        GTEST_SKIP() << "needs marking held open between allocations";
    auto markOf = [](const void* object) { return *gc::markByteOf(object) & 3; };
    auto setMarked = [](const void* object) {
        uint8_t* byte = gc::markByteOf(object);
        *byte = static_cast<uint8_t>((*byte & ~3) | gc::kMarked);
    };
    Atom value = core->newStringLatin1("v")->toAtom();
    Atom pairs[4] = {str("a"), value, str("b"), value};
    setMarked(held);
    held->table.add(str("c"), value);
    EXPECT_EQ(markOf(held), gc::kQueued);
    setMarked(held);
    held->table.addPairs(pairs, 2);
    EXPECT_EQ(markOf(held), gc::kQueued);
    while (collector->marking())
        collector->collectionWork();
    EXPECT_EQ(held->table.get(str("b")), value);
    held->table.destroy();
}

TEST_F(AtomHashtableTest, HoldersStrongAndWeak)
{
    Atom key = str("k");
    Atom object = reinterpret_cast<Atom>(collector->alloc(32, gc::GC::kZero)) | vm::kObjectTag;

    AtomHashtableObject* plain = AtomHashtableObject::create(collector, AtomHashtableObject::kStrong, 2);
    plain->add(key, num(5));
    EXPECT_EQ(plain->get(key), num(5));
    EXPECT_TRUE(plain->contains(key));
    EXPECT_FALSE(plain->weakKeys());
    EXPECT_FALSE(plain->weakValues());
    EXPECT_EQ(plain->remove(key), num(5));
    EXPECT_FALSE(plain->contains(key));

    AtomHashtableObject* weakKeys = AtomHashtableObject::create(collector, AtomHashtableObject::kWeakKeys, 2);
    weakKeys->add(object, num(1));
    weakKeys->add(num(3), num(2));
    EXPECT_TRUE(weakKeys->weakKeys());
    EXPECT_EQ(weakKeys->get(object), num(1));
    EXPECT_TRUE(weakKeys->contains(object));
    // Integers are kept as they are; objects through their weak reference.
    EXPECT_EQ(weakKeys->table().get(num(3)), num(2));
    EXPECT_EQ(weakKeys->table().get(object), vm::kUndefinedAtom);
    int seen = 0;
    for (int32_t i = weakKeys->nextIndex(0); i; i = weakKeys->nextIndex(i)) {
        Atom k = weakKeys->keyAt(i);
        EXPECT_TRUE(k == object || k == num(3));
        ++seen;
    }
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(weakKeys->remove(object), num(1));

    AtomHashtableObject* weakValues = AtomHashtableObject::create(collector, AtomHashtableObject::kWeakValues, 2);
    weakValues->add(key, object);
    EXPECT_TRUE(weakValues->weakValues());
    EXPECT_EQ(weakValues->get(key), object);
    EXPECT_NE(weakValues->table().get(key), object);
    EXPECT_GE(weakValues->size(), sizeof(AtomHashtableObject) + 32);
}

} // namespace
} // namespace abctest
