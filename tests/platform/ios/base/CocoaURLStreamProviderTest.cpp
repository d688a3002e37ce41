#include "platform/ios/base/CocoaURLStreamProvider.h"

#include "platform/host/cfnet/HttpStream.h"
#include "platform/host/testing/HostTest.h"
#include "platform/host/testing/LoopbackServerTest.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

using host::testing::runMainLoopUntil;

// Records what the provider tells its client, in order.
class RecordingClient final : public net::URLStreamProvider::Callback
{
public:
    void release() override {}
    void startTransfer() override {}
    void reportHeaderRefusal(const char* target) override { calls.push_back(std::string("headerRefusal ") + target); }
    bool onOpen() override
    {
        calls.push_back("open");
        return true;
    }
    void onResponseHeaders(const net::HttpHeaders* headers, int32_t status) override
    {
        calls.push_back("headers " + std::to_string(status) + " seen " + std::to_string(provider->status));
        player::SkellanString type;
        if (headers && headers->getValue("Content-Type", type))
            contentType = type.text();
        player::SkellanString count;
        if (headers && headers->getValue("X-Asked", count))
            asked = count.text();
    }
    void setBytesTotal(int64_t total) override { calls.push_back("total " + std::to_string(total)); }
    bool checkUrl(const char* url) override
    {
        calls.push_back("checkUrl status " + std::to_string(provider->status));
        finalUrl = url;
        return allowUrl;
    }
    void onData(const uint8_t* bytes, int32_t length) override
    {
        if (calls.back() != "data")
            calls.push_back("data");
        chunks.push_back(length);
        body.append(reinterpret_cast<const char*>(bytes), size_t(length));
    }
    void onComplete() override
    {
        calls.push_back("complete");
        ended = true;
    }
    void onFail() override
    {
        calls.push_back("fail");
        ended = true;
    }
    void detach() override {}

    net::URLStreamProvider* provider = nullptr;
    std::vector<std::string> calls;
    std::vector<int32_t> chunks;
    std::string body;
    std::string contentType;
    // The loopback server's count of the requests for a cached resource.
    std::string asked;
    std::string finalUrl;
    bool allowUrl = true;
    bool ended = false;
};

class CocoaURLStreamProviderTest : public host::testing::WithLoopbackServer<host::testing::HostTest>
{
protected:
    net::URLStreamRequest request(const std::string& path, const char* method = "GET", const char* body = nullptr)
    {
        net::URLStreamRequest made;
        made.url = path.rfind("/", 0) == 0 ? server->url(path) : path;
        made.method = method;
        made.body = reinterpret_cast<const uint8_t*>(body);
        made.bodyLength = body ? uint32_t(std::strlen(body)) : 0;
        made.requesterVersion = 10;
        return made;
    }

    // Runs one load to its end; the provider stays for inspection.
    std::unique_ptr<CocoaURLStreamProvider> load(const net::URLStreamRequest& sent, RecordingClient& client,
                                                 void (*adjust)(CocoaURLStreamProvider&) = nullptr)
    {
        auto provider = std::make_unique<CocoaURLStreamProvider>(&client, 50);
        client.provider = provider.get();
        provider->setRequest(sent);
        if (adjust)
            adjust(*provider);
        provider->start();
        EXPECT_TRUE(runMainLoopUntil([&] { return client.ended; }));
        return provider;
    }
};

TEST_F(CocoaURLStreamProviderTest, ALoadIsToldInTheOrderOfItsLife)
{
    RecordingClient client;
    auto provider = load(request("/hex?data=616263&type=text/x-abc"), client);
    EXPECT_EQ(client.calls,
              (std::vector<std::string>{"open", "total 3", "headers 200 seen 0", "checkUrl status 200", "data", "complete"}));
    EXPECT_EQ(client.body, "abc");
    EXPECT_EQ(client.contentType, "text/x-abc");
    EXPECT_EQ(client.finalUrl, server->url("/hex?data=616263&type=text/x-abc"));
    EXPECT_TRUE(provider->closed());
}

