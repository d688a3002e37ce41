#include "net/url/MultipartUploadBody.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace net {
namespace {

// Zeros draw the boundary "----------" and 30 'a's.
bool zeroRandom(uint8_t* bytes, size_t count)
{
    std::memset(bytes, 0, count);
    return true;
}

const std::string kZeroBoundary = std::string(10, '-') + std::string(30, 'a');

class MultipartUploadBodyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = tests::temporaryPattern("ravelmoor-multipart");
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Reads the whole body in pieces of at most capacity: its bytes, or nothing when a read failed.
    std::optional<std::string> readAll(const std::string& fileBytes, size_t capacity, MultipartUploadBody& body)
    {
        const std::string path = folder + "/file.bin";
        std::ofstream(path, std::ios::binary) << fileBytes;
        EXPECT_TRUE(body.setFile(path));
        EXPECT_TRUE(body.makeBoundary(zeroRandom));
        body.makePrefix("file.bin", "Filedata", "");
        body.makeSuffix();
        std::string out;
        std::vector<uint8_t> piece(capacity);
        for (int64_t got; (got = body.read(piece.data(), piece.size())) != 0;) {
            if (got < 0)
                return std::nullopt;
            out.append(reinterpret_cast<const char*>(piece.data()), size_t(got));
        }
        return out;
    }

    std::string folder;
};

// The boundary is looked for in the file's bytes as they are read, also where it spans two reads.
TEST_F(MultipartUploadBodyTest, AFileHoldingTheBoundaryFailsItsReadWhereverItLies)
{
    struct Case
    {
        size_t offset;
        size_t capacity;
    };
    const Case cases[] = {{0, 65536}, {5, 7}, {100, 40}, {32768 - 20, 65536}, {32768 - 39, 65536}, {70000, 1000}};
    for (const Case& item : cases) {
        std::string bytes(80000, 'x');
        bytes.replace(item.offset, kZeroBoundary.size(), kZeroBoundary);
        MultipartUploadBody body;
        EXPECT_FALSE(readAll(bytes, item.capacity, body)) << item.offset << " in pieces of " << item.capacity;
        EXPECT_TRUE(body.holdsBoundary()) << item.offset << " in pieces of " << item.capacity;
    }
    // All of the boundary but its last character, and the boundary split by the end of the file.
    for (const std::string& bytes : {std::string(40000, 'x') + kZeroBoundary.substr(0, 39) + "z", std::string(40000, 'x') + kZeroBoundary.substr(0, 39)}) {
        MultipartUploadBody body;
        const std::optional<std::string> whole = readAll(bytes, 7, body);
        ASSERT_TRUE(whole);
        EXPECT_FALSE(body.holdsBoundary());
        EXPECT_EQ(whole->size(), body.totalLength());
        EXPECT_NE(whole->find(bytes), std::string::npos);
    }
}

} // namespace
} // namespace net
