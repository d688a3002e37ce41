#include "net/rtmfp/RtmfpBitArray.h"
#include "net/rtmfp/RtmfpBuffer.h"
#include "net/rtmfp/RtmfpList.h"
#include "net/rtmfp/RtmfpMinStdRandom.h"
#include "net/rtmfp/RtmfpRangeSet.h"
#include "net/rtmfp/RtmfpRingId.h"
#include "net/rtmfp/RtmfpSortedSet.h"
#include "net/rtmfp/RtmfpTimer.h"
#include "net/rtmfp/RtmfpVlu.h"
#include "net/rtmfp/SampleTicker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace net;

namespace {

std::vector<uint8_t> bytesOf(const RtmfpBuffer& b) { return {b.data(), b.data() + b.length()}; }

// An object that records its destruction.
class Probe : public RtmfpObject {
public:
    Probe(int id, std::vector<int>* log) : id(id), log_(log) {}
    ~Probe() override { log_->push_back(id); }
    int id;

private:
    std::vector<int>* log_;
};

} // namespace

TEST(RtmfpBufferTest, CountsHexHashesAndComparisons)
{
    std::vector<int> gone;
    auto* probe = new Probe(1, &gone);
    probe->retain();
    probe->retain();
    EXPECT_EQ(probe->release(), probe);
    EXPECT_EQ(probe->referenceCount(), 2);
    probe->release();
    EXPECT_EQ(probe->release(), nullptr);
    EXPECT_EQ(gone, std::vector<int>{1});

    RtmfpBuffer hex;
    EXPECT_TRUE(hex.appendHex("0a1B"));
    EXPECT_EQ(bytesOf(hex), (std::vector<uint8_t>{0x0A, 0x1B}));
    EXPECT_FALSE(hex.appendHex("abc"));
    EXPECT_FALSE(hex.appendHex("0g"));
    EXPECT_EQ(hex.length(), 2u);
    EXPECT_TRUE(hex.appendHex(nullptr));
    RtmfpBuffer text;
    const uint8_t edge[] = {0x00, 0xFF};
    text.appendHexOf(edge, 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text.data()), text.length()), "00ff");

    const uint8_t high[] = {0x80};
    const uint8_t pair[] = {0x01, 0x02};
    EXPECT_EQ(RtmfpBuffer::hashBytes(high, 1), 0xFFFFFF80u);
    EXPECT_EQ(RtmfpBuffer::hashBytes(pair, 2), 65589u);
    RtmfpBuffer ab("ab", 2);
    EXPECT_EQ(ab.compare("abc", 3), -1);
    RtmfpBuffer abc("abc", 3);
    EXPECT_EQ(abc.compare("ab", 2), 1);
    EXPECT_EQ(abc.compare(nullptr, 1), 1);
    EXPECT_FALSE(abc.equals(nullptr));
}

TEST(RtmfpBufferTest, LimitedAndViewBuffersRefuseToGrowPastTheirBytes)
{
    RtmfpBuffer limited(nullptr, 4, RtmfpBuffer::AddLimited);
    EXPECT_FALSE(limited.setLength(5));
    EXPECT_EQ(limited.length(), 4u);
    EXPECT_TRUE(limited.setLength(2));

    uint8_t outside[4] = {1, 2, 3, 4};
    RtmfpBuffer view(outside, 4, RtmfpBuffer::View);
    EXPECT_FALSE(view.setLength(8));
    EXPECT_FALSE(view.append("x", 1));
    EXPECT_TRUE(view.setLength(2));
    EXPECT_FALSE(view.init(outside, 4, 0));
    RtmfpBuffer empty;
    EXPECT_FALSE(empty.init(nullptr, 4, RtmfpBuffer::View));
    EXPECT_TRUE(empty.append(nullptr, 3));
    EXPECT_EQ(bytesOf(empty), (std::vector<uint8_t>{0, 0, 0}));
}

TEST(RtmfpBitArrayTest, GrowingKeepsBitsAndShrinkingClearsThem)
{
    RtmfpBitArray bits(3);
    for (int i = 0; i < 3; ++i)
        bits.setBit(true, i);
    EXPECT_FALSE(bits.setBit(true, 3));
    ASSERT_TRUE(bits.setBitLength(10));
    EXPECT_EQ(bits.byteLength(), 2u);
    EXPECT_TRUE(bits.testBit(2));
    EXPECT_FALSE(bits.testBit(3));
    ASSERT_TRUE(bits.setBitLength(2));
    EXPECT_EQ(bits.data()[0], 0x03);
    EXPECT_FALSE(bits.testBit(2));
}

