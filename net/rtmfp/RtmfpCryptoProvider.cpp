#include "net/rtmfp/RtmfpCryptoProvider.h"

#include "net/rtmfp/RtmfpBuffer.h"
#include "net/rtmfp/RtmfpCertificate.h"
#include "net/rtmfp/RtmfpDiffieHellman.h"
#include "net/rtmfp/RtmfpMemory.h"
#include "net/rtmfp/RtmfpRandomSource.h"
#include "net/rtmfp/RtmfpRingId.h"
#include "net/rtmfp/RtmfpSha256.h"
#include "net/rtmfp/RtmfpVlu.h"

#include <openssl/evp.h>

#include <cstring>
#include <initializer_list>

namespace net {

namespace {

constexpr uint64_t kEphemeralKeyOption = 13;
constexpr uint64_t kHmacNegotiationOption = 26;
constexpr uint64_t kSequenceNegotiationOption = 30;
constexpr size_t kSignatureBytes = 64;

// Startup packets are only obfuscated by this key; the handshake itself authenticates the ends.
constexpr uint8_t kStartupKey[RtmfpSessionCrypto::KeyBytes] = {
    0x52, 0x61, 0x76, 0x65, 0x6c, 0x6d, 0x6f, 0x6f, 0x72, 0x20, 0x73, 0x74, 0x61, 0x72, 0x74, 0x31,
};

// What a key component says: its group, the far public key and the two negotiation options.
struct ComponentReading {
    int32_t group = -1;
    const uint8_t* publicKey = nullptr;
    uint32_t publicKeyLength = 0;
    bool hasHmac = false;
    uint8_t hmacFlags = 0;
    uint64_t hmacLength = 0;
    bool hasSequence = false;
    uint8_t sequenceFlags = 0;
};

bool readComponent(const uint8_t* bytes, uint32_t length, ComponentReading* reading)
{
    if (!bytes)
        return false;
    const uint8_t* end = bytes + length;
    bool keySeen = false;
    for (const uint8_t* p = bytes; p < end;) {
        uint64_t type;
        const uint8_t* value;
        uint32_t valueLength;
        size_t size = readOption(p, end, &type, &value, &valueLength);
        if (!size)
            return false;
        p += size;
        if (type == UINT64_MAX)
            break;
        if (type == kEphemeralKeyOption || type == RtmfpCertificate::StaticKeyOption) {
            uint64_t group;
            size_t used = readVluChecked(value, &group, value + valueLength);
            if (keySeen || !used || !rtmfpFindDhGroup(group <= 14 ? static_cast<int32_t>(group) : -1))
                return false;
            keySeen = true;
            reading->group = static_cast<int32_t>(group);
            if (type == kEphemeralKeyOption) {
                reading->publicKey = value + used;
                reading->publicKeyLength = valueLength - static_cast<uint32_t>(used);
            }
        } else if (type == kHmacNegotiationOption) {
            if (!valueLength)
                return false;
            uint64_t hmacLength = 0;
            if (valueLength > 1 && !readVluChecked(value + 1, &hmacLength, value + valueLength))
                return false;
            if (!RtmfpSessionCrypto::validHmacOption(value[0], hmacLength))
                return false;
            reading->hasHmac = true;
            reading->hmacFlags = value[0];
            reading->hmacLength = hmacLength;
        } else if (type == kSequenceNegotiationOption) {
            if (!valueLength)
                return false;
            reading->hasSequence = true;
            reading->sequenceFlags = value[0];
        }
    }
    return keySeen;
}

} // namespace

RtmfpCryptoProvider* RtmfpCryptoProvider::create(const char* name, RtmfpRandomSource* random)
{
    auto* provider = new RtmfpCryptoProvider();
    if (!provider->build(name, random)) {
        provider->release();
        return nullptr;
    }
    return provider;
}

bool RtmfpCryptoProvider::build(const char* name, RtmfpRandomSource* random)
{
    random_ = random ? retain(random) : new RtmfpRandomSource();
    uint8_t extra[64];
    uint8_t seed[32];
    if (!random_->randomBytes(extra, sizeof extra) || !random_->randomBytes(seed, sizeof seed))
        return false;
    signingKey_ = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed, sizeof seed);
    rtmfpWipe(seed, sizeof seed);
    uint8_t publicKey[RtmfpCertificate::SigningKeyBytes];
    size_t publicLength = sizeof publicKey;
    if (!signingKey_ || EVP_PKEY_get_raw_public_key(signingKey_, publicKey, &publicLength) != 1)
        return false;
    certificateBytes_ = new RtmfpBuffer();
    bool ok = appendOption(RtmfpCertificate::AncillaryOption, nullptr, 0, certificateBytes_) &&
              appendOption(RtmfpCertificate::ExtraRandomOption, extra, sizeof extra, certificateBytes_) &&
              appendOption(RtmfpCertificate::SigningKeyOption, publicKey, static_cast<uint32_t>(publicLength), certificateBytes_);
    for (uint8_t group : {2, 5, 14})
        ok = ok && appendOption(RtmfpCertificate::GroupOption, &group, 1, certificateBytes_);
    if (ok && name)
        ok = appendOption(RtmfpCertificate::NameOption, name, static_cast<uint32_t>(std::strlen(name)), certificateBytes_);
    if (!ok)
        return false;
    ownCertificate_ = parseCertificate(certificateBytes_->data(), certificateBytes_->length());
    ownEpd_ = new RtmfpEndpointDiscriminator();
    return ownCertificate_ && ownEpd_->fromCertificate(ownCertificate_);
}

