#include "legacy/CollectedArray.h"

#include <gtest/gtest.h>

#include <vector>

namespace legacy {
namespace {

void collect(void* element, void* context)
{
    static_cast<std::vector<void*>*>(context)->push_back(element);
}

TEST(CollectedArray, EmptyArrayStillHoldsOneClearedElement)
{
    for (CollectedArray::Kind kind : {CollectedArray::kSlots, CollectedArray::kReferences}) {
        CollectedArray* array = CollectedArray::allocate(kind, 0, nullptr);
        EXPECT_EQ(array->count(), 0u);
        EXPECT_EQ(array->capacity(), 1u);
        auto* bytes = static_cast<unsigned char*>(array->element(0));
        ASSERT_NE(bytes, nullptr);
        for (std::size_t i = 0; i < CollectedArray::elementSize(kind); ++i)
            EXPECT_EQ(bytes[i], 0);
        EXPECT_EQ(array->element(1), nullptr);
        CollectedArray::release(array);
    }
}

TEST(CollectedArray, TraceGoesIn250ElementChunks)
{
    CollectedArray* array = CollectedArray::allocate(CollectedArray::kCountedSlots, 600, nullptr);
    std::vector<void*> seen;
    EXPECT_TRUE(array->traceChunk(0, &collect, &seen));
    EXPECT_EQ(seen.size(), 250u);
    EXPECT_TRUE(array->traceChunk(1, &collect, &seen));
    EXPECT_EQ(seen.size(), 500u);
    EXPECT_FALSE(array->traceChunk(2, &collect, &seen));
    ASSERT_EQ(seen.size(), 600u);
    EXPECT_EQ(seen.back(), array->element(599));
    CollectedArray::release(array);
}

TEST(CollectedArray, LimitsAndVariableSizes)
{
    EXPECT_EQ(CollectedArray::countLimit(CollectedArray::kSlots), 178956971u);
    EXPECT_EQ(CollectedArray::countLimit(CollectedArray::kReferences), 0x10000000u);
    EXPECT_DEATH(CollectedArray::allocate(CollectedArray::kReferences, 0x10000001u, nullptr), "");
    std::uint32_t size = 0;
    ASSERT_TRUE(variableObjectSize(16, 3, size));
    EXPECT_EQ(size, 24u);
    EXPECT_FALSE(variableObjectSize(16, 0x40000001u, size));
    EXPECT_FALSE(variableObjectSize(16, 0, size));
}

}  // namespace
}  // namespace legacy