TEST_F(CocoaURLStreamProviderTest, BlanksAroundAUrlGoAndSpacesWithinAreEscaped)
{
    RecordingClient client;
    net::URLStreamRequest sent = request("/target?a b");
    sent.url = "  " + sent.url + " \t";
    load(sent, client);
    EXPECT_EQ(client.calls.back(), "complete");
    EXPECT_EQ(client.body, "/target?a%20b");
}

TEST_F(CocoaURLStreamProviderTest, ASynchronousLoadEndsInsideItsStart)
{
    const struct {
        const char* path;
        const char* last;
        size_t bytes;
    } kCases[] = {
        {"/size?n=5120", "complete", 5120},
        {"/redirect?code=302&to=/size%3Fn%3D3", "complete", 3},
        {"/status?code=404&body=gone", "fail", 4},
    };
    for (const auto& test : kCases) {
        SCOPED_TRACE(test.path);
        RecordingClient client;
        CocoaURLStreamProvider provider(&client, 50);
        client.provider = &provider;
        provider.setRequest(request(test.path));
        provider.synchronous = true;
        provider.start();
        EXPECT_TRUE(client.ended);
        ASSERT_FALSE(client.calls.empty());
        EXPECT_EQ(client.calls.back(), test.last);
        EXPECT_EQ(client.body.size(), test.bytes);
    }
}

TEST_F(CocoaURLStreamProviderTest, TheIdleTimeOutFollowsTheApiVersionAndEndsALoadTheServerHolds)
{
    const struct {
        int32_t apiVersion;
        double idleTimeout;
        double seconds;
    } kCases[] = {{5, 2000, 0}, {6, 0, 3600}, {7, 2000, 3600}, {8, 0, 0}, {50, 2500, 2.5}};
    for (const auto& test : kCases) {
        SCOPED_TRACE(test.apiVersion);
        RecordingClient client;
        CocoaURLStreamProvider provider(&client, test.apiVersion);
        client.provider = &provider;
        net::URLStreamRequest sent = request("/size?n=3");
        sent.idleTimeout = test.idleTimeout;
        provider.setRequest(sent);
        provider.synchronous = true;
        provider.start();
        EXPECT_EQ(client.calls.back(), "complete");
        EXPECT_EQ(provider.timeoutSeconds, test.seconds);
    }
    // The server announces ten bytes and sends none: a second without data ends the load.
    RecordingClient client;
    net::URLStreamRequest sent = request("/silent?seconds=30");
    sent.idleTimeout = 1000;
    auto provider = load(sent, client);
    EXPECT_EQ(client.calls.back(), "fail");
    EXPECT_EQ(provider->errorCode, cfnet::kHttpTimedOut);
}

TEST_F(CocoaURLStreamProviderTest, AConditionalRequestIsNeverAnsweredFromACache)
{
    const struct {
        const char* headers;
        bool useCache;
        int32_t policy;
    } kCases[] = {
        {"", true, CocoaURLStreamProvider::kUseProtocolCachePolicy},
        {"\r\nIf-None-Match: \"v1\"", true, CocoaURLStreamProvider::kReloadIgnoringCache},
        {"\r\nrange: bytes=0-1", true, CocoaURLStreamProvider::kReloadIgnoringCache},
        {"\r\nX-Game: 1", true, CocoaURLStreamProvider::kUseProtocolCachePolicy},
        {"", false, CocoaURLStreamProvider::kReloadIgnoringCache},
    };
    for (const auto& test : kCases) {
        SCOPED_TRACE(test.headers);
        net::URLStreamRequest sent = request("/echo");
        sent.headerText = test.headers;
        RecordingClient again;
        CocoaURLStreamProvider configured(&again, 50);
        again.provider = &configured;
        configured.setRequest(sent);
        configured.useCache = test.useCache;
        configured.synchronous = true;
        configured.start();
        EXPECT_EQ(configured.cachePolicy, test.policy);
        // The condition itself still reaches the server.
        if (std::strstr(test.headers, "None")) {
            EXPECT_NE(again.body.find("If-None-Match: \"v1\""), std::string::npos) << again.body;
        }
    }
}

