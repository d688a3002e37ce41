#include "net/stream/sources/FileByteStream.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace net {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes pattern(size_t length, uint8_t seed)
{
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = uint8_t(seed + i * 7 + (i >> 9));
    return bytes;
}

// The cache of a download as its worker reads it: small reads across the read-ahead window, a
// window that ended short while the download went on, and seeks back into what was read.
TEST(FileByteStreamTest, ReadsWhatWasWrittenThroughItsWindowAsTheFileGrows)
{
    const std::string folder = std::filesystem::temp_directory_path() / ("file-byte-stream-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    {
        TempFileByteStream file(folder);
        ByteStream& cache = file;
        ASSERT_TRUE(cache.open());
        const Bytes first = pattern(FileByteStream::kWindowSize + 1000, 3);
        const Bytes second = pattern(3 * FileByteStream::kWindowSize, 11);
        ASSERT_TRUE(cache.seek(0, ByteStream::kFromEnd) && cache.write(first.data(), int64_t(first.size())));

        Bytes read;
        const auto readPieces = [&](size_t total, int32_t piece) {
            while (read.size() < total) {
                uint8_t buffer[4096];
                int32_t count = 0;
                const int32_t asked = int32_t(std::min<size_t>(size_t(piece), total - read.size()));
                if (!cache.read(buffer, asked, count) || count == 0)
                    return;
                read.insert(read.end(), buffer, buffer + count);
            }
        };
        ASSERT_TRUE(cache.seek(0, ByteStream::kFromBeginning));
        readPieces(first.size() + 500, 11);
        EXPECT_EQ(read, first);

        // The download goes on: its bytes come, though the window had ended with the old end.
        int64_t at = 0;
        ASSERT_TRUE(cache.tell(at));
        ASSERT_TRUE(cache.seek(0, ByteStream::kFromEnd) && cache.write(second.data(), int64_t(second.size())));
        ASSERT_TRUE(cache.seek(at, ByteStream::kFromBeginning));
        readPieces(first.size() + FileByteStream::kWindowSize + 3, 4096);
        // One read longer than the window, then the rest.
        Bytes rest(second.size());
        int32_t count = 0;
        const int32_t left = int32_t(first.size() + second.size() - read.size());
        ASSERT_TRUE(cache.read(rest.data(), left, count));
        EXPECT_EQ(count, left);
        read.insert(read.end(), rest.begin(), rest.begin() + count);
        Bytes whole = first;
        whole.insert(whole.end(), second.begin(), second.end());
        EXPECT_EQ(read, whole);

        // Back into the middle, by a relative seek; past the end reads nothing; before 0 fails.
        int64_t landed = 0;
        ASSERT_TRUE(cache.seek(-int64_t(second.size()) - 10, ByteStream::kFromCurrent, &landed));
        EXPECT_EQ(landed, int64_t(first.size()) - 10);
        uint8_t ten[10];
        ASSERT_TRUE(cache.readAll(ten, 10));
        EXPECT_EQ(Bytes(ten, ten + 10), Bytes(first.end() - 10, first.end()));
        ASSERT_TRUE(cache.seek(5, ByteStream::kFromEnd));
        ASSERT_TRUE(cache.read(ten, 10, count));
        EXPECT_EQ(count, 0);
        EXPECT_FALSE(cache.seek(-1, ByteStream::kFromBeginning, &landed));
        EXPECT_EQ(landed, -1);
    }
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace net
