#include "player/core/ASyncManager.h"
#include "player/core/BufferedSocket.h"
#include "tests/player/core/TestPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace player {
namespace {

class RecordingSocket final : public BufferedSocket
{
public:
    using BufferedSocket::BufferedSocket;

    std::vector<std::string> calls;
    std::string wire;
    std::vector<uint32_t> offers;
    int32_t acceptAtMost = 1 << 30;

protected:
    void onConnectResult(bool failed) override { calls.push_back(failed ? "connect failed" : "connected"); }
    void onClosed() override { calls.push_back("closed"); }
    void onProgress(uint32_t unsent, int32_t sentTotal) override
    {
        calls.push_back("progress " + std::to_string(unsent) + " " + std::to_string(sentTotal));
    }
    int32_t send(const uint8_t* bytes, uint32_t count) override
    {
        offers.push_back(count);
        int32_t taken = std::min<int32_t>(int32_t(count), acceptAtMost);
        wire.append(reinterpret_cast<const char*>(bytes), size_t(std::max(taken, 0)));
        return taken;
    }
    void closeTransport(int32_t) override { calls.push_back("transport closed"); }
};

class BufferedSocketTest : public ::testing::Test
{
protected:
    ASyncManager manager;
    testing::TestPlayer player{manager, nullptr};
};

TEST_F(BufferedSocketTest, WritesWhileClosedAreDroppedAndFlushSendsUntilTheTransportTakesLess)
{
    auto* socket = new RecordingSocket(manager, &player);
    socket->writeString("lost");
    EXPECT_EQ(socket->unsentBytes(), 0u);

    socket->setState(BufferedSocket::kOpening, false);
    socket->writeString("hello ");
    socket->writeByte('w');
    socket->flush();
    EXPECT_EQ(socket->wire, "") << "nothing is sent before the connection stands";
    socket->setState(BufferedSocket::kConnected, false);
    socket->acceptAtMost = 4;
    socket->flush();
    EXPECT_EQ(socket->wire, "hell");
    socket->acceptAtMost = 0;
    socket->flush();
    socket->acceptAtMost = 100;
    socket->flush();
    EXPECT_EQ(socket->wire, "hello w");
    EXPECT_EQ(socket->calls, (std::vector<std::string>{"connected", "progress 3 4", "progress 0 7"}));
    EXPECT_EQ(socket->bytesSent(), 7);

    socket->setState(BufferedSocket::kClosed, false);
    EXPECT_EQ(socket->calls.back(), "transport closed");
    EXPECT_EQ(socket->calls[socket->calls.size() - 2], "closed");
    EXPECT_TRUE(socket->closed);
}

TEST_F(BufferedSocketTest, FlushOffersEachChunksBytesAsTheyLie)
{
    auto* socket = new RecordingSocket(manager, &player, BufferedSocket::kConnected);
    std::string sent;
    for (int i = 0; sent.size() < 300000; ++i) {
        const std::string piece = std::to_string(i) + ",";
        socket->writeString(piece);
        sent += piece;
    }
    socket->acceptAtMost = 70000;
    socket->flush();
    socket->acceptAtMost = 1 << 30;
    socket->flush();
    EXPECT_EQ(socket->wire, sent);
    // Offers are whole runs of a chunk, the rest of one after a partial take: chunks hold about
    // 64 KB and more, so 300000 bytes go in a handful of offers.
    EXPECT_GT(socket->offers.front(), 60000u);
    EXPECT_LE(socket->offers.size(), 8u);
    socket->setState(BufferedSocket::kClosed, true);
}

TEST_F(BufferedSocketTest, ClosingBeforeTheConnectionStoodReportsAFailedConnect)
{
    auto* failed = new RecordingSocket(manager, &player);
    failed->setState(BufferedSocket::kOpeningSecure, false);
    failed->setState(BufferedSocket::kClosed, true);
    EXPECT_EQ(failed->calls, (std::vector<std::string>{"connect failed", "transport closed"}));

    auto* ours = new RecordingSocket(manager, &player, BufferedSocket::kConnected);
    ours->setState(BufferedSocket::kClosed, true);
    EXPECT_EQ(ours->calls, (std::vector<std::string>{"transport closed"})) << "our own close is not reported";
    ours->setState(BufferedSocket::kClosed, true);
    EXPECT_EQ(ours->calls.size(), 1u) << "no change, nothing done";
}

} // namespace
} // namespace player