TEST_F(CocoaURLStreamProviderTest, AnAnswerHttpLetsACacheKeepIsGivenAgainWhileFreshAndConfirmedOnceStale)
{
    struct Step
    {
        const char* method;
        const char* headers;
        bool useCache;
        bool cacheResponse;
        // Seconds the clock moves before the load.
        uint64_t wait;
        const char* body;
        const char* asked;
    };
    const struct {
        const char* query;
        std::vector<Step> steps;
    } kCases[] = {
        {"name=a&control=max-age%3D60",
         {{"GET", "", true, true, 0, "a#1", "1"}, {"GET", "", true, true, 59, "a#1", "1"}, {"GET", "", true, true, 2, "a#2", "2"}}},
        {"name=b&control=no-store,max-age%3D60", {{"GET", "", true, true, 0, "b#1", "1"}, {"GET", "", true, true, 0, "b#2", "2"}}},
        // A stale answer with a validator is asked about, and a "304" gives it again with the
        // confirmation's fields.
        {"name=c&control=no-cache&etag=%22v1%22", {{"GET", "", true, true, 0, "c#1", "1"}, {"GET", "", true, true, 0, "c#1", "2"}}},
        {"name=d&control=max-age%3D60", {{"GET", "", true, false, 0, "d#1", "1"}, {"GET", "", true, true, 0, "d#2", "2"}}},
        // A reload asks the server and keeps what it answers.
        {"name=e&control=max-age%3D60",
         {{"GET", "", true, true, 0, "e#1", "1"}, {"GET", "", false, true, 0, "e#2", "2"}, {"GET", "", true, true, 0, "e#2", "2"}}},
        {"name=f&control=max-age%3D60&vary=X-Game",
         {{"GET", "\r\nX-Game: 1", true, true, 0, "f#1", "1"},
          {"GET", "\r\nX-Game: 2", true, true, 0, "f#2", "2"},
          {"GET", "\r\nX-Game: 2", true, true, 0, "f#2", "2"}}},
        {"name=g&control=max-age%3D60",
         {{"GET", "", true, true, 0, "g#1", "1"}, {"POST", "", true, true, 0, "g#2", "2"}, {"GET", "", true, true, 0, "g#3", "3"}}},
        {"name=h&control=max-age%3D60",
         {{"GET", "", true, true, 0, "h#1", "1"}, {"GET", "\r\nCache-Control: no-cache", true, true, 0, "h#2", "2"}}},
    };
    for (const auto& test : kCases) {
        for (const Step& step : test.steps) {
            SCOPED_TRACE(std::string(test.query) + " " + step.body);
            clock().advance(step.wait * 1000000000ull);
            RecordingClient client;
            net::URLStreamRequest sent = request(std::string("/cached?") + test.query, step.method,
                                                 std::strcmp(step.method, "POST") == 0 ? "x=1" : nullptr);
            sent.headerText = step.headers;
            // The option bytes of useCache and cacheResponse.
            sent.options &= ~0xFFFF0000ull;
            sent.options |= uint64_t(step.useCache) << 16 | uint64_t(step.cacheResponse) << 24;
            load(sent, client);
            EXPECT_EQ(client.calls.back(), "complete");
            EXPECT_EQ(client.body, step.body);
            EXPECT_EQ(client.asked, step.asked);
        }
    }
}

