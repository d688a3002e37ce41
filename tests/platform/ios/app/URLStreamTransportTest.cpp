#include "platform/ios/app/URLStreamTransport.h"

#include "platform/host/testing/HostTest.h"
#include "platform/host/testing/LoopbackServerTest.h"
#include "tests/player/core/RecordingNetwork.h"
#include "tests/player/core/TableContexts.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace platform {
namespace {

using host::testing::runMainLoopUntil;

// Records a load's calls as the script objects hear them.
struct HeardTransport final : api::URLTransportClient {
    void opened() override { heard.emplace_back("opened"); }
    void received(const uint8_t* bytes, size_t count, uint64_t total) override
    {
        body.append(reinterpret_cast<const char*>(bytes), count);
        heard.emplace_back("received " + std::to_string(total));
    }
    void response(int32_t status, const std::vector<std::pair<std::string, std::string>>& headers, const std::string& url) override
    {
        heard.emplace_back("response " + std::to_string(status));
        responseUrl = url;
        for (const auto& [name, value] : headers) {
            if (name == "Content-Type")
                contentType = value;
        }
    }
    void finished(bool failed) override
    {
        heard.emplace_back(failed ? "failed" : "finished");
        ended = true;
    }

    std::vector<std::string> heard;
    std::string body;
    std::string responseUrl;
    std::string contentType;
    bool ended = false;
};

class URLStreamTransportTest : public host::testing::WithLoopbackServer<host::testing::HostTest>
{
protected:
    player::SecurityContext& remote = player::testing::tableContext("http://127.0.0.1/movie.swf");
    player::SecurityContext& application = player::testing::tableContext("app:/game.swf");
    URLStreamTransport transport {50, [](player::SecurityContext* context) {
                                      return context->sandboxType() == player::SandboxType::application;
                                  }};
};

TEST_F(URLStreamTransportTest, ALoadIsHeardFromTheRunLoopWithItsResponseBeforeItsBody)
{
    HeardTransport client;
    api::URLTransportRequest request;
    request.url = server->url("/hex?data=6869&type=text/x-hi");
    request.method = "GET";
    request.requester = &remote;
    auto load = transport.start(request, client);
    EXPECT_TRUE(client.heard.empty());
    ASSERT_TRUE(runMainLoopUntil([&] { return client.ended; }));
    EXPECT_EQ(client.heard, (std::vector<std::string> {"opened", "response 200", "received 2", "finished"}));
    EXPECT_EQ(client.body, "hi");
    EXPECT_EQ(client.contentType, "text/x-hi");
    EXPECT_EQ(client.responseUrl, request.url);
}

TEST_F(URLStreamTransportTest, ApplicationFilesAreReadForLocalContentOnly)
{
    const tests::TemporaryFolder temporary("transport-files");
    ASSERT_FALSE(temporary.path().empty());
    const std::string& folder = temporary.path();
    std::ofstream(folder + "/logo.png", std::ios::binary) << "png!";
    URLStreamTransport local {50, nullptr, [&](const std::string& url) -> std::optional<std::string> {
                                  return "file://" + folder + url.substr(url.find(':') + 1);
                              }};
    api::URLTransportRequest request;
    request.url = "app:/logo.png";
    for (player::SecurityContext* requester : {static_cast<player::SecurityContext*>(&application), static_cast<player::SecurityContext*>(&remote)}) {
        const bool reads = requester == &application;
        SCOPED_TRACE(reads ? "application" : "remote");
        request.requester = requester;
        HeardTransport client;
        auto load = local.start(request, client);
        ASSERT_TRUE(runMainLoopUntil([&] { return client.ended; }));
        const std::vector<std::string> expected = reads ? std::vector<std::string> {"opened", "response 0", "received 4", "finished"}
                                                        : std::vector<std::string> {"failed"};
        EXPECT_EQ(client.heard, expected);
        EXPECT_EQ(client.body, reads ? "png!" : "");
    }
}

TEST_F(URLStreamTransportTest, AResponseFromAnotherOriginReachesOnlyContentThatMayReadAnyOrigin)
{
    const std::string elsewhere = "http://localhost:" + std::to_string(server->port()) + "/hex?data=6869";
    api::URLTransportRequest request;
    request.url = server->url("/redirect?code=302&to=" + elsewhere);
    request.method = "GET";
    for (player::SecurityContext* requester : {static_cast<player::SecurityContext*>(&remote), static_cast<player::SecurityContext*>(&application)}) {
        const bool reads = requester == &application;
        SCOPED_TRACE(reads ? "application" : "remote");
        request.requester = requester;
        HeardTransport client;
        auto load = transport.start(request, client);
        ASSERT_TRUE(runMainLoopUntil([&] { return client.ended; }));
        if (reads)
            EXPECT_EQ(client.heard, (std::vector<std::string> {"opened", "response 200", "received 2", "finished"}));
        else
            EXPECT_EQ(client.heard, (std::vector<std::string> {"opened", "failed"}));
        EXPECT_EQ(client.body, reads ? "hi" : "");
    }
}

TEST_F(URLStreamTransportTest, RequestOptionsReachTheWire)
{
    api::URLTransportRequest request;
    request.url = server->url("/redirect?code=302&to=/echo");
    request.method = "POST";
    request.body = {'a', '=', '1'};
    request.contentType = "application/x-www-form-urlencoded";
    request.headers = {{"X-A", "1"}};
    request.userAgent = "Tester/1";
    request.requester = &application;
    request.followRedirects = false;
    HeardTransport unfollowed;
    auto load = transport.start(request, unfollowed);
    ASSERT_TRUE(runMainLoopUntil([&] { return unfollowed.ended; }));
    EXPECT_EQ(unfollowed.heard, (std::vector<std::string> {"opened", "response 302", "failed"}));

    request.url = server->url("/echo");
    HeardTransport echoed;
    load = transport.start(request, echoed);
    ASSERT_TRUE(runMainLoopUntil([&] { return echoed.ended; }));
    for (const char* line : {"POST\n", "Content-Type: application/x-www-form-urlencoded\n", "X-A: 1\n", "User-Agent: Tester/1\n",
                             "Referer: app:/game.swf\n", "x-skellan-version: 19,0,0,169\n"})
        EXPECT_NE(echoed.body.find(line), std::string::npos) << line << " in " << echoed.body;
    EXPECT_EQ(echoed.body.substr(echoed.body.size() - 3), "a=1");
}

TEST_F(URLStreamTransportTest, ALoadDestroyedBeforeItStartsIsNeverHeard)
{
    HeardTransport client;
    api::URLTransportRequest request;
    request.url = server->url("/echo");
    request.method = "GET";
    transport.start(request, client).reset();
    runMainLoopUntil([] { return false; }, 0.2);
    EXPECT_TRUE(client.heard.empty());
}

} // namespace
} // namespace platform
