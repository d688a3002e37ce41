#include "render/gpu/GPUCacheEntry.h"
#include "render/gpu/GPUCacheList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace render {
namespace {

std::vector<std::string>& events()
{
    static std::vector<std::string> recorded;
    return recorded;
}

class NamedEntry final : public GPUCacheEntry
{
public:
    NamedEntry(std::string name, int32_t charge) : name_(std::move(name))
    {
        setCharge(charge);
        setEvictCallback([](void* data, GPUCacheEntry* entry) {
            events().push_back("evict " + static_cast<NamedEntry*>(entry)->name_ + " " + static_cast<const char*>(data));
        }, const_cast<char*>("cb"));
    }
    ~NamedEntry() override { events().push_back("destroy " + name_); }

private:
    std::string name_;
};

class GPUCacheListTest : public ::testing::Test
{
protected:
    void SetUp() override { events().clear(); }
};

TEST_F(GPUCacheListTest, EvictsFromTheBackUntilTheTotalFits)
{
    GPUCacheList list;
    list.setBudget(100);
    auto* a = new NamedEntry("a", 40);
    auto* b = new NamedEntry("b", 40);
    auto* c = new NamedEntry("c", 40);
    list.insert(a);
    list.insert(b);
    EXPECT_EQ(list.total(), 80);
    a->touch();
    EXPECT_EQ(list.head(), a);
    EXPECT_EQ(list.tail(), b);
    list.insert(c);
    // b was least recently used: its callback runs before it is destroyed.
    EXPECT_EQ(events(), (std::vector<std::string>{"evict b cb", "destroy b"}));
    EXPECT_EQ(list.total(), 80);
    EXPECT_EQ(list.head(), c);
    EXPECT_EQ(list.tail(), a);

    // Removing an entry itself takes its charge away without a callback.
    events().clear();
    delete a;
    EXPECT_EQ(events(), (std::vector<std::string>{"destroy a"}));
    EXPECT_EQ(list.total(), 40);
    EXPECT_EQ(list.head(), c);
    EXPECT_EQ(list.tail(), c);
}

TEST_F(GPUCacheListTest, KeepsALoneOversizeEntry)
{
    GPUCacheList list;
    list.setBudget(100);
    list.insert(new NamedEntry("small", 10));
    list.insert(new NamedEntry("huge", 500));
    // Everything older goes; the new entry itself stays.
    EXPECT_EQ(events(), (std::vector<std::string>{"evict small cb", "destroy small"}));
    EXPECT_EQ(list.total(), 500);
    ASSERT_TRUE(list.head());
    EXPECT_EQ(list.head(), list.tail());
}

TEST_F(GPUCacheListTest, TouchingTheHeadOnlyStampsIt)
{
    GPUCacheList list;
    auto* a = new NamedEntry("a", 1);
    auto* b = new NamedEntry("b", 1);
    list.insert(a);
    list.insert(b);
    b->touch();
    b->touch();
    EXPECT_EQ(list.head(), b);
    EXPECT_EQ(b->lastUse(), 1);
    a->touch();
    EXPECT_EQ(a->lastUse(), 2);
    EXPECT_EQ(list.head(), a);
    EXPECT_EQ(list.tail(), b);

    NamedEntry loose("loose", 5);
    loose.touch();
    EXPECT_EQ(loose.list(), nullptr);
}

TEST_F(GPUCacheListTest, ClearDestroysHeadToTail)
{
    {
        GPUCacheList list;
        list.insert(new NamedEntry("old", 1));
        list.insert(new NamedEntry("new", 1));
        list.clear();
        EXPECT_EQ(list.total(), 0);
        EXPECT_EQ(list.head(), nullptr);
        EXPECT_EQ(events(), (std::vector<std::string>{"evict new cb", "destroy new", "evict old cb", "destroy old"}));
        list.insert(new NamedEntry("last", 1));
        events().clear();
    }
    // The list destroys what it still holds with itself.
    EXPECT_EQ(events(), (std::vector<std::string>{"evict last cb", "destroy last"}));
}

} // namespace
} // namespace render
