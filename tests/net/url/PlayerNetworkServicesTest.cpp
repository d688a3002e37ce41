#include "net/url/PlayerNetworkServices.h"

#include "diagnostics/telemetry/SocketTransport.h"
#include "diagnostics/telemetry/Telemetry.h"
#include "diagnostics/telemetry/TelemetryConfig.h"
#include "display/ScriptPlayer.h"
#include "platform/host/testing/HostTest.h"
#include "platform/host/testing/LoopbackServerTest.h"
#include "platform/ios/base/CocoaURLStreamProvider.h"
#include "player/core/ASyncManager.h"
#include "player/core/PolicyFileManager.h"
#include "player/core/URLRequest.h"
#include "tests/diagnostics/telemetry/TelemetryListener.h"
#include "tests/player/core/LoadingPlayer.h"
#include "tests/support/TemporaryFolder.h"
#include "tools/moviewriter/MovieScript.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace net {
namespace {

using platform::host::testing::runMainLoopUntil;
using player::LoadTarget;
using player::URLRequest;
using player::testing::LoadingPlayer;
using Calls = std::vector<platform::host::testing::RecordedCall>;

std::string describedMovie()
{
    tools::MovieWriter writer;
    tools::MovieWriter::Compression compression = tools::MovieWriter::Compression::None;
    std::string error;
    EXPECT_TRUE(tools::MovieScript::parse("version 10\nstage 320 200\nrate 24\nshowframe\nshowframe\n", writer, compression, error))
        << error;
    std::vector<uint8_t> bytes = writer.build(compression);
    return std::string(bytes.begin(), bytes.end());
}

// A listener record that counts its release.
class CountedListener final : public player::LoaderListener
{
public:
    explicit CountedListener(int* released) : released_(released) {}
    void release() override
    {
        ++*released_;
        delete this;
    }

private:
    int* released_;
};

class PlayerNetworkServicesTest : public platform::host::testing::WithLoopbackServer<platform::host::testing::HostTest>
{
protected:
    void SetUp() override
    {
        WithLoopbackServer::SetUp();
        std::string pattern = tests::temporaryPattern("ravelmoor-loads");
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        movie = describedMovie();
        write("room.swf", movie);
        player.network = &services;
    }
    void TearDown() override
    {
        player.network = nullptr;
        std::filesystem::remove_all(folder);
        WithLoopbackServer::TearDown();
    }

    void write(const std::string& name, const std::string& bytes) { std::ofstream(folder + "/" + name, std::ios::binary) << bytes; }
    std::string fileUrl(const std::string& name) const { return "file://" + folder + "/" + name; }

    // Starts a load for content of the version, as first-generation content does: a load of the
    // kind, for content at requesterUrl when given.
    player::URLStream* load(const std::string& url, int32_t version, uint32_t flags, player::LoaderListener* listener = nullptr, int32_t level = 2,
                            int32_t kind = 3, const std::string& requesterUrl = std::string())
    {
        LoadTarget target;
        target.kind = LoadTarget::levelTarget;
        target.level = level;
        auto requester = std::make_unique<player::URLLoadRequester>();
        requester->player = &player;
        requester->loadKind = kind;
        // One movie per version: the table keeps one context per URL.
        requester->context =
            player.contextAt(requesterUrl.empty() ? "file:///trusted/room" + std::to_string(version) + ".swf" : requesterUrl, version);
        player::UrlResolution resolved;
        services.resolve(url, nullptr, resolved);
        return player.loadFile(resolved, target, {}, flags, {}, listener, std::move(requester), false, {}, nullptr);
    }
    bool runUntilIdle() { return runMainLoopUntil([&] { return services.openStreamCount() == 0; }); }

