#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace api {

// Who an item belongs to and the store path computed for it; a backend may ignore the path.
struct EncryptedLocalStoreOwner
{
    std::string applicationId;
    std::string publisherId;
    std::string storePath;
};

// The platform store behind EncryptedLocalStore. Every operation answers 0 on success (an
// absent item included) or 1 when the store fails; other codes of the class pass through too.
class EncryptedLocalStoreBackend
{
public:
    virtual ~EncryptedLocalStoreBackend() = default;
    virtual int32_t setItem(const std::string& name, const uint8_t* bytes, size_t length, const EncryptedLocalStoreOwner& owner,
                            bool stronglyBound, const std::vector<uint8_t>& applicationHash) = 0;
    // found tells an absent item from an empty one; storedHash is left empty when none was kept.
    virtual int32_t getItem(const std::string& name, const EncryptedLocalStoreOwner& owner, std::vector<uint8_t>& bytes,
                            bool& found, std::vector<uint8_t>& storedHash) = 0;
    virtual int32_t removeItem(const std::string& name, const EncryptedLocalStoreOwner& owner) = 0;
    // Removes every item of the owner's application.
    virtual int32_t reset(const EncryptedLocalStoreOwner& owner) = 0;
};

} // namespace api
