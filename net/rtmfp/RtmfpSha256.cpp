#include "net/rtmfp/RtmfpSha256.h"

#include "net/rtmfp/RtmfpMemory.h"
#include "net/rtmfp/RtmfpProcessorCrypto.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace net {

namespace {

constexpr uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5, 0xd807aa98,
    0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786,
    0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8,
    0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13,
    0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819,
    0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a,
    0x5b9cca4f, 0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
    0xc67178f2};

constexpr uint32_t kInitialHash[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                      0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

inline uint32_t rotr(uint32_t x, int n) { return x >> n | x << (32 - n); }

} // namespace

RtmfpSha256::~RtmfpSha256() { rtmfpWipe(block_, sizeof block_); }

void RtmfpSha256::reset()
{
    std::memcpy(hash_, kInitialHash, sizeof hash_);
    lengthLow_ = lengthHigh_ = 0;
    index_ = 0;
    std::memset(block_, 0, sizeof block_);
    computed_ = corrupted_ = false;
}

namespace {

void compressPortable(uint32_t* hash, const uint8_t* data, size_t blocks)
{
    for (; blocks; --blocks, data += 64) {
        uint32_t w[64];
        for (int i = 0; i < 16; ++i)
            w[i] = uint32_t(data[4 * i]) << 24 | uint32_t(data[4 * i + 1]) << 16 | uint32_t(data[4 * i + 2]) << 8 |
                   data[4 * i + 3];
        for (int i = 16; i < 64; ++i) {
            uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = hash[0], b = hash[1], c = hash[2], d = hash[3], e = hash[4], f = hash[5], g = hash[6],
                 h = hash[7];
        for (int i = 0; i < 64; ++i) {
            uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRoundConstants[i] + w[i];
            uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            h = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
        }
        hash[0] += a, hash[1] += b, hash[2] += c, hash[3] += d;
        hash[4] += e, hash[5] += f, hash[6] += g, hash[7] += h;
    }
}

#if defined(__x86_64__)
// The processor's SHA-256 rounds: the state is kept as the ABEF and CDGH halves those
// instructions take, the message schedule four words at a time.
__attribute__((target("sha,sse4.1"))) void compressWithShaInstructions(uint32_t* hash, const uint8_t* data,
                                                                        size_t blocks)
{
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i dcba = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(hash)), 0xB1);
    __m128i efgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(hash + 4)), 0x1B);
    __m128i abef = _mm_alignr_epi8(dcba, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, dcba, 0xF0);
    for (; blocks; --blocks, data += 64) {
        const __m128i savedAbef = abef;
        const __m128i savedCdgh = cdgh;
        __m128i w[4];
#pragma GCC unroll 16
        for (int group = 0; group < 16; ++group) {
            __m128i& words = w[group & 3];
            if (group < 4) {
                words = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * group)), byteSwap);
            } else {
                __m128i sum = _mm_add_epi32(_mm_sha256msg1_epu32(words, w[(group + 1) & 3]),
                                            _mm_alignr_epi8(w[(group + 3) & 3], w[(group + 2) & 3], 4));
                words = _mm_sha256msg2_epu32(sum, w[(group + 3) & 3]);
            }
            __m128i message = _mm_add_epi32(words, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRoundConstants + 4 * group)));
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(message, 0x0E));
        }
        abef = _mm_add_epi32(abef, savedAbef);
        cdgh = _mm_add_epi32(cdgh, savedCdgh);
    }
    __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(hash), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(hash + 4), _mm_alignr_epi8(dchg, feba, 8));
}

void compressBlocks(uint32_t* hash, const uint8_t* data, size_t blocks)
{
    if (rtmfpHasShaInstructions())
        compressWithShaInstructions(hash, data, blocks);
    else
        compressPortable(hash, data, blocks);
}
#else
void compressBlocks(uint32_t* hash, const uint8_t* data, size_t blocks) { compressPortable(hash, data, blocks); }
#endif

} // namespace

void RtmfpSha256::compress()
{
    compressBlocks(hash_, block_, 1);
    index_ = 0;
}

