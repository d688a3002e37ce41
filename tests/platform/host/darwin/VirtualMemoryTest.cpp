#include "platform/host/darwin/VirtualMemory.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstring>

namespace platform::darwin {
namespace {

constexpr size_t kPage = 4096;

// Whether the page is mapped at all (mincore fails with ENOMEM on unmapped pages).
bool mapped(void* page)
{
    unsigned char resident = 0;
    return mincore(page, kPage, &resident) == 0;
}

TEST(VirtualMemory, ReservationWithoutAHintLandsAnywhere)
{
    void* range = reserveRange(nullptr, 16 * kPage, kNoMemoryTag);
    ASSERT_NE(range, nullptr);
    EXPECT_TRUE(mapped(range));
    EXPECT_TRUE(releaseRange(range, 16 * kPage));
    EXPECT_FALSE(mapped(range));
}

TEST(VirtualMemory, HintedReservationIsExactOrNothing)
{
    char* range = static_cast<char*>(reserveRange(nullptr, 16 * kPage, kNoMemoryTag));
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(reserveRange(range + 4 * kPage, 4 * kPage, 240), nullptr);
    ASSERT_TRUE(releaseRange(range + 8 * kPage, 8 * kPage));
    EXPECT_EQ(reserveRange(range + 8 * kPage, 8 * kPage, 240), range + 8 * kPage);
    releaseRange(range, 16 * kPage);
}

TEST(VirtualMemory, CommitDecommitCommitReadsZero)
{
    char* range = static_cast<char*>(reserveRange(nullptr, 2 * kPage, kNoMemoryTag));
    ASSERT_NE(range, nullptr);
    ASSERT_TRUE(commitRange(range, 2 * kPage, kNoMemoryTag));
    std::memset(range, 0x3c, 2 * kPage);
    ASSERT_TRUE(decommitRange(range, 2 * kPage, kNoMemoryTag));
    EXPECT_TRUE(mapped(range));
    ASSERT_TRUE(commitRange(range, 2 * kPage, kNoMemoryTag));
    for (size_t i = 0; i < 2 * kPage; ++i)
        ASSERT_EQ(range[i], 0) << i;
    releaseRange(range, 2 * kPage);
}

TEST(VirtualMemory, MovedPagesKeepTheirContentAtTheTargetAndLeaveTheSourceUnmapped)
{
    char* from = static_cast<char*>(reserveRange(nullptr, 2 * kPage, kNoMemoryTag));
    char* to = static_cast<char*>(reserveRange(nullptr, 3 * kPage, kNoMemoryTag));
    ASSERT_NE(from, nullptr);
    ASSERT_NE(to, nullptr);
    ASSERT_TRUE(commitRange(from, 2 * kPage, kNoMemoryTag));
    ASSERT_TRUE(commitRange(to, 3 * kPage, kNoMemoryTag));
    std::memset(from, 0x5a, 2 * kPage);
    to[2 * kPage] = 7;
    ASSERT_TRUE(moveRange(from, 2 * kPage, to));
    EXPECT_EQ(to[0], 0x5a);
    EXPECT_EQ(to[2 * kPage - 1], 0x5a);
    EXPECT_EQ(to[2 * kPage], 7);
    EXPECT_FALSE(mapped(from));
    EXPECT_FALSE(mapped(from + kPage));
    // Nothing mapped to move: both ranges stay as they were.
    EXPECT_FALSE(moveRange(from, kPage, to));
    EXPECT_EQ(to[0], 0x5a);
    releaseRange(to, 3 * kPage);
}

} // namespace
} // namespace platform::darwin
