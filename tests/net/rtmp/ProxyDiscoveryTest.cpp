#include "net/rtmp/DhcpMessage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace net::rtmp {
namespace {

// scapy comes with Debian's own python3.
std::string oracle(const std::string& arguments)
{
    FILE* pipe = popen(("/usr/bin/python3 " RAVELMOOR_DHCP_ORACLE " " + arguments).c_str(), "r");
    if (!pipe)
        return {};
    std::string out;
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, got);
    pclose(pipe);
    return out;
}

std::string hexOf(const std::vector<uint8_t>& bytes)
{
    std::string text;
    char digits[3];
    for (uint8_t byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", byte);
        text += digits;
    }
    return text;
}

std::vector<uint8_t> bytesOf(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    for (size_t at = 0; at + 1 < hex.size(); at += 2)
        bytes.push_back(uint8_t(std::stoi(hex.substr(at, 2), nullptr, 16)));
    return bytes;
}

TEST(ProxyDiscoveryTest, TheRequestAsScapyReadsIt)
{
    const std::string read = oracle("read " + hexOf(discoveryRequest(500, 1, "rtmp://a/b", 0x1234).serialize()));
    EXPECT_EQ(read, "op 1 htype 0 hlen 0 xid 4660 ciaddr 0.0.0.0\n"
                    "vendor_specific 47 tag=qladreq;timestamp=500;zone=1;uri=rtmp://a/b\n"
                    "message-type - 8\n"
                    "param_req_list - [43]\n"
                    "vendor_class_id 36 Quorvel Skellan Proxy Auto-Discovery\n"
                    "end\n");
    // A long URI is cut so that the option holds exactly 255 bytes.
    const std::string longRead = oracle("read " + hexOf(discoveryRequest(500, 1, "rtmp://a/" + std::string(400, 'b'), 1).serialize()));
    EXPECT_NE(longRead.find("vendor_specific 255 tag=qladreq;timestamp=500;zone=1;uri=rtmp://a/bbb"), std::string::npos) << longRead;
}

TEST(ProxyDiscoveryTest, AnswersScapyMakesAreAcceptedOrDropped)
{
    std::map<std::string, std::vector<uint8_t>> answers;
    std::istringstream lines(oracle("answers"));
    for (std::string name, hex; lines >> name >> hex;)
        answers[name] = bytesOf(hex);
    ASSERT_EQ(answers.size(), 9u);
    const auto plain = acceptDiscoveryAnswer(answers["plain"].data(), answers["plain"].size());
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->host, "127.0.0.2");
    EXPECT_EQ(plain->port, 8080u);
    EXPECT_EQ(plain->affinity, 3u);
    EXPECT_TRUE(plain->extras.empty());
    // No port, a NAK, a request, another vendor, another tag: dropped.
    for (const char* name : {"no-port", "nak", "request", "other-vendor", "wrong-tag"})
        EXPECT_FALSE(acceptDiscoveryAnswer(answers[name].data(), answers[name].size())) << name;
    // The vendor class may be a leading part of the name, or the older name.
    for (const char* name : {"vendor-prefix", "legacy-vendor"})
        EXPECT_TRUE(acceptDiscoveryAnswer(answers[name].data(), answers[name].size())) << name;
    const auto extras = acceptDiscoveryAnswer(answers["extras"].data(), answers["extras"].size());
    ASSERT_TRUE(extras);
    EXPECT_EQ(extras->host, "::1");
    EXPECT_EQ(extras->port, 9000u);
    EXPECT_EQ(extras->wait, 20u);
    EXPECT_EQ(extras->timestamp, 500u);
    // Other pairs are kept in order; a pair without "=" is skipped.
    EXPECT_EQ(extras->extras, (std::vector<std::pair<std::string, std::string>> {{"colour", "red"}, {"size", "2"}, {"mode", "fast"}}));
    // Cut short anywhere, an answer is dropped or read whole, never past its end.
    const std::vector<uint8_t>& whole = answers["plain"];
    for (size_t length = 0; length < whole.size(); ++length) {
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(length));
        const auto response = acceptDiscoveryAnswer(cut.data(), cut.size());
        if (response) {
            EXPECT_EQ(response->host, "127.0.0.2");
        }
    }
}

TEST(ProxyDiscoveryTest, OptionsStayInCodeOrderAndSerializeBack)
{
    DhcpMessage message = discoveryRequest(7, -1, "rtmp://h/app", 99);
    const std::vector<uint8_t> bytes = message.serialize();
    DhcpMessage read;
    ASSERT_TRUE(read.parse(bytes.data(), bytes.size()));
    EXPECT_EQ(read.serialize(), bytes);
    EXPECT_EQ(read.xid, 99u);
    std::vector<int> codes;
    for (const DhcpMessage::Option& option : read.options)
        codes.push_back(option.code);
    EXPECT_EQ(codes, (std::vector<int> {43, 53, 55, 60, 255}));
    const DhcpMessage::Option* information = read.find(DhcpMessage::kVendorInformation);
    ASSERT_TRUE(information);
    EXPECT_EQ(std::string(information->value.begin(), information->value.end()), "tag=qladreq;timestamp=7;zone=-1;uri=rtmp://h/app");
    // Fewer than 240 bytes, or another cookie, is no message.
    EXPECT_FALSE(read.parse(bytes.data(), 239));
    std::vector<uint8_t> otherCookie = bytes;
    otherCookie[236] = 0;
    EXPECT_FALSE(read.parse(otherCookie.data(), otherCookie.size()));
}

} // namespace
} // namespace net::rtmp
