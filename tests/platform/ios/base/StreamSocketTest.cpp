#include "platform/ios/base/StreamSocket.h"
#include "player/core/ASyncManager.h"

#include "platform/host/testing/LoopbackSocat.h"
#include "tests/platform/HeapHostTest.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <functional>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

using host::testing::LoopbackSocat;

class RecordingStream final : public StreamSocket
{
public:
    using StreamSocket::StreamSocket;
    std::vector<std::string> events;
    std::string received;
    size_t largestRead = 0;

protected:
    void onConnectResult(bool failed) override { events.push_back(failed ? "failed" : "connected"); }
    void onClosed() override { events.push_back("closed"); }
    void onData(int32_t kind, const uint8_t* buffer, size_t length) override
    {
        if (kind == kReceiveError) {
            events.push_back("error");
            return;
        }
        received.append(reinterpret_cast<const char*>(buffer), length);
        largestRead = std::max(largestRead, length);
    }
};

class StreamSocketTest : public host::testing::HeapHostTest
{
protected:
    void SetUp() override
    {
        HeapHostTest::SetUp();
        manager = std::make_unique<player::ASyncManager>();
    }
    void TearDown() override
    {
        manager.reset();
        HeapHostTest::TearDown();
    }
    // The manager owns its targets: they go with it.
    RecordingStream& make(int32_t version) { return *new RecordingStream(*manager, nullptr, version); }

    // Network answers come in real time, whatever the host clock says.
    static bool realTimeUntil(const std::function<bool()>& done)
    {
        for (int attempt = 0; attempt < 2000; ++attempt) {
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    // Services until the worker's report arrives and the state leaves 1 and 2.
    static bool connectAndService(RecordingStream& stream)
    {
        return realTimeUntil([&] {
            stream.service();
            return stream.state() != StreamSocket::kOpening && stream.state() != StreamSocket::kOpeningSecure;
        });
    }

    std::unique_ptr<player::ASyncManager> manager;
};

TEST_F(StreamSocketTest, ConnectsThroughStatesOneTwoThreeInOneService)
{
    LoopbackSocat peer(LoopbackSocat::echo());
    ASSERT_TRUE(peer.running());
    RecordingStream& stream = make(10);
    ASSERT_TRUE(stream.connect("127.0.0.1", peer.port()));
    EXPECT_EQ(stream.state(), StreamSocket::kOpening);
    EXPECT_FALSE(stream.connect("127.0.0.1", peer.port())) << "only a closed socket connects";
    // Wait for the worker without servicing, so its report lands in one service: 1, 2, 3.
    ASSERT_TRUE(realTimeUntil([&] { return !stream.attemptRunning(); }));
    EXPECT_EQ(stream.state(), StreamSocket::kOpening);
    stream.service();
    EXPECT_EQ(stream.state(), StreamSocket::kConnected);
    EXPECT_EQ(stream.events, (std::vector<std::string> {"connected"}));
    EXPECT_EQ(stream.address().port(), peer.port());
    EXPECT_EQ(stream.host(), "127.0.0.1");

    const std::string message = "hello stream";
    stream.writeBytes(message.data(), uint32_t(message.size()));
    EXPECT_EQ(stream.unsentBytes(), message.size());
    ASSERT_TRUE(realTimeUntil([&] {
        stream.service();
        return stream.received.size() >= message.size();
    }));
    EXPECT_EQ(stream.received, message);
    EXPECT_EQ(stream.unsentBytes(), 0u);

    // The owner's close is seen at the next service.
    stream.shutdownNow();
    EXPECT_EQ(stream.state(), StreamSocket::kConnected);
    stream.service();
    EXPECT_EQ(stream.state(), StreamSocket::kClosed);
    EXPECT_EQ(stream.events, (std::vector<std::string> {"connected", "closed"}));
}

TEST_F(StreamSocketTest, AFailedAttemptAndAPeerCloseEndInStateZero)
{
    // A port nobody listens on: bound, never listening.
    const int holder = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
    RecordingStream& refused = make(10);
    refused.connect("127.0.0.1", ntohs(address.sin_port));
    ASSERT_TRUE(connectAndService(refused));
    EXPECT_EQ(refused.state(), StreamSocket::kClosed);
    EXPECT_EQ(refused.events, (std::vector<std::string> {"failed"}));
    EXPECT_TRUE(refused.isDeletable());
    ::close(holder);

    LoopbackSocat peer({"TCP-LISTEN:0,bind=127.0.0.1,reuseaddr,fork", "SYSTEM:printf bye"});
    ASSERT_TRUE(peer.running());
    RecordingStream& stream = make(10);
    stream.connect("127.0.0.1", peer.port());
    ASSERT_TRUE(realTimeUntil([&] {
        stream.service();
        return stream.state() == StreamSocket::kClosed;
    }));
    EXPECT_EQ(stream.received, "bye");
    EXPECT_EQ(stream.events, (std::vector<std::string> {"connected", "closed"}));
}

TEST_F(StreamSocketTest, ReadsAtMostTheVersionsBufferPerService)
{
    // socat sends 200,000 bytes to each connection and keeps it open.
    LoopbackSocat peer({"TCP-LISTEN:0,bind=127.0.0.1,reuseaddr,fork", "SYSTEM:head -c 200000 /dev/zero; sleep 5"});
    ASSERT_TRUE(peer.running());
    const struct {
        int32_t version;
        size_t limit;
    } kCases[] = {{8, 1024}, {9, 65536}};
    for (const auto& c : kCases) {
        RecordingStream& stream = make(c.version);
        stream.connect("127.0.0.1", peer.port());
        ASSERT_TRUE(connectAndService(stream));
        // Let the bytes pile up so a read could take more than the limit.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ASSERT_TRUE(realTimeUntil([&] {
            stream.service();
            return stream.received.size() >= 200000;
        })) << c.version;
        EXPECT_LE(stream.largestRead, c.limit);
        EXPECT_GT(stream.largestRead, c.limit / 2) << "reads fill the buffer when bytes wait";
    }
}

TEST_F(StreamSocketTest, AnUnansweredConnectEndsAfterFifteenSecondsAndDestroysPromptly)
{
    host::testing::FullBacklogListener listener;
    ASSERT_NE(listener.port(), 0);
    const int port = listener.port();

    RecordingStream& stream = make(10);
    stream.connect("127.0.0.1", port);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    advanceMs(14000);
    stream.service();
    EXPECT_EQ(stream.state(), StreamSocket::kOpening) << "still within the time-out";
    advanceMs(1001);
    stream.service();
    EXPECT_EQ(stream.state(), StreamSocket::kClosed);
    EXPECT_EQ(stream.events, (std::vector<std::string> {"failed"}));

    // A second attempt whose manager goes while its connect blocks: closing the socket ends the
    // connect, so the worker stops within the destructor's wait.
    RecordingStream& blocked = make(10);
    blocked.connect("127.0.0.1", port);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(blocked.attemptRunning());
    manager.reset();
}

} // namespace
} // namespace platform
