#pragma once

#include "net/security/UrlResolution.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace net {

class SandboxPolicy;
class SecurityContextTable;

enum SandboxType : int32_t {
    remoteSandbox = 0,
    localWithFileSandbox = 1,
    localWithNetworkSandbox = 2,
    localTrustedSandbox = 3,
    runtimeSandbox = 4,
    applicationSandbox = 5,
};

// "remote" ... "application"; null above 5.
const char* sandboxTypeName(int32_t type);

struct AllowEntry {
    bool any = false;
    UrlResolution url;
    bool insecure = false;
};

// Contexts that may script each other: keyed by exact host, or by superdomain for old content.
class SecurityDomain {
public:
    SecurityDomain(SecurityContextTable& table, int32_t sandboxType, const UrlResolution& url, bool exact);

    bool matchesUrl(std::string_view url, bool exact) const;
    bool isApplicationSandbox() const { return sandboxType == applicationSandbox; }
    bool isRuntimePrivileged() const { return privileged; }
    void promoteToRuntime();
    void addAllowEntry(const UrlResolution& url, bool insecure) { allowList.push_back({false, url, insecure}); }
    void addAllowAny(bool insecure) { allowList.push_back({true, UrlResolution(), insecure}); }

    int32_t sandboxType;
    UrlResolution url;
    bool exact;
    bool trusted = false;
    bool privileged = false;
    SandboxPolicy* sandboxPolicy = nullptr;
    SecurityContextTable* table;
    // The object whose loads made the domain, when a lookup required one.
    const void* owner = nullptr;
    std::vector<AllowEntry> allowList;
    bool exactSettings;
    bool exactSettingsLocked = false;
    bool listed = true;
};

// The name two URLs must share to be in one domain: the host, or without exactness the host
// less its first label when it has at least two dots. Kinds 0 and 1 read the authority's host.
std::string domainNameOf(const UrlResolution& url, bool exact);

} // namespace net
