#include "net/XmlSocketReceiver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace net {
namespace {

std::vector<std::string> feed(XmlSocketReceiver& receiver, const std::string& bytes, bool* withinCap = nullptr)
{
    std::vector<std::string> messages;
    const bool ok = receiver.receive(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                     [&](std::string_view message) { messages.emplace_back(message); });
    if (withinCap)
        *withinCap = ok;
    return messages;
}

TEST(XmlSocketReceiverTest, AZeroByteEndsEachMessageAndTheRestWaits)
{
    XmlSocketReceiver receiver;
    EXPECT_EQ(feed(receiver, std::string("a\0bc", 4)), std::vector<std::string>{"a"});
    EXPECT_EQ(receiver.pendingLength(), 2u);
    EXPECT_EQ(feed(receiver, std::string("d\0\0e", 4)), (std::vector<std::string>{"bcd", ""}));
    EXPECT_EQ(receiver.pendingLength(), 1u);
}

TEST(XmlSocketReceiverTest, AnUnfinishedMessagePastTheCapIsRefused)
{
    XmlSocketReceiver receiver;
    bool withinCap = false;
    feed(receiver, std::string(XmlSocketReceiver::kMaxMessageLength, 'x'), &withinCap);
    EXPECT_TRUE(withinCap) << "exactly the cap still fits";
    const std::vector<std::string> messages = feed(receiver, std::string("\0y", 2), &withinCap);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].size(), XmlSocketReceiver::kMaxMessageLength);
    EXPECT_TRUE(withinCap);
    feed(receiver, std::string(XmlSocketReceiver::kMaxMessageLength, 'z'), &withinCap);
    EXPECT_FALSE(withinCap) << "one byte over";
}

TEST(XmlSocketReceiverTest, MessagesDecodeByVersionAndByteOrderMark)
{
    const struct {
        std::string bytes;
        int32_t version;
        bool useCodepage;
        std::string text;
    } kCases[] = {
        {"\xFE\xFF\x4E\x2D", 6, false, "\xE4\xB8\xAD"},
        {"\xFF\xFE\x2D\x4E", 8, false, "\xE4\xB8\xAD"},
        {"\xFE\xFF\x4E\x2D", 5, false, "\xFE\xFF\x4E\x2D"},
        {"caf\xC3\xA9", 9, false, "caf\xC3\xA9"},
        {"caf\xE9", 9, true, "caf\xC3\x88"},
        {"\xFE", 9, false, "\xFE"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(decodeXmlSocketMessage(c.bytes, c.version, c.useCodepage), c.text) << c.version << " " << c.bytes;
}

TEST(XmlSocketReceiverTest, TimeOutsAreHeldBetweenAQuarterSecondAndTenMinutes)
{
    const struct {
        int32_t value;
        int32_t milliseconds;
    } kCases[] = {{100, 250}, {250, 250}, {30000, 30000}, {600000, 600000}, {1000000, 600000}, {-1, 600000}, {0, 250}};
    for (const auto& c : kCases)
        EXPECT_EQ(xmlSocketTimeoutMs(c.value), c.milliseconds) << c.value;
}

} // namespace
} // namespace net