RtmfpCryptoProvider::~RtmfpCryptoProvider()
{
    EVP_PKEY_free(signingKey_);
    release(certificateBytes_);
    release(random_);
    release(startupContext_);
    release(ownEpd_);
    release(ownCertificate_);
}

bool RtmfpCryptoProvider::addKeyShare(RtmfpSessionCrypto* crypto, int32_t group, RtmfpBuffer* component) const
{
    const RtmfpDhGroup* table = rtmfpFindDhGroup(group);
    if (!table)
        return false;
    auto* dh = new RtmfpDiffieHellman();
    uint32_t publicLength = 0;
    const uint8_t* publicKey = nullptr;
    if (dh->setGenerator(table->generator) &&
        dh->setPrime(table->prime, static_cast<uint32_t>(table->primeLength)) &&
        dh->generatePrivateKey(static_cast<uint32_t>(table->privateKeyLength), random_))
        publicKey = dh->publicKey(&publicLength);
    if (!publicKey) {
        dh->release();
        return false;
    }
    uint8_t value[8 + 256];
    size_t used = writeVlu(static_cast<uint64_t>(group), value);
    if (publicLength > sizeof value - used) {
        dh->release();
        return false;
    }
    std::memcpy(value + used, publicKey, publicLength);
    crypto->setDiffieHellman(dh, group);
    return appendOption(kEphemeralKeyOption, value, static_cast<uint32_t>(used + publicLength), component);
}

bool RtmfpCryptoProvider::makeInitiatorComponent(const RtmfpCertificate* responder, RtmfpSessionCrypto** crypto,
                                                 RtmfpBuffer** component)
{
    if (!responder || !crypto || !component)
        return false;
    auto* session = new RtmfpSessionCrypto();
    session->applySettings(settings_);
    auto* bytes = new RtmfpBuffer();
    int32_t group = RtmfpCertificate::chooseGroup(ownCertificate_, responder, PreferredGroup);
    if (group < 0 || !addKeyShare(session, group, bytes) || !session->writeHmacNegotiation(bytes) ||
        !session->writeSequenceNegotiation(bytes)) {
        bytes->release();
        session->release();
        return false;
    }
    session->setOwnComponent(retain(bytes));
    *crypto = session;
    *component = bytes;
    return true;
}

bool RtmfpCryptoProvider::makeResponderComponent(const RtmfpCertificate* initiator, const uint8_t* component,
                                                 uint32_t length, RtmfpSessionCrypto** crypto,
                                                 RtmfpBuffer** ownComponent)
{
    ComponentReading far;
    if (!initiator || !crypto || !ownComponent || !readComponent(component, length, &far) || !far.publicKey)
        return false;
    if (!ownCertificate_->supportsGroup(far.group) || !initiator->supportsGroup(far.group))
        return false;
    auto* session = new RtmfpSessionCrypto();
    session->applySettings(settings_);
    auto* bytes = new RtmfpBuffer();
    auto* farBytes = new RtmfpBuffer();
    session->setFarComponent(farBytes);
    bool ok = farBytes->append(component, length) &&
              session->acceptHmacOffer(far.hasHmac ? far.hmacFlags : 0, far.hmacLength) &&
              session->acceptSequenceOffer(far.hasSequence ? far.sequenceFlags : 0) &&
              session->writeHmacNegotiation(bytes) && session->writeSequenceNegotiation(bytes) &&
              addKeyShare(session, far.group, bytes);
    if (ok) {
        session->setOwnComponent(retain(bytes));
        ok = session->deriveSessionKeys(far.publicKey, far.publicKeyLength);
    }
    if (!ok) {
        bytes->release();
        session->release();
        return false;
    }
    *crypto = session;
    *ownComponent = bytes;
    return true;
}

