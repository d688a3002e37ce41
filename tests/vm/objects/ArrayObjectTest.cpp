#include "abc/AbcTestSupport.h"

#include "TestbuiltinBlock.h"

#include "vm/abc/BlockNatives.h"
#include "vm/core/String.h"
#include "vm/abc/PoolObject.h"
#include "vm/core/Exception.h"
#include "vm/core/TryFrame.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ArraySort.h"
#include "vm/objects/ArrayStatics.h"
#include "vm/types/CoreTypes.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/VTable.h"

#include "gc/GCBlockHeader.h"
#include "gc/GCRoot.h"

#include <functional>
#include <memory>

#include <string>
#include <vector>

using namespace vm;

namespace {

// The test builtin block with Array laid out for ArrayObject.
class ArrayObjectTest : public abctest::AbcTest {
protected:
    void SetUp() override
    {
        AbcTest::SetUp();
        root = std::make_unique<gc::GCRoot>(collector, rooted, sizeof rooted);
        rooted[0] = domain;
        for (const NativeClassEntry* e = TestbuiltinBlock::nativeClasses; e->classId != -1; ++e)
            classes.push_back(*e);
        NativeClassEntry arrayEntry {};
        arrayEntry.classId = int32_t(TestbuiltinBlock::ClassId::Array);
        arrayEntry.instanceSize = uint16_t(sizeof(ArrayObject));
        arrayEntry.instanceSlotOffset = uint16_t(sizeof(ArrayObject));
        classes.push_back(arrayEntry);
        NativeClassEntry end {};
        end.classId = -1;
        classes.push_back(end);
        BlockNatives natives(core, TestbuiltinBlock::versionedUris, &TestbuiltinBlock::descriptor,
                             TestbuiltinBlock::methodCount, TestbuiltinBlock::classCount);
        natives.fillClasses(classes.data());
        natives.fillMethods(TestbuiltinBlock::nativeMethods);
        PoolObject* pool = nullptr;
        ASSERT_EQ(errorOf([&] { pool = natives.parse(domain); }), 0);
        rooted[1] = pool;
        toplevel = Toplevel::create(core, nullptr);
        rooted[2] = toplevel;
        Traits* arrayTraits = core->types->builtin(kBuiltinArray);
        arrayTraits->resolve(true);
        vtable = VTable::create(arrayTraits, nullptr, toplevel);
        rooted[3] = vtable;
        Traits* classTraits = pool->classAt(uint32_t(TestbuiltinBlock::ClassId::Array));
        classTraits->resolve(true);
        VTable* classVTable = VTable::create(classTraits, nullptr, toplevel);
        rooted[4] = classVTable;
        classVTable->setInstanceVTable(vtable);
        arrayClass = static_cast<ArrayClass*>(ArrayClass::create(classVTable, nullptr));
        rooted[5] = arrayClass;
        toplevel->recordBuiltinClass(kClassArray, arrayClass);
    }
    void TearDown() override
    {
        root.reset();
        AbcTest::TearDown();
    }

    ArrayObject* array()
    {
        void* memory = VMObject::allocate(collector, sizeof(ArrayObject), vtable->traits());
        return ::new (memory) ArrayObject(vtable, nullptr, 0);
    }
    ArrayObject* array(std::initializer_list<Atom> values)
    {
        void* memory = VMObject::allocate(collector, sizeof(ArrayObject), vtable->traits());
        return ::new (memory) ArrayObject(vtable, nullptr, values.begin(), uint32_t(values.size()));
    }
    Atom n(int32_t v) { return core->intToAtom(v); }
    std::string show(ArrayObject* a)
    {
        std::string out;
        for (uint32_t i = 0; i < a->getLength(); ++i) {
            if (i)
                out += ",";
            if (!a->hasUintProperty(i)) {
                out += "_";
                continue;
            }
            String* t = core->atomToString(a->getUintProperty(i));
            for (int32_t k = 0; k < t->length(); ++k)
                out += char(t->charAt(k));
        }
        return out;
    }

