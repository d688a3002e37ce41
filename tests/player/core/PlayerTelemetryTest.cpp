#include "player/core/PlayerTelemetry.h"

#include "diagnostics/telemetry/SocketTransport.h"
#include "diagnostics/telemetry/TelemetryConfig.h"
#include "display/Geometry.h"
#include "display/SObject.h"
#include "gc/GC.h"
#include "display/ScriptPlayer.h"
#include "player/core/CTGlobals.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/PlayerHostContext.h"
#include "render/soft/bitmapdata/PlayerBitmapData.h"
#include "tests/diagnostics/telemetry/TelemetryListener.h"
#include "tests/platform/HeapHostTest.h"
#include "tests/player/TestFileManager.h"
#include "tests/player/core/TestPlayer.h"
#include "tools/moviewriter/MovieScript.h"
#include "tools/moviewriter/MovieWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace player {
namespace {

using diag::testing::jsonField;
using testing::TestPlayer;

CorePlayer* makeTelemetryTestPlayer(CTGlobals* globals, gc::GC* collector, CorePlayer* parent)
{
    return new TestPlayer(globals, collector, parent);
}

// The digest an independent SHA-256 gives for the text.
std::vector<uint8_t> pythonSha256(const std::string& text)
{
    const std::string command = "python3 -c \"import hashlib,sys; print(hashlib.sha256(sys.argv[1].encode()).hexdigest())\" '" + text + "'";
    std::vector<uint8_t> digest;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return digest;
    char hex[80] = {};
    if (fgets(hex, sizeof hex, pipe)) {
        for (int i = 0; i < 64 && hex[i] && hex[i + 1]; i += 2)
            digest.push_back(uint8_t(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    }
    pclose(pipe);
    return digest;
}

// A player whose telemetry reports to a listener of its own.
struct Connected {
    TestPlayer* player = nullptr;
    std::unique_ptr<diag::testing::TelemetryListener> listener;

    PlayerTelemetry& session() const { return *player->telemetrySession(); }
    void service() const
    {
        player->serviceTelemetry();
        player->telemetry()->processCommands();
        player->telemetry()->flush();
    }
    // The next line the test accepts, the player serviced while waiting.
    std::string wait(const std::function<bool(const std::string&)>& test) const
    {
        return listener->waitFor(test, [this] { service(); });
    }
    std::string record(const std::string& name) const
    {
        return wait([&](const std::string& line) { return jsonField(line, "name") == name; });
    }
    // The names of the value records seen so far, in order.
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const std::string& line : listener->lines()) {
            if (jsonField(line, "$class") == ".value")
                out.push_back(jsonField(line, "name"));
        }
        return out;
    }
    std::vector<std::string> linesNamed(const std::string& name) const
    {
        std::vector<std::string> out;
        for (const std::string& line : listener->lines()) {
            if (jsonField(line, "name") == name)
                out.push_back(line);
        }
        return out;
    }
    // Sends a marker record and waits for it, so that everything before it has arrived.
    void sync(const char* marker) const
    {
        player->telemetry()->sendValue(marker, true);
        record(marker);
    }
};

class PlayerTelemetryTest : public platform::host::testing::HeapHostTest
{
protected:
    void SetUp() override
    {
        HeapHostTest::SetUp();
        globals.playerFactory = &makeTelemetryTestPlayer;
        globals.configFiles = &files;
        globals.init();
    }

    Connected connect(const diag::TelemetryConfig& config = {}, CorePlayer* parent = nullptr)
    {
        Connected connected;
        connected.listener = std::make_unique<diag::testing::TelemetryListener>();
        connected.player = static_cast<TestPlayer*>(PlayerHostContext::createPlayer(&globals, nullptr, parent));
        if (!connected.player || connected.listener->port() == 0)
            return connected;
        connected.player->attachTelemetry(
            new diag::SocketTransport(connected.player->asyncManager(), connected.player, "127.0.0.1", connected.listener->port()),
            config);
        return connected;
    }

