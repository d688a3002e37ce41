#include "storage/SharedObjectList.h"

#include "platform/host/foundation/Bundle.h"
#include "storage/SharedObjectCore.h"
#include "storage/SharedObjectFile.h"
#include "storage/SharedObjectMaintenance.h"
#include "tests/storage/SharedObjectFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace storage {
namespace {

namespace fs = std::filesystem;

void writeBytes(const std::string& path, size_t count)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << std::string(count, 'x');
}

class SharedObjectListTest : public testing::SharedObjectFixture
{
};

TEST_F(SharedObjectListTest, GetLocalFindsOneObjectPerNameIgnoringCase)
{
    legacy::LegacySharedObject* object = getLocal(web, "state");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(getLocal(web, "state"), object);
    EXPECT_EQ(getLocal(web, "STATE"), object);
    EXPECT_NE(getLocal(web, "other"), object);
    EXPECT_EQ(object->flags, SharedObjectCore::kLocalCopy | SharedObjectCore::kLocalObject);
    EXPECT_TRUE(object->data()->slots().empty());
}

TEST_F(SharedObjectListTest, RefusedRequestsFailWithTheCreationStatus)
{
    EXPECT_EQ(getLocal(web, "a b"), nullptr);
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0], "SharedObject.Failed|error|Could not create shared object.");

    // Secure objects only for movies loaded over https, and then in their own ".ssl" file.
    EXPECT_EQ(list->findLocal(web, "state", std::nullopt, true), nullptr);
    EXPECT_EQ(getLocal(web, "state", true), nullptr);
    EXPECT_EQ(statuses.size(), 2u);
    SharedObjectOrigin secureWeb = web;
    secureWeb.url = "HTTPS://www.example.com/games/movie.swf";
    legacy::LegacySharedObject* secure = getLocal(secureWeb, "state", true);
    ASSERT_NE(secure, nullptr);
    EXPECT_TRUE(secure->filePath.ends_with("/state.ssl"));
    EXPECT_NE(getLocal(secureWeb, "state"), secure);

    SharedObjectOrigin offline = web;
    offline.networkingAllowed = false;
    EXPECT_EQ(getLocal(offline, "state"), nullptr);
}

TEST_F(SharedObjectListTest, FlushWritesOnlyChangesAndRemovesEmptyObjects)
{
    legacy::LegacySharedObject* object = getLocal(web, "state");
    EXPECT_TRUE(list->flush(*object, false, 0));
    EXPECT_FALSE(fs::exists(object->filePath)) << "no properties, no file";

    set(object, "a", 1);
    ASSERT_TRUE(list->flush(*object, false, 0));
    ASSERT_TRUE(fs::exists(object->filePath));
    // Unchanged data is not written again.
    fs::remove(object->filePath);
    EXPECT_TRUE(list->flush(*object, false, 0));
    EXPECT_TRUE(list->flush(*object, false, 1000000)) << "no storage limit";
    EXPECT_FALSE(fs::exists(object->filePath));

    set(object, "a", 2);
    ASSERT_TRUE(list->flush(*object, false, 0));
    writeBytes(object->legacyFilePath, 20);
    object->data()->deleteMember(context.internUtf8Name("a"));
    EXPECT_TRUE(list->flush(*object, false, 0));
    EXPECT_FALSE(fs::exists(object->filePath));
    EXPECT_FALSE(fs::exists(object->legacyFilePath));
    EXPECT_EQ(list->size(*object), 0);
}

TEST_F(SharedObjectListTest, ClearAndCloseWriteAtOnce)
{
    legacy::LegacySharedObject* object = getLocal(web, "state");
    set(object, "a", 1);
    list->close(*object);
    ASSERT_TRUE(fs::exists(object->filePath));
    object->version = 5;
    list->clear(*object);
    EXPECT_FALSE(fs::exists(object->filePath));
    EXPECT_TRUE(object->data()->slots().empty());
    EXPECT_EQ(object->version, 0u);
}

