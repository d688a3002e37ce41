#include "vm/core/AtomList.h"
#include "vm/core/DataList.h"
#include "vm/core/GCList.h"
#include "vm/core/RCList.h"
#include "vm/core/String.h"
#include "vm/core/UnmanagedPointerList.h"
#include "vm/core/WeakRefList.h"

#include "support/TestCore.h"

#include "gc/GCHeap.h"
#include "gc/HeapPlatform.h"
#include "gc/GCRoot.h"

#include <cstdio>
#include <vector>

#include <sys/wait.h>

using namespace vm;

namespace {
class ListTest : public vmtest::CoreTest {
protected:
    String* str(const char* text) { return core->newStringLatin1(text); }

    template <class T>
    std::vector<T> values(DataList<T>& list)
    {
        std::vector<T> out;
        for (uint32_t i = 0; i < list.length(); ++i)
            out.push_back(list.get(i));
        return out;
    }

    // The death tests end the child through the heap's abort path with an
    // exit code (the leak checker may replace it at exit).
    static void exitOnAbort()
    {
        gc::GCHeap::instance()->settings().abortExitCode = 7;
        gc::platformSetLogFunction([](const char* text) { std::fputs(text, stderr); });
    }
    static bool exitedWithFailure(int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; }
};

struct Plain : gc::GCFinalizedObject {
    int value = 0;
};
} // namespace

TEST_F(ListTest, CapacityAndGrowth)
{
    for (uint32_t capacity : {0u, 1u, 3u}) {
        DataList<int32_t> list(collector, capacity);
        EXPECT_EQ(list.capacity(), 4u);
        for (int i = 0; i < 4; ++i)
            list.add(i);
        EXPECT_EQ(list.capacity(), 4u);
        list.add(4);
        EXPECT_EQ(list.capacity(), 6u);
    }
    GCList<Plain> traced(collector, 3);
    EXPECT_GE(traced.impl().capacity(), 4u);
    for (int i = 0; i < 5; ++i)
        traced.add(new (collector) Plain());
    EXPECT_GE(traced.impl().capacity(), 6u);
}

TEST_F(ListTest, GuardKeepsTheLengthXorCookie)
{
    DataList<uint32_t> list(collector);
    list.add(1);
    list.add(2);
    uint32_t guard = *static_cast<uint32_t*>(list.impl().storage);
    EXPECT_EQ(guard, 2u ^ gc::GCHeap::cookie());
    EXPECT_EQ(gc::GCHeap::cookie(), vmtest::CoreTest::kCookie);
    // setRawLength keeps the guard in step, so the list stays usable.
    list.setRawLength(1);
    EXPECT_EQ(list.length(), 1u);
}

TEST_F(ListTest, SetBeyondTheEndAndClear)
{
    GCList<Plain> list(collector);
    Plain* item = new (collector) Plain();
    list.set(3, item);
    EXPECT_EQ(list.length(), 4u);
    EXPECT_EQ(list.get(0), nullptr);
    EXPECT_EQ(list.get(2), nullptr);
    EXPECT_EQ(list.get(3), item);
    EXPECT_EQ(list.indexOf(new (collector) Plain()), -1);
    EXPECT_EQ(list.lastIndexOf(item), 4);

    GCList<Plain> first(collector);
    first.add(item);
    EXPECT_EQ(first.lastIndexOf(item), 1);
    first.clear();
    EXPECT_EQ(first.impl().capacity(), 4u);

    DataList<double> numbers(collector, 16);
    numbers.add(1.5);
    numbers.impl().clear();
    EXPECT_EQ(numbers.capacity(), 4u);
    UnmanagedPointerList<int> raw(collector);
    int a = 1;
    raw.add(&a);
    raw.insert(9, &a, 2);
    EXPECT_EQ(raw.length(), 3u);
    EXPECT_EQ(raw.removeAt(0), &a);
    raw.clear();
    EXPECT_TRUE(raw.isEmpty());
}

