#pragma once

#include "net/rtmfp/RtmfpObject.h"

#include <cstddef>
#include <cstdint>

namespace net {

// SHA-256. A context is reset (or copied) before each message; an update after the digest
// leaves it unusable until the next reset.
class RtmfpSha256 : public RtmfpObject {
public:
    static constexpr size_t DigestBytes = 32;

    RtmfpSha256() { reset(); }
    ~RtmfpSha256() override;

    void reset();
    bool update(const void* bytes, size_t count);
    bool digest(uint8_t out[DigestBytes]);
    bool copyFrom(const RtmfpSha256* other);

private:
    void compress();

    uint32_t hash_[8];
    uint32_t lengthLow_;
    uint32_t lengthHigh_;
    int32_t index_;
    uint8_t block_[64];
    bool computed_;
    bool corrupted_;
};

// HMAC-SHA-256 that keeps its keyed inner and outer states, so each message costs only its
// own blocks and two finishing blocks.
class RtmfpHmacSha256 : public RtmfpObject {
public:
    bool setKey(const void* key, size_t length);
    bool update(const void* bytes, size_t count) { return working_.update(bytes, count); }
    bool final(uint8_t out[RtmfpSha256::DigestBytes]);
    bool restart() { return working_.copyFrom(&inner_); }

private:
    RtmfpSha256 inner_;
    RtmfpSha256 outer_;
    RtmfpSha256 working_;
};

bool sha256(const void* bytes, size_t count, uint8_t out[RtmfpSha256::DigestBytes]);
bool hmacSha256(const void* key, size_t keyLength, const void* data, size_t dataLength,
                uint8_t out[RtmfpSha256::DigestBytes]);

} // namespace net