    std::vector<NativeClassEntry> classes;
    Toplevel* toplevel = nullptr;
    VTable* vtable = nullptr;
    ArrayClass* arrayClass = nullptr;
    // Fixture members are not scanned: what they point to is kept through this root.
    void* rooted[6] = {};
    std::unique_ptr<gc::GCRoot> root;
};

TEST_F(ArrayObjectTest, DensityRuleOfSingleWrites)
{
    ArrayObject* a = array();
    ASSERT_TRUE(a->isDense());
    a->setUintProperty(100, n(1));
    EXPECT_TRUE(a->isDense());
    EXPECT_EQ(a->denseStart(), 100);
    EXPECT_EQ(a->denseCount(), 1u);
    EXPECT_EQ(a->getLength(), 101u);
    a->setUintProperty(0, n(2));
    EXPECT_FALSE(a->isDense());
    EXPECT_EQ(a->getUintProperty(100), n(1));
    EXPECT_EQ(a->getUintProperty(0), n(2));
    EXPECT_EQ(a->getLength(), 101u);

    ArrayObject* even = array();
    for (int32_t i = 0; i <= 78; i += 2)
        even->setUintProperty(uint32_t(i), n(i));
    EXPECT_TRUE(even->isDense());
    EXPECT_EQ(even->denseUsed(), 40u);
    EXPECT_FALSE(even->hasUintProperty(1));

    ArrayObject* prepend = array();
    prepend->setUintProperty(10, n(10));
    prepend->setUintProperty(9, n(9));
    prepend->setUintProperty(8, n(8));
    EXPECT_TRUE(prepend->isDense());
    EXPECT_EQ(show(prepend), "_,_,_,_,_,_,_,_,8,9,10");
}

TEST_F(ArrayObjectTest, LengthRules)
{
    ArrayObject* one = array({n(1)});
    one->setLength(33);
    EXPECT_FALSE(one->isDense());
    EXPECT_EQ(one->getLength(), 33u);
    ArrayObject* other = array({n(1)});
    other->setLength(32);
    EXPECT_TRUE(other->isDense());
    EXPECT_EQ(other->denseCount(), 32u);
    ArrayObject* empty = array();
    empty->setLength(1000);
    EXPECT_TRUE(empty->isDense());
    EXPECT_EQ(empty->denseCount(), 0u);

    ArrayObject* huge = array();
    huge->setUintProperty(4294967295u, n(1));
    EXPECT_EQ(huge->getLength(), 0u);
    EXPECT_EQ(huge->getUintProperty(4294967295u), n(1));
    huge->setUintProperty(4294967294u, n(2));
    EXPECT_EQ(huge->getLength(), 4294967295u);
    EXPECT_FALSE(huge->isDense());
    huge->setLength(5);
    EXPECT_FALSE(huge->hasUintProperty(4294967294u));
    EXPECT_TRUE(huge->hasUintProperty(4294967295u));

    ArrayObject* cut = array({n(1), n(2), n(3)});
    cut->setLength(1);
    EXPECT_EQ(show(cut), "1");
    EXPECT_EQ(cut->denseUsed(), 1u);
}

TEST_F(ArrayObjectTest, DeletingTheLastElementEmptiesTheRun)
{
    ArrayObject* a = array({n(1), n(2)});
    EXPECT_TRUE(a->delUintProperty(0));
    EXPECT_TRUE(a->delUintProperty(1));
    EXPECT_EQ(a->getLength(), 2u);
    EXPECT_EQ(a->denseCount(), 0u);
    EXPECT_EQ(a->denseStart(), 0);
    EXPECT_TRUE(a->isDense());
}

TEST_F(ArrayObjectTest, PushPopUnshiftInsertRemove)
{
    ArrayObject* a = array();
    Atom values[] = {n(1), n(2), n(3)};
    EXPECT_EQ(a->push(values, 3), 3u);
    EXPECT_EQ(a->unshift(values, 2), 5u);
    EXPECT_EQ(show(a), "1,2,1,2,3");
    EXPECT_EQ(a->pop(), n(3));
    a->insertAt(-1, n(9));
    EXPECT_EQ(show(a), "1,2,1,9,2");
    a->insertAt(100, n(7));
    EXPECT_EQ(show(a), "1,2,1,9,2,7");
    EXPECT_EQ(a->removeAt(-2), n(2));
    EXPECT_EQ(a->removeAt(0), n(1));
    EXPECT_EQ(show(a), "2,1,9,7");
    EXPECT_EQ(a->removeAt(10), kUndefinedAtom);
    EXPECT_TRUE(a->isDense());

    ArrayObject* hashed = array({n(1)});
    hashed->setLength(40);
    EXPECT_FALSE(hashed->isDense());
    hashed->push(values, 1);
    EXPECT_EQ(hashed->getLength(), 41u);
    EXPECT_EQ(hashed->pop(), n(1));
    hashed->unshift(values + 1, 1);
    EXPECT_EQ(hashed->getUintProperty(0), n(2));
    EXPECT_EQ(hashed->getUintProperty(1), n(1));
    EXPECT_EQ(hashed->getLength(), 41u);
}

TEST_F(ArrayObjectTest, ElementsPushedAndOverwrittenOneByOneSurviveCollections)
{
    // Counted strings, boxed doubles and plain integers, appended across several storage growths and
    // then overwritten in place: each store keeps the counts and the marking of what it holds.
    ArrayObject* a = array();
    auto value = [&](int32_t i) {
        switch (i % 3) {
        case 0: return n(i);
        case 1: return core->intToString(i)->toAtom();
        default: return core->doubleToAtom(i + 0.5);
        }
    };
    for (int32_t i = 0; i < 300; ++i) {
        Atom v = value(i);
        EXPECT_EQ(a->push(&v, 1), uint32_t(i + 1));
    }
    collector->collect();
    for (int32_t i = 0; i < 300; i += 2)
        a->setUintProperty(uint32_t(i), value(i + 1));
    collector->collect();
    for (int32_t i = 0; i < 300; ++i)
        EXPECT_EQ(core->atomToNumber(a->getUintProperty(uint32_t(i))), core->atomToNumber(value(i % 2 ? i : i + 1)))
            << i;
    EXPECT_TRUE(a->isDense());
    EXPECT_EQ(a->denseUsed(), 300u);
}

TEST_F(ArrayObjectTest, PushAppendsAtTheLengthWhereverTheRunEnds)
{
    // A run that ends before the length gets holes up to it before the pushed value.
    const struct {
        int32_t filled;
        uint32_t length;
        const char* after;
        uint32_t used;
    } cases[] = {
        {0, 0, "7", 1},
        {0, 3, "_,_,_,7", 1},
        {2, 2, "0,1,7", 3},
        {2, 4, "0,1,_,_,7", 3},
    };
    for (const auto& c : cases) {
        ArrayObject* a = array();
        for (int32_t i = 0; i < c.filled; ++i)
            a->setUintProperty(uint32_t(i), n(i));
        a->setLength(c.length);
        Atom seven = n(7);
        EXPECT_EQ(a->push(&seven, 1), c.length + 1);
        EXPECT_EQ(show(a), c.after);
        EXPECT_TRUE(a->isDense());
        EXPECT_EQ(a->denseStart() + a->denseCount(), c.length + 1);
        EXPECT_EQ(a->denseUsed(), c.used);
    }
}

TEST_F(ArrayObjectTest, PopAndReverseShortcutsNeedARunCoveringTheArray)
{
    // A run that ends before the length: element length - 1 is a hole.
    ArrayObject* a = array();
    a->setLength(5);
    a->setUintProperty(1, n(1));
    a->setUintProperty(2, n(2));
    EXPECT_EQ(a->pop(), kUndefinedAtom);
    EXPECT_EQ(a->getLength(), 4u);
    EXPECT_EQ(show(a), "_,1,2,_");
    EXPECT_FALSE(a->tryReverse());

    ArrayObject* full = array({n(1), n(2), n(3)});
    EXPECT_TRUE(full->tryReverse());
    EXPECT_EQ(show(full), "3,2,1");
    EXPECT_EQ(full->pop(), n(1));
}

// The dense entries of a small array made from values, as the words of its own allocation.
const uint64_t* areaEntries(ArrayObject* a)
{
    uint32_t areaAt = (a->traits()->totalSize() + 7) & ~7u;
    return reinterpret_cast<const uint64_t*>(reinterpret_cast<const char*>(a) + areaAt + 16);
}

TEST_F(ArrayObjectTest, ArraysMadeFromFewValuesKeepTheirEntriesInTheirOwnAllocation)
{
    // The entries a storage of its own would hold, and so the same bytes used.
    for (uint32_t count = 0; count <= 9; ++count) {
        Atom values[9];
        for (uint32_t i = 0; i < count; ++i)
            values[i] = n(int32_t(i));
        ArrayObject* inPlace = arrayClass->newArrayFromValues(values, count);
        void* memory = VMObject::allocate(collector, sizeof(ArrayObject), vtable->traits());
        ArrayObject* own = ::new (memory) ArrayObject(vtable, nullptr, values, count);
        EXPECT_EQ(inPlace->denseInOwnAllocation(), count <= 8) << count;
        EXPECT_FALSE(own->denseInOwnAllocation());
        EXPECT_EQ(inPlace->bytesUsed(), own->bytesUsed()) << count;
        EXPECT_EQ(show(inPlace), show(own));
    }
}

TEST_F(ArrayObjectTest, EntriesInTheArraysOwnAllocationBehaveAsInAStorage)
{
    // Each sequence runs on an array made from three values in its own allocation and on one with a
    // storage of its own, each with its own counted strings: the arrays must agree in elements, length,
    // bytes used and the counts of the strings. An array that needed more room moved out, leaving no
    // value in its allocation.
    const struct {
        const char* name;
        std::function<void(ArrayObject*, const Atom*)> step;
        bool staysInPlace;
    } cases[] = {
        {"set", [](ArrayObject* a, const Atom* s) { a->setUintElement(1, s[3]); }, true},
        {"push into room", [](ArrayObject* a, const Atom* s) { a->pushElement(s[3]); }, true},
        {"push past room", [](ArrayObject* a, const Atom* s) { a->push(s + 3, 2); }, false},
        {"pop", [](ArrayObject* a, const Atom*) { a->pop(); }, true},
        {"unshift into room", [](ArrayObject* a, const Atom* s) { a->unshift(s + 3, 1); }, true},
        {"unshift past room", [](ArrayObject* a, const Atom* s) { a->unshift(s + 3, 2); }, false},
        {"insert and remove",
         [](ArrayObject* a, const Atom* s) {
             a->insertAt(1, s[3]);
             a->removeAt(0);
             a->removeAt(-1);
         },
         true},
        {"splice in room",
         [this](ArrayObject* a, const Atom* s) {
             ArrayStatics::splice(arrayClass, a->toAtom(), array({n(1), n(1), s[3], s[4]}));
         },
         true},
        {"splice past room",
         [this](ArrayObject* a, const Atom* s) {
             ArrayStatics::splice(arrayClass, a->toAtom(), array({n(1), n(0), s[3], s[4]}));
         },
         false},
        {"reverse", [](ArrayObject* a, const Atom*) { a->tryReverse(); }, true},
        {"sort",
         [this](ArrayObject* a, const Atom*) { ArrayStatics::sort(arrayClass, a->toAtom(), array()); },
         true},
        {"shift", [](ArrayObject* a, const Atom*) { Atom out; a->tryShift(out); }, true},
        {"delete", [](ArrayObject* a, const Atom*) { a->delUintProperty(1); }, true},
        {"shorter", [](ArrayObject* a, const Atom*) { a->setLength(1); }, true},
        {"emptied", [](ArrayObject* a, const Atom*) { a->setLength(0); }, true},
        {"set past room", [](ArrayObject* a, const Atom* s) { a->setUintProperty(5, s[3]); }, false},
        {"hashed", [](ArrayObject* a, const Atom* s) { a->setUintProperty(100, s[3]); }, true},
        {"concat into room",
         [this](ArrayObject* a, const Atom* s) { a->tryConcat(array({s[3]})); }, true},
        {"concat past room",
         [this](ArrayObject* a, const Atom* s) { a->tryConcat(array({s[3], s[4]})); }, false},
        {"slice of it",
         [this](ArrayObject* a, const Atom* s) {
             ArrayObject* part = ArrayObject::fromAtom(ArrayStatics::slice(arrayClass, a->toAtom(), 0, 2));
             a->setUintElement(2, part->getUintProperty(1));
             part->setUintElement(0, s[4]);
         },
         true},
    };
    const char* texts[] = {"c", "a", "b", "x", "y"};
    for (const auto& c : cases) {
        Atom strings[2][5];
        ArrayObject* keepers[2];
        for (int run = 0; run < 2; ++run) {
            for (int k = 0; k < 5; ++k)
                strings[run][k] = core->newStringLatin1(texts[k])->toAtom();
            // A count of one for each string beside the arrays', so that none is freed on the way.
            keepers[run] = array();
            keepers[run]->push(strings[run], 5);
        }
        ArrayObject* inPlace = arrayClass->newArrayFromValues(strings[0], 3);
        ArrayObject* own = array({strings[1][0], strings[1][1], strings[1][2]});
        ASSERT_TRUE(inPlace->denseInOwnAllocation());
        c.step(inPlace, strings[0]);
        c.step(own, strings[1]);
        collector->collect();
        EXPECT_EQ(inPlace->denseInOwnAllocation(), c.staysInPlace) << c.name;
        EXPECT_EQ(show(inPlace), show(own)) << c.name;
        EXPECT_EQ(inPlace->getLength(), own->getLength()) << c.name;
        EXPECT_EQ(inPlace->isDense(), own->isDense()) << c.name;
        EXPECT_EQ(inPlace->bytesUsed(), own->bytesUsed()) << c.name;
        for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(static_cast<String*>(atomPointer(strings[0][k]))->refCount(),
                      static_cast<String*>(atomPointer(strings[1][k]))->refCount())
                << c.name << " " << texts[k];
        }
        if (!c.staysInPlace) {
            const uint64_t* area = areaEntries(inPlace);
            for (uint32_t i = 0; i < 4; ++i)
                EXPECT_EQ(area[i], 0u) << c.name << " " << i;
        }
    }
}

