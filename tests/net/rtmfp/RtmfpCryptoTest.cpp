#include "net/rtmfp/RtmfpAesCipher.h"
#include "net/rtmfp/RtmfpBigInt.h"
#include "net/rtmfp/RtmfpBuffer.h"
#include "net/rtmfp/RtmfpChecksum.h"
#include "net/rtmfp/RtmfpDiffieHellman.h"
#include "net/rtmfp/RtmfpList.h"
#include "net/rtmfp/RtmfpMemory.h"
#include "net/rtmfp/RtmfpProcessorCrypto.h"
#include "net/rtmfp/RtmfpRandomSource.h"
#include "net/rtmfp/RtmfpSha256.h"
#include "platform/host/security/RandomCopyBytes.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <random>
#include <vector>

using namespace net;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes randomBytes(std::mt19937& rng, size_t n)
{
    Bytes b(n);
    for (auto& x : b)
        x = static_cast<uint8_t>(rng());
    return b;
}

Bytes fromHex(const char* hex)
{
    RtmfpBuffer b;
    EXPECT_TRUE(b.appendHex(hex));
    return {b.data(), b.data() + b.length()};
}

Bytes evpCbc(const Bytes& key, const Bytes& iv, const Bytes& plain)
{
    const EVP_CIPHER* cipher = key.size() == 16 ? EVP_aes_128_cbc() : key.size() == 24 ? EVP_aes_192_cbc() : EVP_aes_256_cbc();
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, cipher, nullptr, key.data(), iv.data());
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    Bytes out(plain.size() + 16);
    int n = 0, m = 0;
    EVP_EncryptUpdate(ctx, out.data(), &n, plain.data(), static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(ctx, out.data() + n, &m);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<size_t>(n + m));
    return out;
}

} // namespace

// Both the processor's AES and SHA-256 instructions (where it has them) and the portable rounds.
class RtmfpCryptoPaths : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { rtmfpUseProcessorCrypto(GetParam()); }
    void TearDown() override { rtmfpUseProcessorCrypto(true); }
};

