#include "net/rtmfp/RtmfpAesCipher.h"

#include "net/rtmfp/RtmfpMemory.h"
#include "net/rtmfp/RtmfpProcessorCrypto.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace net {

namespace {

// The cipher's tables, computed once from the field arithmetic that defines them.
struct AesTables {
    uint8_t sbox[256];
    uint8_t inverseSbox[256];
    uint32_t encrypt[4][256];
    uint32_t decrypt[4][256];

    static uint8_t times(uint8_t a, uint8_t b)
    {
        uint8_t product = 0;
        while (b) {
            if (b & 1)
                product ^= a;
            a = static_cast<uint8_t>(a << 1 ^ (a & 0x80 ? 0x1B : 0));
            b >>= 1;
        }
        return product;
    }

    AesTables()
    {
        for (int x = 0; x < 256; ++x) {
            uint8_t inverse = 0;
            for (int y = 1; y < 256 && x; ++y) {
                if (times(static_cast<uint8_t>(x), static_cast<uint8_t>(y)) == 1) {
                    inverse = static_cast<uint8_t>(y);
                    break;
                }
            }
            uint8_t s = inverse;
            for (int i = 1; i < 5; ++i)
                s ^= static_cast<uint8_t>(inverse << i | inverse >> (8 - i));
            s ^= 0x63;
            sbox[x] = s;
            inverseSbox[s] = static_cast<uint8_t>(x);
        }
        for (int x = 0; x < 256; ++x) {
            uint8_t s = sbox[x];
            uint32_t e = uint32_t(times(s, 2)) << 24 | uint32_t(s) << 16 | uint32_t(s) << 8 | times(s, 3);
            uint8_t v = inverseSbox[x];
            uint32_t d = uint32_t(times(v, 14)) << 24 | uint32_t(times(v, 9)) << 16 | uint32_t(times(v, 13)) << 8 |
                         times(v, 11);
            for (int r = 0; r < 4; ++r) {
                encrypt[r][x] = e >> (8 * r) | e << ((32 - 8 * r) % 32);
                decrypt[r][x] = d >> (8 * r) | d << ((32 - 8 * r) % 32);
            }
        }
    }
};

const AesTables& tables()
{
    static const AesTables built;
    return built;
}

uint32_t load(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

void store(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

uint32_t subWord(const AesTables& t, uint32_t w)
{
    return uint32_t(t.sbox[w >> 24]) << 24 | uint32_t(t.sbox[w >> 16 & 255]) << 16 |
           uint32_t(t.sbox[w >> 8 & 255]) << 8 | t.sbox[w & 255];
}

// InvMixColumns of one word, for the equivalent inverse cipher's round keys.
uint32_t inverseMix(const AesTables& t, uint32_t w)
{
    return t.decrypt[0][t.sbox[w >> 24]] ^ t.decrypt[1][t.sbox[w >> 16 & 255]] ^ t.decrypt[2][t.sbox[w >> 8 & 255]] ^
           t.decrypt[3][t.sbox[w & 255]];
}

} // namespace

RtmfpAesCipher::~RtmfpAesCipher() { rtmfpWipe(schedule_, sizeof schedule_); }

bool RtmfpAesCipher::setKey(const uint8_t* key, unsigned sizeIndex, bool decrypt)
{
    flags_ = 0;
    rounds_ = 0;
    if (!key || sizeIndex > 2)
        return false;
    const AesTables& t = tables();
    int nk = 4 + 2 * static_cast<int>(sizeIndex);
    int rounds = nk + 6;
    int words = 4 * (rounds + 1);
    uint32_t rcon = 1;
    for (int i = 0; i < nk; ++i)
        schedule_[i] = load(key + 4 * i);
    for (int i = nk; i < words; ++i) {
        uint32_t temp = schedule_[i - 1];
        if (i % nk == 0) {
            temp = subWord(t, temp << 8 | temp >> 24) ^ (rcon << 24);
            rcon = AesTables::times(static_cast<uint8_t>(rcon), 2);
        } else if (nk > 6 && i % nk == 4) {
            temp = subWord(t, temp);
        }
        schedule_[i] = schedule_[i - nk] ^ temp;
    }
    if (decrypt) {
        // The equivalent inverse cipher: round keys reversed, inner ones through InvMixColumns.
        for (int i = 0, j = words - 4; i < j; i += 4, j -= 4) {
            for (int k = 0; k < 4; ++k) {
                uint32_t swap = schedule_[i + k];
                schedule_[i + k] = schedule_[j + k];
                schedule_[j + k] = swap;
            }
        }
        for (int i = 4; i < words - 4; ++i)
            schedule_[i] = inverseMix(t, schedule_[i]);
    }
    rounds_ = rounds;
    flags_ = static_cast<uint8_t>(KeySet | (decrypt ? 0 : Encrypting));
    return true;
}

namespace {

// One block through the rounds. The inverse cipher reads its columns in the other rotation
// (step 3 instead of 1) from the inverse tables and S-box; everything else is shared.
inline void cipherBlock(const uint32_t (&round)[4][256], const uint8_t (&lastBox)[256], int step,
                        const uint32_t* k, int rounds, const uint8_t* in, uint8_t* out)
{
    uint32_t s[4];
    for (int c = 0; c < 4; ++c)
        s[c] = load(in + 4 * c) ^ k[c];
    for (int r = 1; r < rounds; ++r) {
        k += 4;
        uint32_t next[4];
        for (int c = 0; c < 4; ++c)
            next[c] = round[0][s[c] >> 24] ^ round[1][s[(c + step) & 3] >> 16 & 255] ^
                      round[2][s[(c + 2 * step) & 3] >> 8 & 255] ^ round[3][s[(c + 3 * step) & 3] & 255] ^ k[c];
        for (int c = 0; c < 4; ++c)
            s[c] = next[c];
    }
    k += 4;
    for (int c = 0; c < 4; ++c)
        store(out + 4 * c,
              (uint32_t(lastBox[s[c] >> 24]) << 24 | uint32_t(lastBox[s[(c + step) & 3] >> 16 & 255]) << 16 |
               uint32_t(lastBox[s[(c + 2 * step) & 3] >> 8 & 255]) << 8 | lastBox[s[(c + 3 * step) & 3] & 255]) ^
                  k[c]);
}

#if defined(__x86_64__)
#define AES_INSTRUCTIONS __attribute__((target("aes,ssse3")))

// The round keys as the instructions take them: the schedule's big-endian words as bytes.
AES_INSTRUCTIONS void loadRoundKeys(const uint32_t* schedule, int rounds, __m128i* keys)
{
    const __m128i wordBytes = _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
    for (int r = 0; r <= rounds; ++r)
        keys[r] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(schedule + 4 * r)), wordBytes);
}

AES_INSTRUCTIONS inline __m128i load128(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
AES_INSTRUCTIONS inline void store128(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

AES_INSTRUCTIONS void cbcEncryptWithInstructions(const uint32_t* schedule, int rounds, uint8_t* chainingValue,
                                                 const uint8_t* input, size_t blocks, uint8_t* output)
{
    __m128i key[15];
    loadRoundKeys(schedule, rounds, key);
    __m128i state = load128(chainingValue);
    for (size_t b = 0; b < blocks; ++b) {
        state = _mm_xor_si128(_mm_xor_si128(state, load128(input + 16 * b)), key[0]);
        for (int r = 1; r < rounds; ++r)
            state = _mm_aesenc_si128(state, key[r]);
        state = _mm_aesenclast_si128(state, key[rounds]);
        store128(output + 16 * b, state);
    }
    store128(chainingValue, state);
    rtmfpWipe(key, sizeof key);
}

// Decryption has no chain through the cipher, so four blocks go through the rounds together.
AES_INSTRUCTIONS void cbcDecryptWithInstructions(const uint32_t* schedule, int rounds, uint8_t* chainingValue,
                                                 const uint8_t* input, size_t blocks, uint8_t* output)
{
    __m128i key[15];
    loadRoundKeys(schedule, rounds, key);
    __m128i previous = load128(chainingValue);
    size_t b = 0;
    for (; b + 4 <= blocks; b += 4) {
        __m128i cipher[4], state[4];
        for (int i = 0; i < 4; ++i) {
            cipher[i] = load128(input + 16 * (b + i));
            state[i] = _mm_xor_si128(cipher[i], key[0]);
        }
        for (int r = 1; r < rounds; ++r)
            for (int i = 0; i < 4; ++i)
                state[i] = _mm_aesdec_si128(state[i], key[r]);
        for (int i = 0; i < 4; ++i) {
            state[i] = _mm_aesdeclast_si128(state[i], key[rounds]);
            store128(output + 16 * (b + i), _mm_xor_si128(state[i], i ? cipher[i - 1] : previous));
        }
        previous = cipher[3];
    }
    for (; b < blocks; ++b) {
        __m128i cipher = load128(input + 16 * b);
        __m128i state = _mm_xor_si128(cipher, key[0]);
        for (int r = 1; r < rounds; ++r)
            state = _mm_aesdec_si128(state, key[r]);
        store128(output + 16 * b, _mm_xor_si128(_mm_aesdeclast_si128(state, key[rounds]), previous));
        previous = cipher;
    }
    store128(chainingValue, previous);
    rtmfpWipe(key, sizeof key);
}
#undef AES_INSTRUCTIONS
#endif

} // namespace

bool RtmfpAesCipher::encryptBlock(const uint8_t* in, uint8_t* out) const
{
    if (!readyFor(true) || !in || !out)
        return false;
    const AesTables& t = tables();
    cipherBlock(t.encrypt, t.sbox, 1, schedule_, rounds_, in, out);
    return true;
}

bool RtmfpAesCipher::decryptBlock(const uint8_t* in, uint8_t* out) const
{
    if (!readyFor(false) || !in || !out)
        return false;
    const AesTables& t = tables();
    cipherBlock(t.decrypt, t.inverseSbox, 3, schedule_, rounds_, in, out);
    return true;
}

bool RtmfpAesCipher::cbcEncrypt(uint8_t* chainingValue, const uint8_t* input, size_t blocks, uint8_t* output) const
{
    if (!readyFor(true) || !chainingValue || !input || !output)
        return false;
#if defined(__x86_64__)
    if (rtmfpHasAesInstructions()) {
        cbcEncryptWithInstructions(schedule_, rounds_, chainingValue, input, blocks, output);
        return true;
    }
#endif
    uint8_t block[16];
    for (size_t b = 0; b < blocks; ++b) {
        for (int i = 0; i < 16; ++i)
            block[i] = input[16 * b + i] ^ chainingValue[i];
        encryptBlock(block, output + 16 * b);
        std::memcpy(chainingValue, output + 16 * b, 16);
    }
    return true;
}

bool RtmfpAesCipher::cbcDecrypt(uint8_t* chainingValue, const uint8_t* input, size_t blocks, uint8_t* output) const
{
    if (!readyFor(false) || !chainingValue || !input || !output)
        return false;
#if defined(__x86_64__)
    if (rtmfpHasAesInstructions()) {
        cbcDecryptWithInstructions(schedule_, rounds_, chainingValue, input, blocks, output);
        return true;
    }
#endif
    uint8_t plain[16], cipher[16];
    for (size_t b = 0; b < blocks; ++b) {
        // Kept before the output is written, which may be the input itself.
        std::memcpy(cipher, input + 16 * b, 16);
        decryptBlock(cipher, plain);
        for (int i = 0; i < 16; ++i)
            output[16 * b + i] = plain[i] ^ chainingValue[i];
        std::memcpy(chainingValue, cipher, 16);
    }
    return true;
}

} // namespace net
