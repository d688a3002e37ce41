#include "net/rtmp/RtmptTunnel.h"

#include <gtest/gtest.h>

#include <string>

namespace net::rtmp {
namespace {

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
