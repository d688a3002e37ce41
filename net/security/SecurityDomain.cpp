#include "net/security/SecurityDomain.h"

#include "net/security/IpAddress.h"
#include "net/security/SandboxPolicy.h"
#include "net/security/SecurityContextTable.h"
#include "net/security/SecurityHost.h"
#include "net/text/AsciiText.h"

#include <cstring>
#include <functional>

namespace net {

const char* sandboxTypeName(int32_t type)
{
    static const char* const kNames[] = {"remote", "localWithFile", "localWithNetwork", "localTrusted", "runtime", "application"};
    return type >= 0 && type <= 5 ? kNames[type] : nullptr;
}

std::string domainNameOf(const UrlResolution& url, bool exact)
{
    std::string host = url.hostName();
    IpAddress address;
    if (exact || address.parse(host, true))
        return host;
    size_t first = host.find('.');
    if (first != std::string::npos && host.find('.', first + 1) != std::string::npos)
        host.erase(0, first + 1);
    return host;
}

UrlMatchKey::UrlMatchKey(const UrlResolution& url)
    : file(url.kind == UrlResolution::file)
    , https(url.url.rfind("https:", 0) == 0)
    , network(beginsNoCase(url.url, "http://") || beginsNoCase(url.url, "https://") || beginsNoCase(url.url, "ftp://")
              || beginsNoCase(url.url, "rtmp://") || url.kind == UrlResolution::fileShare)
    , exactName(domainNameOf(url, true))
    , superName(domainNameOf(url, false))
{
    for (std::string* name : {&exactName, &superName})
        for (char& c : *name)
            c = lowerAscii(c);
    exactHash = std::hash<std::string>()(exactName);
    superHash = std::hash<std::string>()(superName);
}

SecurityDomain::SecurityDomain(SecurityContextTable& owningTable, int32_t type, const UrlResolution& founder, bool exactDomain)
    : sandboxType(type)
    , url(founder)
    , exact(exactDomain)
    , table(&owningTable)
    , key(founder)
    , exactSettings(exactDomain)
{
}

bool SecurityDomain::matchesNamedUrl(const UrlResolution& other, const UrlMatchKey& otherKey, bool exactMatch) const
{
    const std::string& root = table->runtimeRootUrl();
    bool runtimeRoot = !root.empty() && other.url == root;
    if (trusted || runtimeRoot)
        return trusted && runtimeRoot;
    if (sandboxPolicy) {
        int32_t answer = sandboxPolicy->matchUrl(*this, other.url, exactMatch);
        if (answer == 0 || answer == 1)
            return answer == 1;
    }
    if (key.file)
        return otherKey.file;
    if (!otherKey.network)
        return false;
    return !otherKey.name(exactMatch).empty() && otherKey.sameName(key, exactMatch);
}

void SecurityDomain::promoteToRuntime()
{
    sandboxType = runtimeSandbox;
    privileged = true;
    sandboxPolicy = table->policyFor(runtimeSandbox);
}

} // namespace net
