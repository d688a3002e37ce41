#include "codecs/BackgroundThreadManager.h"
#include "diagnostics/SettingsManager.h"
#include "gc/GC.h"
#include "legacy/LegacyContext.h"
#include "legacy/LegacyNativeCall.h"
#include "legacy/LegacyPlayerServices.h"
#include "legacy/ScriptObject.h"
#include "player/SystemMemory.h"
#include "player/CTFile.h"
#include "player/ConfigSettings.h"
#include "player/core/AssetCache.h"
#include "player/core/CTGlobals.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/LegacyNameTable.h"
#include "player/core/LegacyRuntime.h"
#include "player/core/PlayerDebuggerAgent.h"
#include "player/core/PlayerHostContext.h"
#include "player/core/ProcessPlayerList.h"
#include "player/core/VirtualGlobals.h"
#include "render/soft/bitmapdata/PlayerBitmapData.h"
#include "render/soft/filters/PlayerConvolutionFilter.h"
#include "render/soft/raster/BitmapSurface.h"
#include "render/soft/raster/PixelFormats.h"
#include "tests/platform/HeapHostTest.h"
#include "tests/player/TestFileManager.h"
#include "tests/player/core/TestPlayer.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace player {
namespace {

using testing::TestPlayer;

// Counts the configuration files the globals open.
class CountingFileManager final : public TestFileManager
{
public:
    std::unique_ptr<CTFile> openForRead(const char* path) override
    {
        ++reads;
        return TestFileManager::openForRead(path);
    }
    int reads = 0;
};

CorePlayer* makeTestPlayer(CTGlobals* globals, gc::GC* collector, CorePlayer* parent)
{
    return new TestPlayer(globals, collector, parent);
}

class CorePlayerConstructionTest : public platform::host::testing::HeapHostTest
{
protected:
    void SetUp() override
    {
        HeapHostTest::SetUp();
        globals.playerFactory = &makeTestPlayer;
        globals.configFiles = &files;
        globals.init();
    }

    TestPlayer* create(CorePlayer* parent = nullptr)
    {
        return static_cast<TestPlayer*>(PlayerHostContext::createPlayer(&globals, nullptr, parent));
    }

