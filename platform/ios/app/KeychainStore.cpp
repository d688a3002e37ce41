#include "platform/ios/app/KeychainStore.h"

#include "platform/host/security/Keychain.h"

#include <cstring>

namespace platform {

namespace {

constexpr int32_t kStored = 0;
constexpr int32_t kKeychainFailed = 1;

sec::SecItemAttributes storeQuery(const api::EncryptedLocalStoreOwner& owner)
{
    sec::SecItemAttributes query;
    query.itemClass = sec::SecClass::genericPassword;
    query.accessGroup = owner.applicationId;
    query.label.emplace(KeychainStore::kLabel, KeychainStore::kLabel + std::strlen(KeychainStore::kLabel));
    return query;
}

sec::SecItemAttributes itemQuery(const std::string& name, const api::EncryptedLocalStoreOwner& owner)
{
    sec::SecItemAttributes query = storeQuery(owner);
    // The account is the name's text up to its first NUL, as a C string reads it.
    query.account = std::string(name.c_str());
    return query;
}

} // namespace

int32_t KeychainStore::setItem(const std::string& name, const uint8_t* bytes, size_t length, const api::EncryptedLocalStoreOwner& owner,
                               bool, const std::vector<uint8_t>&)
{
    sec::SecItemAttributes query = itemQuery(name, owner);
    const sec::OSStatus matched = sec::SecItemCopyMatching(query, nullptr);
    if (matched == sec::errSecItemNotFound) {
        query.valueData.emplace(bytes, bytes + length);
        query.accessible = sec::SecAccessible::afterFirstUnlockThisDeviceOnly;
        return sec::SecItemAdd(query) == 0 ? kStored : kKeychainFailed;
    }
    if (matched != 0)
        return kKeychainFailed;
    sec::SecItemAttributes changes;
    changes.valueData.emplace(bytes, bytes + length);
    return sec::SecItemUpdate(query, changes) == 0 ? kStored : kKeychainFailed;
}

int32_t KeychainStore::getItem(const std::string& name, const api::EncryptedLocalStoreOwner& owner, std::vector<uint8_t>& bytes,
                               bool& found, std::vector<uint8_t>&)
{
    sec::SecItemAttributes query = itemQuery(name, owner);
    query.returnData = true;
    found = false;
    const sec::OSStatus status = sec::SecItemCopyMatching(query, &bytes);
    if (status == sec::errSecItemNotFound)
        return kStored;
    if (status != 0) {
        bytes.clear();
        return kKeychainFailed;
    }
    found = true;
    return kStored;
}

int32_t KeychainStore::removeItem(const std::string& name, const api::EncryptedLocalStoreOwner& owner)
{
    const sec::OSStatus status = sec::SecItemDelete(itemQuery(name, owner));
    return status == 0 || status == sec::errSecItemNotFound ? kStored : kKeychainFailed;
}

int32_t KeychainStore::reset(const api::EncryptedLocalStoreOwner& owner)
{
    const sec::OSStatus status = sec::SecItemDelete(storeQuery(owner));
    return status == 0 || status == sec::errSecItemNotFound ? kStored : kKeychainFailed;
}

} // namespace platform
