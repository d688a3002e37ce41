#include "gc/ListenerArray.h"

#include <gtest/gtest.h>

#include <string>

namespace gc {
namespace {

void* entry(int value)
{
    return reinterpret_cast<void*>(uintptr_t(value) * 16);
}

// The entries one iteration visits, as digits.
std::string visit(ListenerArray& array, int stopAfter = -1)
{
    std::string seen;
    ListenerArray::Iteration iteration(array);
    int visited = 0;
    while (void* value = iteration.next()) {
        seen += char('0' + reinterpret_cast<uintptr_t>(value) / 16);
        if (++visited == stopAfter) {
            iteration.stopHere();
            break;
        }
    }
    return seen;
}

TEST(ListenerArray, GrowsByFourAndKeepsOrder)
{
    ListenerArray array;
    for (int i = 1; i <= 5; ++i)
        ASSERT_TRUE(array.add(entry(i)));
    EXPECT_EQ(array.capacity(), 8u);
    EXPECT_EQ(array.count(), 5u);
    EXPECT_EQ(visit(array), "12345");
}

TEST(ListenerArray, RemovalDuringIterationVisitsEveryOtherEntryOnce)
{
    ListenerArray array;
    for (int i = 1; i <= 4; ++i)
        array.add(entry(i));
    std::string seen;
    {
        ListenerArray::Iteration iteration(array);
        while (void* value = iteration.next()) {
            seen += char('0' + reinterpret_cast<uintptr_t>(value) / 16);
            if (value == entry(1)) {
                array.remove(entry(1));
                array.remove(entry(3));
            }
        }
    }
    EXPECT_EQ(seen, "124");
    // The holes left by the iteration are compacted on the next add, in order.
    array.add(entry(7));
    EXPECT_EQ(visit(array), "247");
    EXPECT_EQ(array.count(), 3u);

    // While an iteration holds the array, a new entry fills the first hole instead.
    {
        ListenerArray::Iteration holding(array);
        array.remove(entry(2));
        array.add(entry(8));
    }
    EXPECT_EQ(visit(array), "847");
    EXPECT_FALSE(array.remove(entry(9)));
}

TEST(ListenerArray, EarlyStopMovesTheCursorPastTheLastVisited)
{
    ListenerArray array;
    for (int i = 1; i <= 4; ++i)
        array.add(entry(i));
    EXPECT_EQ(visit(array, 2), "12");
    EXPECT_EQ(visit(array), "3412");
    EXPECT_EQ(visit(array, 2), "34");
    // After the last slot the cursor goes back to the first.
    EXPECT_EQ(visit(array), "1234");
}

} // namespace
} // namespace gc
