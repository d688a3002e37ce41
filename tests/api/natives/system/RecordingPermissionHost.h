#pragma once

#include "player/core/script/PermissionHost.h"

#include <optional>
#include <string>
#include <vector>

namespace api::testing {

// Grants or refuses every permission alike and keeps the names it was asked for.
class RecordingPermissionHost final : public player::PermissionHost {
public:
    std::optional<std::string> checkPermission(const std::string& permission, player::SecurityContext*) override
    {
        asked.push_back(permission);
        return refused ? std::optional<std::string>(permission) : std::nullopt;
    }
    bool refused = false;
    std::vector<std::string> asked;
};

} // namespace api::testing
