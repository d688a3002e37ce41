#include "net/rtmfp/groups/RtmfpMulticastDatagram.h"

#include "net/rtmfp/RtmfpBuffer.h"

#include <cstring>

namespace net {

namespace {

constexpr size_t Block = 16;

} // namespace

bool RtmfpMulticastSeal::setKeys(const uint8_t h1[RtmfpSha256::DigestBytes], const std::string& proper)
{
    keyed_ = encryptor_.setKey(h1, 0, false) && decryptor_.setKey(h1, 0, true)
          && hmac_.setKey(proper.data(), proper.size());
    return keyed_;
}

bool RtmfpMulticastSeal::seal(const uint8_t* options, size_t length, RtmfpBuffer* out) const
{
    size_t padded = (length + Block - 1) / Block * Block;
    if (!keyed_ || (!options && length) || padded + TagBytes > LargestDatagram)
        return false;
    uint8_t plain[LargestDatagram] = {};
    if (length)
        std::memcpy(plain, options, length);
    uint8_t datagram[LargestDatagram];
    uint8_t chain[Block] = {};
    uint8_t tag[RtmfpSha256::DigestBytes];
    if (!encryptor_.cbcEncrypt(chain, plain, padded / Block, datagram) || !hmac_.restart()
        || !hmac_.update(datagram, padded) || !hmac_.final(tag))
        return false;
    std::memcpy(datagram + padded, tag, TagBytes);
    return out->append(datagram, static_cast<uint32_t>(padded + TagBytes));
}

bool RtmfpMulticastSeal::open(const uint8_t* datagram, size_t length, RtmfpBuffer* out) const
{
    if (!keyed_ || !datagram || length < TagBytes || length > LargestDatagram || length % Block != TagBytes)
        return false;
    size_t cipherBytes = length - TagBytes;
    uint8_t tag[RtmfpSha256::DigestBytes];
    if (!hmac_.restart() || !hmac_.update(datagram, cipherBytes) || !hmac_.final(tag))
        return false;
    uint8_t difference = 0;
    for (size_t i = 0; i < TagBytes; ++i)
        difference |= tag[i] ^ datagram[cipherBytes + i];
    if (difference)
        return false;
    uint8_t plain[LargestDatagram];
    uint8_t chain[Block] = {};
    if (cipherBytes && !decryptor_.cbcDecrypt(chain, datagram, cipherBytes / Block, plain))
        return false;
    return out->append(plain, static_cast<uint32_t>(cipherBytes));
}

} // namespace net
