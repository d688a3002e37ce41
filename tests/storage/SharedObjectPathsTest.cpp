#include "storage/SharedObjectPaths.h"

#include "tests/storage/SharedObjectFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace storage {
namespace {

using testing::SharedObjectFixture;

TEST(SharedObjectNameTest, RefusesReservedCharactersControlBytesAndClimbing)
{
    struct Case {
        const char* name;
        bool valid;
    } cases[] = {
        {"state", true},         {"a/b", true},     {"a..b", true},    {"caf\xC3\xA9", true}, {"[::1]x", true},
        {"", false},             {"a b", false},    {"a#b", false},    {"a:b", false},        {"a?b", false},
        {"a\x1F", false},        {"../x", false},   {"a/../x", false}, {"a//b", false},       {"a~b", false},
        {"a\\b", false},         {"a'b", false},    {"a,b", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isValidSharedObjectName(c.name), c.valid) << c.name;
}

TEST(SharedObjectNameTest, EscapesNamesAndComponents)
{
    EXPECT_EQ(escapeSharedObjectName("a/b"), "#a/b");
    EXPECT_EQ(escapeSharedObjectName("/./state"), "state");
    EXPECT_EQ(escapeSharedObjectName("[::1]/x"), "#[__1]/x");
    EXPECT_EQ(escapeSharedObjectComponents("\xE4"), "E#4");
    EXPECT_EQ(escapeSharedObjectComponents("caf\xC3\xA9/x"), "cafC#3A#9/x");
}

TEST(SharedObjectNameTest, ShortensLongComponentsFromTheEnd)
{
    std::string component;
    for (int i = 0; i < 70; ++i)
        component += char('a' + i % 26);
    std::string shortened = shortenSharedObjectComponents("dir/" + component);
    EXPECT_EQ(shortened, "dir/" + component.substr(0, 9) + "#/" + component.substr(9, 30) + "#/" + component.substr(39));
    EXPECT_EQ(shortenSharedObjectComponents(component.substr(0, 31)), component.substr(0, 31));
}

TEST(SharedObjectNameTest, ReducesRtmpChainsToTheLastUrl)
{
    EXPECT_EQ(reduceRemoteSharedObjectUri("rtmp://host/app?x=1"), "rtmp://host/app");
    EXPECT_EQ(reduceRemoteSharedObjectUri("rtmpt://proxy/a?rtmps://real/app?q"), "rtmps://real/app");
    EXPECT_EQ(reduceRemoteSharedObjectUri("http://host/app"), "http://host/app");
    EXPECT_TRUE(isValidRemoteSharedObjectUri("rtmp://host/app/room"));
    EXPECT_TRUE(isValidRemoteSharedObjectUri("RTMFP://host/app"));
    EXPECT_FALSE(isValidRemoteSharedObjectUri("http://host/app"));
}

TEST(SharedObjectNameTest, HashNameMatchesTheReferenceHashes)
{
    // python3: h5 = rotl(h5, 5) + b; h6 = rotl(h6, 6) + b over the lower-cased bytes, 32 bits.
    EXPECT_EQ(sharedObjectHashName("#SharedObjects/movie.swf/state.sol"), "##E44CCA909F2B8D8C");
    EXPECT_EQ(sharedObjectHashName("#SHAREDOBJECTS/movie.swf/state.sol"), "##E44CCA909F2B8D8C");
}

class SharedObjectPathsTest : public SharedObjectFixture
{
protected:
    bool build(const SharedObjectOrigin& origin, const char* name, SharedObjectPaths& paths,
               const char* localPath = nullptr)
    {
        SharedObjectRequest request;
        request.origin = &origin;
        request.name = name;
        request.persistent = true;
        if (localPath) {
            request.localPath = localPath;
            request.hasLocalPath = true;
        }
        return buildSharedObjectPaths(request, *list, paths);
    }
};

TEST_F(SharedObjectPathsTest, TheGameStoresUnderItsApplicationsLocalStore)
{
    SharedObjectPaths paths;
    ASSERT_TRUE(build(game, "state", paths));
    std::string base = host().container().applicationSupport() + "/com.ravelmoor.game/Local Store";
    EXPECT_EQ(paths.filePath, base + "/#SharedObjects/movie.swf/state.sol");
    EXPECT_EQ(paths.registryKey, "/#appid/com.ravelmoor.game/state/movie.swf");
    EXPECT_TRUE(paths.longRelativePath.empty());

    sandbox.publisherId = "PUB";
    ASSERT_TRUE(build(game, "a/b", paths));
    EXPECT_EQ(paths.filePath, host().container().applicationSupport()
                                  + "/com.ravelmoor.game.PUB/Local Store/#SharedObjects/movie.swf/#a/b.sol");
}

TEST_F(SharedObjectPathsTest, WebMoviesStoreUnderTheDomainInOneStoreFolderReusedByTheNextRun)
{
    SharedObjectPaths paths;
    ASSERT_TRUE(build(web, "state", paths));
    std::string store = documents() + "/#SharedObjects/";
    ASSERT_EQ(paths.filePath.compare(0, store.size(), store), 0) << paths.filePath;
    std::string folder = paths.filePath.substr(store.size(), 8);
    EXPECT_EQ(folder.find_first_not_of("ABCDEFGHJKLMNPQRSTUVWXYZ23456789"), std::string::npos) << folder;
    EXPECT_EQ(paths.filePath, store + folder + "/example.com/games/movie.swf/state.sol");
    EXPECT_EQ(paths.legacyFilePath, documents() + "/example.com/games/movie.swf/state.sol");
    EXPECT_EQ(paths.registryKey, "/example.com/state/games/movie.swf");

    SharedObjectList nextRun(*files, kVendorDomain);
    SharedObjectPaths again;
    SharedObjectRequest request;
    request.origin = &web;
    request.name = "state";
    request.persistent = true;
    ASSERT_TRUE(buildSharedObjectPaths(request, nextRun, again));
    EXPECT_EQ(again.filePath, paths.filePath);
}

TEST_F(SharedObjectPathsTest, LocalPathsMustBeCaseInsensitivePrefixesOfTheMoviePath)
{
    SharedObjectPaths paths;
    ASSERT_TRUE(build(web, "s", paths, "/"));
    EXPECT_EQ(paths.registryKey, "/example.com/s/");
    ASSERT_TRUE(build(web, "s", paths, "/GAMES"));
    EXPECT_EQ(paths.registryKey, "/example.com/s/GAMES");
    EXPECT_FALSE(build(web, "s", paths, "/other"));
    EXPECT_FALSE(build(web, "s", paths, "/gam"));
}

TEST_F(SharedObjectPathsTest, RefusesClimbingVendorAreasAndNonAsciiStaysEscaped)
{
    SharedObjectPaths paths;
    SharedObjectOrigin climbing = web;
    climbing.url = "http://example.com/a/%2E%2e/movie.swf";
    EXPECT_FALSE(build(climbing, "s", paths));

    SharedObjectOrigin vendor = web;
    vendor.url = "http://www.skellan.example/skellanplayer/settings.swf";
    EXPECT_FALSE(build(vendor, "s", paths));
    vendor.trusted = true;
    EXPECT_TRUE(build(vendor, "s", paths));

    ASSERT_TRUE(build(web, "caf\xC3\xA9", paths));
    EXPECT_TRUE(paths.filePath.ends_with("/movie.swf/cafC#3A#9.sol")) << paths.filePath;
    EXPECT_TRUE(paths.oldFilePath.ends_with("/movie.swf/caf\xC3\xA9.sol")) << paths.oldFilePath;

    SharedObjectOrigin local = web;
    local.url = "file:///home/player/movie.swf";
    ASSERT_TRUE(build(local, "s", paths));
    EXPECT_TRUE(paths.filePath.ends_with("/localhost/player/movie.swf/s.sol")) << paths.filePath;
}

TEST_F(SharedObjectPathsTest, LongPathsGetHashedNamesNumberedInTurn)
{
    SharedObjectOrigin deep = web;
    deep.url = "http://example.com/" + std::string(250, 'd') + "/movie.swf";
    // python3: the reference hashes of "example.com/" + "d" * 250 + "/movie.swf/n.sol".
    const std::string hashName = "##712D71740D20733F";

    legacy::LegacySharedObject* first = getLocal(deep, "n");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->longRelativePath, "example.com/" + std::string(250, 'd') + "/movie.swf/n.sol");
    EXPECT_TRUE(first->filePath.ends_with("/example.com/" + hashName + "/00000001.sol")) << first->filePath;
    set(first, "a", 1);
    ASSERT_TRUE(list->flush(*first, false, 0));

    // Same hash (it ignores case), another path: the next number.
    legacy::LegacySharedObject second(context, context.newObject());
    ASSERT_TRUE(list->createLocal(second, deep, "N", std::nullopt, false));
    EXPECT_TRUE(second.filePath.ends_with("/" + hashName + "/00000002.sol")) << second.filePath;
    EXPECT_TRUE(second.readPath.empty());
    list->unregister(second);

    SharedObjectList nextRun(*files, kVendorDomain);
    legacy::LegacySharedObject reread(context, context.newObject());
    ASSERT_TRUE(nextRun.createLocal(reread, deep, "n", std::nullopt, false));
    EXPECT_EQ(reread.filePath, first->filePath);
    EXPECT_EQ(context.toNumber(reread.data()->getMember("a")), 1);
    nextRun.unregister(reread);
}

} // namespace
} // namespace storage
