#pragma once

#include <optional>
#include <string>

namespace player {

class SecurityContext;

// The runtime's answer to whether running content holds a permission ("file", "fileRead",
// "httpAll", ...), installed on the script core by the runtime host.
class PermissionHost {
public:
    virtual ~PermissionHost() = default;
    // Null when the context holds the permission; otherwise the message of the SecurityError to raise.
    virtual std::optional<std::string> checkPermission(const std::string& permission, SecurityContext* context) = 0;
};

} // namespace player
