#include "player/core/URLPolicy.h"

#include "platform/host/darwin/Random.h"
#include "player/CStringFunctions.h"
#include "player/core/CorePlayer.h"
#include "player/core/NetworkServices.h"
#include "player/core/URLRequest.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdio>
#include <iterator>

namespace player {

namespace {

constexpr const char* kNetworkPrefixes[] = {"http://", "https://", "ftp://", "rtmp://"};

// Ports of well-known services that content may not reach.
constexpr int32_t kRestrictedPorts[] = {1,   7,   9,   11,  13,  15,  17,  19,  22,  23,  25,  37,  42,  43,
                                        53,  77,  79,  87,  95,  101, 102, 103, 104, 109, 110, 111, 113, 115,
                                        117, 119, 123, 135, 139, 143, 179, 389, 465, 512, 513, 514, 515, 526,
                                        530, 531, 532, 540, 556, 563, 587, 601, 636, 993, 995, 2049, 4045, 6000};

constexpr const char* kLocalFileRefusedSchemes[] = {"telnet:", "news:", "gopher:", "imap:", "nntp:", "snews:",
                                                    "wais:",   "pop3:", "rtsp:",   "rlogin:", "mms:", "view-source:"};

// Navigation prefixes by sandbox, user-initiated (or privileged) requests only; "*" allows all.
constexpr const char* kNavigationRemote[] = {"http:/", "https:/", "mailto:", nullptr};
constexpr const char* kNavigationLocalWithFile[] = {"file:/", "mailto:", nullptr};
constexpr const char* kNavigationLocalWithNetwork[] = {"http:/", "https:/", "file:", "mailto:", nullptr};
constexpr const char* kNavigationLocalTrusted[] = {"http:/", "https:/", "file:/", "mailto:", nullptr};
constexpr const char* kNavigationAny[] = {"*", nullptr};
constexpr const char* kNavigationNone[] = {nullptr};

const char* const* navigationPrefixes(SandboxType sandbox, bool userInitiated)
{
    switch (sandbox) {
    case SandboxType::runtime:
    case SandboxType::application:
        return kNavigationAny;
    case SandboxType::remote:
        return userInitiated ? kNavigationRemote : kNavigationNone;
    case SandboxType::localWithFile:
        return userInitiated ? kNavigationLocalWithFile : kNavigationNone;
    case SandboxType::localWithNetwork:
        return userInitiated ? kNavigationLocalWithNetwork : kNavigationNone;
    case SandboxType::localTrusted:
        return userInitiated ? kNavigationLocalTrusted : kNavigationNone;
    }
    return kNavigationNone;
}

// Host-page scripting verdicts by content sandbox (localWithFile, localWithNetwork, remote), then by
// page sandbox (localWithFile, localTrusted, remote), "sameDomain" before "always".
constexpr char kHostPageVerdicts[3][6] = {
    {'D', 'D', 'N', 'Y', 'D', 'D'},
    {'N', 'N', 'N', 'Y', 'N', 'Y'},
    {'N', 'd', 'N', 'Y', 'X', 'X'},
};

bool isAsciiAlnum(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool equalsIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && equalsNoCase(a.c_str(), b.c_str());
}

// Whether the scheme scan finds a malformed scheme: a ':' after a character other than a letter,
// digit or '-'; the scan gives up at the characters that end a scheme's place.
bool hasMalformedScheme(const std::string& url)
{
    bool clean = true;
    for (unsigned char c : url) {
        if (c == ' ' || c == '#' || c == '/' || c == ';' || c == '=' || c == '?')
            return false;
        if (c == ':')
            return !clean;
        if (!isAsciiAlnum(c) && c != '-')
            clean = false;
    }
    return false;
}

// The path as the comparison sees it: backslashes as '/', no trailing '/'.
std::string comparablePath(const std::string& url)
{
    std::string path = percentDecoded(url);
    std::replace(path.begin(), path.end(), '\\', '/');
    if (!path.empty() && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

std::string percentDecoded(const std::string& text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint8_t byte = 0;
        if (text[i] == '%' && i + 2 < text.size() && parseHexByte(text[i + 1], text[i + 2], &byte) == 2) {
            decoded += char(byte);
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

bool startsWithNoCase(const std::string& text, const char* prefix)
{
    return skipPrefixNoCase(text.c_str(), prefix) != nullptr;
}

const char* skipWrapperSchemes(const char* url)
{
    for (bool stripped = true; stripped;) {
        stripped = false;
        for (const char* prefix : {"pcast:", "feed:", "jar:", "blob:"}) {
            if (const char* after = skipPrefixNoCase(url, prefix)) {
                url = after;
                stripped = true;
            }
        }
    }
    return url;
}

bool isScriptUrl(const std::string& url)
{
    const char* rest = skipWrapperSchemes(url.c_str());
    const char* colon = findChar(rest, ':');
    if (!colon)
        return false;
    std::string kept;
    for (const char* c = rest; c < colon; ++c) {
        if (isAsciiAlnum(static_cast<unsigned char>(*c)))
            kept += *c;
    }
    if (kept.size() >= 6 && startsWithNoCase(kept.substr(kept.size() - 6), "script"))
        return true;
    return startsWithNoCase(kept, "data") || startsWithNoCase(kept, "zqcommand");
}

bool isSameWindowTarget(const std::string& target)
{
    return target.empty() || equalsNoCase(target.c_str(), "_self") || equalsNoCase(target.c_str(), "_parent")
        || equalsNoCase(target.c_str(), "_top");
}

bool isPrintUrl(const std::string& url)
{
    return startsWithNoCase(url, "Print:") || startsWithNoCase(url, "PrintAsBitmap:");
}

bool isNetworkUrl(const std::string& url)
{
    return std::any_of(std::begin(kNetworkPrefixes), std::end(kNetworkPrefixes),
                       [&](const char* prefix) { return startsWithNoCase(url, prefix); });
}

std::string normalizeOriginUrl(NetworkServices& network, const std::string& url, bool exact)
{
    if (isNetworkUrl(url)) {
        UrlResolution resolution;
        network.resolve(url, nullptr, resolution);
        // The host after any user information: "http://a.test@b.test/" is b.test.
        std::string host = resolution.hostName();
        std::string canonical;
        if (network.canonicalIpHost(host, canonical))
            return canonical;
        if (!exact && host.find('%') == std::string::npos) {
            size_t end = host.find_last_not_of('.');
            size_t dots = end == std::string::npos ? 0 : size_t(std::count(host.begin(), host.begin() + long(end) + 1, '.'));
            if (dots >= 2)
                host.erase(0, host.find('.') + 1);
        }
        return host;
    }
    if (const char* rest = skipPrefixNoCase(url.c_str(), "xmlsocket://"))
        return normalizeOriginUrl(network, "http://" + std::string(rest) + "/", exact);
    UrlResolution resolution;
    network.resolve(url, nullptr, resolution);
    if (resolution.kind == UrlResolution::fileShare)
        return normalizeOriginUrl(network, "http://" + resolution.host + "/", exact);
    return url;
}

bool sameOrigin(NetworkServices& network, const std::string& a, const std::string& b, bool exact)
{
    return equalsIgnoringCase(normalizeOriginUrl(network, a, exact), normalizeOriginUrl(network, b, exact));
}

bool sameOriginOrSocket(NetworkServices& network, const std::string& a, const std::string& b, bool exact)
{
    if (isNetworkUrl(a))
        return sameOrigin(network, a, b, exact);
    UrlResolution resolution;
    network.resolve(a, nullptr, resolution);
    return resolution.kind == UrlResolution::fileShare && sameOrigin(network, a, b, exact);
}

bool urlsDiffer(const std::string& a, const std::string& b)
{
    return !equalsIgnoringCase(comparablePath(a), comparablePath(b));
}

int32_t levelOfTargetName(const std::string& target)
{
    const char* digits = skipPrefixNoCase(target.c_str(), "_level");
    if (!digits || !*digits)
        return -1;
    int64_t level = 0;
    for (const char* c = digits; *c; ++c) {
        if (*c < '0' || *c > '9')
            return -1;
        level = level * 10 + (*c - '0');
        if (level > INT32_MAX)
            return -1;
    }
    return int32_t(level);
}

bool hostInDomain(const std::string& host, const std::string& domain)
{
    if (domain.empty() || host.size() < domain.size())
        return false;
    if (host.size() == domain.size())
        return equalsIgnoringCase(host, domain);
    size_t split = host.size() - domain.size();
    return host[split - 1] == '.' && equalsIgnoringCase(host.substr(split), domain);
}

int32_t CorePlayer::checkUrlAccess(SecurityContext* context, const std::string& url)
{
    return checkUrlSchemePolicy(url, context, policyOther, false) == policyAllowed ? urlAccessAllowed : urlAccessRefused;
}

int32_t CorePlayer::checkUrlSchemePolicy(const std::string& url, SecurityContext* context, int32_t policyKind, bool privilegedRequired)
{
    if (!context || !context->hasDomain() || !network)
        return policyUnanswered;
    if (privilegedRequired && !isPrivilegedContext(context))
        return policyNeedsPrivilege;
    if (!context->hasTrustedDomain() && allowNetworking == 2)
        return policyNoNetworking;
    if (hasMalformedScheme(url)) {
        std::vector<std::string> volumes = network->mountedVolumes();
        bool onVolume = std::any_of(volumes.begin(), volumes.end(), [&](const std::string& volume) {
            return !volume.empty() && url.compare(0, volume.size(), volume) == 0;
        });
        if (!onVolume)
            return policyMalformed;
    }
    if (startsWithNoCase(url, "mhtml:"))
        return policyMalformed;
    SandboxType sandbox = context->sandboxType();
    if (sandbox == SandboxType::localWithFile
        && std::any_of(std::begin(kLocalFileRefusedSchemes), std::end(kLocalFileRefusedSchemes),
                       [&](const char* scheme) { return startsWithNoCase(url, scheme); }))
        return policyLocalRefused;
    if (isScriptUrl(url) && policyKind != policyNavigation)
        return policyScriptUrl;

    UrlResolution resolved = resolveUrl(url, context);
    // A URL that does not resolve has no scheme, host or path to judge: refused, never waved through.
    if (!resolved.valid)
        return policyMalformed;
    if (sandbox != SandboxType::localTrusted && sandbox != SandboxType::application
        && (resolved.kind == UrlResolution::network || resolved.kind == UrlResolution::ftp)) {
        if (std::find(std::begin(kRestrictedPorts), std::end(kRestrictedPorts), resolved.port) != std::end(kRestrictedPorts))
            return policyRestrictedPort;
        if ((resolved.port == 20 || resolved.port == 21) && resolved.kind != UrlResolution::ftp)
            return policyRestrictedPort;
    }
    switch (int32_t answer = context->sandboxPolicy(resolved, policyKind)) {
    case 0:
        break;
    case policyLocalRefused:
        context->recordLocalTrustWarning(resolved.url);
        return policyLocalRefused;
    default:
        return answer;
    }

    bool fileUrl = resolved.kind == UrlResolution::file;
    switch (sandbox) {
    case SandboxType::localTrusted:
        return policyAllowed;
    case SandboxType::localWithFile:
        if (fileUrl) {
            std::string path = resolved.url.substr(0, resolved.url.find_first_of("#?"));
            bool shortcut = path.size() >= 4 && equalsNoCase(path.c_str() + path.size() - 4, ".url");
            return shortcut ? policyLocalRefused : policyAllowed;
        }
        context->recordLocalTrustWarning(resolved.url);
        return policyLocalRefused;
    case SandboxType::localWithNetwork:
        if (!fileUrl)
            return policyAllowed;
        if (policyKind == policyMovie || policyKind == policyOther)
            return policyAllowed;
        if (policyKind == policyData || policyKind == policyNavigation)
            return policyMixedSandbox;
        return policyUnanswered;
    default:
        return fileUrl ? policyMixedSandbox : policyAllowed;
    }
}

bool CorePlayer::isPrivilegedContext(SecurityContext* context) const
{
    if (context && (context->hasTrustedDomain() || context->isApplicationDomain()))
        return true;
    return handlingUserEvent || overrideUserInvokedActions || privilegedCallDepth > 0;
}

bool CorePlayer::isNavigationSchemeAllowed(const std::string& url, SecurityContext* context, bool userInitiated)
{
    if (!context)
        return false;
    std::string resolved = resolveUrlForContext(url, context).url;
    for (const char* const* prefix = navigationPrefixes(context->sandboxType(), userInitiated); *prefix; ++prefix) {
        if ((*prefix)[0] == '*' || startsWithNoCase(resolved, *prefix))
            return true;
    }
    return false;
}

std::string CorePlayer::privateWindowName(const std::string& windowName)
{
    for (const WindowName& entry : windowNames_) {
        if (equalsIgnoringCase(entry.name, windowName))
            return entry.privateName;
    }
    // Names must not be guessable by other content: they come from the kernel's generator.
    uint32_t random = platform::darwin::arc4random();
    char privateName[8 + 8 + 1];
    std::snprintf(privateName, sizeof privateName, "_skellan%02X%02X%02X%02X", random & 0xFF, (random >> 8) & 0xFF,
                  (random >> 16) & 0xFF, random >> 24);
    windowNames_.insert(windowNames_.begin(), WindowName {windowName, privateName});
    return privateName;
}

int32_t CorePlayer::getHostPageSecurityContext(SecurityContext*& context, int32_t which)
{
    (void)which;
    context = nullptr;
    return 1;
}

bool CorePlayer::isScriptAccessAllowed(SecurityContext* context, bool navigation)
{
    if (!context)
        return false;
    if (context->hasTrustedDomain())
        return true;
    if (allowNetworking != 0 || allowScriptAccess == 2)
        return false;
    SandboxType content = context->sandboxType();
    if (content == SandboxType::localTrusted)
        return true;
    SecurityContext* page = nullptr;
    int32_t status = getHostPageSecurityContext(page, navigation ? 1 : 0);
    if (status == 1) {
        if (navigation || content != SandboxType::localWithFile)
            return true;
        context->recordLocalTrustWarning("<unknown>");
        return false;
    }
    if (status != 0 || !page)
        return false;
    if (page->url() == context->url())
        return navigation || (content != SandboxType::localWithFile && content != SandboxType::localWithNetwork);
    bool always = allowScriptAccess == 1;
    SandboxType pageSandbox = page->sandboxType();
    if (content != SandboxType::remote || pageSandbox != SandboxType::remote) {
        if (navigation)
            return always || content == pageSandbox;
        int row = content == SandboxType::localWithFile ? 0 : content == SandboxType::localWithNetwork ? 1 : content == SandboxType::remote ? 2 : -1;
        int column = pageSandbox == SandboxType::localWithFile ? 0 : pageSandbox == SandboxType::localTrusted ? 1 : pageSandbox == SandboxType::remote ? 2 : -1;
        if (row < 0 || column < 0)
            return false;
        char verdict = kHostPageVerdicts[row][column * 2 + (always ? 1 : 0)];
        if (verdict == 'D')
            context->recordLocalTrustWarning(page->url());
        else if (verdict == 'd')
            page->recordLocalTrustWarning(context->url());
        return verdict == 'Y';
    }
    if (always)
        return true;
    if (!isNetworkUrl(page->url()) || !isNetworkUrl(context->url()) || !network)
        return false;
    if (startsWithNoCase(page->url(), "https:") && !startsWithNoCase(context->url(), "https:"))
        return false;
    return sameOrigin(*network, page->url(), context->url(), true);
}

bool CorePlayer::decideLegacyDomainMatch(PolicyCheckRequest& check)
{
    if (destroying || fatalError || !check.context || !network)
        return false;
    bool legacyOnly = !sameOrigin(*network, check.requesterUrl, check.targetUrl, true)
        && sameOrigin(*network, check.requesterUrl, check.targetUrl, false);
    if (check.kind != 2 || check.context->sandboxType() == SandboxType::localWithNetwork || !check.prompt || !legacyOnly)
        return false;
    if (legacyDomainMatchingSetting >= 0)
        return legacyDomainMatchingSetting == 1;
    switch (check.context->legacyDomainChoice()) {
    case 2:
        return false;
    case 3:
        return true;
    case 0: {
        std::string requester = check.requesterUrl;
        bool targetSecure = startsWithNoCase(check.targetUrl, "https:");
        if (targetSecure && !startsWithNoCase(requester, "https:"))
            requester = "https:" + requester.substr(std::min(requester.find(':') + 1, requester.size()));
        else if (requester.find(':') == std::string::npos)
            requester = "http:" + requester;
        check.context->promptLegacyDomainChoice(requester, check.targetUrl);
        return false;
    }
    default:
        check.context->promptLegacyDomainChoice(check.requesterUrl, check.targetUrl);
        return false;
    }
}

const char* CorePlayer::allowNetworkingName() const
{
    switch (allowNetworking) {
    case 1:
        return "internal";
    case 2:
        return "none";
    default:
        return "all";
    }
}

const char* CorePlayer::allowScriptAccessName() const
{
    switch (allowScriptAccess) {
    case 1:
        return "always";
    case 2:
        return "never";
    default:
        return "sameDomain";
    }
}

void PolicyCheckRequest::check(std::unique_ptr<PolicyCheckRequest> request)
{
    PolicyCheckRequest& check = *request;
    SecurityContext* context = check.context;
    NetworkServices* network = check.player ? check.player->network : nullptr;
    auto decide = [&](bool allowed) { check.complete(allowed); };
    if (!context || !network)
        return decide(false);
    if (context->hasTrustedDomain())
        return decide(true);
    UrlResolution target;
    network->resolve(check.targetUrl, nullptr, target);
    if (int32_t answer = context->sandboxPolicy(target, CorePlayer::policyData))
        return decide(answer == CorePlayer::policyAllowed);
    SandboxType sandbox = context->sandboxType();
    if (sandbox == SandboxType::localTrusted || sandbox == SandboxType::localWithFile)
        return decide(true);

    auto hasScheme = [](const std::string& url) {
        size_t colon = url.find(':');
        return colon != std::string::npos && url.find('[') > colon;
    };
    if (!hasScheme(check.targetUrl)) {
        bool requestForm = context->contentVersion() > 7 || sandbox == SandboxType::localWithNetwork;
        check.targetUrl = requestForm ? check.player->resolveRequestUrl(check.targetUrl, context).url
                                      : check.player->resolveUrl(check.targetUrl, context).url;
    }
    // A target that still has no scheme cannot be placed in any origin: refused.
    if (!hasScheme(check.targetUrl))
        return decide(false);
    network->resolve(check.targetUrl, nullptr, target);

    bool ordinary = isNetworkUrl(check.targetUrl);
    bool socket = false;
    if (!ordinary && (startsWithNoCase(check.targetUrl, "xmlsocket://") || startsWithNoCase(check.targetUrl, "tlssocket://"))) {
        // Socket URLs have no scheme family of their own: their host and port are read directly.
        int32_t port = -1;
        net::parseHostAndPort(check.targetUrl.c_str() + std::strlen("xmlsocket://"), target.host, port);
        target.port = port;
        socket = !target.host.empty() && port >= 1 && port <= 65535;
    }
    bool localFile = !ordinary && !socket && sandbox == SandboxType::localWithNetwork && target.kind == UrlResolution::file;
    if (!ordinary && !socket && !localFile)
        return decide(false);
    if (sandbox == SandboxType::localWithNetwork) {
        if (localFile)
            return decide(true);
        return network->requestPolicyFile(std::move(request));
    }
    if (socket)
        return network->requestPolicyFile(std::move(request));
    if ((check.kind == 1 || check.kind == 2) && startsWithNoCase(check.targetUrl, "https:") && !startsWithNoCase(check.requesterUrl, "https:"))
        return network->requestPolicyFile(std::move(request));
    if (sameOrigin(*network, check.requesterUrl, check.targetUrl, check.kind != 0))
        return decide(true);
    network->requestPolicyFile(std::move(request));
}

} // namespace player
