#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace storage {

class SharedObjectList;
struct SharedObjectSandbox;

// What the script side of shared objects needs of the player that owns the store.
class SharedObjectHost
{
public:
    virtual ~SharedObjectHost() = default;

    virtual SharedObjectList& sharedObjects() = 0;
    // The application's storage sandbox; null when the player has none.
    virtual const SharedObjectSandbox* applicationSandbox() = 0;
    virtual bool thirdPartyStorageAllowed() = 0;
    // The runtime's own settings content: it may delete and measure any domain's objects.
    virtual bool hasTrustedDomain(const std::string& contextUrl) = 0;
    // The content version of the player's root movie.
    virtual int32_t rootContentVersion() = 0;
    // Whether a folder is kept out of device backups; nothing when the folder does not exist.
    virtual std::optional<bool> excludedFromBackup(const std::string& folder) = 0;
    virtual void setExcludedFromBackup(const std::string& folder, bool excluded) = 0;
};

} // namespace storage
