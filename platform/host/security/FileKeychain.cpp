#include "platform/host/security/FileKeychain.h"

#include "platform/host/security/Aes128.h"
#include "platform/host/security/RandomCopyBytes.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::sec {

namespace {

constexpr size_t kNonceBytes = 12;
constexpr size_t kTagBytes = 16;
constexpr size_t kHeaderBytes = sizeof FileKeychain::kMagic + 1;

// Closes on every path out.
struct Fd
{
    int fd = -1;
    explicit Fd(int value) : fd(value) {}
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// Wipes the plaintext it holds when it goes.
struct SecretBytes
{
    std::vector<uint8_t> bytes;
    ~SecretBytes() { cleanse(bytes.data(), bytes.size()); }
};

bool readAll(int fd, std::vector<uint8_t>& out)
{
    struct stat info;
    if (fstat(fd, &info) != 0)
        return false;
    out.resize(size_t(info.st_size));
    size_t done = 0;
    while (done < out.size()) {
        ssize_t got = ::read(fd, out.data() + done, out.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += size_t(got);
    }
    return true;
}

bool writeAll(int fd, const uint8_t* bytes, size_t count)
{
    while (count) {
        ssize_t put = ::write(fd, bytes, count);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        bytes += put;
        count -= size_t(put);
    }
    return true;
}

void putU16(std::vector<uint8_t>& out, size_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void putU32(std::vector<uint8_t>& out, size_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(uint8_t(value >> shift));
}

class Reader
{
public:
    Reader(const uint8_t* bytes, size_t count) : at_(bytes), end_(bytes + count) {}
    bool take(size_t count, const uint8_t*& out)
    {
        if (size_t(end_ - at_) < count)
            return false;
        out = at_;
        at_ += count;
        return true;
    }
    bool u8(uint8_t& value)
    {
        const uint8_t* p;
        if (!take(1, p))
            return false;
        value = p[0];
        return true;
    }
    bool u16(size_t& value)
    {
        const uint8_t* p;
        if (!take(2, p))
            return false;
        value = size_t(p[0]) | size_t(p[1]) << 8;
        return true;
    }
    bool u32(size_t& value)
    {
        const uint8_t* p;
        if (!take(4, p))
            return false;
        value = size_t(p[0]) | size_t(p[1]) << 8 | size_t(p[2]) << 16 | size_t(p[3]) << 24;
        return true;
    }
    bool done() const { return at_ == end_; }
    size_t left() const { return size_t(end_ - at_); }

private:
    const uint8_t* at_;
    const uint8_t* end_;
};

struct CipherContext
{
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

bool seal(const KeychainKey& key, const std::vector<uint8_t>& aad, const std::vector<uint8_t>& plain,
          const uint8_t* nonce, std::vector<uint8_t>& out)
{
    CipherContext c;
    int length = 0;
    size_t start = out.size();
    out.resize(start + plain.size() + kTagBytes);
    if (!c.ctx || EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, key.data(), nonce) != 1
        || EVP_EncryptUpdate(c.ctx, nullptr, &length, aad.data(), int(aad.size())) != 1
        || EVP_EncryptUpdate(c.ctx, out.data() + start, &length, plain.data(), int(plain.size())) != 1
        || EVP_EncryptFinal_ex(c.ctx, out.data() + start + length, &length) != 1
        || EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, int(kTagBytes), out.data() + start + plain.size()) != 1)
        return false;
    return true;
}

bool open(const KeychainKey& key, const uint8_t* aad, size_t aadBytes, const uint8_t* nonce, const uint8_t* sealed,
          size_t sealedBytes, std::vector<uint8_t>& plain)
{
    CipherContext c;
    int length = 0;
    plain.resize(sealedBytes);
    std::vector<uint8_t> tag(sealed + sealedBytes, sealed + sealedBytes + kTagBytes);
    return c.ctx && EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, key.data(), nonce) == 1
           && EVP_DecryptUpdate(c.ctx, nullptr, &length, aad, int(aadBytes)) == 1
           && EVP_DecryptUpdate(c.ctx, plain.data(), &length, sealed, int(sealedBytes)) == 1
           && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, int(kTagBytes), tag.data()) == 1
           && EVP_DecryptFinal_ex(c.ctx, plain.data() + length, &length) == 1;
}

bool ensureFolder(const std::string& folder)
{
    for (size_t slash = 1; slash != std::string::npos;) {
        slash = folder.find('/', slash + 1);
        std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

} // namespace

OSStatus KeyFileSource::load(bool create, KeychainKey& key)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        Fd file(::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (file.fd >= 0) {
            std::vector<uint8_t> bytes;
            bool whole = readAll(file.fd, bytes) && bytes.size() == key.size();
            if (whole)
                std::memcpy(key.data(), bytes.data(), key.size());
            cleanse(bytes.data(), bytes.size());
            return whole ? 0 : errSecDecode;
        }
        if (errno != ENOENT)
            return errSecIO;
        if (!create)
            return errSecNotAvailable;
        Fd made(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (made.fd < 0) {
            // Another process made it first: read theirs.
            if (errno == EEXIST)
                continue;
            return errSecIO;
        }
        if (SecRandomCopyBytes(kSecRandomDefault, key.size(), key.data()) != errSecSuccess)
            return errSecAllocate;
        if (!writeAll(made.fd, key.data(), key.size()) || fsync(made.fd) != 0) {
            ::unlink(path_.c_str());
            return errSecIO;
        }
        return 0;
    }
    return errSecIO;
}

struct FileKeychain::Store
{
    struct Item
    {
        SecItemAttributes attributes;
        // The record as it stands in the file; empty once the item changed and must be sealed anew.
        std::vector<uint8_t> record;
    };

    std::vector<Item> items;
    KeychainKey key{};
    bool keyed = false;
    bool changed = false;

    ~Store()
    {
        for (Item& item : items)
            if (item.attributes.valueData)
                cleanse(item.attributes.valueData->data(), item.attributes.valueData->size());
        cleanse(key.data(), key.size());
    }

    OSStatus parse(const std::vector<uint8_t>& file)
    {
        Reader in(file.data(), file.size());
        const uint8_t* header;
        if (!in.take(kHeaderBytes, header) || std::memcmp(header, kMagic, sizeof kMagic) != 0 || header[4] != kVersion)
            return errSecDecode;
        while (!in.done()) {
            const uint8_t* recordStart = file.data() + (file.size() - in.left());
            uint8_t itemClass;
            size_t labelBytes, sealedBytes;
            const uint8_t *label, *nonce, *sealed;
            if (!in.u8(itemClass) || !in.u16(labelBytes) || !in.take(labelBytes, label) || !in.take(kNonceBytes, nonce)
                || !in.u32(sealedBytes) || !in.take(sealedBytes + kTagBytes, sealed)
                || itemClass != uint8_t(SecClass::genericPassword))
                return errSecDecode;
            SecretBytes plain;
            if (!open(key, recordStart, 3 + labelBytes, nonce, sealed, sealedBytes, plain.bytes))
                return errSecDecode;
            Reader inside(plain.bytes.data(), plain.bytes.size());
            uint8_t accessible;
            size_t groupBytes, accountBytes;
            const uint8_t *group, *account, *value;
            if (!inside.u8(accessible) || !inside.u16(groupBytes) || !inside.take(groupBytes, group) || !inside.u16(accountBytes)
                || !inside.take(accountBytes, account) || !inside.take(inside.left(), value))
                return errSecDecode;
            Item item;
            item.attributes.itemClass = SecClass(itemClass);
            item.attributes.label.emplace(label, label + labelBytes);
            item.attributes.accessGroup.emplace(reinterpret_cast<const char*>(group), groupBytes);
            item.attributes.account.emplace(reinterpret_cast<const char*>(account), accountBytes);
            item.attributes.valueData.emplace(value, value + (plain.bytes.data() + plain.bytes.size() - value));
            item.attributes.accessible = SecAccessible(accessible);
            const uint8_t* recordEnd = sealed + sealedBytes + kTagBytes;
            item.record.assign(recordStart, recordEnd);
            items.push_back(std::move(item));
        }
        return 0;
    }

    OSStatus serialize(std::vector<uint8_t>& out)
    {
        out.assign(kMagic, kMagic + sizeof kMagic);
        out.push_back(kVersion);
        for (Item& item : items) {
            if (item.record.empty()) {
                const SecItemAttributes& a = item.attributes;
                const std::vector<uint8_t>& label = *a.label;
                const std::string group = a.accessGroup.value_or("");
                const std::string& account = *a.account;
                if (label.size() > 0xffff || group.size() > 0xffff || account.size() > 0xffff
                    || a.valueData->size() > 0xffff'0000u)
                    return errSecParam;
                std::vector<uint8_t> record{uint8_t(a.itemClass)};
                putU16(record, label.size());
                record.insert(record.end(), label.begin(), label.end());
                std::vector<uint8_t> aad(record);
                uint8_t nonce[kNonceBytes];
                if (SecRandomCopyBytes(kSecRandomDefault, sizeof nonce, nonce) != errSecSuccess)
                    return errSecAllocate;
                record.insert(record.end(), nonce, nonce + sizeof nonce);
                SecretBytes plain;
                plain.bytes.push_back(uint8_t(a.accessible.value_or(SecAccessible::afterFirstUnlockThisDeviceOnly)));
                putU16(plain.bytes, group.size());
                plain.bytes.insert(plain.bytes.end(), group.begin(), group.end());
                putU16(plain.bytes, account.size());
                plain.bytes.insert(plain.bytes.end(), account.begin(), account.end());
                plain.bytes.insert(plain.bytes.end(), a.valueData->begin(), a.valueData->end());
                putU32(record, plain.bytes.size());
                if (!seal(key, aad, plain.bytes, nonce, record))
                    return errSecAllocate;
                item.record = std::move(record);
            }
            out.insert(out.end(), item.record.begin(), item.record.end());
        }
        return 0;
    }
};

FileKeychain::FileKeychain(std::string itemsPath, std::unique_ptr<KeychainKeySource> keys)
    : itemsPath_(std::move(itemsPath)), keys_(std::move(keys))
{
    size_t slash = itemsPath_.rfind('/');
    folder_ = slash == std::string::npos ? "." : itemsPath_.substr(0, slash);
}

FileKeychain::~FileKeychain() = default;

template <typename Step>
OSStatus FileKeychain::withStore(Access access, Step step)
{
    std::lock_guard<std::mutex> guard(mutex_);
    if (!ensureFolder(folder_))
        return errSecIO;
    Fd folder(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.fd < 0 || flock(folder.fd, access == Access::write ? LOCK_EX : LOCK_SH) != 0)
        return errSecIO;

    Store store;
    Fd file(::open(itemsPath_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (file.fd < 0 && errno != ENOENT)
        return errSecIO;
    if (file.fd >= 0) {
        std::vector<uint8_t> bytes;
        if (!readAll(file.fd, bytes))
            return errSecIO;
        // Items under a key that is gone stay unreadable rather than hidden under a fresh one.
        if (OSStatus status = keys_->load(false, store.key); status != 0)
            return status;
        store.keyed = true;
        if (OSStatus status = store.parse(bytes); status != 0)
            return status;
    }

    OSStatus status = step(store);
    if (!store.changed)
        return status;
    if (!store.keyed) {
        if (OSStatus keyed = keys_->load(true, store.key); keyed != 0)
            return keyed;
        store.keyed = true;
    }
    std::vector<uint8_t> bytes;
    if (OSStatus sealed = store.serialize(bytes); sealed != 0)
        return sealed;
    std::string temporary = itemsPath_ + ".XXXXXX";
    Fd out(mkostemp(temporary.data(), O_CLOEXEC));
    if (out.fd < 0)
        return errSecIO;
    if (!writeAll(out.fd, bytes.data(), bytes.size()) || fsync(out.fd) != 0
        || rename(temporary.c_str(), itemsPath_.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return errSecIO;
    }
    fsync(folder.fd);
    return status;
}

OSStatus FileKeychain::add(const SecItemAttributes& attributes)
{
    if (!attributes.label || !attributes.account)
        return errSecParam;
    return withStore(Access::write, [&](Store& store) {
        SecItemAttributes key = attributes;
        key.valueData.reset();
        key.accessible.reset();
        if (!key.accessGroup)
            key.accessGroup = "";
        for (const Store::Item& item : store.items)
            if (keychainQueryMatches(key, item.attributes))
                return errSecDuplicateItem;
        Store::Item item;
        item.attributes = attributes;
        item.attributes.returnData = false;
        if (!item.attributes.accessGroup)
            item.attributes.accessGroup = "";
        if (!item.attributes.valueData)
            item.attributes.valueData.emplace();
        store.items.push_back(std::move(item));
        store.changed = true;
        return OSStatus(0);
    });
}

OSStatus FileKeychain::copyMatching(const SecItemAttributes& query, std::vector<uint8_t>* result)
{
    return withStore(Access::read, [&](Store& store) {
        for (const Store::Item& item : store.items) {
            if (!keychainQueryMatches(query, item.attributes))
                continue;
            if (query.returnData && result)
                *result = *item.attributes.valueData;
            return OSStatus(0);
        }
        return errSecItemNotFound;
    });
}

OSStatus FileKeychain::update(const SecItemAttributes& query, const SecItemAttributes& changes)
{
    return withStore(Access::write, [&](Store& store) {
        bool found = false;
        for (Store::Item& item : store.items) {
            if (!keychainQueryMatches(query, item.attributes))
                continue;
            found = true;
            if (changes.valueData)
                item.attributes.valueData = changes.valueData;
            if (changes.accessible)
                item.attributes.accessible = changes.accessible;
            item.record.clear();
            store.changed = true;
        }
        return found ? OSStatus(0) : errSecItemNotFound;
    });
}

OSStatus FileKeychain::remove(const SecItemAttributes& query)
{
    return withStore(Access::write, [&](Store& store) {
        size_t before = store.items.size();
        std::erase_if(store.items, [&](Store::Item& item) {
            if (!keychainQueryMatches(query, item.attributes))
                return false;
            cleanse(item.attributes.valueData->data(), item.attributes.valueData->size());
            return true;
        });
        store.changed = store.items.size() != before;
        return store.changed ? OSStatus(0) : errSecItemNotFound;
    });
}

} // namespace platform::sec
