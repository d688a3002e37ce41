#include "platform/host/av/ByteSource.h"

#include "platform/host/foundation/FileManager.h"
#include "platform/host/testing/HostTest.h"
#include "tests/platform/host/av/MediaFixtures.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <vector>

namespace platform::av {
namespace {

using testing::MediaFixtures;

class ByteSourceTest : public host::testing::HostTest
{
protected:
    static void SetUpTestSuite() { fixtures = new MediaFixtures(); }
    static void TearDownTestSuite()
    {
        delete fixtures;
        fixtures = nullptr;
    }
    void SetUp() override
    {
        HostTest::SetUp();
        ASSERT_TRUE(fixtures->made());
    }

    // The body read through in pieces on a reading thread of its own, as the media worker reads;
    // `during` runs there with the source still open.
    std::vector<uint8_t> readThrough(const std::string& name, bool& failed, const std::function<void(ByteSource&)>& during = {})
    {
        std::vector<uint8_t> body;
        std::thread reader([&] {
            ReadInterrupt interrupt;
            interrupt.bindToCurrentThread();
            {
                std::unique_ptr<ByteSource> source = openHttpSource(fixtures->url(name), interrupt);
                uint8_t piece[65536];
                int32_t count = 0;
                while ((count = source->read(piece, sizeof piece)) > 0)
                    body.insert(body.end(), piece, piece + count);
                failed = count < 0;
                if (during)
                    during(*source);
            }
            interrupt.unbind();
        });
        reader.join();
        return body;
    }

    static std::vector<uint8_t> fileBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static inline MediaFixtures* fixtures = nullptr;
};

// Open files of this process that are gone from their folder and named like a body's file.
int32_t removedBodyFiles()
{
    int32_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (target.find("/MediaBody.") != std::string::npos && target.find("(deleted)") != std::string::npos)
            ++count;
    }
    return count;
}

// The raw pictures of the fixture video (18 MB) are more than memory keeps of a body.
TEST_F(ByteSourceTest, ALongBodyGoesToATemporaryFileAndIsReadAndSoughtThere)
{
    const std::vector<uint8_t> expected = fileBytes(fixtures->path("v.bgra"));
    ASSERT_GT(expected.size(), 16u << 20);
    bool failed = false;
    int32_t filesWhileOpen = 0;
    const std::vector<uint8_t> body = readThrough("v.bgra", failed, [&](ByteSource& source) {
        filesWhileOpen = removedBodyFiles();
        uint8_t head[64];
        ASSERT_EQ(source.seek(100), 100);
        ASSERT_EQ(source.read(head, sizeof head), int32_t(sizeof head));
        EXPECT_TRUE(std::equal(head, head + sizeof head, expected.begin() + 100));
        EXPECT_EQ(source.size(), int64_t(expected.size()));
    });
    EXPECT_FALSE(failed);
    EXPECT_TRUE(body == expected);
    EXPECT_EQ(filesWhileOpen, 1);
    EXPECT_EQ(removedBodyFiles(), 0);
    // A short body stays in memory.
    EXPECT_EQ(readThrough("v.mp4", failed, [&](ByteSource&) { filesWhileOpen = removedBodyFiles(); }), fileBytes(fixtures->path("v.mp4")));
    EXPECT_EQ(filesWhileOpen, 0);
}

TEST_F(ByteSourceTest, ALongBodyWithNoTemporaryFolderFailsItsReadInsteadOfGrowing)
{
    const std::string folder = ns::FileManager::temporaryDirectory();
    std::filesystem::remove_all(folder);
    bool failed = false;
    const std::vector<uint8_t> body = readThrough("v.bgra", failed);
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(failed);
    EXPECT_LT(body.size(), size_t(16u << 20));
}

} // namespace
} // namespace platform::av
