#include "net/rtmfp/RtmfpBuffer.h"
#include "net/rtmfp/RtmfpCertificate.h"
#include "net/rtmfp/RtmfpCryptoProvider.h"
#include "net/rtmfp/RtmfpRingId.h"
#include "net/rtmfp/RtmfpSessionCrypto.h"
#include "net/rtmfp/RtmfpSha256.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstring>
#include <vector>

namespace {

using namespace net;
using CertificateBytes = std::vector<uint8_t>;

// One option of a list: length, type, value (all lengths and types here fit one byte).
void addCertificateOption(uint8_t type, const CertificateBytes& value, CertificateBytes* out)
{
    out->push_back(static_cast<uint8_t>(1 + value.size()));
    out->push_back(type);
    out->insert(out->end(), value.begin(), value.end());
}

RtmfpCertificate* certificateOf(const CertificateBytes& bytes)
{
    auto* certificate = new RtmfpCertificate();
    EXPECT_TRUE(certificate->parse(bytes.data(), static_cast<uint32_t>(bytes.size())));
    return certificate;
}

bool epdMatches(RtmfpCryptoProvider* provider, const CertificateBytes& epd, const RtmfpCertificate* certificate)
{
    return provider->epdMatchesCertificate(epd.data(), static_cast<uint32_t>(epd.size()), certificate);
}

TEST(RtmfpCertificateTest, PeerIdsEndpointDiscriminatorsAndGroups)
{
    RtmfpCryptoProvider* provider = RtmfpCryptoProvider::create(nullptr, nullptr);
    ASSERT_NE(provider, nullptr);

    CertificateBytes listed;
    addCertificateOption(10, {}, &listed);
    for (uint8_t group : {2, 5, 14})
        addCertificateOption(21, {group}, &listed);
    CertificateBytes trailed = listed;
    trailed.push_back(0); // the end marker, then options nobody interprets
    addCertificateOption(0, {'x'}, &trailed);
    RtmfpCertificate* plain = certificateOf(listed);
    RtmfpCertificate* withTrailer = certificateOf(trailed);
    uint8_t digest[32], fromPlain[32], fromTrailer[32];
    sha256(listed.data(), listed.size(), digest);
    plain->peerId(fromPlain);
    withTrailer->peerId(fromTrailer);
    EXPECT_EQ(0, std::memcmp(digest, fromPlain, 32));
    EXPECT_EQ(0, std::memcmp(digest, fromTrailer, 32)) << "bytes after the end marker are not signed";

    CertificateBytes byPeerId = {33, 15};
    byPeerId.insert(byPeerId.end(), digest, digest + 32);
    EXPECT_TRUE(epdMatches(provider, byPeerId, plain));
    EXPECT_FALSE(epdMatches(provider, byPeerId, provider->ownCertificateObject()));

    CertificateBytes noAncillaryBytes;
    addCertificateOption(21, {14}, &noAncillaryBytes);
    RtmfpCertificate* noAncillary = certificateOf(noAncillaryBytes);
    CertificateBytes ancillaryOnly = {4, 10, 'u', 'r', 'l'};
    EXPECT_TRUE(epdMatches(provider, ancillaryOnly, plain));
    EXPECT_FALSE(epdMatches(provider, ancillaryOnly, noAncillary));
    EXPECT_FALSE(epdMatches(provider, {}, plain)) << "an empty EPD names nobody";

    CertificateBytes twoAndFourteen;
    for (uint8_t group : {2, 14})
        addCertificateOption(21, {group}, &twoAndFourteen);
    RtmfpCertificate* farTwoFourteen = certificateOf(twoAndFourteen);
    EXPECT_EQ(RtmfpCertificate::chooseGroup(plain, withTrailer, 2), 2);
    EXPECT_EQ(RtmfpCertificate::chooseGroup(plain, farTwoFourteen, 5), 14);
    EXPECT_EQ(RtmfpCertificate::chooseGroup(noAncillary, farTwoFourteen, 2), 14);

    for (RtmfpCertificate* c : {plain, withTrailer, noAncillary, farTwoFourteen})
        c->release();
    provider->release();
}

TEST(RtmfpCertificateTest, CopiesEpdBytesAndRingPositions)
{
    RtmfpCryptoProvider* provider = RtmfpCryptoProvider::create("near", nullptr);
    ASSERT_NE(provider, nullptr);
    const RtmfpCertificate* own = provider->ownCertificateObject();
    RtmfpCertificate* copy = provider->copyCertificate(own);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, own);
    EXPECT_TRUE(provider->sameCertificate(copy, own));
    EXPECT_STREQ(copy->name(), "near");
    EXPECT_EQ(provider->copyCertificate(nullptr), nullptr);

