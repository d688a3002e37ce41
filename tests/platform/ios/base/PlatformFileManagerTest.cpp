#include "platform/host/testing/HostTest.h"
#include "platform/ios/base/PlatformFileManager.h"
#include "player/CTFile.h"
#include "player/SkellanString.h"
#include "player/SystemMemory.h"

#include <cstdlib>
#include <unistd.h>

namespace platform {
namespace {

using PlatformFileManagerTest = host::testing::HostTest;

TEST_F(PlatformFileManagerTest, ThePlayersFileSystemOverPlatformFile)
{
    PlatformFileManager files;
    player::SkellanString logs;
    ASSERT_TRUE(files.getLogsFolder(logs));
    EXPECT_EQ(std::string(logs.text()), host().container().library() + "/Logs");
    EXPECT_TRUE(files.exists(logs.text()));

    std::string path = std::string(logs.text()) + "/trace.txt";
    EXPECT_EQ(files.writeFile(path.c_str(), "one\n", 4, player::CTFileManager::kCreateOrTruncate), 4u);
    EXPECT_EQ(files.writeFile(path.c_str(), "two\n", 4, player::CTFileManager::kAppend), 4u);
    size_t length = 0;
    char* text = files.readTextFile(path.c_str(), &length);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text, length), "one\ntwo\n");
    player::systemFree(text);

    std::string link = host().container().documents() + "/link";
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
    player::SkellanString resolved(link.c_str());
    ASSERT_TRUE(files.resolveLinks(resolved));
    EXPECT_EQ(std::string(resolved.text()), path);

    EXPECT_TRUE(files.deleteFile(path.c_str()));
    EXPECT_EQ(files.openForRead(path.c_str()), nullptr);
    player::SkellanString application;
    EXPECT_FALSE(files.applicationFolder(application)) << "the test host has no bundle";
}

} // namespace
} // namespace platform
