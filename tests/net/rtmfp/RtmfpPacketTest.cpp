#include "net/rtmfp/RtmfpChecksum.h"
#include "net/rtmfp/RtmfpSessionCrypto.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <vector>

namespace {

using namespace net;

const uint8_t kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

std::vector<uint8_t> opensslDecrypt(const uint8_t* block, size_t length)
{
    std::vector<uint8_t> out(length + 16);
    uint8_t iv[16] = {};
    int n = 0, m = 0;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(context, EVP_aes_128_cbc(), nullptr, kKey, iv);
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

} // namespace
