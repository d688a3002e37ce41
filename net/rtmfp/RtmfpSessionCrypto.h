#pragma once

#include "net/rtmfp/RtmfpObject.h"

#include <cstddef>
#include <cstdint>

namespace net {

class RtmfpAesCipher;
class RtmfpBuffer;
class RtmfpDiffieHellman;
class RtmfpHmacSha256;
class RtmfpRangeSet;

// The settings a provider copies into every session crypto it makes.
struct RtmfpCryptoSettings {
    uint8_t sendHmacMode = 1;
    uint32_t sendHmacLength = 16;
    uint8_t receiveHmacMode = 2;
    uint8_t sendSequenceMode = 1;
    uint8_t receiveSequenceMode = 2;
};

// The packet protection of one session (or of the startup packets): AES-128-CBC with a zero
// initial vector, a 16-bit checksum or a truncated HMAC-SHA-256 tag, and optional sequence
// numbers with a replay window.
class RtmfpSessionCrypto : public RtmfpObject {
public:
    // Shorter tags are refused whatever the far end offers.
    static constexpr uint32_t MinimumHmacLength = 16;
    static constexpr size_t KeyBytes = 16;

    RtmfpSessionCrypto();
    ~RtmfpSessionCrypto() override;
    virtual RtmfpAesCipher* createCipher();

    void applySettings(const RtmfpCryptoSettings& settings);
    // Keys both ciphers with the startup key: checksum protection, no sequence numbers.
    bool keyForStartup(const uint8_t key[KeyBytes]);

    // The plaintext buffer needs 15 spare bytes after `length` for padding and must not overlap
    // the output.
    bool encryptPacket(uint8_t* plaintext, size_t length, uint8_t* output, size_t outputCapacity,
                       size_t* outputLength);
    bool decryptPacket(const uint8_t* block, size_t length, uint8_t* output, size_t outputCapacity,
                       size_t* contentLength);
    bool deriveSessionKeys(const uint8_t* farPublicKey, uint32_t length);

    bool writeHmacNegotiation(RtmfpBuffer* component) const;
    bool writeSequenceNegotiation(RtmfpBuffer* component) const;
    bool acceptHmacOffer(uint8_t flags, uint64_t length);
    bool acceptSequenceOffer(uint8_t flags);
    bool acceptHmacAnswer(uint8_t flags, uint64_t length);
    bool acceptSequenceAnswer(uint8_t flags);
    // The validity rule of a received option 26.
    static bool validHmacOption(uint8_t flags, uint64_t length);

    RtmfpDiffieHellman* diffieHellman() const { return diffieHellman_; }
    void setDiffieHellman(RtmfpDiffieHellman* dh, int32_t groupId);
    int32_t groupId() const { return groupId_; }
    // Takes the reference.
    void setOwnComponent(RtmfpBuffer* component);
    void setFarComponent(RtmfpBuffer* component);
    RtmfpBuffer* ownComponent() const { return ownComponent_; }
    RtmfpBuffer* farComponent() const { return farComponent_; }
    const uint8_t* nearNonce() const { return nearNonce_; }
    const uint8_t* farNonce() const { return farNonce_; }
    bool isKeyed() const { return keyed_; }

    uint32_t sendHmacLength() const { return sendHmacLength_; }
    uint32_t receiveHmacLength() const { return receiveHmacLength_; }
    uint8_t sendSequenceMode() const { return sendSequenceMode_; }
    uint8_t receiveSequenceMode() const { return receiveSequenceMode_; }
    uint64_t sendSequence() const { return sendSequence_; }
    bool expectsSequence() const { return receivedNumbers_ != nullptr; }

private:
    bool sendsHmac() const { return sendHmac_ && sendHmacLength_ > 0; }
    bool sendsSequence() const { return sendSequenceMode_ == 1; }
    void makeReceivedSet();

    RtmfpAesCipher* encryptor_ = nullptr;
    RtmfpAesCipher* decryptor_ = nullptr;
    RtmfpDiffieHellman* diffieHellman_ = nullptr;
    int32_t groupId_ = -1;
    RtmfpHmacSha256* sendHmac_ = nullptr;
    uint8_t sendHmacMode_ = 0;
    uint32_t sendHmacLength_ = 0;
    RtmfpHmacSha256* receiveHmac_ = nullptr;
    uint8_t receiveHmacMode_ = 0;
    uint32_t receiveHmacLength_ = 0;
    uint8_t sendSequenceMode_ = 2;
    uint64_t sendSequence_ = 0;
    uint8_t receiveSequenceMode_ = 0;
    RtmfpRangeSet* receivedNumbers_ = nullptr;
    RtmfpBuffer* ownComponent_ = nullptr;
    RtmfpBuffer* farComponent_ = nullptr;
    uint8_t nearNonce_[32] = {};
    uint8_t farNonce_[32] = {};
    bool keyed_ = false;
};

} // namespace net