TEST(RtmfpListTest, HandlesStayValidAndCellsGrowAndRecycleInOrder)
{
    std::vector<int> gone;
    RtmfpList list(rtmfpRetainItem, rtmfpReleaseItem);
    EXPECT_EQ(list.first(), nullptr);
    EXPECT_EQ(list.next(0), 0);
    EXPECT_FALSE(list.remove(0));
    EXPECT_FALSE(list.remove(1));

    std::vector<Probe*> probes;
    std::vector<int32_t> handles;
    for (int i = 0; i < 3; ++i) {
        probes.push_back(new Probe(i, &gone));
        handles.push_back(list.append(probes.back()));
        probes.back()->release();
    }
    EXPECT_EQ(list.capacity(), 16);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(list.itemAt(handles[i]), probes[i]);

    EXPECT_TRUE(list.rotateToBack(handles[0]));
    std::vector<int> order;
    for (int32_t h = list.next(0); h > 0; h = list.next(h))
        order.push_back(static_cast<Probe*>(list.itemAt(h))->id);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 0}));

    EXPECT_TRUE(list.remove(handles[1]));
    EXPECT_EQ(gone, std::vector<int>{1});
    // The freed cell went to the end of the free chain: the next insertion takes another.
    int32_t next = list.append(probes[0]);
    EXPECT_NE(next, handles[1]);
    EXPECT_EQ(list.indexOf(probes[0]), handles[0]);
}

TEST(RtmfpListTest, SumListKeepsItsTotal)
{
    static int sizes[] = {5, 7};
    RtmfpSumList list(nullptr, nullptr, [](void* item) { return *static_cast<int*>(item); });
    int32_t a = list.append(&sizes[0]);
    list.append(&sizes[1]);
    EXPECT_EQ(list.total(), 12);
    EXPECT_TRUE(list.remove(a));
    EXPECT_FALSE(list.remove(a));
    EXPECT_EQ(list.total(), 7);
}

TEST(RtmfpSortedSetTest, MapsReplaceAndSafeWalksSurviveRemoval)
{
    std::vector<int> gone;
    RtmfpIntMap map;
    auto* first = new Probe(1, &gone);
    auto* second = new Probe(2, &gone);
    map.put(first, 7);
    first->release();
    map.put(second, 7);
    second->release();
    EXPECT_EQ(map.count(), 1);
    EXPECT_EQ(gone, std::vector<int>{1});
    EXPECT_EQ(map.get(7), second);

    RtmfpSortedSet set(rtmfpPointerLess, rtmfpPointerEqual, nullptr, nullptr);
    static int items[50];
    for (int& item : items)
        set.insert(&item);
    struct Walk {
        RtmfpSortedSet* set;
        int visits;
    } walk{&set, 0};
    set.forEachSafe(
        [](void* item, void* data) {
            auto* w = static_cast<Walk*>(data);
            ++w->visits;
            return w->set->removeItem(item);
        },
        &walk);
    EXPECT_EQ(walk.visits, 50);
    EXPECT_EQ(set.count(), 0);
    EXPECT_EQ(set.topLevel(), 0);
}

TEST(RtmfpSortedSetTest, KeysOfOneHashSitSideBySideToldApartByEquality)
{
    // Order by parity only: equal-ordered, unequal keys must all be found and removable.
    RtmfpSortedSet set([](const void* a, const void* b) { return (*static_cast<const int*>(a) & 1) < (*static_cast<const int*>(b) & 1); },
                       [](const void* a, const void* b) { return *static_cast<const int*>(a) == *static_cast<const int*>(b); },
                       nullptr, nullptr);
    static int values[200];
    for (int i = 0; i < 200; ++i) {
        values[i] = i;
        ASSERT_TRUE(set.insert(&values[i]));
    }
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(set.find(&values[i]), &values[i]) << i;
    for (int i = 0; i < 200; i += 3)
        EXPECT_TRUE(set.remove(&values[i]));
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(set.contains(&values[i]), i % 3 != 0) << i;
}

