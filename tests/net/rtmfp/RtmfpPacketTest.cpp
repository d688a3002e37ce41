#include "net/rtmfp/RtmfpBuffer.h"
#include "net/rtmfp/RtmfpChecksum.h"
#include "net/rtmfp/RtmfpCryptoProvider.h"
#include "net/rtmfp/RtmfpSessionCrypto.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>
#include <vector>

namespace {

using namespace net;

const uint8_t kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

using Bytes = std::vector<uint8_t>;

std::vector<uint8_t> opensslDecrypt(const uint8_t* block, size_t length, const uint8_t* key = kKey)
{
    std::vector<uint8_t> out(length + 16);
    uint8_t iv[16] = {};
    int n = 0, m = 0;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(context, EVP_aes_128_cbc(), nullptr, key, iv);
    EVP_CIPHER_CTX_set_padding(context, 0);
    EVP_DecryptUpdate(context, out.data(), &n, block, static_cast<int>(length));
    EVP_DecryptFinal_ex(context, out.data() + n, &m);
    EVP_CIPHER_CTX_free(context);
    out.resize(static_cast<size_t>(n + m));
    return out;
}

TEST(RtmfpPacketProtection, OneByteBecomesOneChecksummedPaddedBlock)
{
    RtmfpSessionCrypto crypto;
    ASSERT_TRUE(crypto.keyForStartup(kKey));
    uint8_t plain[32] = {0x42};
    uint8_t sealed[64];
    size_t length = 0;
    ASSERT_TRUE(crypto.encryptPacket(plain, 1, sealed, sizeof sealed, &length));
    ASSERT_EQ(length, 16u);
    std::vector<uint8_t> block = opensslDecrypt(sealed, length);
    std::vector<uint8_t> expected(16, 0xFF);
    uint8_t padded[15];
    padded[0] = 0x42;
    std::memset(padded + 1, 0xFF, 14);
    uint16_t sum = rtmfpChecksum16(padded, 14);
    expected[0] = static_cast<uint8_t>(sum >> 8);
    expected[1] = static_cast<uint8_t>(sum);
    expected[2] = 0x42;
    EXPECT_EQ(block, expected);

    uint8_t opened[64];
    size_t content = 0;
    ASSERT_TRUE(crypto.decryptPacket(sealed, length, opened, sizeof opened, &content));
    EXPECT_EQ(content, 14u);
    EXPECT_FALSE(crypto.decryptPacket(sealed, 15, opened, sizeof opened, &content));
    EXPECT_FALSE(crypto.decryptPacket(sealed, 17, opened, sizeof opened, &content));

    // 14 bytes and the checksum fill one block exactly: no padding, 30 fill two.
    for (size_t plainLength : {14u, 30u}) {
        uint8_t exact[64];
        std::memset(exact, 0x21, sizeof exact);
        size_t exactLength = 0;
        ASSERT_TRUE(crypto.encryptPacket(exact, plainLength, sealed, sizeof sealed, &exactLength));
        EXPECT_EQ(exactLength, plainLength + 2);
        EXPECT_EQ(exact[plainLength], 0x21) << "nothing written after the packet";
    }
    ASSERT_TRUE(crypto.encryptPacket(plain, 1, sealed, sizeof sealed, &length));
    sealed[5] ^= 1;
    EXPECT_FALSE(crypto.decryptPacket(sealed, length, opened, sizeof opened, &content));
}

TEST(RtmfpPacketProtection, SequenceNumbersRefuseReplaysAndOldNumbers)
{
    RtmfpSessionCrypto sender, receiver;
    ASSERT_TRUE(sender.keyForStartup(kKey));
    ASSERT_TRUE(receiver.keyForStartup(kKey));
    RtmfpCryptoSettings settings;
    settings.sendHmacMode = 2;
    sender.applySettings(settings);
    receiver.applySettings(settings);
    ASSERT_TRUE(sender.acceptSequenceOffer(0x05));
    ASSERT_TRUE(receiver.acceptSequenceOffer(0x05));
    std::vector<std::vector<uint8_t>> packets;
    for (int i = 0; i < 41; ++i) {
        uint8_t plain[32] = {static_cast<uint8_t>(i)};
        uint8_t sealed[64];
        size_t length = 0;
        ASSERT_TRUE(sender.encryptPacket(plain, 3, sealed, sizeof sealed, &length));
        packets.emplace_back(sealed, sealed + length);
    }
    uint8_t opened[64];
    size_t content = 0;
    auto open = [&](int n) { return receiver.decryptPacket(packets[n].data(), packets[n].size(), opened, sizeof opened, &content); };
    EXPECT_TRUE(open(0));
    EXPECT_FALSE(open(0));
    EXPECT_TRUE(open(1));
    EXPECT_TRUE(open(40));
    EXPECT_FALSE(open(8));
    EXPECT_TRUE(open(20));
}

TEST(RtmfpPacketProtection, HmacNegotiationRefusesShortOrMalformedTags)
{
    struct Case {
        uint8_t flags;
        uint64_t length;
        bool valid;
    } cases[] = {{0x04, 3, false}, {0x04, 33, false}, {0x01, 10, false}, {0x04, 16, true}, {0x01, 0, true}};
    for (const Case& c : cases)
        EXPECT_EQ(RtmfpSessionCrypto::validHmacOption(c.flags, c.length), c.valid) << int(c.flags) << " " << c.length;
    RtmfpSessionCrypto responder;
    responder.applySettings(RtmfpCryptoSettings());
    EXPECT_FALSE(responder.acceptHmacOffer(0x05, 10));
    EXPECT_TRUE(responder.acceptHmacOffer(0x05, 16));
}

Bytes evpEncrypt(const Bytes& plain, const uint8_t* key)
{
    Bytes out(plain.size() + 16);
    uint8_t iv[16] = {};
    int n = 0, m = 0;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(context, EVP_aes_128_cbc(), nullptr, key, iv);
    EVP_CIPHER_CTX_set_padding(context, 0);
    EVP_EncryptUpdate(context, out.data(), &n, plain.data(), static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(context, out.data() + n, &m);
    EVP_CIPHER_CTX_free(context);
    out.resize(static_cast<size_t>(n + m));
    return out;
}

Bytes opensslHmac(const Bytes& key, const Bytes& data)
{
    Bytes out(32);
    unsigned length = 32;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), data.data(), data.size(), out.data(), &length);
    return out;
}

