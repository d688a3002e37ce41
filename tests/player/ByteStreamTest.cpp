#include "player/MemoryStream.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "player/FileByteStream.h"

namespace {

std::vector<std::uint8_t> pattern(std::size_t count, std::uint8_t start)
{
    std::vector<std::uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), start);
    return bytes;
}

}  // namespace

TEST(MemoryStream, FirstWriteMakesOne64KChunk)
{
    std::int64_t before = player::MemoryStream::liveChunkBytes();
    {
        player::MemoryStream stream;
        EXPECT_TRUE(stream.atEnd());
        EXPECT_TRUE(stream.write("0123456789", 10));
        EXPECT_EQ(stream.chunkCount(), 1);
        EXPECT_EQ(stream.chunkBytes(), 65524u);
        EXPECT_EQ(stream.available(), 10u);
        EXPECT_EQ(player::MemoryStream::liveChunkBytes() - before, 65524);
        char out[4] = {};
        EXPECT_EQ(stream.read(out, 3, true), 3u);
        EXPECT_EQ(stream.available(), 10u);
        EXPECT_EQ(stream.read(out, 3, false), 3u);
        EXPECT_STREQ(out, "012");
        EXPECT_EQ(stream.available(), 7u);
        EXPECT_TRUE(stream.consume(7));
        EXPECT_TRUE(stream.atEnd());
        EXPECT_EQ(stream.chunkCount(), 0);
        EXPECT_FALSE(stream.consume(1));
    }
    EXPECT_EQ(player::MemoryStream::liveChunkBytes(), before);
}

TEST(MemoryStream, DataCrossesChunksAndChunksAreRecycled)
{
    player::MemoryStream stream;
    const auto first = pattern(100000, 0);
    ASSERT_TRUE(stream.write(first.data(), static_cast<std::uint32_t>(first.size())));
    EXPECT_GE(stream.chunkBytes(), 100000u);
    std::uint32_t held = stream.chunkBytes();
    std::vector<std::uint8_t> out(70000);
    ASSERT_EQ(stream.read(out.data(), 70000, false), 70000u);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), first.begin()));

    const auto second = pattern(30000, 7);
    ASSERT_TRUE(stream.write(second.data(), static_cast<std::uint32_t>(second.size())));
    EXPECT_EQ(stream.chunkBytes(), held);
    std::vector<std::uint8_t> rest(60000);
    ASSERT_EQ(stream.read(rest.data(), 60000, true), 60000u);
    EXPECT_TRUE(std::equal(rest.begin(), rest.begin() + 30000, first.begin() + 70000));
    EXPECT_TRUE(std::equal(rest.begin() + 30000, rest.end(), second.begin()));
    EXPECT_TRUE(stream.consume(30001));
    EXPECT_EQ(stream.available(), 29999u);
    std::uint8_t byte = 0;
    EXPECT_EQ(stream.read(&byte, 1, false), 1u);
    EXPECT_EQ(byte, second[1]);
    EXPECT_EQ(stream.read(rest.data(), 100000, false), 29998u);
}

TEST(MemoryStream, GrowthDoublesWithinTheLimit)
{
    // Chunks are whole multiples of 64 KB, 12 bytes of each being its header.
    std::vector<std::uint8_t> block(262133);
    player::MemoryStream unlimited;
    unlimited.write(block.data(), 200000);
    EXPECT_EQ(unlimited.chunkBytes(), 262144u - 12);
    unlimited.write(block.data(), 62133);
    EXPECT_EQ(unlimited.chunkBytes(), 2 * (262144u - 12));

    player::MemoryStream limited;
    limited.setLimit(300000);
    limited.write(block.data(), 200000);
    limited.write(block.data(), 62133);
    EXPECT_EQ(limited.chunkBytes(), 262144u - 12 + 65536u - 12);
    EXPECT_EQ(limited.chunkCount(), 2);
}

TEST(FileByteStream, PositionsAndLimits)
{
    player::FileByteStream stream;
    ASSERT_TRUE(stream.isOpen());
    EXPECT_TRUE(stream.write("", 0));
    EXPECT_TRUE(stream.write("hello ", 6));
    EXPECT_TRUE(stream.write("world", 5));
    EXPECT_EQ(stream.size(), 11u);
    char out[12] = {};
    EXPECT_EQ(stream.read(out, 5, true), 5u);
    EXPECT_EQ(stream.tell(), 0u);
    EXPECT_EQ(stream.read(out, 6, false), 6u);
    EXPECT_EQ(stream.tell(), 6u);
    stream.seek(20);
    EXPECT_EQ(stream.tell(), 6u);
    stream.seek(2);
    EXPECT_EQ(stream.available(), 9u);
    EXPECT_TRUE(stream.consume(100));
    EXPECT_EQ(stream.tell(), 11u);
    EXPECT_TRUE(stream.atEnd());
    stream.reset();
    EXPECT_EQ(stream.size(), 0u);
    EXPECT_TRUE(stream.write("x", 1));
    EXPECT_EQ(stream.read(out, 11, false), 1u);
    EXPECT_EQ(out[0], 'x');
}
