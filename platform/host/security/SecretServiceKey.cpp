#include "platform/host/security/SecretServiceKey.h"

#include "platform/host/security/Aes128.h"
#include "platform/host/security/RandomCopyBytes.h"

#include <libsecret/secret.h>

#include <cstdlib>
#include <cstring>

namespace platform::sec {

namespace {

const SecretSchema* schema()
{
    static const SecretSchema value = {
        SecretServiceKeySource::kSchema,
        SECRET_SCHEMA_NONE,
        {{SecretServiceKeySource::kAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &value;
}

// The key travels as lower-case hexadecimal text: the service keeps passwords as text.
std::string toHex(const KeychainKey& key)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : key) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 15]);
    }
    return text;
}

bool fromHex(const char* text, KeychainKey& key)
{
    if (std::strlen(text) != key.size() * 2)
        return false;
    auto nibble = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
    for (size_t i = 0; i < key.size(); ++i) {
        int high = nibble(text[2 * i]), low = nibble(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        key[i] = uint8_t(high << 4 | low);
    }
    return true;
}

} // namespace

bool SecretServiceKeySource::sessionBusOffered()
{
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return address && *address;
}

OSStatus SecretServiceKeySource::load(bool create, KeychainKey& key)
{
    if (!sessionBusOffered())
        return errSecNotAvailable;
    GError* error = nullptr;
    gchar* stored = secret_password_lookup_sync(schema(), nullptr, &error, kAttribute, container_.c_str(), nullptr);
    if (error) {
        g_error_free(error);
        return errSecNotAvailable;
    }
    if (stored) {
        bool valid = fromHex(stored, key);
        secret_password_free(stored);
        return valid ? 0 : errSecDecode;
    }
    if (!create)
        return errSecNotAvailable;
    if (SecRandomCopyBytes(kSecRandomDefault, key.size(), key.data()) != errSecSuccess)
        return errSecAllocate;
    std::string text = toHex(key);
    std::string label = "Ravelmoor keychain key for " + container_;
    gboolean stored_ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), text.c_str(), nullptr, &error,
                                                    kAttribute, container_.c_str(), nullptr);
    cleanse(text.data(), text.size());
    if (error)
        g_error_free(error);
    return stored_ok ? 0 : errSecNotAvailable;
}

} // namespace platform::sec
