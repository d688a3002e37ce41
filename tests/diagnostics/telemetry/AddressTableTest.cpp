#include "diagnostics/telemetry/AddressTable.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace diag {
namespace {

// Runs of neighbouring addresses come and go in a random order, past growth and shrinking: every
// lookup must answer what a plain map holds, whichever entries a removal shifted back.
TEST(AddressTable, AnswersAsAMapThroughChurnGrowthShrinkingAndClearing)
{
    AddressTable table;
    std::map<uintptr_t, uintptr_t> expected;
    std::mt19937 random(7);
    auto key = [](uintptr_t word) { return reinterpret_cast<const void*>(word); };
    for (int round = 0; round < 6; ++round) {
        const size_t target = round % 2 == 0 ? 5000 : 100;
        while (expected.size() < target) {
            const uintptr_t address = 0x10000 + 16 * (random() % 20000);
            const uintptr_t value = random() | 1;
            table.put(key(address), value);
            expected[address] = value;
        }
        while (expected.size() > target) {
            auto victim = expected.begin();
            std::advance(victim, random() % expected.size());
            EXPECT_EQ(table.remove(key(victim->first)), victim->second);
            expected.erase(victim);
        }
        EXPECT_EQ(table.count(), expected.size());
        for (uintptr_t address = 0x10000; address < 0x10000 + 16 * 20000; address += 16) {
            auto found = expected.find(address);
            ASSERT_EQ(table.get(key(address)), found == expected.end() ? 0 : found->second) << round;
        }
    }
    EXPECT_EQ(table.remove(key(0x8)), 0u);
    EXPECT_EQ(table.capacity(), AddressTable::kInitialCapacity);

    // A small table grows past its first size and clear() brings it back, empty.
    AddressTable small(8);
    for (uintptr_t address = 16; address <= 16 * 40; address += 16)
        small.put(key(address), address);
    EXPECT_EQ(small.get(key(16 * 40)), 16u * 40);
    EXPECT_GT(small.capacity(), 8u);
    small.clear();
    EXPECT_EQ(small.capacity(), 8u);
    EXPECT_EQ(small.count(), 0u);
    EXPECT_EQ(small.get(key(16)), 0u);
}

} // namespace
} // namespace diag
