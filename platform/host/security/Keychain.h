#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::sec {

using OSStatus = int32_t;

inline constexpr OSStatus errSecItemNotFound = -25300;
inline constexpr OSStatus errSecDuplicateItem = -25299;
inline constexpr OSStatus errSecParam = -50;
inline constexpr OSStatus errSecIO = -36;
inline constexpr OSStatus errSecAllocate = -108;
// The store's bytes do not authenticate: tampered, cut, or sealed under another key.
inline constexpr OSStatus errSecDecode = -26275;
// No key to open the store with (a lost key file, a locked or absent secret service).
inline constexpr OSStatus errSecNotAvailable = -25291;

enum class SecClass : uint8_t { genericPassword = 1 };
enum class SecAccessible : uint8_t { afterFirstUnlockThisDeviceOnly = 1, whenUnlocked = 2 };

// The attributes of an item, or of a query, where an absent attribute matches every value.
// The access group keeps applications apart: one application's queries never see another's items.
struct SecItemAttributes
{
    SecClass itemClass = SecClass::genericPassword;
    std::optional<std::string> accessGroup;
    std::optional<std::vector<uint8_t>> label;
    std::optional<std::string> account;
    std::optional<std::vector<uint8_t>> valueData;
    std::optional<SecAccessible> accessible;
    // CopyMatching: hand back the value of the first match.
    bool returnData = false;
};

// Adds an item with the given attributes (class, label and account at least); errSecDuplicateItem
// when one with the same class, group, label and account exists.
OSStatus SecItemAdd(const SecItemAttributes& attributes);
// 0 when an item matches, errSecItemNotFound when none does; with returnData its value goes to
// result (which may then be null only when the caller wants no value).
OSStatus SecItemCopyMatching(const SecItemAttributes& query, std::vector<uint8_t>* result);
// Sets the given value (and accessibility) on every matching item.
OSStatus SecItemUpdate(const SecItemAttributes& query, const SecItemAttributes& changes);
// Removes every matching item; errSecItemNotFound when none matched.
OSStatus SecItemDelete(const SecItemAttributes& query);

// The store behind the four calls. The process has one; a test installs its own.
class Keychain
{
public:
    virtual ~Keychain() = default;
    virtual OSStatus add(const SecItemAttributes& attributes) = 0;
    virtual OSStatus copyMatching(const SecItemAttributes& query, std::vector<uint8_t>* result) = 0;
    virtual OSStatus update(const SecItemAttributes& query, const SecItemAttributes& changes) = 0;
    virtual OSStatus remove(const SecItemAttributes& query) = 0;

    // The installed keychain, else the host's: the items file of the current container under the
    // key the host's settings name. Null without a container.
    static Keychain* current();
    // Null returns to the host's. The caller keeps ownership.
    static void install(Keychain* keychain);
};

// Whether an item's attributes satisfy a query's.
bool keychainQueryMatches(const SecItemAttributes& query, const SecItemAttributes& item);

} // namespace platform::sec
