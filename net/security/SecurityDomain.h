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

// What domain matching reads of a URL, worked out once when the URL is stored, so that access
// checks compare names instead of parsing URL text again.
struct UrlMatchKey {
    UrlMatchKey() = default;
    explicit UrlMatchKey(const UrlResolution& url);
    const std::string& name(bool exact) const { return exact ? exactName : superName; }
    // Whether the names of one exactness agree; most checks compare names that differ, which
    // their hashes tell apart without reading the text.
    bool sameName(const UrlMatchKey& other, bool exact) const
    {
        return exact ? exactHash == other.exactHash && exactName == other.exactName
                     : superHash == other.superHash && superName == other.superName;
    }

    bool file = false;
    // The URL's text begins "https:", as written.
    bool https = false;
    // http, https, ftp, rtmp or a file share: a scheme whose host names a domain.
    bool network = false;
    // Lower-cased, so that names compare as bytes.
    std::string exactName;
    std::string superName;
    size_t exactHash = 0;
    size_t superHash = 0;
};

struct AllowEntry {
    AllowEntry(bool matchesAny, const UrlResolution& allowed, bool insecureToo)
        : any(matchesAny), url(allowed), insecure(insecureToo), key(allowed)
    {
    }

    bool any = false;
    UrlResolution url;
    bool insecure = false;
    UrlMatchKey key;
};

// Contexts that may script each other: keyed by exact host, or by superdomain for old content.
class SecurityDomain {
public:
    SecurityDomain(SecurityContextTable& table, int32_t sandboxType, const UrlResolution& url, bool exact);

    bool matchesUrl(const UrlResolution& url, const UrlMatchKey& urlKey, bool exact) const
    {
        // Without trust, a policy or a file URL only the names decide, whatever the URL's text:
        // most checks end here, on names that differ.
        if (!trusted && !sandboxPolicy && !key.file && !urlKey.sameName(key, exact))
            return false;
        return matchesNamedUrl(url, urlKey, exact);
    }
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
    // Of url, which stays as the domain was founded.
    UrlMatchKey key;
    bool exactSettings;
    bool exactSettingsLocked = false;
    bool listed = true;

private:
    // matchesUrl past the names: the runtime root, the policy and the URL's kind.
    bool matchesNamedUrl(const UrlResolution& url, const UrlMatchKey& key, bool exact) const;
};

// The name two URLs must share to be in one domain: the host, or without exactness the host
// less its first label when it has at least two dots. Kinds 0 and 1 read the authority's host.
std::string domainNameOf(const UrlResolution& url, bool exact);

} // namespace net