// A store over an entry queues the marked array again; an append into spare room marks only the
// value, so that the array is not traced once more.
TEST_F(ArrayObjectTest, StoresIntoTheArraysOwnAllocationWhileMarkingKeepTheirValuesReached)
{
    Atom values[3] = {n(1), n(2), n(3)};
    ArrayObject* a = arrayClass->newArrayFromValues(values, 3);
    collector->collect(true, true);
    collector->collectionWork();
    if (!collector->marking())
        GTEST_SKIP() << "needs marking held open between allocations";
    auto markOf = [](const void* object) { return *gc::markByteOf(object) & 3; };
    auto setMarked = [](const void* object) {
        uint8_t* byte = gc::markByteOf(object);
        *byte = static_cast<uint8_t>((*byte & ~3) | gc::kMarked);
    };
    Atom stored[3] = {core->newStringLatin1("set")->toAtom(), core->newStringLatin1("pushed")->toAtom(),
                      core->newStringLatin1("inserted")->toAtom()};
    setMarked(a);
    a->setUintElement(0, stored[0]);
    EXPECT_EQ(markOf(a), gc::kQueued);
    a->pop();
    setMarked(a);
    a->pushElement(stored[1]);
    EXPECT_EQ(markOf(a), gc::kMarked);
    EXPECT_EQ(markOf(atomPointer(stored[1])), gc::kQueued);
    a->removeAt(1);
    setMarked(a);
    a->insertAt(1, stored[2]);
    EXPECT_EQ(markOf(a), gc::kQueued);
    ASSERT_TRUE(a->denseInOwnAllocation());
    while (collector->marking())
        collector->collectionWork();
    collector->collect(true, true);
    EXPECT_EQ(show(a), "set,inserted,pushed");
}

