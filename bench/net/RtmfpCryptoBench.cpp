// The transport's packet cryptography and key agreement against libcrypto in one run.
// libcrypto runs without AES-NI (the path to compare our table AES with) unless RTMFP_BENCH_AESNI=1
// is set, which reports its AES-NI figures instead. libcrypto reads its CPU mask when it is
// loaded, so the benchmark starts itself again with the mask in its environment.
#include "net/rtmfp/RtmfpAesCipher.h"
#include "net/rtmfp/RtmfpBigInt.h"
#include "net/rtmfp/RtmfpDiffieHellman.h"
#include "net/rtmfp/RtmfpSha256.h"

#include <benchmark/benchmark.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/core_names.h>
#include <openssl/params.h>

#include <cstdlib>
#include <unistd.h>
#include <random>
#include <vector>

namespace {

constexpr size_t kPacket = 1200; // 75 blocks
std::vector<uint8_t> packet(kPacket, 0x5A);
const uint8_t key[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

void OurAesCbc(benchmark::State& state)
{
    net::RtmfpAesCipher aes;
    aes.setKey(key, 0, false);
    std::vector<uint8_t> out(kPacket);
    uint8_t iv[16] = {};
    for (auto _ : state) {
        aes.cbcEncrypt(iv, packet.data(), kPacket / 16, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kPacket);
}
BENCHMARK(OurAesCbc);

void EvpAesCbc(benchmark::State& state)
{
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    uint8_t iv[16] = {};
    EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key, iv);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    std::vector<uint8_t> out(kPacket + 16);
    int n = 0;
    for (auto _ : state) {
        EVP_EncryptUpdate(ctx, out.data(), &n, packet.data(), int(kPacket));
        benchmark::DoNotOptimize(out.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    state.SetBytesProcessed(int64_t(state.iterations()) * kPacket);
}
BENCHMARK(EvpAesCbc);

void OurSha256(benchmark::State& state)
{
    uint8_t digest[32];
    for (auto _ : state) {
        net::sha256(packet.data(), kPacket, digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kPacket);
}
BENCHMARK(OurSha256);

void EvpSha256(benchmark::State& state)
{
    uint8_t digest[32];
    unsigned size = 0;
    for (auto _ : state) {
        EVP_Digest(packet.data(), kPacket, digest, &size, EVP_sha256(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kPacket);
}
BENCHMARK(EvpSha256);

void OurHmacPerPacket(benchmark::State& state)
{
    net::RtmfpHmacSha256 hmac;
    hmac.setKey(key, 32);
    uint8_t mac[32];
    for (auto _ : state) {
        hmac.restart();
        hmac.update(packet.data(), kPacket);
        hmac.final(mac);
        benchmark::DoNotOptimize(mac);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kPacket);
}
BENCHMARK(OurHmacPerPacket);

void EvpHmacPerPacket(benchmark::State& state)
{
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
    char digestName[] = "SHA256";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("digest", digestName, 0), OSSL_PARAM_construct_end()};
    EVP_MAC_init(ctx, key, 32, params);
    uint8_t out[32];
    size_t size = 0;
    for (auto _ : state) {
        EVP_MAC_init(ctx, nullptr, 0, nullptr); // the same key again, as ours restarts
        EVP_MAC_update(ctx, packet.data(), kPacket);
        EVP_MAC_final(ctx, out, &size, sizeof out);
        benchmark::DoNotOptimize(out);
    }
    EVP_MAC_CTX_free(ctx);
    EVP_MAC_free(mac);
    state.SetBytesProcessed(int64_t(state.iterations()) * kPacket);
}
BENCHMARK(EvpHmacPerPacket);

std::vector<uint8_t> secretExponent(size_t bytes)
{
    std::mt19937 rng(3);
    std::vector<uint8_t> e(bytes);
    for (auto& b : e)
        b = static_cast<uint8_t>(rng());
    return e;
}

// A full-width secret exponent modulo the 1024- (group 2) or 2048-bit (group 14) prime.
void OurModExp(benchmark::State& state)
{
    const net::RtmfpDhGroup* group = net::rtmfpFindDhGroup(int(state.range(0)));
    std::vector<uint8_t> e = secretExponent(size_t(group->primeLength));
    net::RtmfpBigInt base, exponent, modulus, result;
    net::bigIntInit(&base, &exponent, &modulus, &result, nullptr);
    net::bigIntSetInt(&base, 2);
    net::bigIntReadBinary(&exponent, e.data(), e.size());
    net::bigIntReadBinary(&modulus, group->prime, size_t(group->primeLength));
    for (auto _ : state)
        net::bigIntExpMod(&result, &base, &exponent, &modulus);
    net::bigIntFree(&base, &exponent, &modulus, &result, nullptr);
}
BENCHMARK(OurModExp)->Arg(2)->Arg(14)->Unit(benchmark::kMicrosecond);

void BnModExpConstantTime(benchmark::State& state)
{
    const net::RtmfpDhGroup* group = net::rtmfpFindDhGroup(int(state.range(0)));
    std::vector<uint8_t> e = secretExponent(size_t(group->primeLength));
    BN_CTX* ctx = BN_CTX_new();
    BIGNUM* base = BN_new();
    BN_set_word(base, 2);
    BIGNUM* exponent = BN_bin2bn(e.data(), int(e.size()), nullptr);
    BIGNUM* modulus = BN_bin2bn(group->prime, group->primeLength, nullptr);
    BIGNUM* result = BN_new();
    for (auto _ : state)
        BN_mod_exp_mont_consttime(result, base, exponent, modulus, ctx, nullptr);
    for (BIGNUM* n : {base, exponent, modulus, result})
        BN_free(n);
    BN_CTX_free(ctx);
}
BENCHMARK(BnModExpConstantTime)->Arg(2)->Arg(14)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("RTMFP_BENCH_AESNI") && !std::getenv("OPENSSL_ia32cap")) {
        setenv("OPENSSL_ia32cap", "~0x200000200000000", 1);
        execv("/proc/self/exe", argv);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
