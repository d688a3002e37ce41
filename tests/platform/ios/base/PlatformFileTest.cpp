#include "platform/host/foundation/FileManager.h"
#include "platform/host/testing/HostTest.h"
#include "platform/ios/base/FileErrors.h"
#include "platform/ios/base/PlatformFile.h"
#include "platform/ios/base/PlatformFileHandle.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

using Path = PlatformFile::Path;

class PlatformFileTest : public host::testing::HostTest
{
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        root = host().container().documents();
    }
    void TearDown() override
    {
        ns::FileManager::setFileSystemSpaceForTests(-1, 0);
        HostTest::TearDown();
    }
    std::string at(const std::string& name) const { return root + "/" + name; }
    void writeText(const std::string& name, const std::string& text) { std::ofstream(at(name), std::ios::binary) << text; }
    std::string readText(const std::string& name)
    {
        std::ifstream in(at(name), std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }
    static mode_t modeOf(const std::string& path)
    {
        struct stat info {};
        stat(path.c_str(), &info);
        return info.st_mode & 07777;
    }

    std::string root;
    PlatformFile files;
};

TEST_F(PlatformFileTest, OpeningReadingWritingAndTheirErrors)
{
    // Flags 2 + 32 on a missing file, without 16.
    EXPECT_EQ(files.openFile(Path(at("missing")), PlatformFile::kWrite | PlatformFile::kTruncate), nullptr);
    EXPECT_EQ(files.lastError(), kDoesNotExist);
    EXPECT_EQ(files.openFile(Path(root), PlatformFile::kRead), nullptr);
    EXPECT_EQ(files.lastError(), kNotAFile);
    EXPECT_EQ(files.open(Path(at("x")), PlatformFile::kRead | PlatformFile::kCreate), nullptr) << "create needs write";

    writeText("ten", "0123456789");
    auto file = files.openFile(Path(at("ten")), PlatformFile::kRead | PlatformFile::kWrite);
    ASSERT_NE(file, nullptr);
    int64_t position = 7;
    EXPECT_FALSE(file->seek(-1, 1, &position));
    EXPECT_EQ(file->lastError(), kFileIoError);
    EXPECT_EQ(position, 0);
    file->position(&position);
    EXPECT_EQ(position, 0);
    // Writing at 100 on a 10-byte file extends it to 100 bytes first.
    ASSERT_TRUE(file->seek(100, 1, &position));
    ASSERT_TRUE(file->write("ab", 2));
    int64_t size = 0;
    file->size(&size);
    EXPECT_EQ(size, 102);
    EXPECT_EQ(readText("ten"), std::string("0123456789") + std::string(90, '\0') + "ab");
    // Reading past the end succeeds with nothing.
    char buffer[8];
    uint32_t done = 9;
    EXPECT_TRUE(file->read(buffer, sizeof buffer, &done));
    EXPECT_EQ(done, 0u);
    file->seek(2, 1, &position);
    EXPECT_TRUE(file->read(buffer, 3, &done));
    EXPECT_EQ(std::string(buffer, done), "234");
    file.reset();

    // Appending starts at the end: nothing of the start is overwritten.
    writeText("log", "first\n");
    auto log = files.open(Path(at("log")), PlatformFile::kWrite | PlatformFile::kCreate | PlatformFile::kAtEnd);
    ASSERT_NE(log, nullptr);
    log->write("second\n", 7);
    log.reset();
    EXPECT_EQ(readText("log"), "first\nsecond\n");
    // Appending "if space" needs more than a hundredth of the volume free: the test sets the volume's
    // sizes, so the verdict does not depend on the machine's disk.
    auto appender = files.openForAppend(Path(at("log")), 0);
    ASSERT_NE(appender, nullptr);
    ns::FileManager::setFileSystemSpaceForTests(1000, 100000);
    EXPECT_FALSE(appender->appendIfSpace("third\n", 6));
    ns::FileManager::setFileSystemSpaceForTests(1001, 100000);
    EXPECT_TRUE(appender->appendIfSpace("third\n", 6));
    appender.reset();
    EXPECT_EQ(readText("log"), "first\nsecond\nthird\n");

    // A temporary file is gone once its handle is.
    auto temporary = files.openTemporaryFile();
    ASSERT_NE(temporary, nullptr);
    std::string temporaryPath = temporary->path().text();
    EXPECT_TRUE(files.exists(temporary->path()));
    temporary.reset();
    EXPECT_FALSE(files.exists(Path(temporaryPath)));
}

// Access rights do not bind the superuser: the checks run in a child that drops to "nobody".
TEST_F(PlatformFileTest, AccessRightsAndLevels)
{
    // Earlier tests leave the GL driver's worker threads running; a plain fork would copy their locks.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    writeText("readonly", "r");
    chmod(at("readonly").c_str(), 0444);
    writeText("writeonly", "w");
    chmod(at("writeonly").c_str(), 0222);
    writeText("both", "b");
    chmod(at("both").c_str(), 0666);
    auto check = [&] {
        if (geteuid() == 0) {
            chmod(host().container().root().c_str(), 0755);
            if (setgid(65534) != 0 || setuid(65534) != 0)
                std::exit(3);
        }
        std::string failures;
        if (files.openFile(Path(at("readonly")), PlatformFile::kRead | PlatformFile::kWrite) || files.lastError() != kAccessDenied)
            failures += "read-write open of a read-only file; ";
        struct Case
        {
            const char* name;
            int32_t level;
        } cases[] = {{"missing", 0}, {"writeonly", 1}, {"readonly", 2}, {"both", 3}};
        for (const Case& c : cases) {
            if (files.accessLevel(Path(at(c.name))) != c.level)
                failures += std::string("level of ") + c.name + "; ";
        }
        std::fprintf(stderr, "%s", failures.c_str());
        std::exit(failures.empty() ? 0 : 1);
    };
    // The exit code carries the verdict; the failures are on stderr.
    EXPECT_EXIT(check(), ::testing::ExitedWithCode(0), "");
}