TEST_F(ArrayObjectTest, ShiftConcatAndSplice)
{
    ArrayObject* a = array({n(1), n(2), n(3)});
    Atom shifted = 0;
    ASSERT_TRUE(a->tryShift(shifted));
    EXPECT_EQ(shifted, n(1));
    EXPECT_EQ(show(a), "2,3");

    ArrayObject* b = array({n(4), n(5)});
    ASSERT_TRUE(a->tryConcat(b));
    EXPECT_EQ(show(a), "2,3,4,5");
    ArrayObject* front = array({n(0), n(1)});
    ASSERT_TRUE(a->tryUnshiftArray(front));
    EXPECT_EQ(show(a), "0,1,2,3,4,5");

    ArrayObject* holed = array({n(1), n(2), n(3)});
    holed->delUintProperty(1);
    ArrayObject* args = array({n(0), n(3), n(8), n(9)});
    ArrayObject* removed = ArrayObject::fromAtom(ArrayStatics::splice(arrayClass, holed->toAtom(), args));
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(show(removed), "1,_,3");
    EXPECT_EQ(show(holed), "8,9");
}

// A callback answering a fixed value and counting its calls.
class Callback : public VMObject {
public:
    Atom call(int32_t argc, Atom* argv) override
    {
        ++calls;
        lastArgc = argc;
        lastThis = argv[0];
        return answer;
    }
    Atom answer = kTrueAtom;
    int calls = 0;
    int32_t lastArgc = 0;
    Atom lastThis = 0;
};

