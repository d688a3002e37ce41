#include "storage/sql/PageCodec.h"

#include <pthread.h>

#include <cstring>
#include <mutex>
#include <new>

#include "platform/host/security/RandomCopyBytes.h"

namespace storage::sql {

namespace {

constexpr uint32_t blockSize = 16;
constexpr uint32_t nonceSize = 16;

// Page 1 keeps the page size, format versions, reserve and payload fractions in clear, so that the
// engine learns the page layout before it can decrypt.
constexpr uint32_t clearHeaderStart = 16;
constexpr uint32_t clearHeaderEnd = 24;

// out = a ^ b over length bytes, eight at a time.
void exclusiveOr(uint8_t* out, const uint8_t* a, const uint8_t* b, size_t length)
{
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        x ^= y;
        std::memcpy(out + i, &x, 8);
    }
    for (; i < length; ++i)
        out[i] = a[i] ^ b[i];
}

class NoncePool;
NoncePool& noncePool();

// Nonces come from the kernel's generator, fetched a page of them at a time: one system call per
// page write would cost as much as encrypting it. A forked child drops what it inherited, so two
// processes never write with the same nonces.
class NoncePool {
public:
    NoncePool()
    {
        pthread_atfork([] { noncePool().mutex_.lock(); }, [] { noncePool().mutex_.unlock(); },
                       [] {
                           noncePool().next_ = sizeof pool_;
                           noncePool().mutex_.unlock();
                       });
    }

    bool take(uint8_t* nonce)
    {
        std::lock_guard lock(mutex_);
        if (next_ == sizeof pool_) {
            if (platform::sec::SecRandomCopyBytes(platform::sec::kSecRandomDefault, sizeof pool_, pool_) != platform::sec::errSecSuccess)
                return false;
            next_ = 0;
        }
        std::memcpy(nonce, pool_ + next_, nonceSize);
        next_ += nonceSize;
        return true;
    }

private:
    std::mutex mutex_;
    uint8_t pool_[4096];
    size_t next_ = sizeof pool_;
};

NoncePool& noncePool()
{
    static NoncePool* pool = new NoncePool;
    return *pool;
}

} // namespace

CodecKey::~CodecKey() { platform::sec::cleanse(keyBytes, sizeof keyBytes); }

bool CodecKey::schedule(const void* key, int keyLength)
{
    platform::sec::cleanse(keyBytes, sizeof keyBytes);
    if (!key || keyLength <= 0) {
        noKey = true;
        length = 0;
        return true;
    }
    noKey = false;
    length = uint8_t(keyLength < 16 ? keyLength : 16);
    auto* given = static_cast<const uint8_t*>(key);
    for (int i = 0; i < 16; ++i)
        keyBytes[i] = given[i % length];
    return cipher.setKey(keyBytes);
}

bool CodecKey::copyFrom(const CodecKey& other)
{
    if (&other == this)
        return true;
    length = other.length;
    noKey = other.noKey;
    std::memcpy(keyBytes, other.keyBytes, sizeof keyBytes);
    return noKey || cipher.setKey(keyBytes);
}

bool CodecKey::sameAs(const CodecKey& other) const
{
    if (noKey || other.noKey)
        return noKey == other.noKey;
    return std::memcmp(keyBytes, other.keyBytes, sizeof keyBytes) == 0;
}

bool PageGeometry::hasCodecRoom() const
{
    return pageSize && reserve() >= PageCodec::codecRoom && usableSize % blockSize == 0;
}

std::optional<PageGeometry> PageGeometry::fromHeader(const uint8_t* header, size_t length)
{
    if (length < clearHeaderEnd)
        return std::nullopt;
    uint32_t pageSize = uint32_t(header[16]) << 8 | header[17];
    if (pageSize == 1)
        pageSize = 65536;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)))
        return std::nullopt;
    uint32_t reserve = header[20];
    // The engine's own lower bound on the usable size.
    if (pageSize - reserve < 480)
        return std::nullopt;
    return PageGeometry{pageSize, pageSize - reserve};
}

bool PageCodec::setKeys(const void* key, int keyLength)
{
    return writeKey_.schedule(key, keyLength) && readKey_.copyFrom(writeKey_);
}

bool PageCodec::setWriteKey(const void* key, int keyLength) { return writeKey_.schedule(key, keyLength); }

bool PageCodec::restoreWriteKey() { return writeKey_.copyFrom(readKey_); }

bool PageCodec::commitWriteKey() { return readKey_.copyFrom(writeKey_); }