TEST_F(CocoaURLStreamProviderTest, RequestHeadersComeFromTheHeaderTextAndTheBody)
{
    struct Case
    {
        const char* method;
        const char* body;
        const char* headerText;
        uint32_t flags;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {"POST", "<a/>", "text/xml\r\nX-A: 1", 0, {"POST", "Content-Type: text/xml", "X-A: 1"}, {}},
        {"GET", nullptr, "text/xml\r\nX-A: 1", 0, {"GET", "X-A: 1"}, {"Content-Type"}},
        {"POST", "a=1", "", 0, {"Content-Type: application/x-www-form-urlencoded"}, {}},
        {"POST", "a=1", "", net::URLStreamProvider::kAmfBody, {"Content-Type: application/x-amf"}, {}},
        {"PUT", "a=1", "", 0, {"PUT\n"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.headerText);
        RecordingClient client;
        net::URLStreamRequest sent = request("/echo", c.method, c.body);
        sent.headerText = c.headerText;
        sent.loadFlags = c.flags;
        load(sent, client);
        for (const std::string& line : c.present)
            EXPECT_NE(client.body.find(line), std::string::npos) << line << " in " << client.body;
        for (const std::string& line : c.absent)
            EXPECT_EQ(client.body.find(line), std::string::npos) << line << " in " << client.body;
        EXPECT_NE(client.body.find(std::string("User-Agent: ") + net::URLStreamProvider::kDefaultUserAgent), std::string::npos);
        EXPECT_NE(client.body.find("x-skellan-version: 19,0,0,169"), std::string::npos);
    }
}

TEST_F(CocoaURLStreamProviderTest, RedirectsFollowWithTheAdjustedMethodOrEndTheLoad)
{
    RecordingClient followed;
    load(request("/redirect?code=302&to=/echo", "POST", "a=1"), followed);
    EXPECT_EQ(followed.body.rfind("GET\n", 0), 0u) << followed.body;
    EXPECT_EQ(followed.calls.back(), "complete");

    RecordingClient kept;
    auto provider = load(request("/redirect?code=307&to=/echo", "POST", "a=1"), kept);
    EXPECT_EQ(kept.calls, (std::vector<std::string>{"open", "fail"}));
    EXPECT_EQ(provider->status, 307);

    // With redirects off the answer itself is the response.
    RecordingClient unfollowed;
    net::URLStreamRequest sent = request("/redirect?code=302&to=/echo");
    sent.options = 0x0000000101010001ULL;
    load(sent, unfollowed);
    EXPECT_EQ(unfollowed.calls, (std::vector<std::string>{"open", "total 0", "headers 302 seen 0", "checkUrl status 302", "fail"}));
}

TEST_F(CocoaURLStreamProviderTest, CustomHeadersGoToAnotherOriginOnlyForTrustedRequesters)
{
    const std::string elsewhere = "http://localhost:" + std::to_string(server->port()) + "/echo";
    RecordingClient refused;
    net::URLStreamRequest sent = request("/redirect?code=302&to=" + elsewhere);
    sent.headerText = "\r\nX-A: 1";
    load(sent, refused);
    EXPECT_EQ(refused.calls, (std::vector<std::string>{"open", "headerRefusal " + elsewhere, "fail"}));

    RecordingClient trusted;
    load(sent, trusted, [](CocoaURLStreamProvider& provider) { provider.trustedRequester = true; });
    EXPECT_NE(trusted.body.find("X-A: 1"), std::string::npos);
    EXPECT_EQ(trusted.finalUrl, elsewhere);

    RecordingClient plain;
    load(request("/redirect?code=302&to=" + elsewhere), plain);
    EXPECT_EQ(plain.calls.back(), "complete");
}

TEST_F(CocoaURLStreamProviderTest, ErrorBodiesReachOnlyNewerRequesters)
{
    RecordingClient older;
    net::URLStreamRequest sent = request("/status?code=404&body=gone");
    sent.requesterVersion = 9;
    load(sent, older);
    EXPECT_EQ(older.calls, (std::vector<std::string>{"open", "headers 404 seen 0", "checkUrl status 404", "fail"}));

    RecordingClient newer;
    sent.requesterVersion = 10;
    load(sent, newer);
    EXPECT_EQ(newer.calls, (std::vector<std::string>{"open", "total 4", "headers 404 seen 0", "checkUrl status 404", "data", "fail"}));
    EXPECT_EQ(newer.body, "gone");

    RecordingClient asked;
    sent.requesterVersion = 9;
    load(sent, asked, [](CocoaURLStreamProvider& provider) { provider.deliverErrorBodies = true; });
    EXPECT_EQ(asked.body, "gone");
    EXPECT_EQ(asked.calls.back(), "complete");
}

TEST_F(CocoaURLStreamProviderTest, TheRefererFollowsTheSchemeRuleAndTheRequestersSandbox)
{
    struct Case
    {
        const char* identity;
        const char* scriptReferer;
        bool scriptAllowed;
        const char* expected;
    };
    const Case cases[] = {
        {"http://page.test/a.swf", "", false, "Referer: http://page.test/a.swf"},
        {"https://page.test/a.swf", "", false, nullptr},
        {"file:///movies/a.swf", "", false, nullptr},
        {"http://page.test/a.swf", "http://chosen.test/", true, "Referer: http://chosen.test/"},
        {"http://page.test/a.swf", "http://chosen.test/", false, "Referer: http://page.test/a.swf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.identity) + " " + c.scriptReferer);
        RecordingClient client;
        net::URLStreamRequest sent = request("/echo");
        if (*c.scriptReferer)
            sent.headerText = std::string("\r\nReferer: ") + c.scriptReferer;
        static const Case* current;
        current = &c;
        load(sent, client, [](CocoaURLStreamProvider& provider) {
            provider.refererUrl = current->identity;
            provider.scriptRefererAllowed = current->scriptAllowed;
        });
        if (c.expected)
            EXPECT_NE(client.body.find(c.expected), std::string::npos) << client.body;
        else
            EXPECT_EQ(client.body.find("Referer:"), std::string::npos) << client.body;
    }
}

TEST_F(CocoaURLStreamProviderTest, ARefusedFinalUrlOrABadUrlFailsWithoutData)
{
    RecordingClient refused;
    refused.allowUrl = false;
    load(request("/hex?data=61"), refused);
    EXPECT_EQ(refused.calls.back(), "fail");
    EXPECT_TRUE(refused.body.empty());

    RecordingClient bad;
    auto provider = load(request("http://"), bad);
    EXPECT_EQ(bad.calls, (std::vector<std::string>{"open", "fail"}));
    EXPECT_EQ(provider->errorCode, net::URLStreamProvider::kUnparsableUrl);

    RecordingClient dropped;
    provider = load(request("/drop?total=100&send=10"), dropped);
    EXPECT_EQ(dropped.body, std::string(10, 'x'));
    EXPECT_EQ(dropped.calls.back(), "fail");
    EXPECT_EQ(provider->errorCode, cfnet::kHttpConnectionLost);
}

TEST_F(CocoaURLStreamProviderTest, ARefusedLoginEndsAsAFailedLoadWithStatus401)
{
    RecordingClient client;
    auto provider = load(request("/status?code=401&body=who"), client, [](CocoaURLStreamProvider& sent) {
        sent.user = "player";
        sent.password = "wrong";
    });
    EXPECT_EQ(provider->status, 401);
    EXPECT_EQ(client.calls, (std::vector<std::string>{"open", "total 3", "headers 401 seen 0", "checkUrl status 401", "data", "fail"}));
}

// A stored login, given for the https origin the load starts at, and a second https origin: the
// suite's plain server stands for plain http.
class CocoaURLStreamProviderLoginTest : public CocoaURLStreamProviderTest
{
protected:
    static void SetUpTestSuite()
    {
        CocoaURLStreamProviderTest::SetUpTestSuite();
        certificate = new host::testing::SelfSignedCertificate();
        secure = new host::testing::LoopbackHttpServer(certificate->certificate, certificate->key);
        otherSecure = new host::testing::LoopbackHttpServer(certificate->certificate, certificate->key);
    }
    static void TearDownTestSuite()
    {
        delete otherSecure;
        delete secure;
        delete certificate;
        CocoaURLStreamProviderTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        CocoaURLStreamProviderTest::SetUp();
        ASSERT_TRUE(certificate->made);
        ASSERT_TRUE(secure->running() && otherSecure->running());
    }
    host::HostConfig hostConfig() const override
    {
        host::HostConfig config = host::HostConfig::forTests();
        config.caFile = certificate->certificate;
        return config;
    }

    static inline host::testing::SelfSignedCertificate* certificate = nullptr;
    static inline host::testing::LoopbackHttpServer* secure = nullptr;
    static inline host::testing::LoopbackHttpServer* otherSecure = nullptr;
};

TEST_F(CocoaURLStreamProviderLoginTest, AStoredLoginAnswersOnlyItsOwnHttpsOriginWhereverRedirectsLead)
{
    struct Case
    {
        const char* name;
        std::string url;
        bool answered;
    };
    const Case cases[] = {
        {"its own origin, asked at once", secure->url("/challenge"), true},
        {"redirected within its origin", secure->url("/redirect?code=302&to=/challenge"), true},
        {"plain http, asked at once", server->url("/challenge"), false},
        {"redirected to plain http", secure->url("/redirect?code=302&to=" + server->url("/challenge")), false},
        {"redirected to another https port", secure->url("/redirect?code=307&to=" + otherSecure->url("/challenge")), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingClient client;
        auto provider = load(request(c.url), client, [](CocoaURLStreamProvider& sent) {
            sent.user = "player";
            sent.password = "secret";
        });
        if (c.answered) {
            EXPECT_EQ(provider->status, 200);
            EXPECT_EQ(client.body, "Authorization: Basic cGxheWVyOnNlY3JldA==");
        } else {
            EXPECT_EQ(provider->status, 401);
            EXPECT_EQ(client.body, "who");
        }
    }
}

// Local files: a folder of the test's own, as the application's folder and as file URLs.
class CocoaURLStreamProviderFileTest : public host::testing::HostTest
{
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        ASSERT_FALSE(folder.empty());
        std::filesystem::create_directory(folder + "/logos");
    }

    void write(const std::string& name, const std::string& bytes) { std::ofstream(folder + "/" + name, std::ios::binary) << bytes; }

    std::unique_ptr<CocoaURLStreamProvider> start(const std::string& url, RecordingClient& client, bool synchronous = false,
                                                  int32_t requesterVersion = 10)
    {
        auto provider = std::make_unique<CocoaURLStreamProvider>(&client, 50);
        client.provider = provider.get();
        net::URLStreamRequest sent;
        sent.url = url;
        sent.requesterVersion = requesterVersion;
        provider->setRequest(sent);
        provider->synchronous = synchronous;
        provider->appUrlToFileUrl = [this](const std::string& appUrl) -> std::optional<std::string> {
            if (appUrl.rfind("app:/", 0) != 0)
                return std::nullopt;
            return "file://" + folder + appUrl.substr(4);
        };
        provider->start();
        return provider;
    }

    const tests::TemporaryFolder temporary {"provider-files"};
    const std::string& folder = temporary.path();
};

TEST_F(CocoaURLStreamProviderFileTest, AFileIsCheckedOpenedAndReadInChunksOnePerTurn)
{
    const std::string bytes(65537, 'p');
    write("logos/big.png", bytes);

    RecordingClient client;
    auto provider = start("file://" + folder + "/logos/big.png", client);
    EXPECT_EQ(client.calls, (std::vector<std::string>{"checkUrl status 0", "open", "total 65537"})) << "no data inside start";
    ASSERT_TRUE(runMainLoopUntil([&] { return client.ended; }));
    EXPECT_EQ(client.calls, (std::vector<std::string>{"checkUrl status 0", "open", "total 65537", "data", "complete"}));
    EXPECT_EQ(client.chunks, (std::vector<int32_t>{65536, 1, 0})) << "the last, empty read is told too";
    EXPECT_EQ(client.body, bytes);
    EXPECT_EQ(client.finalUrl, "file://" + folder + "/logos/big.png");
    EXPECT_TRUE(provider->closed());

    // A synchronous load reads everything inside start.
    RecordingClient now;
    start("app:/logos/big.png", now, true);
    EXPECT_TRUE(now.ended);
    EXPECT_EQ(now.chunks, (std::vector<int32_t>{65536, 1, 0}));
    EXPECT_EQ(now.calls.back(), "complete");
}

TEST_F(CocoaURLStreamProviderFileTest, AFileLargerThanOneChunkIsReadOnAThreadAtMostFourChunksAhead)
{
    std::string bytes(16 * 65536 + 5, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 31 + (i >> 16));
    write("whole.bin", bytes.substr(0, 65536));
    write("big.bin", bytes);

    RecordingClient one;
    auto chunk = start("app:/whole.bin", one);
    EXPECT_FALSE(chunk->readsOnItsOwnThread());
    ASSERT_TRUE(runMainLoopUntil([&] { return one.ended; }));
    EXPECT_EQ(one.chunks, (std::vector<int32_t>{65536, 0}));

    RecordingClient client;
    auto provider = start("app:/big.bin", client);
    ASSERT_TRUE(provider->readsOnItsOwnThread());
    // While the run loop stands still the reader stops four chunks ahead, however long it is given.
    for (int wait = 0; wait < 5000 && provider->queuedChunks() < 4; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(provider->queuedChunks(), 4u);
    ASSERT_TRUE(runMainLoopUntil([&] { return client.ended; }));
    std::vector<int32_t> expected(16, 65536);
    expected.push_back(5);
    expected.push_back(0);
    EXPECT_EQ(client.chunks, expected);
    EXPECT_TRUE(client.body == bytes);
    EXPECT_EQ(client.calls.back(), "complete");

    // A provider that goes mid-file stops its reader.
    RecordingClient dropped;
    auto gone = start("app:/big.bin", dropped);
    ASSERT_TRUE(gone->readsOnItsOwnThread());
    gone.reset();
    EXPECT_FALSE(runMainLoopUntil([&] { return dropped.ended; }, 0.2));
}

TEST_F(CocoaURLStreamProviderFileTest, LocalUrlsThatNameNoReadableFileFailWithoutOpening)
{
    write("a.txt", "abc");
    write("empty.txt", "");
    struct Case
    {
        std::string url;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"app:/a.txt", {"checkUrl status 0", "open", "total 3", "data", "complete"}},
        {"file://localhost" + folder + "/a.txt?v=2#top", {"checkUrl status 0", "open", "total 3", "data", "complete"}},
        {"app:/empty.txt", {"checkUrl status 0", "open", "data", "complete"}},
        {"app:/missing.png", {"checkUrl status 0", "fail"}},
        {"file://" + folder + "/logos/../a.txt", {"checkUrl status 0", "fail"}},
        {"file://" + folder + "/logos", {"checkUrl status 0", "fail"}},
        {"file:///dev/zero", {"checkUrl status 0", "fail"}},
        {"app-storage:/a.txt", {"checkUrl status 0", "fail"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        RecordingClient client;
        auto provider = start(c.url, client);
        ASSERT_TRUE(runMainLoopUntil([&] { return client.ended; }));
        EXPECT_EQ(client.calls, c.calls);
        if (c.calls.back() == "fail") {
            EXPECT_EQ(provider->errorCode, net::URLStreamProvider::kFileReadError);
        }
    }

    RecordingClient refused;
    refused.allowUrl = false;
    start("app:/a.txt", refused);
    ASSERT_TRUE(runMainLoopUntil([&] { return refused.ended; }));
    EXPECT_EQ(refused.calls, (std::vector<std::string>{"checkUrl status 0", "fail"})) << "refused before it is opened";
}

TEST_F(CocoaURLStreamProviderFileTest, AMovieBeforeVersionSixNamesItsFilesInTheSystemCodePage)
{
    // The name is UTF-8 on disk; in the system code page (Mac Roman) its 'é' is the byte 0x8E.
    write("caf\xC3\xA9 menu.txt", "menu");
    struct Case
    {
        int32_t version;
        std::string url;
        bool found;
    };
    const Case cases[] = {
        {5, "app:/caf%8E%20menu.txt?v=1", true},
        {5, "file://" + folder + "/caf%8E%20menu.txt", true},
        {5, "app:/caf%C3%A9%20menu.txt", false},
        {6, "app:/caf%8E%20menu.txt", false},
        {6, "app:/caf%C3%A9%20menu.txt", true},
        // The player's own loads, made before any movie, are no old movie's.
        {0, "app:/caf%C3%A9%20menu.txt", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " " + c.url);
        RecordingClient client;
        auto provider = start(c.url, client, false, c.version);
        ASSERT_TRUE(runMainLoopUntil([&] { return client.ended; }));
        EXPECT_EQ(client.calls.back(), c.found ? "complete" : "fail");
        EXPECT_EQ(client.body, c.found ? "menu" : "");
        EXPECT_EQ(client.finalUrl, c.url) << "the URL checked is the one the movie gave";
    }
}

} // namespace
} // namespace platform