void putVlu(uint64_t value, Bytes* out)
{
    uint8_t groups[10];
    int n = 0;
    do {
        groups[n++] = static_cast<uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value);
    while (n--)
        out->push_back(static_cast<uint8_t>(groups[n] | (n ? 0x80 : 0)));
}

void putOption(uint64_t type, const Bytes& value, Bytes* out)
{
    Bytes typed;
    putVlu(type, &typed);
    typed.insert(typed.end(), value.begin(), value.end());
    putVlu(typed.size(), out);
    out->insert(out->end(), typed.begin(), typed.end());
}

uint64_t takeVlu(const Bytes& in, size_t* at)
{
    uint64_t value = 0;
    while (*at < in.size()) {
        uint8_t byte = in[(*at)++];
        value = value << 7 | (byte & 0x7F);
        if (!(byte & 0x80))
            break;
    }
    return value;
}

Bytes bigNumberBytes(const BIGNUM* n)
{
    Bytes out(static_cast<size_t>(BN_num_bytes(n)));
    BN_bn2bin(n, out.data());
    return out;
}

struct Chunk {
    uint8_t type;
    Bytes body;
    bool operator==(const Chunk&) const = default;
};

// Header of flags and timestamp, then chunks until padding or fewer than 3 bytes remain.
std::vector<Chunk> parseChunks(const Bytes& packet, size_t at)
{
    std::vector<Chunk> chunks;
    at += 3;
    while (at + 3 <= packet.size() && packet[at] != 0xFF) {
        size_t length = size_t(packet[at + 1]) << 8 | packet[at + 2];
        if (at + 3 + length > packet.size())
            break;
        chunks.push_back({packet[at], Bytes(packet.begin() + long(at + 3), packet.begin() + long(at + 3 + length))});
        at += 3 + length;
    }
    return chunks;
}

Bytes packetOf(const std::vector<Chunk>& chunks)
{
    Bytes packet{0x09, 0x12, 0x34};
    for (const Chunk& c : chunks) {
        packet.push_back(c.type);
        packet.push_back(static_cast<uint8_t>(c.body.size() >> 8));
        packet.push_back(static_cast<uint8_t>(c.body.size()));
        packet.insert(packet.end(), c.body.begin(), c.body.end());
    }
    return packet;
}