TEST_F(ListTest, DataListSpliceAndSetLength)
{
    const int32_t source[] = {1, 2, 3, 4};
    DataList<int32_t> list(collector, 4, source);
    int32_t nine = 9;
    list.splice(1, 1, 2, &nine);
    EXPECT_EQ(values(list), (std::vector<int32_t> {1, 9, 4}));

    DataList<int32_t> other(collector, 4, source);
    const int32_t seven[] = {7, 8, 9};
    other.splice(1, 3, 1, seven);
    EXPECT_EQ(values(other), (std::vector<int32_t> {1, 7, 8, 9, 3, 4}));
    other.splice(0, 2, 0, nullptr);
    EXPECT_EQ(values(other), (std::vector<int32_t> {0, 0, 1, 7, 8, 9, 3, 4}));
    other.splice(0, 2, 2, other, 4);
    EXPECT_EQ(values(other), (std::vector<int32_t> {8, 9, 1, 7, 8, 9, 3, 4}));

    const int32_t four[] = {5, 6, 7, 8};
    DataList<int32_t> shrink(collector, 4, four);
    shrink.setLength(2);
    shrink.setLength(4);
    EXPECT_EQ(values(shrink), (std::vector<int32_t> {5, 6, 0, 0}));
    shrink.reverse();
    EXPECT_EQ(values(shrink), (std::vector<int32_t> {0, 0, 6, 5}));
    EXPECT_EQ(shrink.removeLast(), 5);
    EXPECT_EQ(shrink.removeAt(0), 0);
    EXPECT_EQ(values(shrink), (std::vector<int32_t> {0, 6}));
}

TEST_F(ListTest, RCListKeepsCounts)
{
    String* s = String::createDynamic(collector, "counted", 7, String::k8, true, 0);
    uint32_t base = s->refCount();
    RCList<String> list(collector);
    list.add(s);
    EXPECT_EQ(s->refCount(), base + 1);
    list.add(nullptr);
    EXPECT_EQ(list.length(), 2u);
    EXPECT_EQ(list.removeAt(0), s);
    EXPECT_EQ(s->refCount(), base);
    list.add(s);
    list.clear();
    EXPECT_EQ(s->refCount(), base);
    EXPECT_TRUE(s->inZeroCountTable() || base > 0);
}

TEST_F(ListTest, AtomListCountsAndSplices)
{
    String* a = String::createDynamic(collector, "a", 1, String::k8, true, 0);
    String* b = String::createDynamic(collector, "b", 1, String::k8, true, 0);
    String* c = String::createDynamic(collector, "c", 1, String::k8, true, 0);
    String* d = String::createDynamic(collector, "d", 1, String::k8, true, 0);
    String* x = String::createDynamic(collector, "x", 1, String::k8, true, 0);
    uint32_t zero = a->refCount();
    Atom items[] = {a->toAtom(), b->toAtom(), c->toAtom(), d->toAtom()};
    AtomList list(collector, 4, items);
    EXPECT_EQ(b->refCount(), zero + 1);
    Atom xs[] = {x->toAtom()};
    list.splice(1, 1, 2, xs);
    ASSERT_EQ(list.length(), 3u);
    EXPECT_EQ(list.get(1), x->toAtom());
    EXPECT_EQ(list.get(2), d->toAtom());
    EXPECT_EQ(b->refCount(), zero);
    EXPECT_EQ(c->refCount(), zero);

    list.setLength(5);
    EXPECT_EQ(list.get(3), kNullObjectAtom);
    EXPECT_EQ(list.get(4), kNullObjectAtom);
    list.set(4, b->toAtom());
    list.setLength(2);
    EXPECT_EQ(b->refCount(), zero);

    Atom three[] = {a->toAtom(), b->toAtom(), c->toAtom()};
    AtomList reversed(collector, 3, three);
    reversed.reverse();
    EXPECT_EQ(reversed.get(0), c->toAtom());
    EXPECT_EQ(reversed.get(2), a->toAtom());
    EXPECT_EQ(c->refCount(), zero + 1);
    Atom taken = reversed.removeAt(0);
    EXPECT_EQ(taken, c->toAtom());
    EXPECT_EQ(c->refCount(), zero);

    AtomList gaps(collector);
    gaps.splice(0, 2, 0, static_cast<const Atom*>(nullptr));
    EXPECT_EQ(gaps.length(), 2u);
    EXPECT_EQ(gaps.get(0), 0u);
    gaps.add(reversed);
    EXPECT_EQ(gaps.length(), 4u);
    EXPECT_EQ(gaps.get(2), b->toAtom());
}

