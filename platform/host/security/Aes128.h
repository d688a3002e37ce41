#pragma once

#include <cstddef>

struct evp_cipher_ctx_st;

namespace platform::sec {

// AES-128 (FIPS-197) in the encryption direction only, as counter modes and CBC-MACs use it:
// whole blocks independently (ECB), or the last block of a CBC chain. Calls fail only when no key
// is set or the cipher library refuses.
class Aes128 {
public:
    static constexpr size_t blockSize = 16;
    static constexpr size_t keySize = 16;

    Aes128();
    ~Aes128();
    Aes128(const Aes128&) = delete;
    Aes128& operator=(const Aes128&) = delete;

    bool setKey(const unsigned char* key);
    bool hasKey() const { return keyed_; }

    // out may equal in.
    bool encryptBlocks(const unsigned char* in, unsigned char* out, size_t blockCount);
    // The last ciphertext block of CBC over blockCount blocks starting from iv.
    bool cbcLastBlock(const unsigned char* iv, const unsigned char* in, size_t blockCount, unsigned char* last);

private:
    evp_cipher_ctx_st* blocks_ = nullptr;
    evp_cipher_ctx_st* chain_ = nullptr;
    bool keyed_ = false;
};

// Overwrites secret bytes in a way the compiler cannot drop.
void cleanse(void* bytes, size_t count);

} // namespace platform::sec
