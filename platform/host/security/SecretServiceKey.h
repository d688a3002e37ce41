#pragma once

#include "platform/host/security/FileKeychain.h"

namespace platform::sec {

// The items file's key kept in the session's freedesktop Secret Service (through libsecret) as
// a password of the schema "org.ravelmoor.Keychain", attribute "container" the container's root:
// no key file exists. Without a reachable, unlocked service the key is errSecNotAvailable.
class SecretServiceKeySource final : public KeychainKeySource
{
public:
    static constexpr const char* kSchema = "org.ravelmoor.Keychain";
    static constexpr const char* kAttribute = "container";

    explicit SecretServiceKeySource(std::string container) : container_(std::move(container)) {}
    OSStatus load(bool create, KeychainKey& key) override;

    // Whether the session bus is there to ask.
    static bool sessionBusOffered();

private:
    std::string container_;
};

} // namespace platform::sec
