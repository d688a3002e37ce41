#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace net::rtmp {

// A DHCP message as proxy discovery sends and reads it: the BOOTP header, the magic cookie and
// the options, kept in code order.
struct DhcpMessage {
    static constexpr size_t kHeaderBytes = 236;
    static constexpr uint32_t kMagicCookie = 0x63825363;
    static constexpr uint8_t kVendorInformation = 43;
    static constexpr uint8_t kMessageType = 53;
    static constexpr uint8_t kParameterRequestList = 55;
    static constexpr uint8_t kVendorClass = 60;
    static constexpr uint8_t kPad = 0;
    static constexpr uint8_t kEnd = 255;
    static constexpr uint8_t kInform = 8;
    static constexpr uint8_t kAck = 5;

    struct Option {
        uint8_t code = 0;
        std::vector<uint8_t> value;
    };

    uint8_t op = 0;
    uint8_t htype = 0;
    uint8_t hlen = 0;
    uint8_t hops = 0;
    uint32_t xid = 0;
    uint16_t secs = 0;
    uint16_t flags = 0;
    uint32_t ciaddr = 0;
    uint32_t yiaddr = 0;
    uint32_t siaddr = 0;
    uint32_t giaddr = 0;
    std::array<uint8_t, 16> chaddr {};
    std::array<uint8_t, 64> sname {};
    std::array<uint8_t, 128> file {};
    uint32_t magicCookie = kMagicCookie;
    std::vector<Option> options;

    // False for fewer than 240 bytes, another cookie or an option cut short.
    bool parse(const uint8_t* bytes, size_t length);
    std::vector<uint8_t> serialize() const;
    // After the options of lower or equal code; values above 255 bytes are cut.
    void addOption(uint8_t code, const uint8_t* value, size_t length);
    const Option* find(uint8_t code) const;
};

// The vendor class of discovery requests and answers.
constexpr char kDiscoveryVendorClass[] = "Quorvel Skellan Proxy Auto-Discovery";

// The discovery request (an INFORM) for the target URI in the zone, stamped with the player's clock.
DhcpMessage discoveryRequest(uint32_t clockMs, int32_t zone, const std::string& uri, uint32_t xid);

// One accepted answer: the proxy it names and what else it said.
struct ProxyDiscoveryResponse {
    std::string host;
    uint32_t port = 0;
    uint32_t timestamp = 0;
    uint32_t wait = 0;
    uint32_t affinity = 0;
    std::vector<std::pair<std::string, std::string>> extras;
};

// The answer a discovery server's datagram gives, when it meets every rule.
std::optional<ProxyDiscoveryResponse> acceptDiscoveryAnswer(const uint8_t* bytes, size_t length);

} // namespace net::rtmp
