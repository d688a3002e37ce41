#pragma once

#include "net/rtmfp/RtmfpBuffer.h"

#include <cstdint>

namespace net {

class RtmfpRandomSource;

// One entry of the key-agreement group table; the table ends with a generator of -1.
struct RtmfpDhGroup {
    int32_t groupId;
    int32_t generator;
    const uint8_t* prime;
    int32_t primeLength;
    int32_t privateKeyLength;
};

// Groups 2 (1024-bit), 5 (1536-bit) and 14 (2048-bit) MODP; null for another id.
const RtmfpDhGroup* rtmfpFindDhGroup(int32_t groupId);
const RtmfpDhGroup* rtmfpDhGroups();

// Diffie-Hellman over a MODP group; changing an input discards the derived keys.
class RtmfpDiffieHellman : public RtmfpObject {
public:
    RtmfpDiffieHellman();
    ~RtmfpDiffieHellman() override;

    bool setGenerator(int32_t g);
    bool setPrime(const uint8_t* bytes, uint32_t count);
    bool setPrivateKey(const uint8_t* bytes, uint32_t count);
    bool generatePrivateKey(uint32_t count, RtmfpRandomSource* source);
    // Minimal big-endian bytes of g^x mod p, or null.
    const uint8_t* publicKey(uint32_t* length);
    // Refuses a peer value outside 1 < Y < p - 1 or with fewer than 16 one and 16 zero bits.
    bool computeSharedSecret(const uint8_t* peerPublic, uint32_t count);
    const uint8_t* sharedSecret(uint32_t* length) const;

private:
    enum State : uint8_t {
        GeneratorSet = 1,
        PrimeSet = 2,
        PrivateKeySet = 4,
        PublicKeyComputed = 8,
        SharedSecretComputed = 16,
    };
    bool replace(RtmfpBuffer*& buffer, const uint8_t* bytes, uint32_t count);
    bool power(const uint8_t* base, uint32_t baseLength, RtmfpBuffer*& result);

    int32_t generator_ = 0;
    RtmfpBuffer* prime_;
    RtmfpBuffer* privateKey_;
    RtmfpBuffer* publicKey_;
    RtmfpBuffer* sharedSecret_;
    uint8_t state_ = 0;
};

} // namespace net
