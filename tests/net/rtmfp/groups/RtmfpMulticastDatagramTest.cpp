#include "net/rtmfp/groups/RtmfpMulticastDatagram.h"

#include "net/rtmfp/RtmfpBuffer.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <string>
#include <vector>

using namespace net;

namespace {

struct Keys {
    std::string proper = "G:010001010d03";
    uint8_t h1[32];
    Keys() { SHA256(reinterpret_cast<const uint8_t*>(proper.data()), proper.size(), h1); }
};

// libcrypto's AES-128-CBC (zero vector, no padding) and truncated HMAC-SHA-256.
std::vector<uint8_t> sealedByLibcrypto(const Keys& keys, std::vector<uint8_t> plain)
{
    plain.resize((plain.size() + 15) / 16 * 16, 0);
    std::vector<uint8_t> out(plain.size() + 16);
    uint8_t iv[16] = {};
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int written = 0, tail = 0;
    EVP_EncryptInit_ex(context, EVP_aes_128_cbc(), nullptr, keys.h1, iv);
    EVP_CIPHER_CTX_set_padding(context, 0);
    EVP_EncryptUpdate(context, out.data(), &written, plain.data(), static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(context, out.data() + written, &tail);
    EVP_CIPHER_CTX_free(context);
    out.resize(static_cast<size_t>(written + tail));
    uint8_t mac[32];
    unsigned macLength = 0;
    HMAC(EVP_sha256(), keys.proper.data(), static_cast<int>(keys.proper.size()), out.data(), out.size(), mac, &macLength);
    out.insert(out.end(), mac, mac + 8);
    return out;
}

} // namespace

TEST(RtmfpMulticastDatagramTest, SealsAsLibcryptoDoesAndOpensOnlyWholeTaggedDatagrams)
{
    Keys keys;
    RtmfpMulticastSeal seal;
    ASSERT_TRUE(seal.setKeys(keys.h1, keys.proper));
    // A member announcement (option 26 with a peer ID) and a request to announce (42).
    std::vector<uint8_t> options = {33, 26};
    for (uint8_t i = 0; i < 32; ++i)
        options.push_back(i);
    options.insert(options.end(), {1, 42});
    RtmfpBuffer sealed;
    ASSERT_TRUE(seal.seal(options.data(), options.size(), &sealed));
    std::vector<uint8_t> expected = sealedByLibcrypto(keys, options);
    ASSERT_EQ(std::vector<uint8_t>(sealed.data(), sealed.data() + sealed.length()), expected);
    RtmfpBuffer opened;
    ASSERT_TRUE(seal.open(sealed.data(), sealed.length(), &opened));
    options.resize(48, 0);
    EXPECT_EQ(std::vector<uint8_t>(opened.data(), opened.data() + opened.length()), options);

    // One block and its tag (24 bytes) is read; other lengths are not even checked.
    std::vector<uint8_t> one = sealedByLibcrypto(keys, {1, 42});
    ASSERT_EQ(one.size(), 24u);
    RtmfpBuffer read;
    EXPECT_TRUE(seal.open(one.data(), one.size(), &read));
    EXPECT_EQ(read.length(), 16u);
    std::vector<uint8_t> large = sealedByLibcrypto(keys, std::vector<uint8_t>(8192 - 8 + 1, 0));
    for (size_t length : {size_t(23), size_t(25), size_t(7)}) {
        std::vector<uint8_t> cut(one.begin(), one.begin() + static_cast<long>(std::min(length, one.size())));
        cut.resize(length, 0);
        EXPECT_FALSE(seal.open(cut.data(), cut.size(), &read)) << length;
    }
    ASSERT_EQ(large.size(), 8200u);
    EXPECT_FALSE(seal.open(large.data(), large.size(), &read)) << "8200 bytes";
    std::vector<uint8_t> forged = one;
    forged[3] ^= 1;
    EXPECT_FALSE(seal.open(forged.data(), forged.size(), &read)) << "the tag covers the ciphertext";
    Keys other;
    other.proper = "G:0100";
    SHA256(reinterpret_cast<const uint8_t*>(other.proper.data()), other.proper.size(), other.h1);
    std::vector<uint8_t> foreign = sealedByLibcrypto(other, {1, 42});
    EXPECT_FALSE(seal.open(foreign.data(), foreign.size(), &read)) << "another group's datagram";
    EXPECT_EQ(read.length(), 16u) << "refusals leave the output alone";

    // The largest datagram of whole blocks and a tag is 8184 bytes.
    std::vector<uint8_t> tooMuch(8177, 0);
    RtmfpBuffer none;
    EXPECT_FALSE(seal.seal(tooMuch.data(), tooMuch.size(), &none));
    EXPECT_TRUE(seal.seal(tooMuch.data(), 8176, &none));
    EXPECT_EQ(none.length(), 8184u);
}