bool RtmfpCryptoProvider::finishInitiatorKeys(const RtmfpCertificate* responder, const uint8_t* component,
                                              uint32_t length, RtmfpSessionCrypto* crypto)
{
    ComponentReading far;
    if (!responder || !crypto || !readComponent(component, length, &far) || !far.publicKey ||
        far.group != crypto->groupId())
        return false;
    if (!crypto->acceptHmacAnswer(far.hasHmac ? far.hmacFlags : 0, far.hmacLength) ||
        !crypto->acceptSequenceAnswer(far.hasSequence ? far.sequenceFlags : 0))
        return false;
    auto* farBytes = new RtmfpBuffer();
    crypto->setFarComponent(farBytes);
    return farBytes->append(component, length) && crypto->deriveSessionKeys(far.publicKey, far.publicKeyLength);
}

size_t RtmfpCryptoProvider::nearNonce(uint8_t* out, size_t capacity, const RtmfpSessionCrypto* crypto) const
{
    if (!crypto)
        return 0;
    if (!out)
        return 32;
    size_t count = capacity < 32 ? capacity : 32;
    std::memcpy(out, crypto->nearNonce(), count);
    return count;
}

size_t RtmfpCryptoProvider::farNonce(uint8_t* out, size_t capacity, const RtmfpSessionCrypto* crypto) const
{
    if (!crypto)
        return 0;
    if (!out)
        return 32;
    size_t count = capacity < 32 ? capacity : 32;
    std::memcpy(out, crypto->farNonce(), count);
    return count;
}

RtmfpCertificate* RtmfpCryptoProvider::parseCertificate(const uint8_t* bytes, uint32_t length) const
{
    auto* certificate = new RtmfpCertificate();
    if (!certificate->parse(bytes, length)) {
        certificate->release();
        return nullptr;
    }
    return certificate;
}

void RtmfpCryptoProvider::releaseCertificate(RtmfpCertificate* certificate) const
{
    if (certificate != ownCertificate_)
        release(certificate);
}

const RtmfpBuffer& RtmfpCryptoProvider::ownCertificate() const { return *certificateBytes_; }

bool RtmfpCryptoProvider::sign(const uint8_t* data, size_t length, RtmfpBuffer* signature) const
{
    uint8_t bytes[kSignatureBytes];
    size_t size = sizeof bytes;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    bool ok = context && EVP_DigestSignInit(context, nullptr, nullptr, nullptr, signingKey_) == 1 &&
              EVP_DigestSign(context, bytes, &size, data, length) == 1;
    EVP_MD_CTX_free(context);
    return ok && signature && signature->append(bytes, static_cast<uint32_t>(size));
}

bool RtmfpCryptoProvider::verifySignature(const uint8_t* data, size_t length, const uint8_t* signature,
                                          size_t signatureLength, const RtmfpCertificate* signer) const
{
    if (!signer || !signer->signingKey() || !signature || signatureLength != kSignatureBytes)
        return false;
    EVP_PKEY* key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, signer->signingKey(),
                                                RtmfpCertificate::SigningKeyBytes);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    bool ok = key && context && EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, key) == 1 &&
              EVP_DigestVerify(context, signature, signatureLength, data, length) == 1;
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(key);
    return ok;
}

bool RtmfpCryptoProvider::checkCertificateRole(const RtmfpCertificate* certificate, Role) const
{
    return certificate && certificate->signingKey();
}

RtmfpSessionCrypto* RtmfpCryptoProvider::startupContext()
{
    if (!startupContext_) {
        startupContext_ = new RtmfpSessionCrypto();
        if (!startupContext_->keyForStartup(kStartupKey)) {
            release(startupContext_);
            startupContext_ = nullptr;
        }
    }
    return startupContext_;
}

