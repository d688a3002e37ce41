#include "player/LogFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "TestFileManager.h"
#include "gc/GCHeap.h"
#include "gc/HeapSettings.h"
#include "player/CTFile.h"
#include "player/SkellanString.h"
#include "player/SystemMemory.h"

namespace {

class LogFilesTest : public ::testing::Test {
protected:
    void TearDown() override { player::setProcessLog(nullptr, 0); }
    TestFileManager files;
};

// Category logging enters the heap, so those tests run with one.
class CategoryLogTest : public LogFilesTest {
protected:
    void SetUp() override { gc::GCHeap::create(gc::HeapSettings()); }
    void TearDown() override
    {
        LogFilesTest::TearDown();
        gc::GCHeap::destroy();
    }
};

}  // namespace

TEST_F(CategoryLogTest, CategoryMessagesNeedBothMaskAndFileManager)
{
    player::setProcessLog(nullptr, 0xFF);
    player::writeLogMessage(player::kLogPlayerLifeEvents, "lost %d\r\n", 1);
    EXPECT_FALSE(files.logFileExists("playerlifeevents.txt"));

    player::setProcessLog(&files, 1u << player::kLogPlayerLifeEvents);
    player::writeLogMessage(player::kLogPlayerLifeEvents, "Player paused [%s]\r\n", "x");
    player::writeLogMessage(player::kLogPlayerLifeEvents, "Player resumed\r\n");
    player::writeLogMessage(player::kLogPlayerStats, "not enabled\r\n");
    player::writeLogMessage(99, "no such category\r\n");
    EXPECT_EQ(files.readLogFile("playerlifeevents.txt"), "Player paused [x]\r\nPlayer resumed\r\n");
    EXPECT_FALSE(files.logFileExists("playerstats.txt"));
}

TEST_F(CategoryLogTest, LongMessagesAreCutAt2047)
{
    player::setProcessLog(&files, 1);
    std::string longText(5000, 'z');
    player::writeLogMessage(player::kLogPlayerStats, "%s", longText.c_str());
    EXPECT_EQ(files.readLogFile("playerstats.txt").size(), 2047u);
}

TEST_F(LogFilesTest, NothingIsLoggedWithoutAHeap)
{
    player::setProcessLog(&files, 1);
    player::writeLogMessage(player::kLogPlayerStats, "dropped");
    EXPECT_FALSE(files.logFileExists("playerstats.txt"));
}

TEST_F(LogFilesTest, AppendTruncateAndRefusedNames)
{
    EXPECT_FALSE(player::appendToLogFile(files, "a.txt", "", false));
    EXPECT_FALSE(files.logFileExists("a.txt"));
    EXPECT_TRUE(player::appendToLogFile(files, "a.txt", "one", false));
    EXPECT_TRUE(player::appendToLogFile(files, "a.txt", "two", false));
    EXPECT_EQ(files.readLogFile("a.txt"), "onetwo");
    EXPECT_TRUE(player::appendToLogFile(files, "a.txt", "", true));
    EXPECT_EQ(files.readLogFile("a.txt"), "");
    for (const char* name : {"../escape.txt", "sub/x.txt", "..", ".", "", "a\\b"})
        EXPECT_FALSE(player::appendToLogFile(files, name, "x", true)) << name;
    EXPECT_FALSE(std::filesystem::exists(files.root + "/lib/escape.txt"));
    files.hasLibrary = false;
    EXPECT_FALSE(player::appendToLogFile(files, "a.txt", "x", false));
}

TEST_F(LogFilesTest, LeakReportAndClamps)
{
    std::string path = files.root + "/leaks.txt";
    {
        player::LeakFile leaks(std::fopen(path.c_str(), "w"));
        EXPECT_TRUE(player::writeLeakReport(leaks, 0));
    }
    TestFileManager& manager = files;
    std::size_t length = 0;
    char* text = manager.readWholeFile(path.c_str(), &length);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text, length), "Leaked bytes: 0");
    player::systemFree(text);

    std::int32_t signedOut = 0;
    std::uint32_t unsignedOut = 0;
    EXPECT_TRUE(player::clampToInt32(-1, &signedOut));
    EXPECT_EQ(signedOut, 0);
    EXPECT_TRUE(player::clampToInt32(1ll << 40, &signedOut));
    EXPECT_EQ(signedOut, 2147483647);
    EXPECT_FALSE(player::clampToInt32(12, &signedOut));
    EXPECT_EQ(signedOut, 12);
    EXPECT_TRUE(player::clampToUint32(1ll << 40, &unsignedOut));
    EXPECT_EQ(unsignedOut, 4294967295u);
    EXPECT_FALSE(player::clampToUint32(4294967295ll, &unsignedOut));
}

