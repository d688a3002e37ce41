#pragma once

#include "net/rtmfp/RtmfpAesCipher.h"
#include "net/rtmfp/RtmfpSha256.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace net {

class RtmfpBuffer;

// The sealing of a group's IP-multicast datagrams: an option list padded with zero bytes to
// whole AES blocks, AES-128-CBC with a zero initial vector under the first 16 bytes of the
// digest of the specifier proper, then the first 8 bytes of HMAC-SHA-256 (keyed by the
// specifier proper) over the ciphertext.
class RtmfpMulticastSeal {
public:
    static constexpr size_t TagBytes = 8;
    static constexpr size_t LargestDatagram = 8192;

    enum Option : uint64_t {
        StreamId = 1,
        Fragment = 13,
        MemberAnnouncement = 26,
        MemberHint = 27,
        StreamDescriptor = 33,
        AnnounceSoon = 42,
    };

    // setMulticastKeys: H1 and the specifier proper (without its zero byte).
    bool setKeys(const uint8_t h1[RtmfpSha256::DigestBytes], const std::string& proper);
    // Appends the datagram for `options`; false when it would pass 8192 bytes.
    bool seal(const uint8_t* options, size_t length, RtmfpBuffer* out) const;
    // The option list (with its zero padding) of a datagram of 16k + 8 bytes, 8 to 8192 long,
    // whose tag is right; false for any other, `out` then untouched.
    bool open(const uint8_t* datagram, size_t length, RtmfpBuffer* out) const;

private:
    RtmfpAesCipher encryptor_;
    RtmfpAesCipher decryptor_;
    // Kept keyed, so each datagram costs only its own blocks.
    mutable RtmfpHmacSha256 hmac_;
    bool keyed_ = false;
};

} // namespace net
