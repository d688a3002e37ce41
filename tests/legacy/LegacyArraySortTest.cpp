#include "legacy/LegacyArraySort.h"

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace legacy {
namespace {

class IntegerComparator final : public LegacySortComparator {
public:
    double compare(ScriptAtom a, ScriptAtom b) override
    {
        ++calls;
        return static_cast<double>(a.integerValue()) - b.integerValue();
    }
    long calls = 0;
};

std::vector<int> sorted(const std::vector<int>& input)
{
    std::vector<ScriptAtom> values;
    for (int value : input)
        values.push_back(ScriptAtom::makeIntegerWord(value));
    std::vector<std::uint32_t> order(values.size());
    std::iota(order.begin(), order.end(), 0u);
    IntegerComparator comparator;
    if (!order.empty())
        legacyPartitionSort(order.data(), values.data(), 0, static_cast<std::int64_t>(order.size()) - 1, comparator);
    std::vector<int> out;
    for (std::uint32_t index : order)
        out.push_back(input[index]);
    return out;
}

TEST(LegacyArraySort, OrdersRandomSortedAndRepeatedInput)
{
    std::mt19937 random(137);
    std::vector<std::vector<int>> inputs = {{}, {1}, {2, 1}, {1, 2}, {3, 3, 3}, {5, 1, 4, 1, 5, 9, 2, 6}};
    std::vector<int> many(2000);
    for (int& value : many)
        value = static_cast<int>(random() % 100);
    inputs.push_back(many);
    std::vector<int> ascending(3000);
    std::iota(ascending.begin(), ascending.end(), 0);
    inputs.push_back(ascending);
    inputs.emplace_back(ascending.rbegin(), ascending.rend());
    for (const std::vector<int>& input : inputs) {
        std::vector<int> expected = input;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sorted(input), expected) << "size " << input.size();
    }
}

TEST(LegacyArraySort, ElementsEqualToThePivotGoToItsRight)
{
    // The pivot (the first element) equals the last one, which stays on its right.
    std::vector<ScriptAtom> values = {ScriptAtom::makeIntegerWord(2), ScriptAtom::makeIntegerWord(1), ScriptAtom::makeIntegerWord(2)};
    std::vector<std::uint32_t> order = {0, 1, 2};
    IntegerComparator comparator;
    legacyPartitionSort(order.data(), values.data(), 0, 2, comparator);
    EXPECT_EQ(order, (std::vector<std::uint32_t>{1, 0, 2}));
}

}  // namespace
}  // namespace legacy
