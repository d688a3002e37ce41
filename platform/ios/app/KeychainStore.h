#pragma once

#include "api/natives/storage/EncryptedLocalStoreBackend.h"

namespace platform {

// EncryptedLocalStore's items as generic-password items of the keychain: label "Quorvel.APS",
// account the item's name, the application's identifier as the access group, so one
// application's reset never reaches another's items. A failing keychain call answers 1 and leaves
// the item as it was. The strongly-bound digest is not kept, so reading never fails its check.
class KeychainStore final : public api::EncryptedLocalStoreBackend
{
public:
    static constexpr const char* kLabel = "Quorvel.APS";

    int32_t setItem(const std::string& name, const uint8_t* bytes, size_t length, const api::EncryptedLocalStoreOwner& owner,
                    bool stronglyBound, const std::vector<uint8_t>& applicationHash) override;
    int32_t getItem(const std::string& name, const api::EncryptedLocalStoreOwner& owner, std::vector<uint8_t>& bytes, bool& found,
                    std::vector<uint8_t>& storedHash) override;
    int32_t removeItem(const std::string& name, const api::EncryptedLocalStoreOwner& owner) override;
    int32_t reset(const api::EncryptedLocalStoreOwner& owner) override;
};

} // namespace platform
