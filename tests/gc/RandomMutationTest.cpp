#include "CollectorFixture.h"

#include "gc/GCObject.h"
#include "gc/GCRoot.h"
#include "gc/GCWeakRef.h"
#include "gc/RCObject.h"

#include <vector>

namespace gc::testing {
namespace {

constexpr uint64_t kAlive = 0xa11ce0a11ce0a11cull;

struct MutatedCounted : RCObject
{
    ~MutatedCounted() override { magic = 0; }
    uint64_t magic = kAlive;
};

struct MutatedNode : GCObject
{
    MutatedNode* links[3] = {};
    MutatedCounted* counted = nullptr;
    uint64_t magic = kAlive;
};

struct Table
{
    MutatedNode** slots = nullptr;
    GCWeakRef** weak = nullptr;
};

// Random stores, link changes, counted fields, weak references and collection steps, with the
// whole reachable graph checked for live objects after every collection.
class RandomMutationTest : public CollectorFixture, public ::testing::WithParamInterface<uint32_t>
{
protected:
    static constexpr int kSlots = 256;

    uint32_t next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }

    bool live(const void* object) const
    {
        return collector->findObjectStart(object) == object && (*markByteOf(object) & 3) != kFreeItem;
    }

    void checkGraph()
    {
        std::vector<MutatedNode*> work(table_.slots, table_.slots + kSlots);
        std::vector<MutatedNode*> seen;
        while (!work.empty()) {
            MutatedNode* node = work.back();
            work.pop_back();
            if (!node || node->magic == kAlive + 1)
                continue;
            ASSERT_TRUE(live(node));
            ASSERT_EQ(node->magic, kAlive);
            if (node->counted) {
                ASSERT_TRUE(live(node->counted));
                ASSERT_EQ(node->counted->magic, kAlive);
            }
            node->magic = kAlive + 1;
            seen.push_back(node);
            for (MutatedNode* link : node->links)
                work.push_back(link);
        }
        for (MutatedNode* node : seen)
            node->magic = kAlive;
        for (int i = 0; i < kSlots; ++i) {
            GCWeakRef* ref = table_.weak[i];
            if (!ref)
                continue;
            ASSERT_TRUE(live(ref));
            if (void* target = ref->target()) {
                ASSERT_TRUE(live(target));
            }
        }
    }

    uint32_t state_ = 0;
    Table table_;
};

TEST_P(RandomMutationTest, GraphStaysIntactAcrossCollections)
{
    state_ = GetParam();
    table_.slots = static_cast<MutatedNode**>(collector->alloc(kSlots * sizeof(MutatedNode*), GC::kContainsPointers));
    table_.weak = static_cast<GCWeakRef**>(collector->alloc(kSlots * sizeof(GCWeakRef*), GC::kContainsPointers));
    GCRoot root(collector, &table_, sizeof table_);
    const int kSteps = kStress ? 20000 : 60000;
    for (int step = 0; step < kSteps; ++step) {
        int slot = static_cast<int>(next() % kSlots);
        MutatedNode* at = table_.slots[slot];
        switch (next() % 8) {
        case 0:
        case 1: {
            MutatedNode* node = new (collector) MutatedNode();
            if (at)
                GC::writeBarrier(collector, node, &node->links[0], at);
            GC::writeBarrier(collector, table_.slots, &table_.slots[slot], node);
            break;
        }
        case 2:
            if (at)
                GC::writeBarrier(collector, at, &at->links[next() % 3], table_.slots[next() % kSlots]);
            break;
        case 3:
            if (at)
                GC::writeBarrierRC(collector, at, &at->counted, next() % 2 ? new (collector) MutatedCounted() : nullptr);
            break;
        case 4:
            if (at)
                GC::writeBarrier(collector, table_.weak, &table_.weak[slot], collector->weakRefFor(at));
            break;
        case 5:
            GC::writeBarrier(collector, table_.slots, &table_.slots[slot], nullptr);
            break;
        case 6:
            collector->alloc(8 + next() % 3000, next() % 2 ? GC::kContainsPointers : 0);
            break;
        default:
            if (next() % 64 == 0) {
                collector->collect(false);
                checkGraph();
                if (HasFatalFailure())
                    return;
            } else {
                collector->collectionWork();
            }
            break;
        }
    }
    collector->collect(false);
    checkGraph();
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomMutationTest, ::testing::Values(1u, 77u, 2026u, 99991u));

} // namespace
} // namespace gc::testing