    CountingFileManager files;
    CTGlobals globals;
};

TEST_F(CorePlayerConstructionTest, RootAndWorkerDifferInDepthAndShareTheDebuggerAgent)
{
    TestPlayer* root = create();
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(root->constructed());
    TestPlayer* worker = create(root);
    ASSERT_NE(worker, nullptr);

    EXPECT_EQ(root->rootPlayer, root);
    EXPECT_EQ(worker->rootPlayer, root);
    EXPECT_EQ(root->maxCallDepth, 256);
    EXPECT_EQ(worker->maxCallDepth, 175);
    EXPECT_FALSE(root->versionChecked);
    EXPECT_TRUE(worker->versionChecked);
    ASSERT_NE(root->debuggerAgent(), nullptr);
    EXPECT_EQ(worker->debuggerAgent(), root->debuggerAgent());
    EXPECT_EQ(root->debuggerAgent()->referenceCount(), 2);
    EXPECT_EQ(globals.playerList->count(), 2);

    delete worker;
    EXPECT_EQ(root->debuggerAgent()->referenceCount(), 1);
    EXPECT_EQ(globals.playerList->count(), 1);
    delete root;
    EXPECT_FALSE(globals.servicesRunning());
}

TEST_F(CorePlayerConstructionTest, FixedNamesAreInternedAtBirth)
{
    TestPlayer* player = create();
    ASSERT_NE(player, nullptr);
    legacy::ScriptAtom empty = player->interned.names[CorePlayer::kEmptyName];
    EXPECT_EQ(LegacyNameTable::stringOf(empty)->length, 0);
    EXPECT_EQ(player->internName(""), empty);
    EXPECT_EQ(player->internString16(u"", 0), empty) << "16-bit text interns into the same table";
    EXPECT_EQ(player->interned.clipEventNames[17], empty) << "clip event 18 has the empty name";
    EXPECT_EQ(player->clipEventIndex(player->internName("onLoadInit")), 25);
    EXPECT_EQ(player->interned.names[CorePlayer::kVersionName], player->internName("$version"));
    EXPECT_EQ(player->interned.booleanNames[1], player->internName("true"));
    EXPECT_EQ(player->propertyNumber(player->internName("_x")), 1);
    EXPECT_EQ(player->propertyNumber(player->internName("_quality")), 20);
    EXPECT_EQ(player->propertyNumber(player->internName("_ymouse")), 22);
    EXPECT_EQ(player->propertyNumber(player->internName("_z")), 0);
    // The fixed names are rooted: a collection leaves them interned.
    player->collector()->collect(false);
    EXPECT_EQ(player->internName("maxscroll"), player->interned.names[30]);
    delete player;
}

TEST_F(CorePlayerConstructionTest, TheContentReadsDisableQvm1LoadingFromTheConfiguration)
{
    TestPlayer* player = create();
    ASSERT_NE(player, nullptr);
    ASSERT_NE(globals.config, nullptr);
    for (int32_t setting : {0, 1, 2}) {
        globals.config->disableQvm1Loading = setting;
        EXPECT_EQ(player->movieContent().disableQvm1LoadingSetting(), setting);
    }
    delete player;
}

TEST_F(CorePlayerConstructionTest, SettingsReadTheirDefaultsKeepWhatIsWrittenAndGoWithTheContent)
{
    TestPlayer* player = create();
    ASSERT_NE(player, nullptr);
    diag::SettingsManager& settings = player->settings();
    EXPECT_EQ(&player->settings(), &settings) << "one store per player";
    EXPECT_EQ(settings.getInt("gain"), 50);
    EXPECT_TRUE(settings.getBool("allowThirdPartyLSOAccess"));
    EXPECT_FALSE(settings.getBool("debuggerLocalhost")) << "no default without debugger support";
    settings.setInt("gain", 80);
    settings.installDefaults();
    EXPECT_EQ(settings.getInt("gain"), 80);

    player->stopAndTearDown();
    EXPECT_EQ(player->settings().getInt("gain"), 50) << "settings live only in memory";
    delete player;

    globals.debuggerMode = true;
    TestPlayer* debugging = create();
    ASSERT_NE(debugging, nullptr);
    EXPECT_TRUE(debugging->settings().getBool("debuggerLocalhost"));
    delete debugging;
}

TEST_F(CorePlayerConstructionTest, TraceLinesReachTheLogOnlyWhenTheConfigurationAsksForIt)
{
    TestPlayer* player = create();
    ASSERT_NE(player, nullptr);
    ASSERT_NE(globals.config, nullptr);
    struct Case {
        bool errorReporting;
        int32_t traceFile;
        const char* logged;
    };
    for (const Case& c : {Case{false, 0, ""}, Case{true, 0, "door opened\n"}, Case{false, 1, "door opened\n"}}) {
        globals.config->errorReportingEnable = c.errorReporting;
        globals.config->traceOutputFileEnable = c.traceFile;
        ::testing::internal::CaptureStderr();
        player->trace("door opened");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.logged) << c.errorReporting << " " << c.traceFile;
    }
    delete player;
}

// Answers only what the name conversion asks: the version rule and the text of strings.
class NameHost final : public legacy::LegacyPlayerServices
{
public:
    using ScriptObject = legacy::ScriptObject;
    bool canAccessObject(ScriptObject*, int) override { return true; }
    ScriptObject* registeredClass(const char*) override { return nullptr; }
    void setClassByName(ScriptObject*, const char*) override {}
    void defineXmlNodeProperties(ScriptObject*) override {}
    bool callFunction(ScriptObject*, ScriptObject*, const legacy::ScriptAtom*, int, legacy::ScriptAtom&) override { return false; }
    bool callGlobal(const char*, legacy::ScriptAtom&) override { return false; }
    bool getVariableByPath(void*, const char*, legacy::ScriptAtom&) override { return false; }
    bool construct(ScriptObject*, legacy::ScriptAtom&) override { return false; }
    int timezoneOffsetMinutes(double) override { return 0; }
    void handleScriptFault(legacy::ScriptAtom) override {}