    TestFileManager files;
    CTGlobals globals;
};

TEST_F(PlayerTelemetryTest, StartRecordsDescribeThePlayerAndItsCategoriesInOrder)
{
    diag::TelemetryConfig config;
    config.cpuCapture = true;
    config.samplerAvailable = true;
    config.displayObjectCapture = true;
    Connected root = connect(config);
    ASSERT_NE(root.player, nullptr);
    root.record(".tlm.category.disable");
    root.sync(".test.end");
    const std::vector<std::string> names = root.names();
    const std::vector<std::string> head = {".player.version", ".player.tarnyxversion", ".player.type", ".player.debugger",
                                           ".player.global.date", ".player.instance", ".platform.cpucount"};
    auto at = std::search(names.begin(), names.end(), head.begin(), head.end());
    ASSERT_NE(at, names.end()) << "no root, no movie: no .player.root, no capabilities";
    EXPECT_EQ(jsonField(root.linesNamed(".player.version")[0], "value"), "19,0,0,169");
    EXPECT_EQ(jsonField(root.linesNamed(".player.tarnyxversion")[0], "value"), "19.0.0.241");
    EXPECT_EQ(jsonField(root.linesNamed(".player.type")[0], "value"), "Tarnyx");
    EXPECT_EQ(std::stod(jsonField(root.linesNamed(".platform.cpucount")[0], "value")), double(sysconf(_SC_NPROCESSORS_ONLN)));
    // Memory, then the categories; the sampler is never available in this build.
    auto categories = std::find(at, names.end(), ".tlm.category.unavailable");
    ASSERT_NE(categories, names.end());
    EXPECT_TRUE(std::any_of(at, categories, [](const std::string& name) { return name == ".mem.total"; }));
    EXPECT_EQ(jsonField(root.linesNamed(".tlm.category.unavailable")[0], "value"), "sampler");
    std::vector<std::string> states;
    for (const std::string& line : root.listener->lines()) {
        const std::string name = jsonField(line, "name");
        if (name.rfind(".tlm.category.", 0) == 0)
            states.push_back(name.substr(14) + " " + jsonField(line, "value"));
    }
    EXPECT_EQ(states, (std::vector<std::string>{"unavailable sampler", "start cpu", "disable 3D", "disable sampler",
                                                "enable displayobjects", "disable alloctraces", "disable allalloctraces"}));
    const int32_t rootNumber = root.session().instanceNumber();
    EXPECT_EQ(std::stod(jsonField(root.linesNamed(".player.instance")[0], "value")), rootNumber);

    Connected worker = connect({}, root.player);
    ASSERT_NE(worker.player, nullptr);
    worker.record(".tlm.category.disable");
    worker.sync(".test.end");
    EXPECT_EQ(worker.session().instanceNumber(), rootNumber + 1);
    EXPECT_EQ(std::stod(jsonField(worker.linesNamed(".player.instance")[0], "value")), rootNumber + 1);
    ASSERT_EQ(worker.linesNamed(".player.root").size(), 1u);
    EXPECT_EQ(std::stod(jsonField(worker.linesNamed(".player.root")[0], "value")), rootNumber);
    delete worker.player;
    delete root.player;
}

TEST_F(PlayerTelemetryTest, DetailedMetricsStartOnlyForTheConfiguredPasswordsDigest)
{
    const std::vector<uint8_t> good = pythonSha256("open sesame");
    const std::vector<uint8_t> wrong = pythonSha256("open sesame!");
    ASSERT_EQ(good.size(), 32u);
    ASSERT_EQ(wrong.size(), 32u);
    diag::TelemetryConfig config;
    config.password = "open sesame";
    config.displayObjectCapture = true;
    config.scriptObjectAllocationTraces = true;
    Connected connected = connect(config);
    ASSERT_NE(connected.player, nullptr);

    connected.session().startDetailedMetrics(wrong.data());
    EXPECT_EQ(jsonField(connected.record(".tlm.detailedMetrics.error"), "value"), "Wrong password");
    EXPECT_FALSE(connected.session().detailedMetrics());

    connected.session().startDetailedMetrics(good.data());
    connected.record(".tlm.detailedMetrics.start");
    EXPECT_TRUE(connected.session().detailedMetrics());
    std::vector<std::string> started;
    for (const std::string& line : connected.linesNamed(".tlm.category.start"))
        started.push_back(jsonField(line, "value"));
    EXPECT_EQ(started, (std::vector<std::string>{"customMetrics", "displayobjects", "alloctraces"}));
    EXPECT_EQ(connected.linesNamed(".tlm.detailedMetrics.error").size(), 1u);
    delete connected.player;
}

TEST_F(PlayerTelemetryTest, WithoutAPasswordTheEmptyTextsDigestAndNoDigestBothStart)
{
    const std::vector<uint8_t> empty = pythonSha256("");
    ASSERT_EQ(empty.size(), 32u);
    for (const uint8_t* digest : {empty.data(), static_cast<const uint8_t*>(nullptr)}) {
        Connected connected = connect();
        ASSERT_NE(connected.player, nullptr);
        connected.session().startDetailedMetrics(digest);
        connected.record(".tlm.detailedMetrics.start");
        EXPECT_TRUE(connected.session().detailedMetrics());
        delete connected.player;
    }
}

// A movie whose EnableTelemetry tag carries the given body after its two reserved bytes.
std::vector<uint8_t> telemetryMovie(const std::vector<uint8_t>& body)
{
    std::string hex = "0000";
    for (uint8_t byte : body) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", byte);
        hex += pair;
    }
    tools::MovieWriter writer;
    auto compression = tools::MovieWriter::Compression::None;
    std::string error;
    EXPECT_TRUE(tools::MovieScript::parse("version 19\nstage 10 10\nrate 12\ntag 93 " + hex + "\nshowframe\n", writer, compression,
                                          error))
        << error;
    return writer.build(compression);
}