TEST_F(ArrayObjectTest, StaticsOnArraysAndOtherValues)
{
    ArrayObject* holed = array({n(1), n(2), n(3)});
    holed->delUintProperty(1);
    EXPECT_EQ(ArrayStatics::indexOf(arrayClass, holed->toAtom(), kUndefinedAtom, 0), 1);
    EXPECT_EQ(ArrayStatics::lastIndexOf(arrayClass, holed->toAtom(), n(1), -1), 0);
    EXPECT_EQ(ArrayStatics::indexOf(arrayClass, n(5), n(5), 0), -1);
    ArrayObject* sliced = ArrayObject::fromAtom(ArrayStatics::slice(arrayClass, holed->toAtom(), 0, 3));
    EXPECT_EQ(sliced->getUintProperty(1), kUndefinedAtom);
    EXPECT_TRUE(sliced->hasUintProperty(1));
    EXPECT_EQ(ArrayStatics::slice(arrayClass, n(1), 0, 1), kNullObjectAtom);
    EXPECT_EQ(ArrayStatics::splice(arrayClass, holed->toAtom(), array()), kNullObjectAtom);

    ArrayObject* joined = ArrayObject::fromAtom(
        ArrayStatics::concat(arrayClass, array({n(1)})->toAtom(), array({array({n(2), n(3)})->toAtom(), n(4)})));
    EXPECT_EQ(show(joined), "1,2,3,4");
    ArrayObject* onlyArgs = ArrayObject::fromAtom(ArrayStatics::concat(arrayClass, n(7), array({n(4)})));
    EXPECT_EQ(show(onlyArgs), "4");

    ArrayObject* a = array({n(1), n(2), n(3)});
    EXPECT_EQ(ArrayStatics::reverse(arrayClass, a->toAtom()), a->toAtom());
    EXPECT_EQ(show(a), "3,2,1");
    EXPECT_EQ(ArrayStatics::shift(arrayClass, a->toAtom()), n(3));
    EXPECT_EQ(ArrayStatics::unshift(arrayClass, a->toAtom(), array({n(7), n(8)})), 4u);
    EXPECT_EQ(show(a), "7,8,2,1");
    EXPECT_EQ(ArrayStatics::pop(arrayClass, a->toAtom()), n(1));
}

