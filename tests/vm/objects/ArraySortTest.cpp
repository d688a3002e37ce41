#include "vm/core/CompatibilityFlags.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/objects/ArraySort.h"
#include "vm/objects/VMObject.h"

#include "support/TestCore.h"

#include "gc/GCRoot.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace vm;

namespace {

// A receiver with holes, reached only through the element operations.
class ListObject : public VMObject {
public:
    static constexpr Atom kHole = 0;

    Atom getUintProperty(uint32_t i) override { return i < items.size() && items[i] != kHole ? items[i] : kUndefinedAtom; }
    void setUintProperty(uint32_t i, Atom value) override
    {
        if (i >= items.size())
            items.resize(i + 1, kHole);
        items[i] = value;
        ++writes;
    }
    bool delUintProperty(uint32_t i) override
    {
        if (i < items.size())
            items[i] = kHole;
        return true;
    }
    bool hasUintProperty(uint32_t i) override { return i < items.size() && items[i] != kHole; }
    uint32_t getLengthProperty() override { return uint32_t(items.size()); }

    std::vector<Atom> items;
    int writes = 0;
};

// A compare function answering a fixed number.
class FixedComparator : public VMObject {
public:
    Atom call(int32_t argc, Atom*) override
    {
        ++calls;
        lastArgc = argc;
        return answer;
    }
    Atom answer = 0;
    int calls = 0;
    int32_t lastArgc = 0;
};

class ArraySortTest : public vmtest::CoreTest {
protected:
    ListObject* list(std::initializer_list<Atom> atoms)
    {
        ListObject* o = new (collector) ListObject();
        o->items = atoms;
        return o;
    }
    Atom n(double v) { return core->doubleToAtom(v); }
    Atom s(const char* text) { return core->newStringLatin1(text)->toAtom(); }
    std::string show(ListObject* o)
    {
        std::string out;
        for (size_t i = 0; i < o->items.size(); ++i) {
            if (i)
                out += ",";
            if (o->items[i] == ListObject::kHole)
                out += "<hole>";
            else if (o->items[i] == kUndefinedAtom)
                out += "<undefined>";
            else {
                String* t = core->atomToString(o->items[i]);
                for (int32_t k = 0; k < t->length(); ++k)
                    out += char(t->charAt(k));
            }
        }
        return out;
    }
    ArraySort::Result sort(ListObject* o, int32_t options, VMObject* f = nullptr)
    {
        ArraySort sorter(core, nullptr, o, options, f);
        return sorter.result();
    }
    bool raises1034(ListObject* o, int32_t options)
    {
        TryFrame frame(core);
        frame.catchAction = TryFrame::kCatchHere;
        try {
            sort(o, options);
            frame.leave();
            return false;
        } catch (const ScriptUnwind&) {
            frame.beginCatch();
            String* message = core->atomToString(core->currentException->value);
            std::string text;
            for (int32_t k = 0; k < message->length(); ++k)
                text += char(message->charAt(k));
            return text.find("1034") != std::string::npos;
        }
    }
    void setBit(int bit, bool on)
    {
        CompatibilityFlags* flags = core->defaultCompatibility;
        uint16_t mask = uint16_t(1u << bit);
        flags->word16 = on ? uint16_t(flags->word16 | mask) : uint16_t(flags->word16 & ~mask);
    }
};

TEST_F(ArraySortTest, StringAndNumericOrders)
{
    ListObject* a = list({n(10), n(9), n(1)});
    EXPECT_EQ(sort(a, 0), ArraySort::Result::Receiver);
    EXPECT_EQ(show(a), "1,10,9");
    EXPECT_EQ(sort(a, ArraySort::kNumeric), ArraySort::Result::Receiver);
    EXPECT_EQ(show(a), "1,9,10");
    sort(a, ArraySort::kNumeric | ArraySort::kDescending);
    EXPECT_EQ(show(a), "10,9,1");

    ListObject* words = list({s("b"), s("B"), s("a"), s("ab")});
    sort(words, 0);
    EXPECT_EQ(show(words), "B,a,ab,b");
    sort(words, ArraySort::kCaseInsensitive | ArraySort::kDescending);
    // b and B compare equal, and the sort is not stable.
    EXPECT_EQ(show(words).substr(4), "ab,a");

    ListObject* mixed = list({n(3), kNullObjectAtom, n(-1)});
    sort(mixed, ArraySort::kNumeric);
    EXPECT_EQ(show(mixed), "-1,null,3");
}

// Texts that share long beginnings, differ only past twelve units, end in zero units, repeat, or
// carry units above 0xFF sort as a unit-by-unit comparison orders them, either way round.
TEST_F(ArraySortTest, TextsOrderByEveryUnit)
{
    std::mt19937 random(11);
    const char16_t alphabet[] = {u'\0', u'a', u'b', u'\u00e9', u'\uffff'};
    ListObject* a = list({});
    // The receiver's items live outside the heap: a root over their storage (never reallocated
    // here) keeps the texts alive through collections at any allocation.
    a->items.reserve(3000);
    gc::GCRoot keep(collector, a->items.data(), 3000 * sizeof(Atom));
    std::vector<std::u16string> expected;
    for (int i = 0; i < 3000; ++i) {
        // Mostly one letter: long runs of equal units push the differences past the first twelve.
        std::u16string text(random() % 17, u'a');
        for (char16_t& unit : text) {
            if (random() % 4 == 0)
                unit = alphabet[random() % 5];
        }
        // The receiver's items are not counted references: each text holds one of its own.
        String* item = core->newStringUTF16(text.data(), int32_t(text.size()));
        item->incrementRef();
        a->items.push_back(item->toAtom());
        expected.push_back(text);
    }
    auto texts = [&] {
        std::vector<std::u16string> out;
        for (Atom item : a->items) {
            String* t = core->atomToString(item);
            std::u16string text;
            for (int32_t k = 0; k < t->length(); ++k)
                text += t->charAt(k);
            out.push_back(text);
        }
        return out;
    };
    sort(a, 0);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(texts(), expected);
    sort(a, ArraySort::kDescending);
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(texts(), expected);
}

TEST_F(ArraySortTest, UndefinedAndHolesGoToTheEnd)
{
    ListObject* a = list({s("c"), kUndefinedAtom, ListObject::kHole, s("a"), ListObject::kHole, s("b")});
    sort(a, 0);
    EXPECT_EQ(show(a), "a,b,c,<undefined>,<hole>,<hole>");
    EXPECT_EQ(a->getLengthProperty(), 6u);

    EXPECT_TRUE(raises1034(list({n(1), kUndefinedAtom}), ArraySort::kNumeric));
    ListObject* holed = list({n(2), ListObject::kHole, n(1)});
    EXPECT_TRUE(raises1034(holed, ArraySort::kNumeric));
    EXPECT_EQ(show(holed), "2,<hole>,1");
    EXPECT_TRUE(raises1034(list({s("x"), n(1)}), ArraySort::kNumeric));
    EXPECT_FALSE(raises1034(list({s("7"), n(1)}), ArraySort::kNumeric));
}

TEST_F(ArraySortTest, UniqueAndIndexedResults)
{
    ListObject* a = list({n(2), n(1), n(2)});
    EXPECT_EQ(sort(a, ArraySort::kUniqueSort), ArraySort::Result::UniqueFailure);
    EXPECT_EQ(show(a), "2,1,2");
    EXPECT_EQ(a->writes, 0);

    ListObject* b = list({s("c"), s("a"), s("b")});
    ArraySort sorter(core, nullptr, b, ArraySort::kReturnIndexedArray, nullptr);
    ASSERT_EQ(sorter.result(), ArraySort::Result::IndexArray);
    ASSERT_EQ(sorter.count(), 3u);
    EXPECT_EQ(sorter.indexAt(0), 1u);
    EXPECT_EQ(sorter.indexAt(1), 2u);
    EXPECT_EQ(sorter.indexAt(2), 0u);
    EXPECT_EQ(show(b), "c,a,b");

    ListObject* empty = list({});
    EXPECT_EQ(sort(empty, ArraySort::kReturnIndexedArray | ArraySort::kUniqueSort), ArraySort::Result::Receiver);
    ListObject* one = list({n(5)});
    ArraySort single(core, nullptr, one, ArraySort::kReturnIndexedArray, nullptr);
    EXPECT_EQ(single.result(), ArraySort::Result::IndexArray);
    EXPECT_EQ(single.count(), 1u);
}

TEST_F(ArraySortTest, UserComparatorResultForms)
{
    FixedComparator* half = new (collector) FixedComparator();
    half->answer = core->doubleToAtom(0.5);
    ListObject* a = list({n(2), n(1)});
    setBit(CompatibilityFlags::kComparatorResultSwitch, false);
    sort(a, 0, half);
    EXPECT_EQ(show(a), "2,1");
    EXPECT_EQ(half->lastArgc, 2);
    setBit(CompatibilityFlags::kComparatorResultSwitch, true);
    sort(a, 0, half);
    EXPECT_EQ(show(a), "1,2");
    sort(a, ArraySort::kDescending, half);
    EXPECT_EQ(show(a), "2,1");
}

TEST_F(ArraySortTest, NumericComparatorForms)
{
    Atom big = core->intToAtom(1 << 29);
    Atom small = core->intToAtom(-(1 << 29));
    EXPECT_GT(ArraySort::compareNumbers(core, big, small, true), 0);
    // The older form reads the tagged difference in 32 bits, which wraps here.
    EXPECT_EQ(ArraySort::compareNumbers(core, big, small, false), 0);
    EXPECT_LT(ArraySort::compareNumbers(core, core->intToAtom(1), core->intToAtom(2), false), 0);
    EXPECT_EQ(ArraySort::compareNumberValues(INFINITY, INFINITY), 1);
    EXPECT_EQ(ArraySort::compareNumberValues(NAN, 1), 1);
    EXPECT_EQ(ArraySort::compareNumberValues(1, NAN), -1);
    EXPECT_EQ(ArraySort::compareNumberValues(NAN, NAN), 0);
}

TEST_F(ArraySortTest, LargeArraysUseTheScratchStack)
{
    std::mt19937 random(7);
    ListObject* a = list({});
    // The receiver's items live outside the heap: a root over their storage (never reallocated
    // here) keeps the boxed numbers alive through collections at any allocation.
    a->items.reserve(5000);
    gc::GCRoot keep(collector, a->items.data(), 5000 * sizeof(Atom));
    std::vector<double> expected;
    for (int i = 0; i < 5000; ++i) {
        double v = double(random() % 1000) - 500.5;
        a->items.push_back(n(v));
        expected.push_back(v);
    }
    sort(a, ArraySort::kNumeric);
    std::sort(expected.begin(), expected.end());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(core->atomToNumber(a->items[i]), expected[i]) << i;
    // Already sorted and reversed inputs keep the explicit stack bounded.
    sort(a, ArraySort::kNumeric | ArraySort::kDescending);
    EXPECT_EQ(core->atomToNumber(a->items[0]), expected.back());
}

} // namespace