void play(display::ScriptPlayer* movie, const std::vector<uint8_t>& bytes)
{
    movie->pushData(bytes.data(), int32_t(bytes.size()), true);
    movie->streamComplete();
}

// The tag as the loader reads it: only the root movie's counts, a digest must be the configured
// password's, and a body of another length is no tag at all.
TEST_F(PlayerTelemetryTest, TheRootMoviesTagStartsDetailedMetricsAndAChildsIsIgnored)
{
    diag::TelemetryConfig config;
    config.password = "open sesame";
    Connected connected = connect(config);
    ASSERT_NE(connected.player, nullptr);
    TestPlayer& player = *connected.player;
    display::ScriptPlayer* root = player.movieForLevel(&player.movieContent().mainList(), 0, false, false);
    ASSERT_NE(root, nullptr);
    std::vector<uint8_t> truncated = pythonSha256("open sesame");
    ASSERT_EQ(truncated.size(), 32u);
    truncated.pop_back();
    play(root, telemetryMovie(truncated));
    connected.sync(".test.truncated");
    EXPECT_TRUE(connected.linesNamed(".tlm.detailedMetrics.error").empty());
    EXPECT_FALSE(connected.session().detailedMetrics());

    play(player.newLoaderContentMovie(8), telemetryMovie(pythonSha256("open sesame")));
    EXPECT_EQ(jsonField(connected.record(".tlm.detailedMetrics.error"), "value"), "EnableTelemetry tag on child SWF was ignored");
    EXPECT_FALSE(connected.session().detailedMetrics());

    root = player.movieForLevel(&player.movieContent().mainList(), 0, false, true);
    play(root, telemetryMovie(pythonSha256("open sesame")));
    connected.record(".tlm.detailedMetrics.start");
    EXPECT_TRUE(connected.session().detailedMetrics());
    delete connected.player;
}

TEST_F(PlayerTelemetryTest, TheToolAsksForACollectionAndTheUnservedNamesAreInvalid)
{
    Connected connected = connect();
    ASSERT_NE(connected.player, nullptr);
    connected.record(".tlm.category.disable");
    gc::GC* collector = connected.player->collector();
    collector->policy().setCollectionRequested(false);
    connected.listener->command(R"({"send": {"method": ".player.gc", "id": 1}})");
    connected.listener->command(R"({"send": {"method": ".snapshot.get", "id": 2}})");
    const std::string invalid = connected.wait([](const std::string& line) {
        return jsonField(line, "$class") == ".response" && jsonField(line, "id") == "2";
    });
    EXPECT_NE(invalid.find("\"code\": -2"), std::string::npos) << invalid;
    EXPECT_NE(invalid.find("Invalid method"), std::string::npos);
    EXPECT_TRUE(collector->policy().collectionRequested());
    for (const std::string& line : connected.listener->lines())
        EXPECT_FALSE(jsonField(line, "$class") == ".response" && jsonField(line, "id") == "1") << ".player.gc is not answered";
    delete connected.player;
}