TEST_F(SharedObjectListTest, AFailedFlushAnswersFalseAndStaysDirty)
{
    legacy::LegacySharedObject* object = getLocal(web, "state");
    set(object, "a", 1);
    std::string folder = fs::path(object->filePath).parent_path();

    // A file where the object's folder should be.
    std::string blocker = fs::path(folder).parent_path();
    fs::create_directories(fs::path(blocker).parent_path());
    writeBytes(blocker, 1);
    EXPECT_FALSE(list->flush(*object, false, 0));
    EXPECT_TRUE(object->dirty);
    fs::remove(blocker);

    // A non-empty folder where the file should be: the rename over it fails.
    writeBytes(object->filePath + "/inside", 1);
    EXPECT_FALSE(list->flush(*object, false, 0));
    EXPECT_TRUE(object->dirty);
    EXPECT_FALSE(fs::exists(temporarySharedObjectPath(object->filePath)));
    fs::remove_all(object->filePath);

    EXPECT_TRUE(list->flush(*object, false, 0));
    EXPECT_FALSE(object->dirty);
    EXPECT_TRUE(fs::is_regular_file(object->filePath));
}

TEST_F(SharedObjectListTest, AStorageLimitRefusesFlushesThatDoNotFit)
{
    legacy::LegacySharedObject* object = getLocal(web, "state");
    set(object, "a", 1);
    list->storageLimit = 1000;
    writeBytes(object->domainDir + "/other/x.sol", 10);
    EXPECT_FALSE(list->flush(*object, false, 0)) << "the 10-byte file takes 1024 of 1000 bytes";
    EXPECT_TRUE(list->flush(*object, true, 0)) << "a forced flush ignores the limit";
}

TEST_F(SharedObjectListTest, TheGamesObjectPersistsIntoTheNextProcess)
{
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SharedObjectList writerList(*files, kVendorDomain);
        legacy::LegacySharedObject writer(context, context.newObject());
        bool done = writerList.createLocal(writer, game, "Fernhollow3_bat_so", std::nullopt, false);
        writer.data()->setMemberByName("level", context.makeNumber(7));
        writer.data()->setMemberByName("sound", context.makeStringFromChars("off"));
        done = done && writerList.flush(writer, false, 0);
        _exit(done ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    legacy::LegacySharedObject* reader = getLocal(game, "Fernhollow3_bat_so");
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->filePath, host().container().applicationSupport()
                                    + "/com.ravelmoor.game/Local Store/#SharedObjects/movie.swf/Fernhollow3_bat_so.sol");
    EXPECT_EQ(get(reader, "level"), 7);
    EXPECT_EQ(context.toText(reader->data()->getMember("sound")), u"off");
    EXPECT_FALSE(reader->dirty);
}

