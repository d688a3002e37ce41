#pragma once

#include "platform/host/security/Keychain.h"

#include <array>
#include <memory>
#include <mutex>
#include <string>

namespace platform::sec {

using KeychainKey = std::array<uint8_t, 32>;

// Where the items file's key lives. create asks for a fresh key when none exists yet; without it
// a missing key is errSecNotAvailable.
class KeychainKeySource
{
public:
    virtual ~KeychainKeySource() = default;
    virtual OSStatus load(bool create, KeychainKey& key) = 0;
};

// A key of 32 random bytes in a file of its own, made with O_EXCL and mode 0600.
class KeyFileSource final : public KeychainKeySource
{
public:
    explicit KeyFileSource(std::string path) : path_(std::move(path)) {}
    OSStatus load(bool create, KeychainKey& key) override;

private:
    std::string path_;
};

// Generic-password items in one file: each item is sealed with AES-256-GCM under a fresh 96-bit
// nonce, its class and label authenticated beside it, its group, account and value inside. Every
// change rewrites the file beside it and renames it into place, under a lock that other processes
// on the same container honour. A record that does not authenticate fails every call: the store
// never answers with bytes it cannot vouch for, and never seals a fresh key over items it cannot
// open. Protects like the file's permissions, not like a device's secure enclave.
class FileKeychain final : public Keychain
{
public:
    FileKeychain(std::string itemsPath, std::unique_ptr<KeychainKeySource> keys);
    ~FileKeychain() override;

    OSStatus add(const SecItemAttributes& attributes) override;
    OSStatus copyMatching(const SecItemAttributes& query, std::vector<uint8_t>* result) override;
    OSStatus update(const SecItemAttributes& query, const SecItemAttributes& changes) override;
    OSStatus remove(const SecItemAttributes& query) override;

    const std::string& itemsPath() const { return itemsPath_; }

    // The file's layout, for its readers in tests and tools: "RMKC", version 1, then records of
    // class (1 byte), label length (2, little-endian), label, nonce (12), sealed length (4), the
    // sealed bytes and the tag (16). The authenticated data is the record's class, label length
    // and label; the sealed bytes open to accessibility (1), group length (2), group, account
    // length (2), account and the value.
    static constexpr char kMagic[4] = {'R', 'M', 'K', 'C'};
    static constexpr uint8_t kVersion = 1;

private:
    struct Store;
    enum class Access { read, write };

    template <typename Step>
    OSStatus withStore(Access access, Step step);

    std::string itemsPath_;
    std::string folder_;
    std::unique_ptr<KeychainKeySource> keys_;
    std::mutex mutex_;
};

} // namespace platform::sec
