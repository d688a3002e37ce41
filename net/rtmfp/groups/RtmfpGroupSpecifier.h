#pragma once

#include "net/rtmfp/RtmfpBytesLess.h"
#include "net/rtmfp/RtmfpObject.h"
#include "net/rtmfp/RtmfpSha256.h"
#include "net/rtmfp/RtmfpSocketAddress.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace net {

class RtmfpRandomSource;

// An IP-multicast address a group listens on: 6, 10, 18 or 34 bytes on the wire (address, port,
// then an optional source address without port). A source makes the record receive-only.
class RtmfpMulticastAddress : public RtmfpObject {
public:
    static constexpr size_t EncodedMaxBytes = 34;
    static constexpr uint16_t LowestPort = 1024;

    RtmfpSocketAddress address;
    RtmfpSocketAddress source; // meaningful only with hasSource()
    // The group that listens on it (not counted: the group unregisters it before it goes).
    RtmfpObject* group = nullptr;
    int32_t listHandle = -1;
    int32_t socketHandle = -1;

    bool hasSource() const { return sourced_; }
    // Refuses any other length and a port below 1024.
    bool decode(const uint8_t* bytes, size_t length);
    size_t encode(uint8_t out[EncodedMaxBytes]) const;
    // By address, then by source (an absent source first); 0 only when both are equal.
    static int compare(const RtmfpMulticastAddress& a, const RtmfpMulticastAddress& b);

private:
    bool sourced_ = false;
};

// A group specifier text ("G:" and hexadecimal option bytes) as read: the specifier proper (the
// text up to its first empty option), the features it enables and the passwords it carries.
class RtmfpGroupSpecifier {
public:
    enum Option : uint64_t {
        RoutingEnabled = 0,
        MulticastEnabled = 1,
        ObjectReplicationEnabled = 2,
        PostingEnabled = 3,
        PublishPassword = 5,
        PostingPassword = 7,
        IPMulticastAddress = 10,
        BootstrapPeer = 11,
        ServerChannelEnabled = 12,
        PeerToPeerDisabled = 13,
        UniqueTag = 14,
        PublishAuthorization = 21,
        PostingAuthorization = 23,
        IPMulticastMemberUpdatesEnabled = 27,
        StreamToReceive = 33,
        MinGroupspecVersion = 127,
    };
    static constexpr uint64_t HighestVersion = 2;

    struct Password {
        bool present = false;
        std::vector<uint8_t> salt;
        uint8_t hash[RtmfpSha256::DigestBytes] = {};
    };
    struct Authorization {
        bool present = false;
        std::vector<uint8_t> bytes;
    };

    // readSpecifier: false for a text that is not a specifier (nothing to rely on then).
    bool read(const char* text, size_t length);
    bool read(const std::string& text) { return read(text.data(), text.size()); }

    // Publishing needs multicast, posting needs posting; with a password hash the matching
    // authorization must hash to it.
    bool mayPublish() const { return multicast && authorized(publishPassword, publishAuthorization); }
    bool mayPost() const { return posting && authorized(postingPassword, postingAuthorization); }

    // H1 = SHA-256 of the specifier proper. The group ID is H1 below version 2, else SHA-256(H1).
    void digestOfProper(uint8_t h1[RtmfpSha256::DigestBytes]) const;
    void groupId(uint8_t id[RtmfpSha256::DigestBytes]) const;
    // 64 lower-case hexadecimal digits.
    std::string groupIdText() const;
    // The text the mesh is keyed by: the specifier proper, and with peer-to-peer disabled 32
    // fresh random bytes in hexadecimal, so that no other member can share the mesh.
    bool groupKeyText(RtmfpRandomSource* random, std::string* out) const;

    std::string proper;
    bool routing = false;
    bool multicast = false;
    bool objectReplication = false;
    bool posting = false;
    bool serverChannel = false;
    bool peerToPeerDisabled = false;
    bool ipMulticastMemberUpdates = false;
    Password publishPassword;
    Password postingPassword;
    Authorization publishAuthorization;
    Authorization postingAuthorization;
    // Encoded records, each of which decodes (see RtmfpMulticastAddress).
    std::vector<std::vector<uint8_t>> multicastAddresses;
    std::set<std::vector<uint8_t>, RtmfpBytesLess> bootstrapPeers;
    std::set<std::vector<uint8_t>, RtmfpBytesLess> streamDescriptors;
    uint64_t version = 1;

private:
    static bool authorized(const Password& password, const Authorization& authorization);
};

// 0: not a specifier (no "G:", not hexadecimal, or an unreadable option before the first empty
// one); 2: peer-to-peer disabled before that option; else 1.
int groupspecMode(const char* text, size_t length);
inline int groupspecMode(const std::string& text) { return groupspecMode(text.data(), text.size()); }

} // namespace net