TEST_F(ArrayObjectTest, IterationStatics)
{
    ArrayObject* a = array({n(1), n(2), n(3)});
    Callback* yes = new (collector) Callback();
    EXPECT_TRUE(ArrayStatics::every(arrayClass, a->toAtom(), yes->toAtom(), kNullObjectAtom));
    EXPECT_EQ(yes->calls, 3);
    EXPECT_EQ(yes->lastArgc, 3);
    Callback* one = new (collector) Callback();
    one->answer = n(1);
    EXPECT_FALSE(ArrayStatics::every(arrayClass, a->toAtom(), one->toAtom(), kNullObjectAtom));
    EXPECT_EQ(one->calls, 1);
    EXPECT_FALSE(ArrayStatics::some(arrayClass, a->toAtom(), one->toAtom(), kNullObjectAtom));
    EXPECT_EQ(show(ArrayObject::fromAtom(ArrayStatics::filter(arrayClass, a->toAtom(), yes->toAtom(), n(9)))), "1,2,3");
    EXPECT_EQ(yes->lastThis, n(9));
    EXPECT_EQ(show(ArrayObject::fromAtom(ArrayStatics::map(arrayClass, a->toAtom(), one->toAtom(), kNullObjectAtom))),
              "1,1,1");
    EXPECT_TRUE(ArrayStatics::every(arrayClass, n(1), yes->toAtom(), kNullObjectAtom));
    EXPECT_EQ(show(ArrayObject::fromAtom(ArrayStatics::filter(arrayClass, a->toAtom(), kNullObjectAtom, kNullObjectAtom))), "");
}

