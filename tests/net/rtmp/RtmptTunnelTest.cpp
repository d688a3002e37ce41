#include "net/rtmp/RtmptTunnel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace net::rtmp {
namespace {

// Counts what the tunnel posts; every post goes unanswered.
class CountedPost final : public HttpPost {
public:
    explicit CountedPost(int& posts) : posts_(posts) {}
    bool post(const std::string&, int32_t, const std::string&, const uint8_t*, size_t, bool, const std::string&) override
    {
        ++posts_;
        return false;
    }
    int32_t read(uint8_t*, size_t) override { return -1; }
    void close() override {}
    std::string responseHeaderText() const override { return {}; }

private:
    int& posts_;
};

// A transport that closed before (or while) its tunnel opens: closing could not reach a post
// that had not begun, so the tunnel must start none, or it runs on to the client's time limit.
TEST(RtmptTunnelTest, ATunnelOfAClosedTransportPostsNothing)
{
    int posts = 0;
    bool closed = false;
    RtmptTunnel tunnel([] { return 0u; }, [&posts] { return std::make_unique<CountedPost>(posts); }, [&closed] { return closed; }, [] {});
    EXPECT_FALSE(tunnel.open("127.0.0.1", 1, false));
    EXPECT_EQ(posts, 2) << "the identification and the open";
    closed = true;
    posts = 0;
    EXPECT_FALSE(tunnel.open("127.0.0.1", 1, false));
    EXPECT_FALSE(tunnel.open("127.0.0.1", 1, true));
    EXPECT_EQ(posts, 0);
}

TEST(RtmptTunnelTest, ThePipeliningHeaderAndTheIntervalByte)
{
    const struct {
        const char* headers;
        int32_t limit;
    } headers[] = {
        {"Content-Type: application/x-qfv\r\nx-rtmpt-max-pipelined-requests:  4\r\n", 4},
        {"X-RTMPT-Max-Pipelined-Requests: 12\r\n", 12},
        {"X-RTMPT-Max-Pipelined-Requests: 0\r\n", 0},
        {"X-RTMPT-Max-Pipelined-Requests: -3\r\n", 0},
        {"Content-Type: application/x-qfv\r\n", 0},
        // Only a header of that name counts, not one that merely mentions it.
        {"X-Note: x-rtmpt-max-pipelined-requests: 9\r\n", 0},
        {"", 0},
    };
    for (const auto& entry : headers)
        EXPECT_EQ(RtmptTunnel::pipeliningLimitOf(entry.headers), entry.limit) << entry.headers;
    const struct {
        uint8_t byte;
        int32_t delay;
    } intervals[] = {{0x01, 0}, {0x03, 32}, {0x05, 64}, {0x09, 128}, {0x21, 512}, {0xFF, 4064}, {0x02, -1}, {0x00, -1}};
    for (const auto& entry : intervals)
        EXPECT_EQ(RtmptTunnel::pollIntervalOf(entry.byte), entry.delay) << int(entry.byte);
}

} // namespace
} // namespace net::rtmp
