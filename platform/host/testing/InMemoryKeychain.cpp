#include "platform/host/testing/InMemoryKeychain.h"

#include <openssl/evp.h>

namespace platform::host::testing {

InMemoryKeychain::InMemoryKeychain() { sec::Keychain::install(this); }

InMemoryKeychain::~InMemoryKeychain() { sec::Keychain::install(nullptr); }

std::string InMemoryKeychain::sha256Hex(const std::vector<uint8_t>& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text.push_back(digits[digest[i] >> 4]);
        text.push_back(digits[digest[i] & 15]);
    }
    return text;
}

void InMemoryKeychain::failWith(const std::string& operation, sec::OSStatus status)
{
    std::lock_guard<std::mutex> guard(mutex_);
    failures_[operation] = status;
}

void InMemoryKeychain::clearFailures()
{
    std::lock_guard<std::mutex> guard(mutex_);
    failures_.clear();
}

size_t InMemoryKeychain::itemCount() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return items_.size();
}

bool InMemoryKeychain::injected(const std::string& operation, sec::OSStatus& status)
{
    auto found = failures_.find(operation);
    if (found == failures_.end())
        return false;
    status = found->second;
    return true;
}

void InMemoryKeychain::record(const std::string& operation, const sec::SecItemAttributes& attributes,
                              const std::vector<uint8_t>* value)
{
    std::vector<std::string> arguments{attributes.accessGroup.value_or(""), attributes.account.value_or("")};
    if (value)
        arguments.push_back(sha256Hex(*value));
    calls_.record(operation, std::move(arguments));
}

sec::OSStatus InMemoryKeychain::add(const sec::SecItemAttributes& attributes)
{
    std::lock_guard<std::mutex> guard(mutex_);
    record("add", attributes, attributes.valueData ? &*attributes.valueData : nullptr);
    sec::OSStatus status;
    if (injected("add", status))
        return status;
    if (!attributes.label || !attributes.account)
        return sec::errSecParam;
    sec::SecItemAttributes key = attributes;
    key.accessGroup = attributes.accessGroup.value_or("");
    for (const sec::SecItemAttributes& item : items_)
        if (sec::keychainQueryMatches(key, item))
            return sec::errSecDuplicateItem;
    items_.push_back(key);
    items_.back().returnData = false;
    if (!items_.back().valueData)
        items_.back().valueData.emplace();
    return 0;
}

sec::OSStatus InMemoryKeychain::copyMatching(const sec::SecItemAttributes& query, std::vector<uint8_t>* result)
{
    std::lock_guard<std::mutex> guard(mutex_);
    record("copyMatching", query, nullptr);
    sec::OSStatus status;
    if (injected("copyMatching", status))
        return status;
    for (const sec::SecItemAttributes& item : items_) {
        if (!sec::keychainQueryMatches(query, item))
            continue;
        if (query.returnData && result)
            *result = *item.valueData;
        return 0;
    }
    return sec::errSecItemNotFound;
}

sec::OSStatus InMemoryKeychain::update(const sec::SecItemAttributes& query, const sec::SecItemAttributes& changes)
{
    std::lock_guard<std::mutex> guard(mutex_);
    record("update", query, changes.valueData ? &*changes.valueData : nullptr);
    sec::OSStatus status;
    if (injected("update", status))
        return status;
    bool found = false;
    for (sec::SecItemAttributes& item : items_) {
        if (!sec::keychainQueryMatches(query, item))
            continue;
        found = true;
        if (changes.valueData)
            item.valueData = changes.valueData;
    }
    return found ? 0 : sec::errSecItemNotFound;
}

sec::OSStatus InMemoryKeychain::remove(const sec::SecItemAttributes& query)
{
    std::lock_guard<std::mutex> guard(mutex_);
    record("delete", query, nullptr);
    sec::OSStatus status;
    if (injected("delete", status))
        return status;
    size_t removed = std::erase_if(items_, [&](const sec::SecItemAttributes& item) { return sec::keychainQueryMatches(query, item); });
    return removed ? 0 : sec::errSecItemNotFound;
}

} // namespace platform::host::testing
