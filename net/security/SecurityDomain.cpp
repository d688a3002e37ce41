#include "net/security/SecurityDomain.h"

#include "net/security/IpAddress.h"
#include "net/security/SandboxPolicy.h"
#include "net/security/SecurityContextTable.h"
#include "net/security/SecurityHost.h"
#include "net/text/AsciiText.h"

#include <cstring>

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

SecurityDomain::SecurityDomain(SecurityContextTable& owningTable, int32_t type, const UrlResolution& founder, bool exactDomain)
    : sandboxType(type)
    , url(founder)
    , exact(exactDomain)
    , table(&owningTable)
    , exactSettings(exactDomain)
{
}

bool SecurityDomain::matchesUrl(std::string_view text, bool exactMatch) const
{
    std::string root = table->host().runtimeRootUrl();
    bool runtimeRoot = !root.empty() && text == root;
    if (trusted || runtimeRoot)
        return trusted && runtimeRoot;
    if (sandboxPolicy) {
        int32_t answer = sandboxPolicy->matchUrl(*this, text, exactMatch);
        if (answer == 0 || answer == 1)
            return answer == 1;
    }
    UrlResolution other;
    other.set(text);
    if (url.kind == UrlResolution::file)
        return other.kind == UrlResolution::file;
    bool networkScheme = beginsNoCase(text, "http://") || beginsNoCase(text, "https://") || beginsNoCase(text, "ftp://")
                         || beginsNoCase(text, "rtmp://") || other.kind == UrlResolution::fileShare;
    if (!networkScheme)
        return false;
    std::string name = domainNameOf(other, exactMatch);
    return !name.empty() && equalsNoCase(name, domainNameOf(url, exactMatch));
}

void SecurityDomain::promoteToRuntime()
{
    sandboxType = runtimeSandbox;
    privileged = true;
    sandboxPolicy = table->policyFor(runtimeSandbox);
}

} // namespace net