bool RtmfpSha256::update(const void* bytes, size_t count)
{
    if (!count)
        return true;
    if (!bytes)
        return false;
    if (computed_)
        corrupted_ = true;
    if (corrupted_)
        return false;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    while (count) {
        if (index_ == 0 && count >= 64) {
            // Whole blocks go straight from the caller's bytes.
            size_t blocks = count / 64;
            compressBlocks(hash_, p, blocks);
            uint64_t bits = (uint64_t(lengthHigh_) << 32 | lengthLow_) + 512 * uint64_t(blocks);
            lengthLow_ = static_cast<uint32_t>(bits);
            lengthHigh_ = static_cast<uint32_t>(bits >> 32);
            p += 64 * blocks;
            count -= 64 * blocks;
            continue;
        }
        size_t room = 64 - static_cast<size_t>(index_);
        size_t take = count < room ? count : room;
        std::memcpy(block_ + index_, p, take);
        index_ += static_cast<int32_t>(take);
        uint64_t bits = (uint64_t(lengthHigh_) << 32 | lengthLow_) + 8 * uint64_t(take);
        lengthLow_ = static_cast<uint32_t>(bits);
        lengthHigh_ = static_cast<uint32_t>(bits >> 32);
        p += take;
        count -= take;
        if (index_ == 64)
            compress();
    }
    return true;
}

bool RtmfpSha256::digest(uint8_t out[DigestBytes])
{
    if (!out || corrupted_)
        return false;
    if (!computed_) {
        block_[index_++] = 0x80;
        if (index_ > 56) {
            std::memset(block_ + index_, 0, 64 - static_cast<size_t>(index_));
            compress();
        }
        std::memset(block_ + index_, 0, 56 - static_cast<size_t>(index_));
        for (int i = 0; i < 4; ++i) {
            block_[56 + i] = static_cast<uint8_t>(lengthHigh_ >> (24 - 8 * i));
            block_[60 + i] = static_cast<uint8_t>(lengthLow_ >> (24 - 8 * i));
        }
        compress();
        std::memset(block_, 0, sizeof block_);
        lengthLow_ = lengthHigh_ = 0;
        computed_ = true;
    }
    for (int i = 0; i < 8; ++i) {
        out[4 * i] = static_cast<uint8_t>(hash_[i] >> 24);
        out[4 * i + 1] = static_cast<uint8_t>(hash_[i] >> 16);
        out[4 * i + 2] = static_cast<uint8_t>(hash_[i] >> 8);
        out[4 * i + 3] = static_cast<uint8_t>(hash_[i]);
    }
    return true;
}

bool RtmfpSha256::copyFrom(const RtmfpSha256* other)
{
    if (!other || other->corrupted_)
        return false;
    std::memcpy(hash_, other->hash_, sizeof hash_);
    lengthLow_ = other->lengthLow_;
    lengthHigh_ = other->lengthHigh_;
    index_ = other->index_;
    std::memcpy(block_, other->block_, sizeof block_);
    computed_ = other->computed_;
    corrupted_ = other->corrupted_;
    return true;
}

bool sha256(const void* bytes, size_t count, uint8_t out[RtmfpSha256::DigestBytes])
{
    RtmfpSha256 context;
    return context.update(bytes, count) && context.digest(out);
}

bool RtmfpHmacSha256::setKey(const void* key, size_t length)
{
    if (!key && length)
        return false;
    uint8_t padded[64] = {};
    if (length > 64) {
        if (!sha256(key, length, padded))
            return false;
    } else if (length) {
        std::memcpy(padded, key, length);
    }
    uint8_t pad[64];
    for (int i = 0; i < 64; ++i)
        pad[i] = padded[i] ^ 0x36;
    inner_.reset();
    bool ok = inner_.update(pad, 64);
    for (int i = 0; i < 64; ++i)
        pad[i] = padded[i] ^ 0x5C;
    outer_.reset();
    ok = ok && outer_.update(pad, 64) && working_.copyFrom(&inner_);
    rtmfpWipe(padded, sizeof padded);
    rtmfpWipe(pad, sizeof pad);
    return ok;
}

bool RtmfpHmacSha256::final(uint8_t out[RtmfpSha256::DigestBytes])
{
    uint8_t innerDigest[RtmfpSha256::DigestBytes];
    RtmfpSha256 finishing;
    bool ok = working_.digest(innerDigest) && finishing.copyFrom(&outer_) &&
              finishing.update(innerDigest, sizeof innerDigest) && finishing.digest(out);
    rtmfpWipe(innerDigest, sizeof innerDigest);
    return ok;
}

bool hmacSha256(const void* key, size_t keyLength, const void* data, size_t dataLength,
                uint8_t out[RtmfpSha256::DigestBytes])
{
    RtmfpHmacSha256 hmac;
    return hmac.setKey(key, keyLength) && hmac.update(data, dataLength) && hmac.final(out);
}

} // namespace net