TEST(RtmfpRangeSetTest, AddRemoveAndCount)
{
    auto ranges = [](const RtmfpRangeSet& s) {
        std::string text;
        s.forEachRange(
            [](uint64_t a, uint64_t b, void* t) {
                *static_cast<std::string*>(t) += std::to_string(a) + "-" + std::to_string(b) + " ";
                return true;
            },
            &text);
        return text;
    };
    RtmfpRangeSet set;
    set.addRange(1, 3);
    set.addRange(7, 9);
    set.addValue(5);
    EXPECT_EQ(ranges(set), "1-3 5-5 7-9 ");
    EXPECT_EQ(set.valueCount(), 7u);
    set.addRange(4, 6);
    EXPECT_EQ(ranges(set), "1-9 ");
    set.removeValue(5);
    EXPECT_EQ(ranges(set), "1-4 6-9 ");
    set.removeRange(0, 100);
    EXPECT_TRUE(set.isEmpty());

    set.addRange(0, UINT64_MAX);
    EXPECT_EQ(set.valueCount(), UINT64_MAX);
    set.removeValue(UINT64_MAX);
    EXPECT_EQ(set.highest(), UINT64_MAX - 1);

    RtmfpRangeSet a, b;
    a.addRange(1, 10);
    b.addRange(5, 20);
    a.intersect(&b);
    EXPECT_EQ(ranges(a), "5-10 ");

    RtmfpCountedRangeSet counted;
    counted.addCounts(1, 10);
    counted.addCounts(5, 15);
    RtmfpRangeSet query;
    query.addRange(0, 20);
    RtmfpList out(rtmfpRetainItem, rtmfpReleaseItem);
    ASSERT_TRUE(counted.countsOver(&query, &out));
    std::string text;
    for (int32_t h = out.next(0); h > 0; h = out.next(h)) {
        auto* r = static_cast<RtmfpCountedRange*>(out.itemAt(h));
        text += std::to_string(r->start) + "-" + std::to_string(r->end) + "(" + std::to_string(r->count) + ") ";
    }
    EXPECT_EQ(text, "0-0(0) 1-4(1) 5-10(2) 11-15(1) 16-20(0) ");
}

namespace {

class ManualTimerList : public RtmfpTimerList {
public:
    uint32_t now() override { return clock; }
    uint32_t clock = 0;
};

} // namespace

TEST(RtmfpTimerTest, WrappingClockPeriodsAndCallbacksThatRescheduleOrCancel)
{
    auto* list = new ManualTimerList();
    list->clock = 0xFFFFFF00;
    auto* late = new RtmfpTimer();
    auto* early = new RtmfpTimer();
    list->schedule(late, 0x110);  // due 0x00000010 after the wrap
    list->schedule(early, 0x80);  // due 0xFFFFFF80
    EXPECT_EQ(list->firstTimer(), early);
    list->clock = 0xFFFFFF90;
    EXPECT_EQ(list->runDueTimers(), 1);
    EXPECT_EQ(list->firstTimer(), late);

    struct Count {
        int fired = 0;
        bool cancelInside = false;
        bool rescheduleInside = false;
    } count;
    auto* periodic = new RtmfpCallbackTimer(
        [](RtmfpCallbackTimer* t, uint32_t, void* c) {
            auto* n = static_cast<Count*>(c);
            ++n->fired;
            if (n->cancelInside)
                t->cancel();
            if (n->rescheduleInside)
                t->fireAfter(5);
        },
        &count);
    late->cancel();
    list->clock = 900;
    list->armTimer(periodic, 100, 100);
    list->clock = 1350;
    list->runDueTimers();
    EXPECT_EQ(count.fired, 1);
    EXPECT_EQ(periodic->dueTime(), 1400u);
    count.rescheduleInside = true;
    list->clock = 1400;
    list->runDueTimers();
    EXPECT_EQ(periodic->dueTime(), 1405u);
    count.rescheduleInside = false;
    count.cancelInside = true;
    list->clock = 1405;
    list->runDueTimers();
    EXPECT_EQ(list->count(), 0);
    EXPECT_FALSE(list->armTimer(periodic, 1, 1));
    EXPECT_FALSE(list->armTimer(early, 1, -1));
    EXPECT_EQ(list->timeUntilNext(77), 77u);

    periodic->release();
    early->release();
    late->release();
    list->release();
}

