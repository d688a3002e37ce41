#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/host/security/Aes128.h"

namespace storage::sql {

// One key of a codec: the bytes as given, repeated to 16, and their AES-128 schedule.
struct CodecKey {
    uint8_t length = 0;
    bool noKey = true;
    uint8_t keyBytes[16] = {};
    // The cipher's context changes with every use, also of a key that does not.
    mutable platform::sec::Aes128 cipher;

    CodecKey() = default;
    CodecKey(const CodecKey&) = delete;
    CodecKey& operator=(const CodecKey&) = delete;
    ~CodecKey();

    // A short key repeats and bytes past the 16th are ignored; no bytes mean no key.
    bool schedule(const void* key, int keyLength);
    bool copyFrom(const CodecKey& other);
    bool sameAs(const CodecKey& other) const;
};

// Page size and usable size of a database file, from header bytes 16-23 (which an encrypted file
// keeps in clear).
struct PageGeometry {
    uint32_t pageSize = 0;
    uint32_t usableSize = 0;

    uint32_t reserve() const { return pageSize - usableSize; }
    // Room for the codec's MAC and nonce in every page.
    bool hasCodecRoom() const;
    static std::optional<PageGeometry> fromHeader(const uint8_t* header, size_t length);
};

// Encrypts and authenticates database pages one at a time: counter-mode keystream from the page's
// nonce, a CBC-MAC of the plaintext, and both kept in the page's reserved bytes.
class PageCodec {
public:
    // Operation codes: even ones use the write key, odd ones the read key; the bit of 4 marks a
    // page on its way to the file.
    static constexpr int readPage = 3;
    static constexpr int writeDatabasePage = 6;
    static constexpr int writeJournalPage = 7;
    static constexpr uint32_t codecRoom = 32;

    PageCodec() = default;
    PageCodec(const PageCodec&) = delete;
    PageCodec& operator=(const PageCodec&) = delete;

    bool setKeys(const void* key, int keyLength);
    bool setWriteKey(const void* key, int keyLength);
    bool restoreWriteKey();
    bool commitWriteKey();

    // Whether pages of this operation change at all.
    bool transforms(int op) const { return !keyFor(op).noKey; }
    bool anyKey() const { return !writeKey_.noKey || !readKey_.noKey; }
    bool failed() const { return failed_; }
    bool passThrough() const { return passThrough_; }

    void setGeometry(PageGeometry geometry) { geometry_ = geometry; }
    PageGeometry geometry() const { return geometry_; }

    // The page as it goes to the file: the page itself when it passes through, else the output
    // buffer; null when the buffers or the nonce cannot be had.
    const uint8_t* encode(const uint8_t* page, uint32_t pageNumber, int op);
    // Decrypts a page read from the file in place. A page whose MAC does not match is zeroed; false
    // only when the codec cannot work (buffers).
    bool decode(uint8_t* page, uint32_t pageNumber, int op);

private:
    const CodecKey& keyFor(int op) const { return (op == 0 || (op & 1)) ? readKey_ : writeKey_; }
    bool prepare();
    bool computeKeystream(const CodecKey& key, const uint8_t* nonce);
    bool decodeWith(const CodecKey& key, uint8_t* page, uint32_t pageNumber);
    void applyKeystream(uint8_t* page, uint32_t pageNumber);

    CodecKey writeKey_;
    CodecKey readKey_;
    PageGeometry geometry_;
    bool passThrough_ = false;
    bool failed_ = false;
    uint32_t bufferSize_ = 0;
    std::unique_ptr<uint8_t[]> buffers_;
    uint8_t* keystream_ = nullptr;
    uint8_t* output_ = nullptr;
};

} // namespace storage::sql
