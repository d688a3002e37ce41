#include "player/HashTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "player/ArrayList.h"
#include "player/CStringFunctions.h"
#include "player/StringHashTable.h"
#include "player/SystemMemory.h"

namespace {

void* asPointer(std::uintptr_t value)
{
    return reinterpret_cast<void*>(value);
}

class RecordingTable : public player::HashTable {
public:
    using HashTable::HashTable;
    ~RecordingTable() override { removeAll(); }
    std::vector<std::pair<void*, void*>> released;

protected:
    void releaseEntry(void* key, void* value) override { released.emplace_back(key, value); }
};

}  // namespace

TEST(HashTable, RehashesWhenHalfFull)
{
    player::HashTable table(4);
    EXPECT_TRUE(table.insert(asPointer(1), asPointer(10)));
    EXPECT_EQ(table.bucketCount(), 4);
    EXPECT_TRUE(table.insert(asPointer(2), asPointer(20)));
    EXPECT_EQ(table.bucketCount(), 8);
    table.insert(asPointer(3), asPointer(30));
    EXPECT_EQ(table.bucketCount(), 8);
    table.insert(asPointer(4), asPointer(40));
    EXPECT_EQ(table.bucketCount(), 16);
    for (std::uintptr_t key = 1; key <= 4; ++key) {
        void* value = nullptr;
        ASSERT_TRUE(table.lookup(asPointer(key), &value));
        EXPECT_EQ(value, asPointer(key * 10));
    }
    EXPECT_FALSE(table.lookup(asPointer(5), nullptr));
}

TEST(HashTable, ReplacingAKeyReleasesTheOldEntry)
{
    RecordingTable table(8);
    table.insert(asPointer(7), asPointer(1));
    table.insert(asPointer(7), asPointer(2));
    EXPECT_EQ(table.entryCount(), 1);
    ASSERT_EQ(table.released.size(), 1u);
    EXPECT_EQ(table.released[0].second, asPointer(1));
    EXPECT_TRUE(table.remove(asPointer(7)));
    EXPECT_FALSE(table.remove(asPointer(7)));
    EXPECT_EQ(table.released.size(), 2u);
    EXPECT_EQ(table.entryCount(), 0);
}

TEST(HashTable, WalksInBucketOrderAndStopsOnFalse)
{
    player::HashTable table(64);
    for (std::uintptr_t key = 0; key < 10; ++key)
        table.insert(asPointer(key), asPointer(key + 100));
    std::vector<std::uintptr_t> values;
    table.forEach([](void* value, void* user) { static_cast<std::vector<std::uintptr_t>*>(user)->push_back(reinterpret_cast<std::uintptr_t>(value)); },
                  &values);
    ASSERT_EQ(values.size(), 10u);
    for (std::uintptr_t i = 0; i < 10; ++i)
        EXPECT_EQ(values[i], i + 100);
    int visits = 0;
    table.forEachEntry([](void*, void*, void* user) { ++*static_cast<int*>(user); return false; }, &visits);
    EXPECT_EQ(visits, 1);
}

TEST(HashTable, ZeroBucketsRefusesEverything)
{
    player::HashTable table(0);
    EXPECT_FALSE(table.insert(asPointer(1), asPointer(1)));
    EXPECT_FALSE(table.lookup(asPointer(1), nullptr));
    EXPECT_FALSE(table.remove(asPointer(1)));
    EXPECT_EQ(table.entryCount(), 0);
}

TEST(StringHashTable, CaseRulesShareBuckets)
{
    char key[] = "utf-8";
    player::StringHashTable blind(15, 0);
    blind.insert(key, asPointer(1));
    void* value = nullptr;
    EXPECT_TRUE(blind.lookup(const_cast<char*>("Utf-8"), &value));
    EXPECT_EQ(value, asPointer(1));
    EXPECT_FALSE(blind.lookup(nullptr, &value));

    player::StringHashTable exact(15, player::StringHashTable::kCaseSensitive);
    exact.insert(key, asPointer(1));
    EXPECT_FALSE(exact.lookup(const_cast<char*>("Utf-8"), &value));
    EXPECT_EQ(player::hashStringNoCase("Utf-8"), player::hashStringNoCase("utf-8"));
    EXPECT_EQ(player::hashStringNoCase("ab"), (('A' << 4) ^ 'B'));
}

TEST(StringHashTable, OwnedKeysAreFreedOnReplaceAndDestruction)
{
    player::StringHashTable table(4, player::StringHashTable::kOwnsKeys);
    table.insert(player::duplicateCString("name"), asPointer(1));
    char* second = player::duplicateCString("NAME");
    table.insert(second, asPointer(2));
    EXPECT_EQ(table.entryCount(), 1);
    int found = 0;
    table.forEachEntry(
        [](void* key, void*, void* user) {
            EXPECT_STREQ(static_cast<char*>(key), "NAME");
            ++*static_cast<int*>(user);
            return true;
        },
        &found);
    EXPECT_EQ(found, 1);
    for (int i = 0; i < 50; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "k%d", i);
        table.insert(player::duplicateCString(name), nullptr);
    }
    EXPECT_EQ(table.entryCount(), 51);
}

TEST(ArrayList, GrowthSteps)
{
    player::ArrayList list;
    EXPECT_EQ(list.capacity(), 24);
    int items[100];
    std::vector<int> capacities;
    for (int i = 0; i < 90; ++i) {
        EXPECT_EQ(list.add(&items[i]), i);
        if (capacities.empty() || capacities.back() != list.capacity())
            capacities.push_back(list.capacity());
    }
    EXPECT_EQ(capacities, (std::vector<int>{24, 48, 88, 160}));
}

TEST(ArrayList, IndexRules)
{
    player::ArrayList list;
    int a, b, c;
    list.add(&a);
    list.add(&b);
    list.add(&a);
    EXPECT_EQ(list.indexOf(&a), 0);
    EXPECT_EQ(list.indexOf(&c), -1);
    EXPECT_EQ(list.removeAt(3), nullptr);
    EXPECT_EQ(list.removeAt(-1), nullptr);
    EXPECT_EQ(list.get(3), nullptr);
    EXPECT_EQ(list.set(3, &c), nullptr);
    EXPECT_EQ(list.count(), 3);
    EXPECT_TRUE(list.insertAt(3, &c));
    EXPECT_FALSE(list.insertAt(5, &c));
    EXPECT_TRUE(list.insertAt(0, &c));
    EXPECT_EQ(list.get(0), &c);
    EXPECT_EQ(list.get(4), &c);
    EXPECT_EQ(list.set(1, &b), &a);
    EXPECT_EQ(list.removeAt(1), &b);
    EXPECT_EQ(list.get(1), &b);
    EXPECT_EQ(list.count(), 4);
}

TEST(StringHashTable, ReinsertingTheSameOwnedKeyKeepsIt)
{
    player::StringHashTable table(4, player::StringHashTable::kOwnsKeys);
    char* key = player::duplicateCString("kept");
    table.insert(key, asPointer(1));
    table.insert(key, asPointer(2));
    void* value = nullptr;
    ASSERT_TRUE(table.lookup(const_cast<char*>("kept"), &value));
    EXPECT_EQ(value, asPointer(2));
}

TEST(HashTable, ReinsertingTheSameValueDoesNotReleaseIt)
{
    RecordingTable table(8);
    table.insert(asPointer(7), asPointer(1));
    table.insert(asPointer(7), asPointer(1));
    ASSERT_EQ(table.released.size(), 1u);
    EXPECT_EQ(table.released[0].first, nullptr);
    EXPECT_EQ(table.released[0].second, nullptr);
}
