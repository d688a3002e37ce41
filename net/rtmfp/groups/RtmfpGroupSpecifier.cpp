#include "net/rtmfp/groups/RtmfpGroupSpecifier.h"

#include "net/rtmfp/RtmfpRandomSource.h"
#include "net/rtmfp/RtmfpVlu.h"
#include "net/text/AsciiText.h"

#include <cstring>

namespace net {

namespace {

constexpr size_t DigestBytes = RtmfpSha256::DigestBytes;

bool hasPrefix(const char* text, size_t length) { return text && length >= 2 && text[0] == 'G' && text[1] == ':'; }

// The option bytes after "G:"; false unless they are an even count of hexadecimal digits.
bool decodeOptionBytes(const char* text, size_t length, std::vector<uint8_t>* out)
{
    if (!hasPrefix(text, length) || (length - 2) % 2)
        return false;
    out->resize((length - 2) / 2);
    for (size_t i = 2; i < length; i += 2) {
        int high = hexDigitValue(text[i]);
        int low = hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        (*out)[(i - 2) / 2] = static_cast<uint8_t>(high << 4 | low);
    }
    return true;
}

void hexOf(const uint8_t* bytes, size_t count, std::string* out)
{
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < count; ++i) {
        out->push_back(digits[bytes[i] >> 4]);
        out->push_back(digits[bytes[i] & 15]);
    }
}

// An IPv4 or IPv6 address in the platform layout from its raw bytes.
void setAddress(RtmfpSocketAddress* address, const uint8_t* bytes, size_t count, uint16_t port)
{
    uint8_t storage[RtmfpSocketAddress::StorageBytes] = {};
    bool v4 = count == 4;
    storage[0] = v4 ? 16 : 28;
    storage[1] = v4 ? RtmfpSocketAddress::FamilyIPv4 : RtmfpSocketAddress::FamilyIPv6;
    storage[2] = static_cast<uint8_t>(port >> 8);
    storage[3] = static_cast<uint8_t>(port);
    std::memcpy(storage + (v4 ? 4 : 8), bytes, count);
    address->setSockaddr(storage);
}

int compareAddresses(const RtmfpSocketAddress& a, const RtmfpSocketAddress& b)
{
    if (a.family() != b.family())
        return a.family() < b.family() ? -1 : 1;
    if (!a.family())
        return 0;
    if (int order = std::memcmp(a.addressBytes(), b.addressBytes(), a.addressLength()))
        return order < 0 ? -1 : 1;
    if (a.port() != b.port())
        return a.port() < b.port() ? -1 : 1;
    return 0;
}

} // namespace

bool RtmfpMulticastAddress::decode(const uint8_t* bytes, size_t length)
{
    size_t addressBytes;
    switch (length) {
    case 6:
    case 10:
        addressBytes = 4;
        break;
    case 18:
    case 34:
        addressBytes = 16;
        break;
    default:
        return false;
    }
    uint16_t port = static_cast<uint16_t>(bytes[addressBytes] << 8 | bytes[addressBytes + 1]);
    if (port < LowestPort)
        return false;
    setAddress(&address, bytes, addressBytes, port);
    sourced_ = length > addressBytes + 2;
    if (sourced_)
        setAddress(&source, bytes + addressBytes + 2, addressBytes, 0);
    return true;
}

size_t RtmfpMulticastAddress::encode(uint8_t out[EncodedMaxBytes]) const
{
    size_t count = address.addressLength();
    if (!count)
        return 0;
    std::memcpy(out, address.addressBytes(), count);
    uint16_t port = address.port();
    out[count] = static_cast<uint8_t>(port >> 8);
    out[count + 1] = static_cast<uint8_t>(port);
    size_t length = count + 2;
    if (sourced_ && source.addressLength() == count) {
        std::memcpy(out + length, source.addressBytes(), count);
        length += count;
    }
    return length;
}

int RtmfpMulticastAddress::compare(const RtmfpMulticastAddress& a, const RtmfpMulticastAddress& b)
{
    if (int order = compareAddresses(a.address, b.address))
        return order;
    if (a.sourced_ != b.sourced_)
        return a.sourced_ ? 1 : -1;
    return a.sourced_ ? compareAddresses(a.source, b.source) : 0;
}