// An older runtime kept the application's objects in a folder named after its executable: the
// missing folder of the initial movie becomes a link to it, and the game reads its earlier record.
TEST_F(SharedObjectListTest, TheInitialMoviesFolderLinksToTheFolderAnOlderRuntimeKept)
{
    const std::string objectsFolder = host().container().applicationSupport() + "/com.ravelmoor.game/Local Store/#SharedObjects";
    SharedObjectOrigin older = game;
    older.url = "app:/Game.swf";
    legacy::LegacySharedObject* kept = getLocal(older, "state");
    ASSERT_NE(kept, nullptr);
    set(kept, "level", 4);
    ASSERT_TRUE(list->flush(*kept, false, 0));
    ASSERT_EQ(kept->filePath, objectsFolder + "/Game.swf/state.sol");

    const std::string bundleFolder = host().container().root() + "/Game.app";
    fs::create_directories(bundleFolder);
    std::ofstream(bundleFolder + "/Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleExecutable</key><string>Game</string>"
           "<key>CTInitialWindowContent</key><string>movie.swf</string></dict></plist>\n";
    platform::ns::Bundle bundle;
    std::string error;
    ASSERT_TRUE(platform::ns::Bundle::open(bundleFolder, bundle, error)) << error;
    platform::ns::Bundle::setMain(&bundle);

    objects.clear();
    list = std::make_unique<SharedObjectList>(*files, kVendorDomain);
    legacy::LegacySharedObject* current = getLocal(game, "state");
    platform::ns::Bundle::setMain(nullptr);
    ASSERT_NE(current, nullptr);
    EXPECT_TRUE(fs::is_symlink(objectsFolder + "/movie.swf"));
    EXPECT_EQ(get(current, "level"), 4);

    // Only the initial movie's folder links, and only while it does not exist.
    platform::ns::Bundle::setMain(&bundle);
    EXPECT_NE(getLocal(older, "other"), nullptr);
    SharedObjectOrigin another = game;
    another.url = "app:/another.swf";
    EXPECT_NE(getLocal(another, "state"), nullptr);
    platform::ns::Bundle::setMain(nullptr);
    EXPECT_FALSE(fs::exists(objectsFolder + "/another.swf"));
    EXPECT_FALSE(fs::is_symlink(objectsFolder + "/Game.swf"));
}

TEST_F(SharedObjectListTest, ShutdownAndDestructionWritePendingData)
{
    legacy::LegacySharedObject* object = getLocal(web, "state");
    set(object, "a", 1);
    list->flushAll();
    EXPECT_TRUE(fs::exists(object->filePath));

    std::string path;
    {
        legacy::LegacySharedObject other(context, context.newObject());
        ASSERT_TRUE(list->createLocal(other, web, "other", std::nullopt, false));
        set(&other, "b", 2);
        path = other.filePath;
    }
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(list->findLocal(web, "other", std::nullopt, false), nullptr);
}

class SharedObjectMaintenanceTest : public testing::SharedObjectFixture
{
protected:
    void SetUp() override
    {
        SharedObjectFixture::SetUp();
        settings.url = "http://www.skellan.example/settings.swf";
        settings.trusted = true;
    }

    SharedObjectOrigin settings;
};

TEST_F(SharedObjectMaintenanceTest, DiskUsageCountsSmallFilesAsABlock)
{
    legacy::LegacySharedObject* object = getLocal(web, "state");
    writeBytes(object->domainDir + "/a/ten.sol", 10);
    writeBytes(object->domainDir + "/b/big.sol", 5000);
    EXPECT_EQ(list->diskUsage(&settings, "http://example.com"), 6024);
    EXPECT_EQ(list->diskUsage(&web, "http://example.com"), std::nullopt) << "untrusted callers get no answer";
    EXPECT_EQ(list->diskUsage(&settings, "http://a.example.com"), 6024);
}

TEST_F(SharedObjectMaintenanceTest, DeleteAllRemovesTheDomainAndLiveObjectsWriteAgain)
{
    legacy::LegacySharedObject* object = getLocal(web, "state");
    set(object, "a", 1);
    ASSERT_TRUE(list->flush(*object, false, 0));
    writeBytes(object->legacyDomainDir + "/old.sol", 10);

    EXPECT_EQ(list->deleteAll(&web, "http://example.com"), std::nullopt);
    EXPECT_TRUE(fs::exists(object->filePath)) << "untrusted deleteAll does nothing";

    EXPECT_EQ(list->deleteAll(&settings, "http://example.com"), 0);
    EXPECT_FALSE(fs::exists(object->domainDir));
    EXPECT_FALSE(fs::exists(object->legacyDomainDir));
    EXPECT_TRUE(object->dirty);
    EXPECT_TRUE(list->flush(*object, false, 0));
    EXPECT_TRUE(fs::exists(object->filePath));
}

TEST_F(SharedObjectMaintenanceTest, DeleteAllSparesTheRunningMoviesOwnFolderAndTheReservedArea)
{
    list->playerOrigin = &web;
    legacy::LegacySharedObject* object = getLocal(web, "state");
    set(object, "a", 1);
    ASSERT_TRUE(list->flush(*object, false, 0));
    writeBytes(object->domainDir + "/elsewhere/x.sol", 10);
    std::string reserved = list->root(SharedObjectList::RootKind::store) + "/www.skellan.example/skellanplayer";
    writeBytes(reserved + "/settings.sol", 10);

    list->deleteAll(&settings, "http://example.com");
    EXPECT_TRUE(fs::exists(object->filePath)) << "the folder two levels above the movie's placeholder stays";
    EXPECT_FALSE(fs::exists(object->domainDir + "/elsewhere"));
    EXPECT_TRUE(isProtectedSharedObjectDirectory(*list, reserved));
    EXPECT_EQ(list->deleteAll(&settings, "http://www.skellan.example"), 0);
    EXPECT_TRUE(fs::exists(reserved + "/settings.sol"));
}

TEST_F(SharedObjectMaintenanceTest, LocalDomainsAreCleanedTogether)
{
    SharedObjectOrigin local = web;
    local.url = "file:///home/player/movie.swf";
    legacy::LegacySharedObject* object = getLocal(local, "state");
    set(object, "a", 1);
    ASSERT_TRUE(list->flush(*object, false, 0));
    std::string withNet = list->root(SharedObjectList::RootKind::store) + "/#localWithNet/x.sol";
    writeBytes(withNet, 10);
    EXPECT_EQ(list->diskUsage(&settings, "file:///"), 2048);
    EXPECT_EQ(list->deleteAll(&settings, "file:///"), 0);
    EXPECT_FALSE(fs::exists(object->filePath));
    EXPECT_FALSE(fs::exists(withNet));
}

} // namespace
} // namespace storage
