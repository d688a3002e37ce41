#include "platform/ios/base/PlatformHttpRequest.h"

#include "platform/host/testing/HostTest.h"
#include "platform/host/testing/LoopbackServerTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace platform {
namespace {

using host::testing::runMainLoopUntil;

class PlatformHttpRequestTest : public host::testing::WithLoopbackServer<host::testing::HostTest>
{
protected:
    // Everything read until the end of the response.
    static std::string readAll(PlatformHttpRequest& client)
    {
        std::string text;
        uint8_t buffer[7];
        for (int32_t count; (count = client.read(buffer, sizeof buffer)) > 0;)
            text.append(reinterpret_cast<const char*>(buffer), size_t(count));
        return text;
    }

    std::function<int64_t()> clockMs()
    {
        return [this] { return int64_t(nowMs()); };
    }
};

TEST_F(PlatformHttpRequestTest, APostIsReadBackInBlocksUntilItsEnd)
{
    PlatformHttpRequest client(clockMs(), true);
    const std::string body = "idle";
    ASSERT_TRUE(client.post("127.0.0.1", "/echo", server->port(), reinterpret_cast<const uint8_t*>(body.data()), body.size(), false,
                            "application/x-fcs"));
    const std::string answer = readAll(client);
    EXPECT_EQ(answer.rfind("POST\n", 0), 0u) << answer;
    EXPECT_NE(answer.find("Content-Type: application/x-fcs\n"), std::string::npos);
    EXPECT_EQ(answer.substr(answer.size() - 4), "idle");
    EXPECT_EQ(client.status(), 200);
    EXPECT_NE(std::string(client.responseHeaderText().text()).find("Content-Type: text/plain\r\n"), std::string::npos);
    EXPECT_EQ(client.read(nullptr, 0), -1);
    client.close();
    // Closed, the object serves again.
    ASSERT_TRUE(client.post("127.0.0.1", "/status?code=200&body=again", server->port(), nullptr, 0, false, nullptr));
    EXPECT_EQ(readAll(client), "again");
}

// A cancel does not wait for a read on another thread, whose poll may wait on the clock that the
// cancelling thread drives; the read ends at its next look. A cancelled request stays closed, even
// for a post that a race lets begin after the cancel.
TEST_F(PlatformHttpRequestTest, ACancelEndsAReadOnAnotherThreadAndEveryLaterPost)
{
    PlatformHttpRequest client(clockMs(), true);
    ASSERT_TRUE(client.post("127.0.0.1", "/silent?seconds=3", server->port(), nullptr, 0, false, nullptr));
    std::atomic<bool> reading = false;
    std::atomic<bool> done = false;
    int32_t got = 0;
    std::thread reader([&] {
        reading = true;
        uint8_t buffer[16];
        got = client.read(buffer, sizeof buffer);
        done = true;
    });
    while (!reading)
        std::this_thread::yield();
    const uint64_t before = nowMs();
    client.cancel();
    // The read polls on this thread's clock.
    for (int step = 0; step < 100 && !done; ++step) {
        advanceMs(20);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(done);
    reader.join();
    EXPECT_EQ(got, -1);
    EXPECT_LT(nowMs() - before, uint64_t(PlatformHttpRequest::kReadLimitMs)) << "not at the read's time limit";
    EXPECT_FALSE(client.post("127.0.0.1", "/status?code=200&body=again", server->port(), nullptr, 0, false, nullptr));
}

TEST_F(PlatformHttpRequestTest, ReadingGivesUpAfterTenSecondsWithoutData)
{
    PlatformHttpRequest client(clockMs(), false);
    ASSERT_TRUE(client.post("127.0.0.1", "/silent?seconds=3", server->port(), nullptr, 0, false, nullptr));
    const uint64_t before = nowMs();
    uint8_t buffer[16];
    EXPECT_EQ(client.read(buffer, sizeof buffer), -1);
    EXPECT_GT(nowMs() - before, uint64_t(PlatformHttpRequest::kReadLimitMs));
    const uint64_t after = nowMs();
    EXPECT_EQ(client.read(buffer, sizeof buffer), -1);
    EXPECT_EQ(nowMs(), after);
}

TEST_F(PlatformHttpRequestTest, AStreamedRequestSendsItsHeadersAndBodyAndCollectsTheAnswer)
{
    PlatformHttpRequest client(clockMs(), false);
    ASSERT_TRUE(client.configure("127.0.0.1", server->port(), false));
    ASSERT_TRUE(client.openRequest("/echo", "text/plain\r\nX-A: 1\r\nno colon here\r\nX-B:2", 3, "PUT"));
    ASSERT_TRUE(client.appendBody(reinterpret_cast<const uint8_t*>("ab"), 2));
    ASSERT_TRUE(client.appendBody(reinterpret_cast<const uint8_t*>("c"), 1));
    ASSERT_EQ(client.startStreamed(), 0);
    ASSERT_TRUE(runMainLoopUntil([&] {
        return client.responseBody().text() && std::string(client.responseBody().text()).find("\n\nabc") != std::string::npos;
    }));
    const std::string answer = client.responseBody().text();
    EXPECT_EQ(client.status(), 200);
    for (const char* line : {"PUT\n", "Connection: Close\n", "Content-Type: text/plain\n", "X-A: 1\n", "X-B: 2\n", "Accept-Types: text/*\n",
                             "x-skellan-version: 19,0,0,169\n", "User-Agent: Mozilla/5.0 (iOS; U; en)"})
        EXPECT_NE(answer.find(line), std::string::npos) << line << " in " << answer;
    EXPECT_EQ(answer.find("no colon"), std::string::npos);
    EXPECT_EQ(client.bytesWritten(), 3u);
    client.close();
}

TEST_F(PlatformHttpRequestTest, NonAsciiHeadersFailAndUnmanagedCookiesStayHome)
{
    PlatformHttpRequest client(clockMs(), false);
    client.configure("127.0.0.1", server->port(), false);
    EXPECT_FALSE(client.openRequest("/echo", "\r\nX-A: caf\xC3\xA9", 0, "GET"));

    PlatformHttpRequest setter(clockMs(), false);
    ASSERT_TRUE(setter.post("127.0.0.1", "/cookie?set=7", server->port(), nullptr, 0, false, nullptr));
    readAll(setter);
    client.setManageCookies(false);
    ASSERT_TRUE(client.openRequest("/echo", "", 0, "GET"));
    ASSERT_EQ(client.startStreamed(), 0);
    ASSERT_TRUE(runMainLoopUntil([&] { return client.responseBody().text() && std::string(client.responseBody().text()).find("\n\n") != std::string::npos; }));
    EXPECT_EQ(std::string(client.responseBody().text()).find("Cookie"), std::string::npos);
    client.close();
}

} // namespace
} // namespace platform