// The far end of a keying is played by libcrypto: its own private key and shared secret, the
// session keys derived with its HMAC, and packets opened and sealed with its AES.
TEST(RtmfpPacketProtection, SessionPacketsOpenUnderKeysDerivedByLibcrypto)
{
    RtmfpCryptoProvider* near = RtmfpCryptoProvider::create(nullptr, nullptr);
    RtmfpCryptoProvider* far = RtmfpCryptoProvider::create(nullptr, nullptr);
    ASSERT_TRUE(near && far);
    RtmfpSessionCrypto* crypto = nullptr;
    RtmfpBuffer* ownComponent = nullptr;
    ASSERT_TRUE(near->makeInitiatorComponent(far->ownCertificateObject(), &crypto, &ownComponent));
    Bytes initiatorComponent(ownComponent->data(), ownComponent->data() + ownComponent->length());
    ownComponent->release();

    Bytes initiatorPublic;
    for (size_t at = 0; at < initiatorComponent.size();) {
        uint64_t length = takeVlu(initiatorComponent, &at);
        size_t end = at + length;
        uint64_t type = takeVlu(initiatorComponent, &at);
        if (type == 13) {
            EXPECT_EQ(takeVlu(initiatorComponent, &at), 14u) << "the initiator prefers the 2048-bit group";
            initiatorPublic.assign(initiatorComponent.begin() + long(at), initiatorComponent.begin() + long(end));
        }
        at = end;
    }
    ASSERT_FALSE(initiatorPublic.empty());

    BN_CTX* bn = BN_CTX_new();
    BIGNUM* prime = BN_get_rfc3526_prime_2048(nullptr);
    BIGNUM* generator = BN_new();
    BN_set_word(generator, 2);
    BIGNUM* privateKey = BN_new();
    BN_rand(privateKey, 384, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
    BIGNUM* farPublic = BN_new();
    BN_mod_exp(farPublic, generator, privateKey, prime, bn);
    BIGNUM* nearPublic = BN_bin2bn(initiatorPublic.data(), static_cast<int>(initiatorPublic.size()), nullptr);
    BIGNUM* shared = BN_new();
    BN_mod_exp(shared, nearPublic, privateKey, prime, bn);
    Bytes secret = bigNumberBytes(shared);

    Bytes responderComponent;
    putOption(26, {0x05, 16}, &responderComponent);
    putOption(30, {0x05}, &responderComponent);
    Bytes keyValue{14};
    Bytes farPublicBytes = bigNumberBytes(farPublic);
    keyValue.insert(keyValue.end(), farPublicBytes.begin(), farPublicBytes.end());
    putOption(13, keyValue, &responderComponent);
    ASSERT_TRUE(near->finishInitiatorKeys(far->ownCertificateObject(), responderComponent.data(),
                                          static_cast<uint32_t>(responderComponent.size()), crypto));
    EXPECT_EQ(crypto->sendHmacLength(), 16u);
    EXPECT_TRUE(crypto->expectsSequence());

    // The initiator's encrypt key is the responder's decrypt key and the other way round.
    Bytes nearToFar = opensslHmac(secret, opensslHmac(responderComponent, initiatorComponent));
    Bytes farToNear = opensslHmac(secret, opensslHmac(initiatorComponent, responderComponent));
    Bytes nearToFarMac = opensslHmac(secret, nearToFar);
    Bytes farToNearMac = opensslHmac(secret, farToNear);

    std::vector<Chunk> chunks = {{0x01, {}}, {0x10, Bytes(1000, 0x5A)}, {0x51, {1, 2, 3, 4, 5}}};
    for (uint64_t number = 0; number < 2; ++number) {
        Bytes plain = packetOf(chunks);
        plain.resize(plain.size() + 15);
        Bytes sealed(plain.size() + 64);
        size_t length = 0;
        ASSERT_TRUE(near->encryptPacket(crypto, plain.data(), plain.size() - 15, sealed.data(), sealed.size(), &length));
        sealed.resize(length);
        ASSERT_GT(length, 16u);
        Bytes cipher(sealed.begin(), sealed.end() - 16);
        Bytes tag = opensslHmac(nearToFarMac, cipher);
        EXPECT_TRUE(std::equal(sealed.end() - 16, sealed.end(), tag.begin()));
        Bytes opened = opensslDecrypt(cipher.data(), cipher.size(), nearToFar.data());
        size_t at = 0;
        EXPECT_EQ(takeVlu(opened, &at), number);
        EXPECT_EQ(opened[at], 0x09);
        EXPECT_EQ(parseChunks(opened, at), chunks);
    }

    std::vector<Chunk> answer = {{0x41, {0x00, 0x01}}, {0x51, {3, 0x7F, 0}}};
    Bytes plain{0x00};
    Bytes body = packetOf(answer);
    plain.insert(plain.end(), body.begin(), body.end());
    plain.resize((plain.size() + 15) / 16 * 16, 0xFF);
    Bytes sealed = evpEncrypt(plain, farToNear.data());
    Bytes tag = opensslHmac(farToNearMac, sealed);
    sealed.insert(sealed.end(), tag.begin(), tag.begin() + 16);
    Bytes opened(8192);
    size_t content = 0;
    ASSERT_TRUE(near->decryptPacket(crypto, sealed.data(), sealed.size(), opened.data(), opened.size(), &content));
    opened.resize(content);
    EXPECT_EQ(parseChunks(opened, 0), answer);
    EXPECT_FALSE(near->decryptPacket(crypto, sealed.data(), sealed.size(), opened.data(), 8192, &content))
        << "a replayed sequence number";
    EXPECT_FALSE(near->decryptPacket(crypto, sealed.data(), 16 + 16 - 1, opened.data(), 8192, &content));
    sealed.back() ^= 1;
    EXPECT_FALSE(near->decryptPacket(crypto, sealed.data(), sealed.size(), opened.data(), 8192, &content));

    for (BIGNUM* n : {prime, generator, privateKey, farPublic, nearPublic, shared})
        BN_free(n);
    BN_CTX_free(bn);
    near->releaseSessionCrypto(crypto);
    near->release();
    far->release();
}

} // namespace