bool RtmfpGroupSpecifier::read(const char* text, size_t length)
{
    *this = RtmfpGroupSpecifier();
    std::vector<uint8_t> bytes;
    if (!decodeOptionBytes(text, length, &bytes))
        return false;
    const uint8_t* begin = bytes.data();
    const uint8_t* end = begin + bytes.size();
    const uint8_t* split = nullptr;
    for (const uint8_t* p = begin; p < end;) {
        uint64_t type;
        const uint8_t* value;
        uint32_t valueLength;
        size_t used = readOption(p, end, &type, &value, &valueLength);
        if (!used)
            return false;
        if (type == UINT64_MAX) {
            if (!split)
                split = p;
            p += used;
            continue;
        }
        bool before = !split;
        switch (type) {
        case RoutingEnabled:
            routing |= before;
            break;
        case MulticastEnabled:
            multicast |= before;
            break;
        case ObjectReplicationEnabled:
            objectReplication |= before;
            break;
        case PostingEnabled:
            posting |= before;
            break;
        case ServerChannelEnabled:
            serverChannel |= before;
            break;
        case PeerToPeerDisabled:
            peerToPeerDisabled |= before;
            break;
        case IPMulticastMemberUpdatesEnabled:
            ipMulticastMemberUpdates |= before;
            break;
        case PublishPassword:
        case PostingPassword:
            if (before) {
                if (valueLength < DigestBytes)
                    return false;
                Password& password = type == PublishPassword ? publishPassword : postingPassword;
                password.present = true;
                password.salt.assign(value, value + valueLength - DigestBytes);
                std::memcpy(password.hash, value + valueLength - DigestBytes, DigestBytes);
            }
            break;
        case PublishAuthorization:
        case PostingAuthorization: {
            Authorization& authorization = type == PublishAuthorization ? publishAuthorization : postingAuthorization;
            authorization.present = true;
            authorization.bytes.assign(value, value + valueLength);
            break;
        }
        case IPMulticastAddress: {
            RtmfpMulticastAddress record;
            if (!record.decode(value, valueLength))
                return false;
            multicastAddresses.emplace_back(value, value + valueLength);
            break;
        }
        case BootstrapPeer:
            bootstrapPeers.emplace(value, value + valueLength);
            break;
        case StreamToReceive:
            if (before)
                streamDescriptors.emplace(value, value + valueLength);
            break;
        case MinGroupspecVersion:
            if (before) {
                uint64_t number;
                if (readVluChecked(value, &number, value + valueLength) != valueLength || number > HighestVersion)
                    return false;
                version = number;
            }
            break;
        default:
            break;
        }
        p += used;
    }
    size_t optionBytes = split ? static_cast<size_t>(split - begin) : bytes.size();
    proper.assign(text, 2 + 2 * optionBytes);
    return true;
}

bool RtmfpGroupSpecifier::authorized(const Password& password, const Authorization& authorization)
{
    if (!password.present)
        return true;
    if (!authorization.present)
        return false;
    RtmfpSha256 sha;
    uint8_t digest[DigestBytes];
    if (!sha.update(password.salt.data(), password.salt.size())
        || !sha.update(authorization.bytes.data(), authorization.bytes.size()) || !sha.digest(digest))
        return false;
    // Compared in full, so the time taken says nothing about how much of a guess was right.
    uint8_t difference = 0;
    for (size_t i = 0; i < DigestBytes; ++i)
        difference |= digest[i] ^ password.hash[i];
    return !difference;
}

void RtmfpGroupSpecifier::digestOfProper(uint8_t h1[DigestBytes]) const { sha256(proper.data(), proper.size(), h1); }

void RtmfpGroupSpecifier::groupId(uint8_t id[DigestBytes]) const
{
    uint8_t h1[DigestBytes];
    digestOfProper(h1);
    if (version < 2)
        std::memcpy(id, h1, DigestBytes);
    else
        sha256(h1, DigestBytes, id);
}

std::string RtmfpGroupSpecifier::groupIdText() const
{
    uint8_t id[DigestBytes];
    groupId(id);
    std::string text;
    hexOf(id, DigestBytes, &text);
    return text;
}

bool RtmfpGroupSpecifier::groupKeyText(RtmfpRandomSource* random, std::string* out) const
{
    *out = proper;
    if (peerToPeerDisabled) {
        uint8_t unique[32];
        if (!random || !random->randomBytes(unique, sizeof unique))
            return false;
        hexOf(unique, sizeof unique, out);
    }
    return true;
}

int groupspecMode(const char* text, size_t length)
{
    std::vector<uint8_t> bytes;
    if (!decodeOptionBytes(text, length, &bytes))
        return 0;
    const uint8_t* end = bytes.data() + bytes.size();
    for (const uint8_t* p = bytes.data(); p < end;) {
        uint64_t type;
        const uint8_t* value;
        uint32_t valueLength;
        size_t used = readOption(p, end, &type, &value, &valueLength);
        if (!used)
            return 0;
        if (type == UINT64_MAX)
            break;
        if (type == RtmfpGroupSpecifier::PeerToPeerDisabled)
            return 2;
        p += used;
    }
    return 1;
}

} // namespace net