TEST_F(LogFilesTest, TextFilesDecodeByTheirMark)
{
    const std::string expected = "k\xC3\xA9y=\xF0\x9F\x98\x80";
    const std::string variants[] = {
        expected,
        "\xEF\xBB\xBF" + expected,
        std::string("\xFF\xFE" "k\0\xE9\0y\0=\0\x3D\xD8\x00\xDE", 14),
        std::string("\xFE\xFF" "\0k\0\xE9\0y\0=\xD8\x3D\xDE\x00", 14),
    };
    for (const auto& bytes : variants) {
        files.writeAppFile("t.txt", bytes);
        std::size_t length = 0;
        char* text = files.readTextFile((files.root + "/app/t.txt").c_str(), &length);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text, length), expected);
        EXPECT_EQ(text[length], '\0');
        player::systemFree(text);
    }
    files.writeAppFile("lone.txt", std::string("\xFF\xFE\x00\xD8" "a", 5));
    std::size_t length = 0;
    char* text = files.readTextFile((files.root + "/app/lone.txt").c_str(), &length);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text, length), "\xEF\xBF\xBD");
    player::systemFree(text);
    EXPECT_EQ(files.readTextFile((files.root + "/app/none.txt").c_str(), &length), nullptr);
}

TEST_F(LogFilesTest, FileManagerHelpers)
{
    std::string path = files.root + "/deep/er/file.bin";
    EXPECT_TRUE(files.createParentFolders(path.c_str()));
    EXPECT_FALSE(files.createParentFolders("nofolder"));
    EXPECT_EQ(files.writeFile(path.c_str(), "abcd", 4, player::CTFileManager::kCreateOrTruncate), 4u);
    char buffer[8] = {};
    EXPECT_TRUE(files.readExactly(path.c_str(), buffer, 4));
    EXPECT_FALSE(files.readExactly(path.c_str(), buffer, 5));
    EXPECT_EQ(std::string(buffer), "abcd");

    std::filesystem::create_symlink(path, files.root + "/link1");
    std::filesystem::create_symlink(files.root + "/link1", files.root + "/link2");
    player::SkellanString resolved((files.root + "/link2").c_str());
    EXPECT_TRUE(files.resolveLinks(resolved));
    EXPECT_STREQ(resolved.text(), path.c_str());
    std::filesystem::create_symlink(files.root + "/loopB", files.root + "/loopA");
    std::filesystem::create_symlink(files.root + "/loopA", files.root + "/loopB");
    player::SkellanString loop((files.root + "/loopA").c_str());
    EXPECT_FALSE(files.resolveLinks(loop));

    struct Mode {
        unsigned flags;
        bool valid;
    } modes[] = {{0, false}, {1, true}, {2, true}, {3, true}, {0x11, false}, {0x12, true}, {0x104, false}, {0x4, false}};
    for (const auto& mode : modes)
        EXPECT_EQ(player::CTFileManager::isValidOpenMode(mode.flags), mode.valid) << mode.flags;
}

TEST_F(LogFilesTest, GuardedWritesNeedAHundredthOfTheVolumeFree)
{
    std::string path = files.root + "/guarded.txt";
    auto file = files.openForWrite(path.c_str(), player::CTFileManager::kCreateOrTruncate);
    ASSERT_TRUE(file);
    files.freeSpace = 10;
    EXPECT_EQ(file->writeGuarded("abc", 3), 0u);
    files.freeSpace = 11;
    EXPECT_EQ(file->writeGuarded("abc", 3), 3u);
}