void RtmfpCryptoProvider::releaseSessionCrypto(RtmfpSessionCrypto* crypto)
{
    if (crypto != startupContext_)
        release(crypto);
}

bool RtmfpCryptoProvider::encryptPacket(RtmfpSessionCrypto* crypto, uint8_t* plaintext, size_t length,
                                        uint8_t* output, size_t capacity, size_t* outputLength)
{
    RtmfpSessionCrypto* context = crypto ? crypto : startupContext();
    return context && context->encryptPacket(plaintext, length, output, capacity, outputLength);
}

bool RtmfpCryptoProvider::decryptPacket(RtmfpSessionCrypto* crypto, const uint8_t* block, size_t length,
                                        uint8_t* output, size_t capacity, size_t* contentLength)
{
    RtmfpSessionCrypto* context = crypto ? crypto : startupContext();
    return context && context->decryptPacket(block, length, output, capacity, contentLength);
}

int RtmfpCryptoProvider::compareWithOwnCertificate(const RtmfpCertificate* certificate) const
{
    if (!certificate)
        return -1;
    int order = ownCertificate_->raw().compareBuffer(&certificate->raw());
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

RtmfpCertificate* RtmfpCryptoProvider::copyCertificate(const RtmfpCertificate* certificate) const
{
    return certificate ? parseCertificate(certificate->raw().data(), certificate->raw().length()) : nullptr;
}

bool RtmfpCryptoProvider::sameCertificate(const RtmfpCertificate* a, const RtmfpCertificate* b) const
{
    return a && b && a->raw().compareBuffer(&b->raw()) == 0;
}

bool RtmfpCryptoProvider::randomBytes(void* out, size_t length) const { return random_->randomBytes(out, length); }

void RtmfpCryptoProvider::hash(const void* data, size_t length, uint8_t out[DigestBytes]) const
{
    sha256(data, length, out);
}

void RtmfpCryptoProvider::hmac(const void* key, size_t keyLength, const void* data, size_t length,
                               uint8_t out[DigestBytes]) const
{
    hmacSha256(key, keyLength, data, length, out);
}

bool RtmfpCryptoProvider::peerIdOfCertificate(const RtmfpCertificate* certificate, RtmfpBuffer* out) const
{
    if (!certificate || !out)
        return false;
    uint8_t id[32];
    certificate->peerId(id);
    return appendOption(RtmfpEndpointDiscriminator::PeerIdOption, id, 32, out);
}

bool RtmfpCryptoProvider::isOwnEpd(const uint8_t* epd, uint32_t length) const
{
    return epdMatchesCertificate(epd, length, ownCertificate_);
}

bool RtmfpCryptoProvider::epdMatchesCertificate(const uint8_t* epd, uint32_t length,
                                                const RtmfpCertificate* certificate) const
{
    RtmfpEndpointDiscriminator wanted;
    RtmfpEndpointDiscriminator actual;
    if (!wanted.parse(epd, length) || !actual.fromCertificate(certificate))
        return false;
    if (wanted.peerId())
        return wanted.peerId()->equals(actual.peerId());
    if (wanted.name() && !wanted.name()->equals(actual.name()))
        return false;
    if (wanted.ancillary())
        return certificate->flags() & RtmfpCertificate::AcceptsAncillary;
    return wanted.name() != nullptr;
}

bool RtmfpCryptoProvider::epdBytes(const RtmfpEndpointDiscriminator* epd, RtmfpBuffer* out) const
{
    return out && (!epd || epd->write(out));
}

void RtmfpCryptoProvider::ringIdOf(const uint8_t* bytes, size_t length, RtmfpRingId* out) const
{
    uint8_t digest[DigestBytes];
    sha256(bytes, length, digest);
    out->fromBytes(digest);
}

bool RtmfpCryptoProvider::ownRingId(RtmfpRingId* out) const
{
    RtmfpBuffer epd;
    if (!out || !peerIdOfCertificate(ownCertificate_, &epd))
        return false;
    ringIdOf(epd.data(), epd.length(), out);
    return true;
}

const char* RtmfpCryptoProvider::ownPeerIdHex() const { return ownEpd_->peerIdHex(); }

} // namespace net
