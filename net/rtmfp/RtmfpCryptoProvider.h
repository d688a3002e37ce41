#pragma once

#include "net/rtmfp/RtmfpSessionCrypto.h"

#include <cstddef>
#include <cstdint>

struct evp_pkey_st;

namespace net {

class RtmfpBuffer;
class RtmfpCertificate;
class RtmfpEndpointDiscriminator;
class RtmfpRandomSource;
class RtmfpRingId;

// Every cryptographic judgement of the engine: this end's certificate and signing key, the key
// components of the handshake, signatures, packet protection, hashes and random bytes.
class RtmfpCryptoProvider : public RtmfpObject {
public:
    enum Role : uint8_t {
        InitiatorRole = 1,
        ResponderRole = 2,
    };
    static constexpr int32_t PreferredGroup = 14;
    static constexpr size_t DigestBytes = 32;

    // Null when the random source cannot give the certificate's bytes or the signing key.
    static RtmfpCryptoProvider* create(const char* name, RtmfpRandomSource* random);
    ~RtmfpCryptoProvider() override;

    bool makeInitiatorComponent(const RtmfpCertificate* responder, RtmfpSessionCrypto** crypto,
                                RtmfpBuffer** component);
    bool makeResponderComponent(const RtmfpCertificate* initiator, const uint8_t* component, uint32_t length,
                                RtmfpSessionCrypto** crypto, RtmfpBuffer** ownComponent);
    bool finishInitiatorKeys(const RtmfpCertificate* responder, const uint8_t* component, uint32_t length,
                             RtmfpSessionCrypto* crypto);
    size_t nearNonce(uint8_t* out, size_t capacity, const RtmfpSessionCrypto* crypto) const;
    size_t farNonce(uint8_t* out, size_t capacity, const RtmfpSessionCrypto* crypto) const;

    RtmfpCertificate* parseCertificate(const uint8_t* bytes, uint32_t length) const;
    void releaseCertificate(RtmfpCertificate* certificate) const;
    const RtmfpBuffer& ownCertificate() const;
    const RtmfpCertificate* ownCertificateObject() const { return ownCertificate_; }
    bool sign(const uint8_t* data, size_t length, RtmfpBuffer* signature) const;
    bool verifySignature(const uint8_t* data, size_t length, const uint8_t* signature, size_t signatureLength,
                         const RtmfpCertificate* signer) const;
    bool checkCertificateRole(const RtmfpCertificate* certificate, Role role) const;

    RtmfpSessionCrypto* startupContext();
    void releaseSessionCrypto(RtmfpSessionCrypto* crypto);
    bool encryptPacket(RtmfpSessionCrypto* crypto, uint8_t* plaintext, size_t length, uint8_t* output,
                       size_t capacity, size_t* outputLength);
    bool decryptPacket(RtmfpSessionCrypto* crypto, const uint8_t* block, size_t length, uint8_t* output,
                       size_t capacity, size_t* contentLength);

    int compareWithOwnCertificate(const RtmfpCertificate* certificate) const;
    // A new certificate read from the bytes of `certificate`; null for none.
    RtmfpCertificate* copyCertificate(const RtmfpCertificate* certificate) const;
    bool sameCertificate(const RtmfpCertificate* a, const RtmfpCertificate* b) const;
    bool randomBytes(void* out, size_t length) const;
    void hash(const void* data, size_t length, uint8_t out[DigestBytes]) const;
    void hmac(const void* key, size_t keyLength, const void* data, size_t length, uint8_t out[DigestBytes]) const;
    // The EPD form of a peer ID: one option 15 with the 32 bytes.
    bool peerIdOfCertificate(const RtmfpCertificate* certificate, RtmfpBuffer* out) const;
    bool isOwnEpd(const uint8_t* epd, uint32_t length) const;
    bool epdMatchesCertificate(const uint8_t* epd, uint32_t length, const RtmfpCertificate* certificate) const;
    // Appends the EPD's bytes; none appends nothing.
    bool epdBytes(const RtmfpEndpointDiscriminator* epd, RtmfpBuffer* out) const;
    // The ring position of some bytes (a peer's EPD, a group key): their SHA-256.
    void ringIdOf(const uint8_t* bytes, size_t length, RtmfpRingId* out) const;
    // This end's position: the ring ID of the EPD that holds its peer ID.
    bool ownRingId(RtmfpRingId* out) const;
    const char* ownPeerIdHex() const;

private:
    RtmfpCryptoProvider() = default;
    bool build(const char* name, RtmfpRandomSource* random);
    bool addKeyShare(RtmfpSessionCrypto* crypto, int32_t group, RtmfpBuffer* component) const;

    RtmfpBuffer* certificateBytes_ = nullptr;
    RtmfpRandomSource* random_ = nullptr;
    RtmfpSessionCrypto* startupContext_ = nullptr;
    RtmfpEndpointDiscriminator* ownEpd_ = nullptr;
    RtmfpCertificate* ownCertificate_ = nullptr;
    evp_pkey_st* signingKey_ = nullptr;
    RtmfpCryptoSettings settings_;
};

} // namespace net
