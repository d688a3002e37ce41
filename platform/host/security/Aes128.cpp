#include "platform/host/security/Aes128.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>

namespace platform::sec {

Aes128::Aes128() : blocks_(EVP_CIPHER_CTX_new()), chain_(EVP_CIPHER_CTX_new()) {}

Aes128::~Aes128()
{
    // Freeing a context wipes its key schedule.
    EVP_CIPHER_CTX_free(blocks_);
    EVP_CIPHER_CTX_free(chain_);
}

bool Aes128::setKey(const unsigned char* key)
{
    keyed_ = false;
    if (!blocks_ || !chain_)
        return false;
    if (EVP_EncryptInit_ex(blocks_, EVP_aes_128_ecb(), nullptr, key, nullptr) != 1
        || EVP_EncryptInit_ex(chain_, EVP_aes_128_cbc(), nullptr, key, nullptr) != 1)
        return false;
    EVP_CIPHER_CTX_set_padding(blocks_, 0);
    EVP_CIPHER_CTX_set_padding(chain_, 0);
    keyed_ = true;
    return true;
}

bool Aes128::encryptBlocks(const unsigned char* in, unsigned char* out, size_t blockCount)
{
    if (!keyed_)
        return false;
    // EVP takes int lengths; pages are far below the limit, but chunk anyway.
    constexpr size_t chunkBlocks = 1 << 20;
    while (blockCount) {
        size_t blocks = blockCount < chunkBlocks ? blockCount : chunkBlocks;
        int written = 0;
        if (EVP_EncryptUpdate(blocks_, out, &written, in, int(blocks * blockSize)) != 1)
            return false;
        in += blocks * blockSize;
        out += blocks * blockSize;
        blockCount -= blocks;
    }
    return true;
}

bool Aes128::cbcLastBlock(const unsigned char* iv, const unsigned char* in, size_t blockCount, unsigned char* last)
{
    if (!keyed_)
        return false;
    if (EVP_EncryptInit_ex(chain_, nullptr, nullptr, nullptr, iv) != 1)
        return false;
    if (!blockCount) {
        std::memcpy(last, iv, blockSize);
        return true;
    }
    // The chain's output is thrown away but its last block; a small buffer carries it.
    constexpr size_t chunkBlocks = 256;
    unsigned char scratch[chunkBlocks * blockSize];
    size_t blocks = 0;
    while (blockCount) {
        blocks = blockCount < chunkBlocks ? blockCount : chunkBlocks;
        int written = 0;
        if (EVP_EncryptUpdate(chain_, scratch, &written, in, int(blocks * blockSize)) != 1)
            return false;
        in += blocks * blockSize;
        blockCount -= blocks;
    }
    std::memcpy(last, scratch + (blocks - 1) * blockSize, blockSize);
    return true;
}

void cleanse(void* bytes, size_t count) { OPENSSL_cleanse(bytes, count); }

} // namespace platform::sec
