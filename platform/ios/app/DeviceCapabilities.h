#pragma once

#include "player/core/Capabilities.h"
#include "player/core/script/PlayerSystemServices.h"

#include <map>
#include <string>

namespace platform {

class CTPlayer;

// The capabilities of this device as the player's legacy capabilities object holds them: made
// once per player from the device profile and the platform player, with the server string the
// player builds from the same record.
class DeviceCapabilities
{
public:
    explicit DeviceCapabilities(CTPlayer& player);

    // The member of that name; kMissing for a name the object does not hold.
    player::CapabilityMember member(const std::string& name) const;
    const player::Capabilities& record() const { return record_; }

private:
    void addBoolean(const char* name, bool value);
    void addString(const char* name, const std::string& value);
    void addNumber(const char* name, double value);

    player::Capabilities record_;
    std::map<std::string, player::CapabilityMember> members_;
};

} // namespace platform