    player::ASyncManager manager;
    LoadingPlayer player {manager, "file:///trusted/"};
    PlayerNetworkServices services {player, [](URLStreamProvider::Callback* client, const player::URLStreamStart&) {
                                        return std::make_unique<platform::CocoaURLStreamProvider>(client, 10);
                                    }};
    std::string folder;
    std::string movie;
};

// A profiling tool sees each load start, named by its number and its URL without query or login,
// and the load's data and end timed under that number.
TEST_F(PlayerNetworkServicesTest, AProfileTimesEachLoadUnderItsNumberAndNamesNoSecret)
{
    diag::testing::TelemetryListener tool;
    ASSERT_NE(tool.port(), 0);
    player.attachTelemetry(new diag::SocketTransport(manager, &player, "127.0.0.1", tool.port()), diag::TelemetryConfig());
    // Every span counts, however short.
    player.telemetry()->setSpanThreshold(0);
    const std::string plain = server->url("/size");
    const std::string secret = "http://user:secret@" + plain.substr(7) + "?n=70000&token=secret";
    for (const std::string& url : {plain + "?n=10", secret})
        load(url, 10, URLRequest::loadVariables);
    ASSERT_TRUE(runUntilIdle());
    player.telemetry()->sendValue(".test.end", true);
    const std::string end = tool.waitFor([](const std::string& line) { return diag::testing::jsonField(line, "name") == ".test.end"; }, [&] {
        player.serviceTelemetry();
        player.telemetry()->flush();
    });
    ASSERT_FALSE(end.empty());
    std::vector<std::string> starts;
    std::map<std::string, std::vector<std::string>> spans;
    for (const std::string& line : tool.lines()) {
        const std::string name = diag::testing::jsonField(line, "name");
        const std::string value = diag::testing::jsonField(line, "value");
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
        if (name == ".network.loader.receive" || name == ".network.loader.close") {
            // A load's data may come in any number of chunks.
            if (spans[value].empty() || spans[value].back() != name)
                spans[value].push_back(name);
        } else if (name.rfind(".network.", 0) == 0) {
            starts.push_back(name + " " + value);
        }
    }
    EXPECT_EQ(starts, (std::vector<std::string> {".network.request.time ", ".network.requesturl " + plain, ".network.request.id 1",
                                                 ".network.request.time ", ".network.requesturl " + plain, ".network.request.id 2"}));
    const std::vector<std::string> life = {".network.loader.receive", ".network.loader.close"};
    EXPECT_EQ(spans, (std::map<std::string, std::vector<std::string>> {{"1", life}, {"2", life}}));
}

TEST_F(PlayerNetworkServicesTest, TheRootMovieArrivesIntoLevelZero)
{
    const std::string path = folder + "/room.swf";
    player.loadRootMovie(path, true, nullptr, false, nullptr);
    EXPECT_EQ(player.baseUrl, "file://" + path);
    EXPECT_EQ(services.openStreamCount(), 1u);
    ASSERT_TRUE(runUntilIdle());
    EXPECT_FALSE(services.service()) << "ended streams go on the next service";
    ASSERT_NE(player.levels, nullptr);
    EXPECT_EQ(player.levels->layer(), 0);
    EXPECT_EQ(player.levels->bytesReceived(), int32_t(movie.size()));
    EXPECT_EQ(player.levels->resolvedUrl(), "file://" + path);
}

TEST_F(PlayerNetworkServicesTest, VariablesAndImportsGetMoviesOfTheirOwn)
{
    write("vars.txt", "a=1&b=2");
    player::URLStream* data = load(fileUrl("vars.txt"), 10, URLRequest::loadVariables);
    ASSERT_TRUE(runMainLoopUntil([&] { return data->consumer() != nullptr; }));
    EXPECT_EQ(data->consumer()->dataTarget(), display::ScriptPlayer::DataTarget::Level);
    EXPECT_EQ(player.levels, nullptr);
    // The data movie goes when its load ends.
    ASSERT_TRUE(runUntilIdle());

    player::URLStream* import = load(fileUrl("room.swf"), 10, URLRequest::hiddenLevelImport);
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(import->consumer(), player.loaderMovies);
    EXPECT_EQ(player.findMovieByLevel(2), player.loaderMovies);
    EXPECT_EQ(player.loaderMovies->bytesReceived(), int32_t(movie.size()));
}

TEST_F(PlayerNetworkServicesTest, ListenersHearTheLoadsLife)
{
    write("page.txt", "hello");
    struct Case
    {
        std::string url;
        int32_t version;
        Calls calls;
    };
    const Case cases[] = {
        {server->url("/status?code=404&body=gone"), 9, {{"onLoadError", {"URLNotFound", "404"}}}},
        {server->url("/status?code=404&body=gone"), 10,
         {{"onLoadStart", {"0", "0"}}, {"onLoadProgress", {"4", "4"}}, {"onLoadError", {"LoadNeverCompleted", "404"}}}},
        {server->url("/status?code=500&body=x"), 9, {{"onLoadError", {"URLNotFound", "500"}}}},
        {server->url("/status?code=500&body=x"), 10,
         {{"onLoadStart", {"0", "0"}}, {"onLoadProgress", {"1", "1"}}, {"onLoadError", {"LoadNeverCompleted", "500"}}}},
        {server->url("/status?code=200&body=fine"), 9,
         {{"onLoadStart", {"0", "0"}}, {"onLoadProgress", {"4", "4"}}, {"onLoadComplete", {"200", "0"}}}},
        // A file URL that climbs above its root fails before the file is opened.
        {"file:///a/../b.txt", 10, {{"onLoadError", {"URLNotFound", "0"}}}},
        {fileUrl("missing.txt"), 10, {{"onLoadError", {"URLNotFound", "0"}}}},
    };
    for (const Case& item : cases) {
        player.calls.clear();
        int released = 0;
        auto* listener = new CountedListener(&released);
        listener->level = 2;
        player::URLStream* stream = load(item.url, item.version, 0, listener);
        ASSERT_NE(stream, nullptr) << item.url;
        EXPECT_TRUE(stream->started()) << item.url;
        ASSERT_TRUE(runUntilIdle()) << item.url;
        std::string told;
        for (const auto& call : player.calls.calls())
            told += call.name + "(" + (call.arguments.empty() ? "" : call.arguments[0] + "," + call.arguments[1]) + ") ";
        EXPECT_EQ(player.calls.calls(), item.calls) << item.url << " v" << item.version << ": " << told;
        EXPECT_EQ(released, 1) << item.url;
        services.service();
    }
}

TEST_F(PlayerNetworkServicesTest, FailedDataLoadsTellTheirStatusFromVersion8On)
{
    for (int32_t version : {7, 8}) {
        player.calls.clear();
        load(server->url("/status?code=404&body=gone"), version, URLRequest::loadVariables);
        ASSERT_TRUE(runUntilIdle());
        const Calls told = version >= 8 ? Calls {{"onHTTPStatus", {"404"}}} : Calls {};
        EXPECT_EQ(player.calls.calls(), told) << version;
    }
    // Local files have no status to tell.
    player.calls.clear();
    load(fileUrl("missing.txt"), 10, URLRequest::loadVariables);
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(player.calls.calls(), Calls {});
}

// The player's policy files, fetched by hand: a test answers each fetch itself.
struct HandFetchedPolicies : public player::PolicyFileFetcher
{
    void fetch(const std::string& url) override { fetched.push_back(url); }
    std::vector<std::string> fetched;
    player::PolicyFileManager manager {this, nullptr, [] { return uint32_t(5000); }};
};

// Content loaded into the loader's own domain (as data is) comes from its final URL only as that
// URL's policy files let the requester: its own origin at once, another's once a policy grants it
// (what arrived meanwhile waits); a refusal fails the load with nothing of its data told.
TEST_F(PlayerNetworkServicesTest, OwnDomainContentReadsAnotherOriginOnlyAsItsPolicyAllows)
{
    const std::string data = server->url("/status?code=200&body=fine");
    const std::string elsewhere = "http://localhost:" + std::to_string(server->port()) + "/status?code=200%26body=fine";
    const std::string policy = "<cross-domain-policy><allow-access-from domain=\"game.test\"/></cross-domain-policy>";
    const Calls completed {{"onLoadStart", {"0", "0"}}, {"onLoadProgress", {"4", "4"}}, {"onLoadComplete", {"200", "0"}}};
    const Calls refused {{"onLoadStart", {"0", "0"}}, {"onLoadError", {"LoadNeverCompleted", "200"}}};
    const struct {
        std::string requester;
        std::string url;
        bool fetches;
        const std::string* answer;
        Calls calls;
    } kCases[] = {
        {server->url("/m.swf"), data, false, nullptr, completed},
        {"http://game.test/m.swf", data, true, &policy, completed},
        {"http://game.test/m.swf", data, true, nullptr, refused},
        // Redirected to another origin, which publishes no policy.
        {server->url("/m.swf"), server->url("/redirect?to=" + elsewhere), true, nullptr, refused},
    };
    for (const auto& test : kCases) {
        SCOPED_TRACE(test.requester + " " + test.url);
        // A new player's worth of policy files: nothing fetched yet.
        HandFetchedPolicies policies;
        services.setPolicyFiles(&policies.manager);
        player.calls.clear();
        int released = 0;
        auto* listener = new CountedListener(&released);
        listener->level = 2;
        load(test.url, 10, 0, listener, 2, 4, test.requester);
        ASSERT_TRUE(runMainLoopUntil([&] {
            policies.manager.service();
            return !policies.fetched.empty() || services.openStreamCount() == 0;
        }));
        EXPECT_EQ(!policies.fetched.empty(), test.fetches);
        if (!policies.fetched.empty()) {
            // The response comes and goes meanwhile; the listener hears only its start.
            runMainLoopUntil([] { return false; }, 0.3);
            EXPECT_EQ(player.calls.calls(), Calls({{"onLoadStart", {"0", "0"}}}));
            policies.manager.onHttpPolicyLoaded(policies.fetched.front(), policies.fetched.front(), test.answer != nullptr,
                                                test.answer ? *test.answer : std::string(), nullptr);
        }
        ASSERT_TRUE(runMainLoopUntil([&] {
            policies.manager.service();
            return services.openStreamCount() == 0;
        }));
        EXPECT_EQ(player.calls.calls(), test.calls);
        EXPECT_EQ(released, 1);
        services.service();
        services.setPolicyFiles(nullptr);
    }
}

// A load's own headers follow a redirect to another origin only as that origin's policy files let
// the requester send them there; a refused variables load of content of version 7 or later tells
// its object "onData" without data.
TEST_F(PlayerNetworkServicesTest, HeadersFollowARedirectToAnotherOriginOnlyAsItsPolicyAllows)
{
    const std::string elsewhere = "http://localhost:" + std::to_string(server->port()) + "/echo";
    const std::string granting =
        "<cross-domain-policy><allow-http-request-headers-from domain=\"*\" headers=\"X-Game\"/></cross-domain-policy>";
    const std::string silent = "<cross-domain-policy/>";
    const struct {
        const std::string* policy;
        bool intoObject;
        int32_t version;
        Calls calls;
    } cases[] = {
        {&granting, false, 10, {{"onLoadStart", {"0", "0"}}}},
        {&silent, false, 10, {{"onLoadError", {"URLNotFound", "302"}}}},
        {&silent, true, 7, {{"onData", {"xml"}}}},
        {&silent, true, 6, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(*c.policy + (c.intoObject ? " object v" : " level v") + std::to_string(c.version));
        HandFetchedPolicies policies;
        services.setPolicyFiles(&policies.manager);
        player.calls.clear();
        int released = 0;
        LoadTarget target;
        CountedListener* listener = nullptr;
        if (c.intoObject) {
            target.kind = LoadTarget::objectTarget;
            target.object = &player.xml;
        } else {
            target.kind = LoadTarget::levelTarget;
            target.level = 2;
            listener = new CountedListener(&released);
            listener->level = 2;
        }
        auto requester = std::make_unique<player::URLLoadRequester>();
        requester->player = &player;
        requester->context = player.contextAt(server->url("/m" + std::to_string(c.version) + ".swf"), c.version);
        player::UrlResolution url;
        services.resolve(server->url("/redirect?to=" + elsewhere), nullptr, url);
        player.loadFile(url, target, {}, c.intoObject ? URLRequest::loadVariables : 0, "\r\nX-Game: 1", listener, std::move(requester),
                        false, {}, nullptr);
        ASSERT_TRUE(runMainLoopUntil([&] {
            policies.manager.service();
            return !policies.fetched.empty() || services.openStreamCount() == 0;
        }));
        ASSERT_EQ(policies.fetched.size(), 1u);
        EXPECT_EQ(policies.fetched[0], "http://localhost:" + std::to_string(server->port()) + "/crossdomain.xml");
        policies.manager.onHttpPolicyLoaded(policies.fetched[0], policies.fetched[0], true, *c.policy, nullptr);
        ASSERT_TRUE(runMainLoopUntil([&] {
            policies.manager.service();
            return services.openStreamCount() == 0;
        }));
        Calls calls = player.calls.calls();
        // The granted load's progress and end name the echo's length: only its start and end count.
        if (c.policy == &granting) {
            ASSERT_FALSE(calls.empty());
            EXPECT_EQ(calls.back().name, "onLoadComplete");
            calls.resize(1);
        }
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(released, listener ? 1 : 0);
        services.service();
        services.setPolicyFiles(nullptr);
    }
}

// A platform whose every load ends on the URL it is given.
class FinalUrlProvider final : public URLStreamProvider
{
public:
    FinalUrlProvider(Callback* client, std::string finalUrl) : URLStreamProvider(client, 10), finalUrl_(std::move(finalUrl)) {}
    bool isAvailable() override { return true; }
    void start() override
    {
        if (client && client->onOpen() && setFinalUrl(finalUrl_))
            finish(true);
    }
    void restart(bool) override {}

private:
    std::string finalUrl_;
};

// Content never comes from a URL that runs script, and content from the network never from a
// local file, whatever URL the platform ends on.
TEST_F(PlayerNetworkServicesTest, AFinalUrlThatRunsScriptOrNamesALocalFileIsRefusedAsTheKindSays)
{
    const Calls refused {{"onLoadError", {"URLNotFound", "0"}}};
    const Calls completed {{"onLoadComplete", {"0", "0"}}};
    const struct {
        std::string finalUrl;
        int32_t kind;
        std::string requester;
        Calls calls;
    } kCases[] = {
        {"javascript:go()", 2, "", refused},
        {"javascript:go()", 4, "", refused},
        {"javascript:go()", 3, "", completed},
        {"file:///etc/hosts", 3, "http://game.test/m.swf", refused},
        {"file:///etc/hosts", 3, "", completed},
    };
    for (const auto& test : kCases) {
        SCOPED_TRACE(test.finalUrl + " " + std::to_string(test.kind) + " " + test.requester);
        PlayerNetworkServices ending {player, [&](URLStreamProvider::Callback* client, const player::URLStreamStart&) {
                                          return std::make_unique<FinalUrlProvider>(client, test.finalUrl);
                                      }};
        player.network = &ending;
        player.calls.clear();
        int released = 0;
        auto* listener = new CountedListener(&released);
        listener->level = 2;
        load(server->url("/status?code=200&body=fine"), 10, 0, listener, 2, test.kind, test.requester);
        ASSERT_TRUE(runMainLoopUntil([&] { return ending.openStreamCount() == 0; }));
        EXPECT_EQ(player.calls.calls(), test.calls);
        ending.service();
        player.network = &services;
    }
}

TEST_F(PlayerNetworkServicesTest, OnlyAMovieLoadForLevelZeroLoadsIntoLevel0)
{
    const struct {
        LoadTarget::Kind kind;
        int32_t level;
        const char* path;
        uint32_t flags;
        bool intoLevel0;
    } kCases[] = {
        {LoadTarget::levelTarget, 0, "", 0, true},
        {LoadTarget::undefinedTarget, 0, "", 0, true},
        {LoadTarget::levelTarget, 2, "", 0, false},
        // A path that reads as 0 is still a path.
        {LoadTarget::clipPathTarget, 0, "0", 0, false},
        {LoadTarget::levelTarget, 0, "", URLRequest::loadVariables, false},
    };
    for (const auto& test : kCases) {
        SCOPED_TRACE(std::to_string(test.kind) + " " + std::to_string(test.level) + " " + test.path + " " + std::to_string(test.flags));
        player::URLStreamStart start;
        start.url = fileUrl("room.swf");
        start.target.kind = test.kind;
        start.target.level = test.level;
        start.target.path = test.path;
        start.flags = test.flags;
        start.contentVersion = 10;
        player::URLStream* stream = services.startStream(std::move(start));
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->loadsIntoLevel0(), test.intoLevel0);
        ASSERT_TRUE(runUntilIdle());
        services.service();
    }
}

} // namespace
} // namespace net