TEST(RtmfpRingIdTest, ArithmeticWrapsAndDistancesTakeTheShortWay)
{
    RtmfpRingId zero, one, half, max, r;
    one.setOne();
    half.setHalf();
    max.setMax();
    RtmfpRingId::add(max, one, r);
    EXPECT_TRUE(r.isZero());
    RtmfpRingId::subtract(zero, one, r);
    EXPECT_TRUE(RtmfpRingId::equals(r, max));
    RtmfpRingId::ringDistance(one, max, r);
    EXPECT_EQ(r.word(7), 2u);
    RtmfpRingId::ringDistance(zero, half, r);
    EXPECT_TRUE(RtmfpRingId::equals(r, half));
    EXPECT_TRUE(RtmfpRingId::inArc(max, one, zero));
    EXPECT_TRUE(RtmfpRingId::inArc(one, one, one));
    EXPECT_FALSE(RtmfpRingId::inArc(one, one, zero));
    r.fromFraction(0.5);
    EXPECT_TRUE(RtmfpRingId::equals(r, half));
    EXPECT_EQ(half.toFraction(), 0.5);
    r.fromFraction(1.5);
    EXPECT_TRUE(RtmfpRingId::equals(r, max));
    uint8_t bytes[32];
    one.toBytes(bytes);
    EXPECT_EQ(bytes[31], 1);
    EXPECT_EQ(bytes[0], 0);
}

// The minimal standard's published check: from seed 1 the first value is 16807 and the 10,000th
// is 1,043,618,065; a state just below the modulus stays below it.
TEST(RtmfpMinStdRandomTest, FollowsTheMinimalStandardSequence)
{
    RtmfpMinStdRandom random;
    random.setSeed(1);
    EXPECT_EQ(random.nextRandom(), 16807u);
    uint32_t value = 0;
    for (int i = 2; i <= 10000; ++i)
        value = random.nextRandom();
    EXPECT_EQ(value, 1043618065u);
    random.setSeed(RtmfpMinStdRandom::randomMax - 1);
    // 16807 * (m - 1) mod m = m - 16807.
    EXPECT_EQ(random.nextRandom(), RtmfpMinStdRandom::randomMax - 16807u);
}

TEST(RtmfpVluTest, EncodingsAndBoundedReads)
{
    struct Case {
        uint64_t value;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {0, {0x00}}, {127, {0x7F}}, {128, {0x81, 0x00}}, {300, {0x82, 0x2C}}, {16383, {0xFF, 0x7F}},
        {16384, {0x81, 0x80, 0x00}}, {UINT64_MAX, {0x81, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const Case& c : cases) {
        uint8_t out[10];
        size_t size = writeVlu(c.value, out);
        EXPECT_EQ(std::vector<uint8_t>(out, out + size), c.bytes) << c.value;
        uint64_t back = 1;
        EXPECT_EQ(readVlu(c.bytes.data(), &back, c.bytes.data() + c.bytes.size()), c.bytes.size());
        EXPECT_EQ(back, c.value);
    }
    std::vector<uint8_t> eleven(10, 0xFF);
    eleven.push_back(0x7F);
    uint64_t value = 0;
    EXPECT_EQ(readVlu(eleven.data(), &value, eleven.data() + eleven.size()), 11u);
    EXPECT_EQ(value, UINT64_MAX);
    const uint8_t loose[] = {0x80, 0x80, 0x01};
    EXPECT_EQ(readVlu(loose, &value, loose + 3), 3u);
    EXPECT_EQ(value, 1u);
    const uint8_t cut[] = {0x81};
    value = 42;
    EXPECT_EQ(readVlu(cut, &value, cut + 1), 0u);
    EXPECT_EQ(value, 42u);

    const uint8_t field[] = {0x05, 1, 2, 3, 4, 5};
    uint32_t length = 0;
    EXPECT_EQ(readVluLength(field, &length, field + 5), 0u);
    EXPECT_EQ(readVluLength(field, &length, field + 6), 1u);
    EXPECT_EQ(length, 5u);

    RtmfpBuffer options;
    appendOption(300, nullptr, 0, &options);
    const uint8_t two[] = {0xAA, 0xBB};
    appendOption(3, two, 2, &options);
    EXPECT_EQ(bytesOf(options), (std::vector<uint8_t>{0x02, 0x82, 0x2C, 0x03, 0x03, 0xAA, 0xBB}));
    RtmfpBuffer full(nullptr, 1, RtmfpBuffer::AddLimited);
    full.setLength(0);
    EXPECT_EQ(appendOption(3, two, 2, &full), 0);
    EXPECT_EQ(full.length(), 0u);
}

TEST(SampleTickerTest, RaisesItsFlagAgainAfterClearingAndStops)
{
    std::atomic<int32_t> flag{0};
    SampleTicker* ticker = startTicker(1, &flag);
    auto waitRaised = [&] {
        for (int i = 0; i < 2000 && !flag.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return flag.load() == 1;
    };
    EXPECT_TRUE(waitRaised());
    flag = 0;
    EXPECT_TRUE(waitRaised());
    stopTicker(ticker);
    flag = 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(flag.load(), 0);
}