TEST_F(ListTest, WeakRefListForgetsDeadObjects)
{
    // The lists live in memory the collector scans as a root, so that the
    // collection can leave the machine stack out.
    struct Lists {
        explicit Lists(gc::GC* collector) : weak(collector), keep(collector) {}
        WeakRefList<Plain> weak;
        GCList<Plain> keep;
    };
    // The root covers the memory before the lists allocate their storage.
    alignas(Lists) static unsigned char memory[sizeof(Lists)];
    gc::GCRoot root(collector, memory, sizeof(Lists));
    auto* lists = new (memory) Lists(collector);
    Plain* first = new (collector) Plain();
    Plain* third = new (collector) Plain();
    lists->keep.add(first);
    lists->keep.add(third);
    lists->weak.add(first);
    lists->weak.add(new (collector) Plain());
    lists->weak.add(third);
    EXPECT_EQ(lists->weak.compact(), 0u);
    collector->collect(false, true);
    EXPECT_EQ(lists->weak.indexOf(nullptr), 1);
    EXPECT_EQ(lists->weak.compact(), 1u);
    ASSERT_EQ(lists->weak.length(), 2u);
    EXPECT_EQ(lists->weak.get(0), first);
    EXPECT_EQ(lists->weak.get(1), third);
    EXPECT_EQ(lists->weak.last(), third);
    lists->~Lists();
}

TEST_F(ListTest, AtomListSurvivesIncrementalMarking)
{
    AtomList list(collector);
    for (int i = 0; i < 5000; ++i) {
        list.add(core->intToString(i + 100000)->toAtom());
        if (i % 200 == 0)
            collector->collectionWork();
        if (i % 1000 == 999) {
            Atom second = list.get(1);
            list.splice(0, 1, 1, &second);
        }
    }
    collector->collect(true, true);
    for (uint32_t i = 2; i < list.length(); ++i) {
        String* s = static_cast<String*>(atomPointer(list.get(i)));
        ASSERT_EQ(core->atomToNumber(s->toAtom()), double(i + 100000)) << i;
    }
}

// Storage made from values is filled without a barrier per entry while marking runs: what the
// lists hold must still be marked through them.
TEST_F(ListTest, AtomListsMadeFromValuesWhileMarkingKeepThem)
{
    constexpr int kLists = 64;
    constexpr int kValues = 3;
    alignas(AtomList) static unsigned char memory[kLists * sizeof(AtomList)];
    gc::GCRoot root(collector, memory, sizeof memory);
    auto* lists = reinterpret_cast<AtomList*>(memory);
    for (int step = 0; step < 1000 && !collector->marking(); ++step)
        collector->collectionWork();
    auto number = [](int list, int value) { return 100000 + 10 * list + value; };
    for (int i = 0; i < kLists; ++i) {
        Atom values[kValues];
        for (int k = 0; k < kValues; ++k)
            values[k] = core->intToString(number(i, k))->toAtom();
        new (&lists[i]) AtomList(collector, kValues, values);
        collector->collectionWork();
    }
    collector->collect(false, true);
    for (int i = 0; i < kLists; ++i) {
        ASSERT_EQ(lists[i].length(), uint32_t(kValues));
        for (int k = 0; k < kValues; ++k)
            EXPECT_EQ(core->atomToNumber(lists[i].get(k)), double(number(i, k))) << i << " " << k;
        lists[i].~AtomList();
    }
}

TEST_F(ListTest, DestroyedListsReportIt)
{
    DataList<int32_t> list(collector);
    list.impl().destroy();
    EXPECT_TRUE(list.isDestroyed());
    list.impl().destroy();
    GCList<Plain> traced(collector);
    traced.impl().destroy();
    EXPECT_TRUE(traced.impl().isDestroyed());
    traced.impl().gcTrace(collector);
}

TEST_F(ListTest, CorruptedLengthAbortsAsCorruption)
{
    EXPECT_EXIT(
        {
            exitOnAbort();
            DataList<int32_t> list(collector);
            list.add(1);
            *static_cast<uint32_t*>(list.impl().storage) ^= 0x10;
            list.isEmpty();
        },
        exitedWithFailure, "List length guard mismatch: memory corruption detected\n.*error: out of memory");
    EXPECT_EXIT(
        {
            exitOnAbort();
            GCList<Plain> list(collector);
            list.add(nullptr);
            list.impl().setRawLength(1);
            list.impl().storage->guard ^= 1;
            list.isEmpty();
        },
        exitedWithFailure, "List length guard mismatch");
}

TEST_F(ListTest, TooLongAborts)
{
    EXPECT_EXIT(
        {
            exitOnAbort();
            DataList<int32_t> list(collector);
            list.setLength(1u << 27);
        },
        exitedWithFailure, "Implementation limit exceeded");
}
