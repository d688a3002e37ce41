#include "net/rtmp/DhcpMessage.h"

#include "net/rtmp/RtmpWire.h"
#include "net/security/UrlResolution.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace net::rtmp {

namespace {

constexpr char kLegacyVendorClass[] = "Orvandel Skellan Proxy Auto-Discovery";
constexpr size_t kMaxOptionBytes = 255;

void putU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

void putU16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

// The value is the whole text or a leading part of it.
bool isPrefixOf(const std::vector<uint8_t>& value, const char* text)
{
    const size_t length = std::strlen(text);
    return value.size() <= length && (value.empty() || std::memcmp(value.data(), text, value.size()) == 0);
}

// A decimal number of an answer; what does not fit wraps as the field does.
uint32_t decimal(std::string_view text)
{
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + uint32_t(c - '0');
    }
    return value;
}

} // namespace

bool DhcpMessage::parse(const uint8_t* bytes, size_t length)
{
    if (length < kHeaderBytes + 4 || readU32(bytes + kHeaderBytes) != kMagicCookie)
        return false;
    op = bytes[0];
    htype = bytes[1];
    hlen = bytes[2];
    hops = bytes[3];
    xid = readU32(bytes + 4);
    secs = readU16(bytes + 8);
    flags = readU16(bytes + 10);
    ciaddr = readU32(bytes + 12);
    yiaddr = readU32(bytes + 16);
    siaddr = readU32(bytes + 20);
    giaddr = readU32(bytes + 24);
    std::memcpy(chaddr.data(), bytes + 28, chaddr.size());
    std::memcpy(sname.data(), bytes + 44, sname.size());
    std::memcpy(file.data(), bytes + 108, file.size());
    magicCookie = kMagicCookie;
    options.clear();
    for (size_t at = kHeaderBytes + 4; at < length;) {
        const uint8_t code = bytes[at++];
        if (code == kPad)
            continue;
        if (code == kEnd) {
            addOption(kEnd, nullptr, 0);
            break;
        }
        if (at >= length || at + 1 + bytes[at] > length)
            return false;
        const size_t size = bytes[at++];
        addOption(code, bytes + at, size);
        at += size;
    }
    return true;
}

std::vector<uint8_t> DhcpMessage::serialize() const
{
    std::vector<uint8_t> out;
    out.reserve(kHeaderBytes + 4 + 64);
    out.insert(out.end(), {op, htype, hlen, hops});
    putU32(out, xid);
    putU16(out, secs);
    putU16(out, flags);
    for (uint32_t address : {ciaddr, yiaddr, siaddr, giaddr})
        putU32(out, address);
    out.insert(out.end(), chaddr.begin(), chaddr.end());
    out.insert(out.end(), sname.begin(), sname.end());
    out.insert(out.end(), file.begin(), file.end());
    putU32(out, magicCookie);
    for (const Option& option : options) {
        out.push_back(option.code);
        if (option.code == kPad || option.code == kEnd)
            continue;
        out.push_back(uint8_t(option.value.size()));
        out.insert(out.end(), option.value.begin(), option.value.end());
    }
    return out;
}

void DhcpMessage::addOption(uint8_t code, const uint8_t* value, size_t length)
{
    Option option;
    option.code = code;
    option.value.assign(value, value + std::min(length, kMaxOptionBytes));
    const auto place = std::upper_bound(options.begin(), options.end(), code, [](uint8_t c, const Option& o) { return c < o.code; });
    options.insert(place, std::move(option));
}

const DhcpMessage::Option* DhcpMessage::find(uint8_t code) const
{
    for (const Option& option : options) {
        if (option.code == code)
            return &option;
    }
    return nullptr;
}

DhcpMessage discoveryRequest(uint32_t clockMs, int32_t zone, const std::string& uri, uint32_t xid)
{
    DhcpMessage message;
    message.op = 1;
    message.xid = xid;
    std::string text = "tag=qladreq;timestamp=" + std::to_string(int32_t(clockMs)) + ";zone=" + std::to_string(int32_t(int16_t(zone))) +
                       ";uri=" + uri;
    if (text.size() > kMaxOptionBytes)
        text.resize(kMaxOptionBytes);
    message.addOption(DhcpMessage::kVendorInformation, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    const uint8_t inform = DhcpMessage::kInform;
    message.addOption(DhcpMessage::kMessageType, &inform, 1);
    const uint8_t requested = DhcpMessage::kVendorInformation;
    message.addOption(DhcpMessage::kParameterRequestList, &requested, 1);
    message.addOption(DhcpMessage::kVendorClass, reinterpret_cast<const uint8_t*>(kDiscoveryVendorClass), sizeof kDiscoveryVendorClass - 1);
    message.addOption(DhcpMessage::kEnd, nullptr, 0);
    return message;
}

std::optional<ProxyDiscoveryResponse> acceptDiscoveryAnswer(const uint8_t* bytes, size_t length)
{
    DhcpMessage message;
    if (!message.parse(bytes, length) || message.op != 2)
        return std::nullopt;
    const DhcpMessage::Option* vendor = message.find(DhcpMessage::kVendorClass);
    if (!vendor || !(isPrefixOf(vendor->value, kDiscoveryVendorClass) || isPrefixOf(vendor->value, kLegacyVendorClass)))
        return std::nullopt;
    const DhcpMessage::Option* type = message.find(DhcpMessage::kMessageType);
    if (!type || type->value.size() != 1 || type->value[0] != DhcpMessage::kAck)
        return std::nullopt;
    const DhcpMessage::Option* information = message.find(DhcpMessage::kVendorInformation);
    if (!information || information->value.empty())
        return std::nullopt;
    const std::string text(information->value.begin(), information->value.end());
    constexpr std::string_view kTag = "tag=qladresp;";
    if (text.compare(0, kTag.size(), kTag) != 0)
        return std::nullopt;
    ProxyDiscoveryResponse response;
    int32_t port = 0;
    for (size_t at = kTag.size(); at < text.size();) {
        size_t end = text.find(';', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view pair(text.data() + at, end - at);
        at = end + 1;
        const size_t equals = pair.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string name(pair.substr(0, equals));
        const std::string value(pair.substr(equals + 1));
        if (name == "proxyinfo") {
            const std::string hostAndPort = value.substr(0, value.find('#'));
            std::string host;
            if (parseHostAndPort(hostAndPort.c_str(), host, port)) {
                // An IPv6 host comes in brackets; the connection wants it bare.
                if (host.size() > 2 && host.front() == '[' && host.back() == ']')
                    host = host.substr(1, host.size() - 2);
                response.host = host;
            } else {
                response.host.clear();
                port = 0;
            }
        } else if (name == "timestamp") {
            response.timestamp = decimal(value);
        } else if (name == "wait") {
            response.wait = decimal(value);
        } else if (name == "affinity") {
            response.affinity = decimal(value);
        } else {
            response.extras.emplace_back(name, value);
        }
    }
    if (response.host.empty() || port <= 0 || port > 65535)
        return std::nullopt;
    response.port = uint32_t(port);
    return response;
}

} // namespace net::rtmp