    RtmfpBuffer bytes;
    EXPECT_TRUE(provider->epdBytes(nullptr, &bytes));
    EXPECT_EQ(bytes.length(), 0u);
    RtmfpEndpointDiscriminator epd;
    ASSERT_TRUE(epd.fromCertificate(copy));
    ASSERT_TRUE(provider->epdBytes(&epd, &bytes));
    EXPECT_TRUE(provider->isOwnEpd(bytes.data(), bytes.length()));

    // Ring positions are libcrypto's SHA-256 of the bytes, most significant word first.
    const uint8_t group[] = "a group key";
    uint8_t digest[32];
    SHA256(group, sizeof group, digest);
    RtmfpRingId ring;
    provider->ringIdOf(group, sizeof group, &ring);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(ring.word(i), uint32_t(digest[4 * i]) << 24 | uint32_t(digest[4 * i + 1]) << 16 |
                                    uint32_t(digest[4 * i + 2]) << 8 | digest[4 * i + 3]);
    RtmfpBuffer peerId;
    ASSERT_TRUE(provider->peerIdOfCertificate(own, &peerId));
    RtmfpRingId own1, own2;
    provider->ringIdOf(peerId.data(), peerId.length(), &own1);
    ASSERT_TRUE(provider->ownRingId(&own2));
    EXPECT_TRUE(RtmfpRingId::equals(own1, own2));
    copy->release();
    provider->release();
}

TEST(RtmfpCertificateTest, KeyingChecksComponentsAndSignatures)
{
    RtmfpCryptoProvider* responder = RtmfpCryptoProvider::create(nullptr, nullptr);
    RtmfpCryptoProvider* initiator = RtmfpCryptoProvider::create(nullptr, nullptr);
    ASSERT_TRUE(responder && initiator);
    const RtmfpCertificate* initiatorCertificate = initiator->ownCertificateObject();

    RtmfpSessionCrypto* crypto = nullptr;
    RtmfpBuffer* component = nullptr;
    ASSERT_TRUE(initiator->makeInitiatorComponent(responder->ownCertificateObject(), &crypto, &component));
    CertificateBytes good(component->data(), component->data() + component->length());
    component->release();
    EXPECT_EQ(initiator->nearNonce(nullptr, 0, crypto), 32u);
    EXPECT_EQ(initiator->nearNonce(nullptr, 0, nullptr), 0u);
    initiator->releaseSessionCrypto(crypto);
    // Every keying draws a fresh key pair.
    ASSERT_TRUE(initiator->makeInitiatorComponent(responder->ownCertificateObject(), &crypto, &component));
    EXPECT_NE(CertificateBytes(component->data(), component->data() + component->length()), good);
    component->release();
    initiator->releaseSessionCrypto(crypto);

    // The first option is 13 (group 14, then the key): repeat it, or name group 3.
    size_t keyOption = good[0] < 0x80 ? 1u + good[0] : 2u + ((good[0] & 0x7Fu) << 7 | good[1]);
    CertificateBytes twice(good.begin(), good.begin() + long(keyOption));
    twice.insert(twice.end(), good.begin(), good.end());
    CertificateBytes groupThree = good;
    size_t typeAt = good[0] < 0x80 ? 1 : 2;
    ASSERT_EQ(groupThree[typeAt], 13);
    groupThree[typeAt + 1] = 3;
    struct Case {
        const CertificateBytes* component;
        bool accepted;
    } cases[] = {{&good, true}, {&twice, false}, {&groupThree, false}};
    for (const Case& c : cases) {
        RtmfpSessionCrypto* answer = nullptr;
        RtmfpBuffer* answerComponent = nullptr;
        bool ok = responder->makeResponderComponent(initiatorCertificate, c.component->data(),
                                                    static_cast<uint32_t>(c.component->size()), &answer,
                                                    &answerComponent);
        EXPECT_EQ(ok, c.accepted) << (c.component == &twice ? "two options 13" : "group");
        if (ok) {
            answerComponent->release();
            responder->releaseSessionCrypto(answer);
        }
    }

    // Signatures are bound to the signer's certificate.
    const uint8_t data[] = "keying chunk";
    RtmfpBuffer signature;
    ASSERT_TRUE(initiator->sign(data, sizeof data, &signature));
    EXPECT_TRUE(responder->verifySignature(data, sizeof data, signature.data(), signature.length(), initiatorCertificate));
    EXPECT_FALSE(responder->verifySignature(data, sizeof data - 1, signature.data(), signature.length(),
                                            initiatorCertificate));
    EXPECT_FALSE(responder->verifySignature(data, sizeof data, signature.data(), signature.length(),
                                            responder->ownCertificateObject()));
    CertificateBytes altered(signature.data(), signature.data() + signature.length());
    altered[5] ^= 1;
    EXPECT_FALSE(responder->verifySignature(data, sizeof data, altered.data(), altered.size(), initiatorCertificate));
    EXPECT_FALSE(responder->verifySignature(data, sizeof data, altered.data(), 1, initiatorCertificate));

    responder->release();
    initiator->release();
}

} // namespace