TEST_F(PlatformFileTest, CopyMoveRenameAndDelete)
{
    writeText("a", "A");
    writeText("b", "B");
    EXPECT_FALSE(files.copy(Path(at("a")), Path(at("b")), false));
    EXPECT_EQ(files.lastError(), kCannotDelete);
    EXPECT_TRUE(files.copy(Path(at("a")), Path(at("deep/er/c")), false));
    EXPECT_EQ(readText("deep/er/c"), "A");
    EXPECT_TRUE(files.move(Path(at("a")), Path(at("b")), true));
    EXPECT_EQ(readText("b"), "A");
    EXPECT_FALSE(files.exists(Path(at("a"))));
    EXPECT_FALSE(files.copy(Path(at("nothing")), Path(at("z")), true));
    EXPECT_EQ(files.lastError(), kDoesNotExist);

    // A bare name is taken in the destination's folder.
    EXPECT_TRUE(files.rename(Path("b"), Path(at("renamed"))));
    EXPECT_EQ(readText("renamed"), "A");
    EXPECT_FALSE(files.deleteFile(Path(at("b"))));
    EXPECT_EQ(files.lastError(), kDoesNotExist);
    EXPECT_TRUE(files.deleteItem(Path(at("deep"))));
    EXPECT_FALSE(files.exists(Path(at("deep"))));
}

TEST_F(PlatformFileTest, FoldersTemporaryItemsLinksAndUrls)
{
    chmod(root.c_str(), 0750);
    ASSERT_TRUE(files.createDirectories(Path(at("a/b/c"))));
    EXPECT_EQ(modeOf(at("a")), 0750u);
    EXPECT_EQ(modeOf(at("a/b/c")), 0750u);
    EXPECT_TRUE(files.createDirectories(Path(at("a"))));
    writeText("plain", "p");
    EXPECT_FALSE(files.createDirectories(Path(at("plain"))));

    Path temporary;
    ASSERT_TRUE(files.createTempDirectoryIn(Path(at("a")), temporary));
    EXPECT_EQ(temporary.text().rfind(at("a/SkellanTmp."), 0), 0u) << temporary.text();
    EXPECT_EQ(modeOf(temporary.text()), 0755u);
    ASSERT_TRUE(files.createTempFile(temporary));
    EXPECT_EQ(temporary.text().rfind(host().container().tmp() + "SkellanTmp.", 0), 0u) << temporary.text();
    EXPECT_EQ(modeOf(temporary.text()), 0644u);

    Path canonical(at("A/B/C"));
    ASSERT_TRUE(files.canonicalPath(canonical));
    EXPECT_EQ(canonical.text(), at("a/b/c"));
    Path missing(at("a/x/c"));
    EXPECT_FALSE(files.canonicalPath(missing));

    DirectoryEntry entry;
    auto listing = files.openDirectory(Path(at("a")), entry);
    ASSERT_NE(listing, nullptr);
    int entries = 1;
    while (files.nextDirectoryEntry(*listing, entry))
        ++entries;
    EXPECT_EQ(entries, 2) << "one level: b and the temporary folder";

    Path path;
    ASSERT_TRUE(files.urlToPath(Path("file%3A///tmp/a%20b"), path));
    EXPECT_EQ(path.text(), "/tmp/a b");
    ASSERT_TRUE(files.pathToUrl(Path("/a b;c"), path));
    EXPECT_EQ(path.text(), "file:///a%20b%3Bc");
    ASSERT_TRUE(files.pathToFileUrl(Path("/"), path));
    EXPECT_EQ(path.text(), "file:///");
    ASSERT_TRUE(files.pathToFileUrl(Path(at("a") + "/"), path));
    EXPECT_EQ(path.text(), "file://" + at("a"));

    // An old-style colon path opens for reading as its POSIX form.
    std::string hfs = "Volume" + at("plain");
    std::replace(hfs.begin(), hfs.end(), '/', ':');
    auto colon = files.openForRead(Path(hfs));
    ASSERT_NE(colon, nullptr);
    EXPECT_EQ(colon->path().text(), at("plain"));

    EXPECT_TRUE(setExcludedFromBackup(Path(at("plain")), true));
    EXPECT_TRUE(isExcludedFromBackup(Path(at("plain"))));
    EXPECT_TRUE(setExcludedFromBackup(Path(at("plain")), false));
    EXPECT_FALSE(isExcludedFromBackup(Path(at("plain"))));
    EXPECT_FALSE(setExcludedFromBackup(Path(at("none")), true));
}

} // namespace
} // namespace platform
