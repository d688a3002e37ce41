// Member get and set on an object of 1,000 members against std::unordered_map, a repeated get
// that the last-slot cache answers, and the Array sort's partitioning sort of 10,000 random
// numbers against std::sort, with presorted input beside it (its first-element pivot makes that
// case quadratic; the loop on the larger side keeps the stack shallow).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "legacy/LegacyArraySort.h"
#include "legacy/LegacyContext.h"
#include "legacy/ScriptObject.h"

namespace {

using legacy::LegacyContext;
using legacy::ScriptAtom;
using legacy::ScriptObject;

constexpr int kMembers = 1000;
constexpr int kSortSize = 10000;

void BM_ObjectGetSet(benchmark::State& state)
{
    LegacyContext context(7);
    ScriptObject* object = context.newObject();
    std::vector<ScriptAtom> names;
    for (int i = 0; i < kMembers; ++i) {
        names.push_back(context.internUtf8Name(("member" + std::to_string(i)).c_str()));
        object->setMember(names.back(), ScriptAtom::makeIntegerWord(i));
    }
    std::size_t next = 0;
    for (auto _ : state) {
        const ScriptAtom name = names[next];
        next = (next * 7 + 1) % names.size();
        object->setMember(name, ScriptAtom::makeIntegerWord(static_cast<int>(next)));
        benchmark::DoNotOptimize(object->findSlot(names[next]));
    }
}
BENCHMARK(BM_ObjectGetSet);

void BM_UnorderedMapGetSet(benchmark::State& state)
{
    std::unordered_map<std::string, int> map;
    std::vector<std::string> names;
    for (int i = 0; i < kMembers; ++i) {
        names.push_back("member" + std::to_string(i));
        map[names.back()] = i;
    }
    std::size_t next = 0;
    for (auto _ : state) {
        const std::string& name = names[next];
        next = (next * 7 + 1) % names.size();
        map[name] = static_cast<int>(next);
        benchmark::DoNotOptimize(map.find(names[next]));
    }
}
BENCHMARK(BM_UnorderedMapGetSet);

void BM_ObjectRepeatedGet(benchmark::State& state)
{
    LegacyContext context(7);
    ScriptObject* object = context.newObject();
    for (int i = 0; i < kMembers; ++i)
        object->setMemberByName(("member" + std::to_string(i)).c_str(), ScriptAtom::makeIntegerWord(i));
    const ScriptAtom name = context.internUtf8Name("member500");
    object->findSlotExact(name);
    for (auto _ : state)
        benchmark::DoNotOptimize(object->findSlot(name));
}
BENCHMARK(BM_ObjectRepeatedGet);

void BM_UnorderedMapRepeatedGet(benchmark::State& state)
{
    std::unordered_map<std::string, int> map;
    for (int i = 0; i < kMembers; ++i)
        map["member" + std::to_string(i)] = i;
    const std::string name = "member500";
    for (auto _ : state)
        benchmark::DoNotOptimize(map.find(name));
}
BENCHMARK(BM_UnorderedMapRepeatedGet);

class NumberComparator final : public legacy::LegacySortComparator {
public:
    double compare(ScriptAtom a, ScriptAtom b) override { return static_cast<double>(a.integerValue()) - b.integerValue(); }
};

void partitionSortRun(benchmark::State& state, bool presorted)
{
    std::mt19937 random(10000);
    std::vector<ScriptAtom> values;
    for (int i = 0; i < kSortSize; ++i)
        values.push_back(ScriptAtom::makeIntegerWord(presorted ? i : static_cast<int>(random() % 1000000)));
    std::vector<std::uint32_t> order(values.size());
    NumberComparator comparator;
    for (auto _ : state) {
        std::iota(order.begin(), order.end(), 0u);
        legacy::legacyPartitionSort(order.data(), values.data(), 0, kSortSize - 1, comparator);
        benchmark::DoNotOptimize(order.data());
    }
}

void BM_PartitionSortRandom(benchmark::State& state)
{
    partitionSortRun(state, false);
}
BENCHMARK(BM_PartitionSortRandom);

void BM_PartitionSortPresorted(benchmark::State& state)
{
    partitionSortRun(state, true);
}
BENCHMARK(BM_PartitionSortPresorted);

void BM_StdSortRandom(benchmark::State& state)
{
    std::mt19937 random(10000);
    std::vector<int> values(kSortSize);
    for (int& value : values)
        value = static_cast<int>(random() % 1000000);
    std::vector<int> copy;
    for (auto _ : state) {
        copy = values;
        std::sort(copy.begin(), copy.end());
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_StdSortRandom);

}  // namespace