    bool versionSevenRules() const override { return sevenRules; }
    bool versionFourRules() const override { return false; }
    double toNumber(legacy::ScriptAtom) override { return 0; }
    char* targetPath(legacy::ScriptAtom) override { return nullptr; }
    legacy::ScriptObject* clipObjectAtPath(const char*) override { return nullptr; }
    char* stringWrapperText(legacy::ScriptAtom) override { return nullptr; }
    legacy::ScriptAtom callToString(legacy::ScriptAtom) override { return legacy::ScriptAtom::undefined(); }
    bool isFunction(legacy::ScriptAtom) override { return false; }
    char* multiByteString(legacy::ScriptAtom) override
    {
        auto* text = static_cast<char*>(systemAlloc(6));
        std::memcpy(text, "hello", 6);
        return text;
    }
    const void* foldedKey(legacy::ScriptAtom) override { return nullptr; }

    bool sevenRules = true;
};

TEST_F(CorePlayerConstructionTest, ValuesBecomeNamesByTheirText)
{
    using legacy::ScriptAtom;
    TestPlayer* player = create();
    ASSERT_NE(player, nullptr);
    NameHost host;
    alignas(8) double half = 1.5;
    alignas(8) static int stringPayload;
    struct Case
    {
        ScriptAtom value;
        const char* text;
    } cases[] = {
        {ScriptAtom::makeIntegerWord(7), "7"},
        {ScriptAtom::fromPointer(&half, ScriptAtom::kDoubleTag), "1.5"},
        {ScriptAtom::undefined(), "undefined"},
        {ScriptAtom::null(), "null"},
        {ScriptAtom::makeBool(true), "true"},
        {ScriptAtom::fromPointer(&stringPayload, ScriptAtom::kStringTag), "hello"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(player->toNameAtom(c.value, host), player->internName(c.text)) << c.text;
    ScriptAtom name = player->internName("abc");
    EXPECT_EQ(player->toNameAtom(name, host), name);
    host.sevenRules = false;
    EXPECT_EQ(player->toNameAtom(ScriptAtom::undefined(), host), player->internName(""));
    delete player;
}

// Class 2401 gives trusted code the usage figure of the player's storage (its record when it keeps
// one) and has the storage trimmed to its limit; anyone else gets nothing done.
TEST_F(CorePlayerConstructionTest, TrustedCodeReadsAndTrimsThePlayersStorage)
{
    const tests::TemporaryFolder folder("legacy-storage");
    ASSERT_FALSE(folder.path().empty());
    globals.cacheBaseFolder = folder.path();
    TestPlayer* player = create();
    ASSERT_NE(player, nullptr);
    AssetCache* storage = player->assetCache();
    ASSERT_FALSE(storage->folder().empty());
    const std::string stray = storage->folder() + "/stray.bin";
    std::ofstream(stray) << "ten bytes.";
    LegacyRuntime& legacy = player->movieContent().legacyRuntime();
    auto call = [&](int method) {
        legacy::ScriptAtom function;
        legacy.makeNativeFunction(2401, uint32_t(method), false, function);
        legacy::LegacyNativeCall record;
        record.player = &legacy;
        record.host = &legacy;
        record.function = legacy::LegacyContext::asObject(function);
        record.thisObject = legacy.newScriptObject();
        record.word = method;
        record.function->aux().native(record);
        return record.result == legacy::ScriptAtom::undefined() ? std::string("undefined") : legacy.toText(record.result);
    };

    LegacySecurityContext* trusted = legacy.addSecurityContext(legacy.getGlobalObject()->domain() + 1, true);
    legacy.securityContext = trusted;
    EXPECT_EQ(call(207), std::to_string(AssetCache::accountedSize(10)));
    std::ofstream(storage->folder() + "/cacheSize.txt") << "99999999";
    legacy.securityContext = nullptr;
    EXPECT_EQ(call(207), "undefined");
    call(206);
    EXPECT_TRUE(std::filesystem::exists(stray)) << "untrusted code trims nothing";
    legacy.securityContext = trusted;
    EXPECT_EQ(call(207), "99999999") << "the usage record";
    call(206);
    EXPECT_FALSE(std::filesystem::exists(stray)) << "over the limit, what is no library goes";
    EXPECT_EQ(call(207), "0");
    legacy.securityContext = nullptr;
    delete player;
}

TEST_F(CorePlayerConstructionTest, TeardownRunsOnceAndTheServicesStopWithTheLastPlayer)
{
    TestPlayer* first = create();
    ASSERT_NE(first, nullptr);
    int readsAfterFirst = files.reads;
    EXPECT_GT(readsAfterFirst, 0);
    EXPECT_EQ(globals.startCount(), 1);
    // Without a platform globals object the services make the default one.
    ASSERT_NE(globals.virtualGlobals, nullptr);
    EXPECT_EQ(globals.virtualGlobals->screenDpi(), 72);

    TestPlayer* second = create();
    EXPECT_EQ(files.reads, readsAfterFirst) << "a second player reads no configuration";
    EXPECT_EQ(globals.startCount(), 2);

    delete second;
    EXPECT_TRUE(globals.servicesRunning()) << "each stop ends one start";
    delete first;
    EXPECT_FALSE(globals.servicesRunning());
    EXPECT_EQ(globals.virtualGlobals, nullptr);
    // Started again, the services read the configuration again.
    delete create();
    EXPECT_GT(files.reads, readsAfterFirst);
}

TEST_F(CorePlayerConstructionTest, PlatformDestructionTearsDownOnce)
{
    TestPlayer* player = create();
    ASSERT_NE(player, nullptr);
    // The platform marks destroying before it tears down; the destructors then skip the teardown.
    player->destroying = true;
    player->stopAndTearDown();
    EXPECT_EQ(player->teardowns, 1);
    EXPECT_FALSE(globals.playerList->containsPlayer(player));
    EXPECT_EQ(player->debuggerAgent(), nullptr);
    EXPECT_TRUE(globals.servicesRunning()) << "the player's start ends with its destructor";
    player->deleteOnDestroy = true;
    player->destroySelf();
    EXPECT_FALSE(globals.servicesRunning());
}

// A display object may show a bitmap past its player and the collector the player ended: the bitmap then
// counts against nothing, and the next player gets a record of its own.
TEST_F(CorePlayerConstructionTest, BitmapsShownPastThePlayerAndItsCollectorEndSafely)
{
    TestPlayer* first = create();
    ASSERT_NE(first, nullptr);
    gc::GC* collector = first->collector();
    render::BitmapDataServices& services = first->bitmapDataServices();
    EXPECT_EQ(services.collector(), collector);
    EXPECT_EQ(services.rules, first);
    auto* shown = new render::PlayerBitmapData(services, 2, 2, true, 0);
    shown->setAccounted(true);
    EXPECT_EQ(collector->externalBytes(1), 16u);
    // Its surface is counted in the player's bitmap cache, which ends before the bitmap.
    EXPECT_EQ(first->movieContent().bitmapCache().bytes(display::BitmapCacheItem::BitmapData), 16u);
    delete first;
    EXPECT_EQ(services.bitmapCache, nullptr);

    TestPlayer* second = create();
    render::BitmapDataServices& next = second->bitmapDataServices();
    EXPECT_NE(&next, &services);
    EXPECT_EQ(next.collector(), second->collector());
    EXPECT_EQ(next.rules, second);
    shown->removeUser(nullptr);
    delete second;
}

TEST_F(CorePlayerConstructionTest, FiltersOfBitmapDataBandOverThePlayersThreadsWithTheSamePixels)
{
    TestPlayer* player = create();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->useWorkerThreads(), 1);
    const render::RasterServices& raster = player->bitmapDataServices().raster;
    auto* pool = static_cast<codecs::BackgroundThreadManager*>(player->workerPool());
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(raster.jobPool, pool);
    EXPECT_TRUE(raster.useWorkerThreads);
    EXPECT_EQ(raster.processorCount, pool->threadCount());
    if (pool->threadCount() < 2)
        GTEST_SKIP() << "one processor: the caller keeps every band";

    // A 3 x 3 kernel reads the rows next to each band's edges.
    render::PlayerConvolutionFilter filter;
    ASSERT_TRUE(filter.resizeMatrix(3, 3));
    const float kernel[9] = {1, 2, 1, 0, 3, -1, 2, 1, 1};
    std::copy(kernel, kernel + 9, filter.matrix());
    filter.matrixX = filter.matrixY = 3;
    filter.divisor = 9;
    filter.preserveAlpha = false;
    render::BitmapSurface source(render::FormatAlpha32, 101, 41);
    for (int32_t y = 0; y < source.height(); ++y) {
        uint8_t* row = source.rowAddress(y);
        for (int32_t x = 0; x < source.width() * 4; ++x)
            row[x] = uint8_t(x % 4 == 3 ? 255 : (x * 7 + y * 13) % 256);
    }
    const display::SRECT whole{0, 101, 0, 41};
    struct Case {
        display::SRECT rect;
        bool banded;
    };
    // Bands start above 4000 pixels of the destination, which the kernel grows by a pixel on each side.
    for (const Case& c : {Case{{1, 99, 1, 39}, false}, Case{{1, 100, 1, 39}, true}, Case{whole, true}}) {
        SCOPED_TRACE(c.rect.xmax * 1000 + c.rect.ymax);
        render::BitmapSurface threaded(render::FormatAlpha32, 101, 41), alone(render::FormatAlpha32, 101, 41);
        const int32_t before = pool->jobsRun();
        ASSERT_TRUE(filter.apply(&source, c.rect, &threaded, c.rect, whole, {1, 1}, &raster));
        EXPECT_EQ(pool->jobsRun() > before, c.banded);
        ASSERT_TRUE(filter.apply(&source, c.rect, &alone, c.rect, whole, {1, 1}, nullptr));
        for (int32_t y = 0; y < 41; ++y)
            ASSERT_EQ(std::memcmp(threaded.rowAddress(y), alone.rowAddress(y), 101 * 4), 0) << "row " << y;
    }
    delete player;
}

TEST_F(CorePlayerConstructionTest, TheTwentyFivePlatformOperationsAreOverridable)
{
    TestPlayer* player = create();
    ASSERT_NE(player, nullptr);
    CorePlayer* core = player;
    EXPECT_TRUE(core->startPlatformFrameTimer(16, 400));
    core->stopPlatformFrameTimer();
    EXPECT_EQ(core->platformPlayer(), core);
    const char* styles[4];
    EXPECT_EQ(core->pushNotificationStyles(styles, 4), 3);
    EXPECT_EQ(core->setPushNotificationStyles(nullptr, 0), 7);
    using platform::host::testing::RecordedCall;
    std::vector<RecordedCall> expected = {
        {"startPlatformFrameTimer", {"16", "400"}},
        {"stopPlatformFrameTimer", {}},
        {"platformPlayer", {}},
        {"pushNotificationStyles", {"4"}},
        {"setPushNotificationStyles", {}},
    };
    EXPECT_EQ(player->calls.calls(), expected);
    delete player;
}

TEST(ProcessPlayerListTest, HolesAreMarkedAndReused)
{
    ProcessPlayerList list;
    auto* a = reinterpret_cast<CorePlayer*>(0x10);
    auto* b = reinterpret_cast<CorePlayer*>(0x20);
    auto* c = reinterpret_cast<CorePlayer*>(0x30);
    auto* d = reinterpret_cast<CorePlayer*>(0x40);
    list.addPlayer(a);
    list.addPlayer(b);
    list.addPlayer(c);
    list.removePlayer(c);
    EXPECT_FALSE(list.sparse()) << "removing the last entry leaves no hole";
    list.addPlayer(c);
    {
        // A walk holds compaction off: the hole stays and the next add fills it.
        ProcessPlayerList::Iterator walk(list);
        list.removePlayer(b);
        EXPECT_TRUE(list.sparse());
        list.addPlayer(d);
        EXPECT_EQ(list.at(1), d);
        std::vector<CorePlayer*> seen;
        while (CorePlayer* player = walk.next())
            seen.push_back(player);
        EXPECT_EQ(seen, (std::vector<CorePlayer*>{a, d, c}));
    }
    list.removePlayer(a);
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.at(0), nullptr);
    list.addPlayer(a);
    EXPECT_EQ(list.at(0), d) << "the walk over, the next change compacts first";
    EXPECT_EQ(list.at(2), a);
    EXPECT_TRUE(list.containsPlayer(d));
    EXPECT_FALSE(list.containsPlayer(b));
}

} // namespace
} // namespace player