TEST_P(RtmfpCryptoPaths, DigestsMacsAndCiphersEqualLibcrypto)
{
    std::mt19937 rng(7);
    for (size_t length : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 127u, 128u, 1000u, 4096u}) {
        Bytes data = randomBytes(rng, length);
        uint8_t ours[32], theirs[32];
        unsigned size = 0;
        ASSERT_TRUE(sha256(data.data(), data.size(), ours));
        EVP_Digest(data.data(), data.size(), theirs, &size, EVP_sha256(), nullptr);
        EXPECT_EQ(Bytes(ours, ours + 32), Bytes(theirs, theirs + 32)) << length;

        for (size_t keyLength : {0u, 16u, 64u, 100u}) {
            Bytes key = randomBytes(rng, keyLength);
            ASSERT_TRUE(hmacSha256(key.data(), key.size(), data.data(), data.size(), ours));
            // libcrypto takes a null key as "no new key": hand it an empty one instead.
            static const uint8_t none = 0;
            HMAC(EVP_sha256(), key.empty() ? &none : key.data(), static_cast<int>(key.size()), data.data(), data.size(),
                 theirs, &size);
            EXPECT_EQ(Bytes(ours, ours + 32), Bytes(theirs, theirs + 32)) << length << "/" << keyLength;
        }

        for (unsigned sizeIndex = 0; sizeIndex < 3; ++sizeIndex) {
            Bytes key = randomBytes(rng, 16 + 8 * sizeIndex);
            Bytes iv = randomBytes(rng, 16);
            Bytes plain = randomBytes(rng, length / 16 * 16 + 16);
            RtmfpAesCipher encryptor, decryptor;
            ASSERT_TRUE(encryptor.setKey(key.data(), sizeIndex, false));
            ASSERT_TRUE(decryptor.setKey(key.data(), sizeIndex, true));
            Bytes chain = iv, cipherText(plain.size()), back(plain.size());
            ASSERT_TRUE(encryptor.cbcEncrypt(chain.data(), plain.data(), plain.size() / 16, cipherText.data()));
            EXPECT_EQ(cipherText, evpCbc(key, iv, plain));
            EXPECT_EQ(Bytes(chain), Bytes(cipherText.end() - 16, cipherText.end()));
            chain = iv;
            ASSERT_TRUE(decryptor.cbcDecrypt(chain.data(), cipherText.data(), plain.size() / 16, back.data()));
            EXPECT_EQ(back, plain);
            EXPECT_EQ(Bytes(chain), Bytes(cipherText.end() - 16, cipherText.end()));
            // In place, as packets are sealed and opened.
            chain = iv;
            ASSERT_TRUE(decryptor.cbcDecrypt(chain.data(), cipherText.data(), plain.size() / 16, cipherText.data()));
            EXPECT_EQ(cipherText, plain);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ProcessorAndPortable, RtmfpCryptoPaths, ::testing::Bool());

TEST(RtmfpCryptoTest, ContextRulesAndChainingAcrossCalls)
{
    RtmfpAesCipher cipher;
    uint8_t block[16] = {};
    EXPECT_FALSE(cipher.encryptBlock(block, block));
    EXPECT_FALSE(cipher.setKey(block, 3, false));
    // The first block of the published CBC example.
    Bytes key = fromHex("2b7e151628aed2a6abf7158809cf4f3c");
    Bytes iv = fromHex("000102030405060708090a0b0c0d0e0f");
    Bytes plain = fromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
    ASSERT_TRUE(cipher.setKey(key.data(), 0, false));
    EXPECT_FALSE(cipher.decryptBlock(block, block));
    Bytes whole(32), split(32), chainWhole = iv, chainSplit = iv;
    cipher.cbcEncrypt(chainWhole.data(), plain.data(), 2, whole.data());
    cipher.cbcEncrypt(chainSplit.data(), plain.data(), 1, split.data());
    cipher.cbcEncrypt(chainSplit.data(), plain.data() + 16, 1, split.data() + 16);
    EXPECT_EQ(whole, split);
    EXPECT_EQ(chainWhole, chainSplit);
    EXPECT_EQ(Bytes(whole.begin(), whole.begin() + 16), fromHex("7649abac8119b246cee98e9b12e9197d"));

    RtmfpSha256 context;
    uint8_t first[32], second[32];
    context.update("abc", 3);
    context.digest(first);
    context.digest(second);
    EXPECT_EQ(Bytes(first, first + 32), Bytes(second, second + 32));
    EXPECT_EQ(Bytes(first, first + 32), fromHex("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    EXPECT_FALSE(context.update("x", 1));
    EXPECT_FALSE(context.digest(first));
    context.reset();
    EXPECT_TRUE(context.update("x", 1));

    Bytes longKey(100, 0x5A);
    uint8_t keyDigest[32], byLong[32], byDigest[32];
    sha256(longKey.data(), longKey.size(), keyDigest);
    hmacSha256(longKey.data(), longKey.size(), "m", 1, byLong);
    hmacSha256(keyDigest, 32, "m", 1, byDigest);
    EXPECT_EQ(Bytes(byLong, byLong + 32), Bytes(byDigest, byDigest + 32));

    const uint8_t macA[4] = {1, 2, 3, 4}, macB[4] = {1, 2, 3, 5};
    EXPECT_TRUE(rtmfpBytesEqual(macA, macA, 4));
    EXPECT_FALSE(rtmfpBytesEqual(macA, macB, 4));

    EXPECT_EQ(rtmfpChecksum16(nullptr, 0), 0xFFFF);
    const uint8_t pair[] = {0x01, 0x02};
    EXPECT_EQ(rtmfpChecksum16(pair, 2), 0xFEFD);
    EXPECT_EQ(rtmfpChecksum16(pair, 1), 0xFFFE);

    RtmfpReleasePool pool;
    Bytes specifier(40, 7);
    RtmfpBuffer *head = nullptr, *tail = nullptr;
    EXPECT_FALSE(splitTrailing32(specifier.data(), 31, &pool, &head, &tail));
    ASSERT_TRUE(splitTrailing32(specifier.data(), 40, &pool, &head, &tail));
    EXPECT_EQ(head->length(), 8u);
    EXPECT_EQ(tail->length(), 32u);
}

namespace {

Bytes bnBytes(const BIGNUM* n)
{
    Bytes b(static_cast<size_t>(BN_num_bytes(n)));
    BN_bn2bin(n, b.data());
    return b;
}

} // namespace

TEST(RtmfpCryptoTest, KeyAgreementEqualsLibcryptoInEveryGroup)
{
    BN_CTX* ctx = BN_CTX_new();
    std::mt19937 rng(11);
    for (int id : {2, 5, 14}) {
        const RtmfpDhGroup* group = rtmfpFindDhGroup(id);
        ASSERT_NE(group, nullptr);
        BIGNUM* p = BN_bin2bn(group->prime, group->primeLength, nullptr);
        BIGNUM* reference = id == 2 ? BN_get_rfc2409_prime_1024(nullptr)
                                    : id == 5 ? BN_get_rfc3526_prime_1536(nullptr) : BN_get_rfc3526_prime_2048(nullptr);
        EXPECT_EQ(BN_cmp(p, reference), 0) << id;
        BIGNUM* g = BN_new();
        BN_set_word(g, 2);

        Bytes keyA = randomBytes(rng, static_cast<size_t>(group->privateKeyLength));
        Bytes keyB = randomBytes(rng, static_cast<size_t>(group->privateKeyLength));
        keyA[0] = 0; // a leading zero byte must not change the result
        RtmfpDiffieHellman a, b;
        for (auto [dh, key] : {std::pair{&a, &keyA}, std::pair{&b, &keyB}}) {
            dh->setGenerator(2);
            dh->setPrime(group->prime, static_cast<uint32_t>(group->primeLength));
            dh->setPrivateKey(key->data(), static_cast<uint32_t>(key->size()));
        }
        uint32_t lengthA = 0, lengthB = 0;
        const uint8_t* publicA = a.publicKey(&lengthA);
        const uint8_t* publicB = b.publicKey(&lengthB);
        ASSERT_TRUE(publicA && publicB);

        BIGNUM* x = BN_bin2bn(keyA.data(), static_cast<int>(keyA.size()), nullptr);
        BIGNUM* y = BN_new();
        BN_mod_exp(y, g, x, p, ctx);
        EXPECT_EQ(Bytes(publicA, publicA + lengthA), bnBytes(y)) << id;

        ASSERT_TRUE(a.computeSharedSecret(publicB, lengthB));
        ASSERT_TRUE(b.computeSharedSecret(publicA, lengthA));
        uint32_t secretLength = 0;
        const uint8_t* secretA = a.sharedSecret(&secretLength);
        BIGNUM* peer = BN_bin2bn(publicB, static_cast<int>(lengthB), nullptr);
        BN_mod_exp(y, peer, x, p, ctx);
        EXPECT_EQ(Bytes(secretA, secretA + secretLength), bnBytes(y)) << id;
        uint32_t otherLength = 0;
        const uint8_t* secretB = b.sharedSecret(&otherLength);
        EXPECT_EQ(Bytes(secretA, secretA + secretLength), Bytes(secretB, secretB + otherLength));

        // Peer values the agreement refuses: 1, p - 1 and one with too few zero bits.
        Bytes one{1};
        Bytes pMinusOne(group->prime, group->prime + group->primeLength);
        pMinusOne.back() -= 1;
        Bytes allOnes(25, 0xFF); // 2^200 - 1
        for (const Bytes& bad : {one, pMinusOne, allOnes})
            EXPECT_FALSE(a.computeSharedSecret(bad.data(), static_cast<uint32_t>(bad.size())));
        EXPECT_EQ(a.sharedSecret(nullptr), nullptr);

        for (BIGNUM* n : {p, reference, g, x, y, peer})
            BN_free(n);
    }
    BN_CTX_free(ctx);

    RtmfpDiffieHellman unset;
    unset.setGenerator(2);
    EXPECT_EQ(unset.publicKey(nullptr), nullptr);
    EXPECT_FALSE(unset.setGenerator(1));
}

TEST(RtmfpBigIntTest, StatusCodesAndFermat)
{
    RtmfpBigInt a, b, r, x;
    bigIntInit(&a, &b, &r, &x, nullptr);
    bigIntSetInt(&a, 3);
    bigIntSetInt(&b, 5);
    EXPECT_EQ(bigIntSubAbs(&r, &a, &b), BigIntNegativeResult);
    RtmfpBigInt zero;
    bigIntInit(&zero, nullptr);
    bigIntSetInt(&zero, 0);
    EXPECT_EQ(bigIntMod(&r, &a, &zero), BigIntDivisionByZero);
    bigIntSetInt(&x, 77);
    RtmfpBigInt even;
    bigIntInit(&even, nullptr);
    bigIntSetInt(&even, 10);
    EXPECT_EQ(bigIntExpMod(&x, &a, &b, &even), BigIntBadInput);
    EXPECT_EQ(x.limbs[0], 77u);

    const uint8_t twoBytes[] = {0x01, 0x02};
    bigIntReadBinary(&a, twoBytes, 2);
    size_t length = 0;
    EXPECT_EQ(bigIntWriteBinary(&a, nullptr, &length), BigIntBufferTooSmall);
    EXPECT_EQ(length, 2u);
    uint8_t four[4];
    length = 4;
    EXPECT_EQ(bigIntWriteBinary(&a, four, &length), BigIntOk);
    EXPECT_EQ(Bytes(four, four + 4), (Bytes{0, 0, 1, 2}));
    const uint8_t padded[] = {0, 0, 5};
    bigIntReadBinary(&a, padded, 3);
    bigIntSetInt(&b, 5);
    EXPECT_EQ(bigIntCompare(&a, &b), 0);

    const RtmfpDhGroup* group = rtmfpFindDhGroup(2);
    RtmfpBigInt p, e, two;
    bigIntInit(&p, &e, &two, nullptr);
    bigIntReadBinary(&p, group->prime, static_cast<size_t>(group->primeLength));
    bigIntSetInt(&two, 2);
    bigIntSetInt(&e, 1);
    ASSERT_EQ(bigIntExpMod(&x, &two, &e, &p), BigIntOk);
    EXPECT_EQ(bigIntCompare(&x, &two), 0);
    RtmfpBigInt one;
    bigIntInit(&one, nullptr);
    bigIntSetInt(&one, 1);
    bigIntSub(&e, &p, &one);
    ASSERT_EQ(bigIntExpMod(&x, &two, &e, &p), BigIntOk);
    EXPECT_EQ(bigIntCompare(&x, &one), 0);
    bigIntFree(&a, &b, &r, &x, &zero, &even, &p, &e, &two, &one, nullptr);
}

TEST(RtmfpRandomTest, SourcesFillAndReportFailures)
{
    RtmfpRandomSource source;
    uint8_t bytes[64] = {};
    EXPECT_TRUE(source.randomBytes(bytes, sizeof bytes));
    SystemRandomSource* system = createSystemRandomSource();
    EXPECT_EQ(system->fill(nullptr, 4), SystemRandomSource::NullBuffer);
    EXPECT_EQ(system->fill(bytes, 4), SystemRandomSource::Filled);
    platform::sec::setRandomCopyBytesFailsForTesting(true);
    EXPECT_EQ(system->fill(bytes, 4), SystemRandomSource::SystemFailure);
    platform::sec::setRandomCopyBytesFailsForTesting(false);
    system->release();
}