TEST_F(ArrayObjectTest, SortThroughTheStatics)
{
    ArrayObject* a = array({n(10), n(9), n(1)});
    ArrayObject* options = array({n(ArraySort::kNumeric | ArraySort::kReturnIndexedArray)});
    ArrayObject* order = ArrayObject::fromAtom(ArrayStatics::sort(arrayClass, a->toAtom(), options));
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(show(order), "2,1,0");
    EXPECT_EQ(show(a), "10,9,1");
    EXPECT_EQ(ArrayStatics::sort(arrayClass, a->toAtom(), array()), a->toAtom());
    EXPECT_EQ(show(a), "1,10,9");
    EXPECT_EQ(ArrayStatics::sort(arrayClass, a->toAtom(), array({n(ArraySort::kUniqueSort)})), a->toAtom());
    ArrayObject* twins = array({n(1), n(1)});
    EXPECT_EQ(ArrayStatics::sort(arrayClass, twins->toAtom(), array({n(ArraySort::kUniqueSort)})), n(0));

    TryFrame frame(core);
    frame.catchAction = TryFrame::kCatchHere;
    bool raised = false;
    try {
        ArrayStatics::sort(arrayClass, a->toAtom(), array({kUndefinedAtom}));
        frame.leave();
    } catch (const ScriptUnwind&) {
        frame.beginCatch();
        raised = true;
    }
    EXPECT_TRUE(raised);
}

TEST_F(ArrayObjectTest, SortReadsHolesThroughThePrototypeAndDeletesTrailingHoles)
{
    // Element 1 is a hole that reads the delegate's 5; 3 is undefined; 5 and 6 are holes.
    ArrayObject* proto = array();
    proto->setUintProperty(1, n(5));
    void* memory = VMObject::allocate(collector, sizeof(ArrayObject), vtable->traits());
    ArrayObject* a = ::new (memory) ArrayObject(vtable, proto, 0);
    a->setUintProperty(0, n(30));
    a->setUintProperty(2, n(4));
    a->setUintProperty(3, kUndefinedAtom);
    a->setUintProperty(4, n(12));
    a->setLength(7);
    EXPECT_EQ(ArrayStatics::sort(arrayClass, a->toAtom(), array()), a->toAtom());
    EXPECT_EQ(show(a), "12,30,4,5,undefined,_,_");
    EXPECT_TRUE(a->isDense());
    EXPECT_EQ(a->denseUsed(), 5u);

    ArrayObject* hashed = array({n(3), n(1), n(2)});
    hashed->setLength(40);
    ASSERT_FALSE(hashed->isDense());
    ArrayStatics::sort(arrayClass, hashed->toAtom(), array());
    EXPECT_EQ(show(hashed).substr(0, 8), "1,2,3,_,");
    EXPECT_EQ(hashed->getLength(), 40u);
}

TEST_F(ArrayObjectTest, EnumerationYieldsDenseIndexesThenTableKeys)
{
    ArrayObject* a = array({n(10), n(11), n(12)});
    a->delUintProperty(1);
    a->setAtomProperty(core->newStringLatin1("name")->toAtom(), n(5));
    std::vector<std::string> names;
    for (int32_t i = a->nextNameIndex(0); i != 0; i = a->nextNameIndex(i)) {
        String* t = core->atomToString(a->nextName(i));
        names.emplace_back(t->chars8(), t->chars8() + t->length());
    }
    EXPECT_EQ(names, (std::vector<std::string> {"0", "2", "name"}));
    EXPECT_EQ(a->getAtomProperty(core->newStringLatin1("length")->toAtom()), n(3));
    a->setAtomProperty(core->newStringLatin1("length")->toAtom(), n(1));
    EXPECT_EQ(a->getLength(), 1u);
    EXPECT_EQ(a->getAtomProperty(core->newStringLatin1("0")->toAtom()), n(10));
}

} // namespace