TEST_F(PlayerTelemetryTest, MemoryMetricsGoInKilobytesOnlyWhenTheyChange)
{
    Connected connected = connect();
    ASSERT_NE(connected.player, nullptr);
    PlayerTelemetry& session = connected.session();
    // K(x) = (x + 512) >> 10 of a sum of bytes; the stage 3-D slots hand their values as they are.
    session.sendIfChanged(20, ".3d.resource.drawCalls", 7);
    session.sendIfChanged(20, ".3d.resource.drawCalls", 7);
    session.sendIfChanged(20, ".3d.resource.drawCalls", 8);
    connected.sync(".test.a");
    ASSERT_EQ(connected.linesNamed(".3d.resource.drawCalls").size(), 2u);

    connected.player->bitmapDataServices();
    auto data = [&] {
        const std::vector<std::string> lines = connected.linesNamed(".mem.bitmap.data");
        return lines.empty() ? 0.0 : std::stod(jsonField(lines.back(), "value"));
    };
    session.update();
    connected.sync(".test.b");
    const double before = data();
    const size_t sent = connected.linesNamed(".mem.bitmap.data").size();
    session.update();
    connected.sync(".test.c");
    EXPECT_EQ(connected.linesNamed(".mem.bitmap.data").size(), sent) << "unchanged values stay unsent";

    auto bitmap = std::make_unique<render::PlayerBitmapData>(connected.player->bitmapDataServices(), 256, 256, true, 0);
    bitmap->setAccounted(true);
    EXPECT_EQ(connected.player->bitmapMemory(3), 256u * 256u * 4u);
    session.update();
    connected.sync(".test.d");
    EXPECT_EQ(data(), before + 256);
    EXPECT_EQ(std::stod(jsonField(connected.linesNamed(".mem.bitmap").back(), "value")), before + 256);
    bitmap.reset();
    EXPECT_EQ(connected.player->bitmapMemory(0), 0u);
    delete connected.player;
}

TEST_F(PlayerTelemetryTest, CpuGoesOnlyWhenCapturedAndNotBeforeAFullTenthOfASecond)
{
    for (bool captured : {false, true}) {
        diag::TelemetryConfig config;
        config.cpuCapture = captured;
        Connected connected = connect(config);
        ASSERT_NE(connected.player, nullptr);
        advanceMs(100);
        connected.session().update();
        connected.sync(".test.a");
        EXPECT_TRUE(connected.linesNamed(".player.cpu").empty()) << "100000 us is not enough";
        clock().advance(1001000);
        connected.session().update();
        connected.sync(".test.b");
        EXPECT_EQ(connected.linesNamed(".player.cpu").size(), captured ? 1u : 0u);
        delete connected.player;
    }
}

TEST_F(PlayerTelemetryTest, RegionsCarryOffsetBoundsNamesAndTheModifiedMark)
{
    Connected connected = connect();
    ASSERT_NE(connected.player, nullptr);
    PlayerTelemetry& session = connected.session();
    display::SObject parent;
    display::SObject child;
    child.parent = &parent;
    child.name = "door";
    child.hasName = true;
    parent.flags |= display::SObject::ChangedThisFrame;

    session.resetRegions();
    session.pushRegionOffset(40, 80);
    session.pushRegionOffset(20, 20);
    session.sendRegion(".rend.update.object", &child, display::SRECT{100, 300, 200, 420}, 10, 20);
    session.popRegionOffset();
    session.sendRegion(".rend.update.object", &child, display::SRECT{100, 300, 200, 420}, 10, 20);
    // An empty rectangle after a newer span is dropped; within the last one it goes as zeros.
    session.sendRegion(".rend.update.surface", &child, display::SRECT{}, 11, 20);
    session.sendRegion(".rend.update.surface", &child, display::SRECT{}, 10, 20);
    EXPECT_TRUE(parent.flags & display::SObject::ChangedThisFrame) << "reported, not yet cleared";
    session.endRegionFrame();
    EXPECT_FALSE(parent.flags & display::SObject::ChangedThisFrame);
    session.sendRegion(".rend.update.object", &child, display::SRECT{-100, 300, 200, 420}, 12, 0);
    connected.sync(".test.end");

    std::vector<std::string> regions;
    for (const std::string& line : connected.listener->lines()) {
        if (line.find("\".region\"") == std::string::npos)
            continue;
        regions.push_back(jsonField(line, "xmin") + " " + jsonField(line, "xmax") + " " + jsonField(line, "ymin") + " " +
                          jsonField(line, "ymax") + " " + jsonField(line, "modified"));
        EXPECT_NE(line.find("\"door\""), std::string::npos) << line;
    }
    EXPECT_EQ(regions, (std::vector<std::string>{"8 18 15 26 true", "7 17 14 25 true", "0 0 0 0 true", "0 0 0 0 false"}));
    delete connected.player;
}

} // namespace
} // namespace player
