#pragma once

#include "player/core/script/PermissionHost.h"

#include <optional>
#include <string>

namespace platform {

// The sandbox of a security context as the permission check sees it.
struct SecurityContextInfo
{
    std::string sandboxType;
    // The context's security domain (compared by identity with the application's).
    const void* securityDomain = nullptr;
};

// Answers the script engine's questions about the application: its identity and folders, the
// "app:" and "app-storage:" URL schemes, and the permission check of the application sandbox.
class RuntimeSecurityHost final : public player::PermissionHost
{
public:
    RuntimeSecurityHost(std::string applicationDirectory, std::string storageDirectory)
        : applicationDirectory_(std::move(applicationDirectory)), storageDirectory_(std::move(storageDirectory))
    {
    }

    // "^(app|app-storage):/", ignoring case.
    static bool matchesAppScheme(const std::string& url);
    // The "app:" URL of a file at the top of the application's folder.
    static std::string applicationUrl(const std::string& fileName);

    // A relative URL against an "app:"/"app-storage:" base, normalised, its query kept. Null for
    // other bases, a relative URL with a scheme, or a path that climbs above its root.
    std::optional<std::string> resolveURL(const std::string& relative, const std::string& base) const;
    // The "file://" URL of an application URL; null for other URLs or paths above the root.
    std::optional<std::string> appURLToFileURL(const std::string& url) const;

    // Null when granted; otherwise the message of the SecurityError to throw (the name).
    std::optional<std::string> checkPermission(const std::string& permission, const SecurityContextInfo& context) const;
    // The same for the script core: content without a context of its own runs as the application.
    std::optional<std::string> checkPermission(const std::string& permission, player::SecurityContext* context) override;
    void setGrantFlag(bool grant) { grant_ = grant; }
    bool grantFlag() const { return grant_; }
    void setApplicationDomain(const void* domain) { applicationDomain_ = domain; }

    // Validates the IDs the start-at-login key would be made of; no key is derived on this
    // platform, so the answer is always null.
    static std::optional<std::string> startAtLoginKey(const std::string& applicationId, const std::string& publisherId,
                                                      bool* idsValid = nullptr);
    // Application Support, then "Quorvel/Tarnyx", made when missing.
    static std::string runtimeStoragePath();

    // The path of an "app:" URL after the scheme, normalised: "." and ".." resolved, %XX
    // decoded. Null when ".." climbs above the root or a decoded byte is NUL.
    static std::optional<std::string> normalisedPath(const std::string& pathAfterScheme);

private:
    std::string applicationDirectory_;
    std::string storageDirectory_;
    const void* applicationDomain_ = nullptr;
    bool grant_ = false;
};

} // namespace platform
