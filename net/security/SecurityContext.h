#pragma once

#include "net/security/SecurityDomain.h"
#include "net/security/UrlResolution.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace net {

class SandboxPolicy;
class SecurityContextTable;

// The security identity of one piece of content: where it came from, its SWF version and the
// domains that decide what it may script.
class SecurityContext {
public:
    SecurityContext(SecurityContextTable& table, const void* movie, const UrlResolution& url, int32_t version, bool isQuillScript3,
                    bool provisional, SecurityDomain* exactDomain, SecurityDomain* superDomain);

    // 1 allowed, 2 refused, 5 local-with-network towards a remote implicit context, else the
    // policy-file verdict.
    int32_t checkAccess(SecurityContext* other);
    bool canAccess(SecurityContext* other, bool report);
    bool canAccessIfStrict(SecurityContext* other);
    bool canAccessRoot();
    bool canAccessRootOneWay();

    // 1 superdomain, 2 exact domain, 0 the effective one.
    SecurityDomain* securityDomain(int mode = 0) const;
    int32_t sandboxType() const;
    const char* sandboxTypeName() const { return net::sandboxTypeName(sandboxType()); }
    SandboxPolicy* sandboxPolicy() const;
    bool usesExactDomain() const;
    bool hasTrustedDomain() const { return exactDomain && exactDomain->trusted; }
    const UrlResolution& identityUrl() const;

    bool exactSettings() const;
    void setExactSettings(bool on);
    bool exactSettingsLocked() const;
    void lockExactSettings();
    // Whether data is filed under the exact host: always for a trusted domain, else the switch,
    // which its first use locks.
    bool useExactSettings();

    void addAllowEntry(const UrlResolution& url, bool insecure) { allowList.push_back({false, url, insecure}); }
    void addAllowAny(bool insecure) { allowList.push_back({true, UrlResolution(), insecure}); }
    // The storage domain name of url for this content; nothing for an empty URL.
    std::optional<std::string> domainName(const UrlResolution& url, bool forceExact);

    // Stores the version unless the exact domain is trusted and the version is 6 or less.
    void setVersion(int32_t version);

    UrlResolution url;
    bool implicit = false;
    bool isClone = false;
    bool provisional;
    int32_t swfVersion = 0;
    bool isQuillScript3;
    bool hasIdentityUrl = false;
    bool isAlias = false;
    bool applicationAccessGranted = false;
    SecurityContext* aliasTarget = nullptr;
    UrlResolution identityUrlRecord;
    SecurityContext* cloneSource;
    SecurityDomain* exactDomain;
    SecurityDomain* superDomain;
    SecurityContextTable* table;
    const void* movie;
    const void* owner = nullptr;
    std::vector<AllowEntry> allowList;
    bool contextExactSettings = false;
    bool contextExactSettingsLocked = false;

private:
    // A refusal's debugger report (with report) and local-access event (with localEvent).
    void reportRefusal(SecurityContext& target, int32_t code, bool report, bool localEvent);
    bool domainCheck(SecurityContext& target, SecurityDomain& accessorDomain, SecurityDomain& targetDomain);
};

} // namespace net