bool PageCodec::prepare()
{
    if (failed_)
        return false;
    uint32_t needed = geometry_.pageSize + 4;
    if (bufferSize_ >= needed)
        return true;
    buffers_.reset(new (std::nothrow) uint8_t[2 * size_t(needed)]);
    if (!buffers_) {
        failed_ = true;
        bufferSize_ = 0;
        return false;
    }
    bufferSize_ = needed;
    keystream_ = buffers_.get();
    output_ = keystream_ + needed;
    return true;
}

bool PageCodec::computeKeystream(const CodecKey& key, const uint8_t* nonce)
{
    // Counter block i is the nonce with bytes 4-5, little-endian, advanced by i.
    uint32_t blocks = (geometry_.usableSize + nonceSize) / blockSize;
    uint32_t counter = uint32_t(nonce[4]) | uint32_t(nonce[5]) << 8;
    for (uint32_t i = 0; i < blocks; ++i) {
        uint8_t* block = keystream_ + i * blockSize;
        std::memcpy(block, nonce, nonceSize);
        uint32_t value = (counter + i) & 0xffff;
        block[4] = uint8_t(value);
        block[5] = uint8_t(value >> 8);
    }
    return key.cipher.encryptBlocks(keystream_, keystream_, blocks);
}

const uint8_t* PageCodec::encode(const uint8_t* page, uint32_t pageNumber, int op)
{
    if (failed_)
        return nullptr;
    const CodecKey& key = keyFor(op);
    if (key.noKey) {
        passThrough_ = true;
        return page;
    }
    passThrough_ = false;
    if (!geometry_.hasCodecRoom() || !prepare())
        return nullptr;
    uint32_t usable = geometry_.usableSize;
    uint32_t pageSize = geometry_.pageSize;
    uint8_t* nonce = output_ + usable + blockSize;
    if (!noncePool().take(nonce))
        return nullptr;
    if (!computeKeystream(key, nonce))
        return nullptr;
    uint8_t mac[blockSize];
    // The chain starts from E(nonce), the keystream's first block.
    if (!key.cipher.cbcLastBlock(keystream_, page, usable / blockSize, mac))
        return nullptr;
    exclusiveOr(output_, page, keystream_, usable);
    exclusiveOr(output_ + usable, mac, keystream_ + usable, blockSize);
    std::memcpy(output_ + usable + blockSize + nonceSize, page + usable + blockSize + nonceSize,
                pageSize - usable - blockSize - nonceSize);
    if (pageNumber == 1)
        std::memcpy(output_ + clearHeaderStart, page + clearHeaderStart, clearHeaderEnd - clearHeaderStart);
    return output_;
}

void PageCodec::applyKeystream(uint8_t* page, uint32_t pageNumber)
{
    exclusiveOr(page, page, keystream_, geometry_.usableSize + blockSize);
    if (pageNumber == 1) {
        for (uint32_t i = clearHeaderStart; i < clearHeaderEnd; ++i)
            page[i] ^= keystream_[i];
    }
}

bool PageCodec::decodeWith(const CodecKey& key, uint8_t* page, uint32_t pageNumber)
{
    uint32_t usable = geometry_.usableSize;
    if (!computeKeystream(key, page + usable + blockSize))
        return false;
    applyKeystream(page, pageNumber);
    uint8_t mac[blockSize];
    if (!key.cipher.cbcLastBlock(keystream_, page, usable / blockSize, mac))
        return false;
    return std::memcmp(mac, page + usable, blockSize) == 0;
}

bool PageCodec::decode(uint8_t* page, uint32_t pageNumber, int op)
{
    if (failed_)
        return false;
    const CodecKey& key = keyFor(op);
    // While a re-key runs, a page may already be under the new key.
    const CodecKey* other = (op & 1) && !writeKey_.sameAs(readKey_) && !writeKey_.noKey ? &writeKey_ : nullptr;
    if (key.noKey && !other) {
        passThrough_ = true;
        return true;
    }
    passThrough_ = false;
    uint32_t pageSize = geometry_.pageSize;
    if (!geometry_.hasCodecRoom()) {
        std::memset(page, 0, pageSize);
        return true;
    }
    if (!prepare())
        return false;
    if (other)
        std::memcpy(output_, page, pageSize);
    if (!key.noKey && decodeWith(key, page, pageNumber))
        return true;
    if (other) {
        std::memcpy(page, output_, pageSize);
        if (decodeWith(*other, page, pageNumber))
            return true;
        if (key.noKey) {
            std::memcpy(page, output_, pageSize);
            return true;
        }
    }
    std::memset(page, 0, pageSize);
    return true;
}

} // namespace storage::sql
