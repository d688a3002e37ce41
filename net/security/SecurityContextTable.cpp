#include "net/security/SecurityContextTable.h"

#include "net/security/SecurityHost.h"
#include "net/text/AsciiText.h"

#include <cstring>

namespace net {

namespace {

// Whether a URL is https once its wrapper schemes are gone.
bool isHttpsUrl(const std::string& url)
{
    const char* text = url.c_str();
    bool blob = false;
    for (bool removed = true; removed;) {
        removed = false;
        for (const char* prefix : {"pcast:", "feed:", "jar:", "blob:"}) {
            if (const char* rest = skipPrefixNoCase(text, prefix)) {
                blob = blob || prefix[0] == 'b';
                text = rest;
                removed = true;
            }
        }
    }
    return skipPrefixNoCase(text, "https:") || (blob && skipPrefixNoCase(text, "https%3a"));
}


// "scheme:" with its slashes, then a host and '/': the two ends, or false.
bool matchSchemeAndHost(const std::string& url, size_t& schemeEnd, size_t& wholeEnd)
{
    size_t at = 0;
    while (at < url.size() && (isAsciiLetter(url[at]) || isAsciiDigit(url[at])))
        ++at;
    if (!at || at >= url.size() || url[at] != ':')
        return false;
    ++at;
    while (at < url.size() && url[at] == '/')
        ++at;
    schemeEnd = at;
    size_t slash = url.find('/', at);
    if (slash == std::string::npos || slash == at)
        return false;
    wholeEnd = slash + 1;
    return true;
}

} // namespace

std::string urlForReport(std::string_view url)
{
    std::string text(url.substr(0, url.find_first_of("?#")));
    size_t authority = text.find("://");
    if (authority != std::string::npos) {
        authority += 3;
        size_t end = text.find('/', authority);
        size_t at = text.rfind('@', end == std::string::npos ? std::string::npos : end);
        if (at != std::string::npos && at >= authority && (end == std::string::npos || at < end))
            text.erase(authority, at + 1 - authority);
    }
    return text;
}

SecurityContextTable::SecurityContextTable(SecurityHost& host)
    : host_(host)
    , runtimePolicy_(host)
    , applicationPolicy_(host)
{
}

SecurityContextTable::~SecurityContextTable() = default;

const std::string& SecurityContextTable::readRuntimeRootUrl() const
{
    runtimeRootUrl_ = host_.runtimeRootUrl();
    runtimeRootRead_ = true;
    return runtimeRootUrl_;
}

bool SecurityContextTable::isRuntimeRootUrl(std::string_view url) const
{
    const std::string& root = runtimeRootUrl();
    return !root.empty() && url.substr(0, root.size()) == root;
}

SandboxPolicy* SecurityContextTable::policyFor(int32_t sandboxType)
{
    switch (sandboxType) {
    case localWithFileSandbox:
    case localWithNetworkSandbox:
    case localTrustedSandbox:
        return &defaultPolicy_;
    case runtimeSandbox:
        return &runtimePolicy_;
    case applicationSandbox:
        return &applicationPolicy_;
    default:
        return nullptr;
    }
}

SecurityContext* SecurityContextTable::runtimeContext()
{
    if (runtimeContext_)
        return runtimeContext_;
    UrlResolution root;
    root.set(runtimeRootUrl());
    SecurityDomain* domain = findOrCreateDomain(root, remoteSandbox, true);
    domain->trusted = true;
    runtimeContext_ = makeContext(root, 7, false, false, domain, nullptr, nullptr);
    return runtimeContext_;
}

SecurityDomain* SecurityContextTable::findOrCreateDomain(const UrlResolution& url, int32_t sandboxType, bool exact, uint32_t movieFlags,
                                                         bool ownerRequired, const void* owner)
{
    if (movieFlags & kPrivateDomainFlag) {
        domains_.push_back(std::make_unique<SecurityDomain>(*this, sandboxType, url, exact));
        domains_.back()->listed = false;
        return domains_.back().get();
    }
    if (!ownerRequired || owner) {
        const UrlMatchKey key(url);
        for (const std::unique_ptr<SecurityDomain>& domain : domains_) {
            if (!domain->listed || domain->sandboxType != sandboxType || domain->exact != exact || !domain->matchesUrl(url, key, exact))
                continue;
            if (exact && isHttpsUrl(url.url) != isHttpsUrl(domain->url.url))
                continue;
            if (ownerRequired) {
                const void* domainOwner = domain->owner;
                for (size_t i = 0; !domainOwner && i < contexts_.size(); ++i) {
                    const SecurityContext& context = *contexts_[i];
                    if (!context.isClone && !context.isQuillScript3 && context.securityDomain() == domain.get())
                        domainOwner = context.owner;
                }
                if (domainOwner != owner)
                    continue;
            }
            return domain.get();
        }
    }
    auto domain = std::make_unique<SecurityDomain>(*this, sandboxType, url, exact);
    if (ownerRequired)
        domain->owner = owner;
    domain->sandboxPolicy = policyFor(sandboxType);
    domains_.push_back(std::move(domain));
    return domains_.back().get();
}

int32_t SecurityContextTable::sandboxTypeFor(const UrlResolution& url, int32_t version, int32_t localNetworkRequest)
{
    host_.lockLocalEnforcement();
    if (url.kind == UrlResolution::file) {
        if (!host_.localEnforcement() || host_.trustedLocation(url.path) == localTrustedSandbox || host_.trustsEverything())
            return localTrustedSandbox;
    } else if (url.kind == UrlResolution::app) {
        return applicationSandbox;
    } else if (url.kind != UrlResolution::appStorage) {
        return remoteSandbox;
    } else if (!host_.localEnforcement()) {
        return localTrustedSandbox;
    }
    if (localNetworkRequest == 2)
        return localWithNetworkSandbox;
    if (version > 7)
        return localWithFileSandbox;
    int32_t setting = host_.legacyLocalSetting() ? host_.legacyLocalSetting() : host_.platformLocalSetting();
    return setting == localTrustedSandbox ? localTrustedSandbox : localWithFileSandbox;
}

SecurityContext* SecurityContextTable::makeContext(const UrlResolution& url, int32_t version, bool isQuillScript3, bool provisional,
                                                   SecurityDomain* exactDomain, SecurityDomain* superDomain, const void* movie)
{
    contexts_.push_back(std::make_unique<SecurityContext>(*this, movie, url, version, isQuillScript3, provisional, exactDomain, superDomain));
    return contexts_.back().get();
}

SecurityContext* SecurityContextTable::contextInSandbox(const UrlResolution& url, int32_t version, int32_t sandboxType)
{
    SecurityDomain* domain = findOrCreateDomain(url, sandboxType, true);
    return makeContext(url, version, true, false, domain, domain, nullptr);
}

SecurityContext* SecurityContextTable::findOrCreateContext(const UrlResolution& url, int32_t version, bool isQuillScript3,
                                                           int32_t localNetworkRequest, const void* movie, uint32_t movieFlags,
                                                           bool ownerRequired, const void* owner, bool skipLookup, bool provisionalRequest)
{
    if (isRuntimeRootUrl(url.url))
        return runtimeContext();
    bool real = version != 0 && localNetworkRequest != 0 && !provisionalRequest;
    bool local = url.kind == UrlResolution::file || url.kind == UrlResolution::appStorage;
    for (size_t i = 0; !skipLookup && i < contexts_.size(); ++i) {
        SecurityContext& context = *contexts_[i];
        if (context.isClone || context.url.url != url.url)
            continue;
        if (provisionalRequest && !context.provisional)
            return &context;
        if (context.provisional && real) {
            context.setVersion(version);
            context.provisional = false;
            context.isQuillScript3 = isQuillScript3;
            context.movie = movie;
            int32_t type = context.sandboxType();
            if (type == localWithFileSandbox && localNetworkRequest == 2) {
                context.exactDomain = findOrCreateDomain(url, localWithNetworkSandbox, true, movieFlags, ownerRequired, owner);
                context.superDomain = version < 7 ? findOrCreateDomain(url, localWithNetworkSandbox, false, movieFlags, ownerRequired, owner)
                                                  : nullptr;
            } else if (type == localTrustedSandbox && version > 8) {
                int32_t recomputed = sandboxTypeFor(url, version, localNetworkRequest);
                if (recomputed != localTrustedSandbox) {
                    context.exactDomain = findOrCreateDomain(url, recomputed, true, movieFlags, ownerRequired, owner);
                    context.superDomain = nullptr;
                }
            }
            return &context;
        }
        if (real && context.isQuillScript3 != isQuillScript3)
            return nullptr;
        if (real && local) {
            int32_t type = context.sandboxType();
            if ((type == localWithNetworkSandbox && localNetworkRequest == 1) || (type == localWithFileSandbox && localNetworkRequest == 2))
                return nullptr;
        }
        if (ownerRequired && context.owner != owner)
            continue;
        if (version && context.swfVersion != version && version > context.swfVersion)
            context.setVersion(version);
        return &context;
    }
    if (version == 0 || localNetworkRequest == 0)
        return nullptr;
    int32_t type = sandboxTypeFor(url, version, localNetworkRequest);
    SecurityDomain* exactDomain = findOrCreateDomain(url, type, true, movieFlags, ownerRequired, owner);
    SecurityDomain* superDomain = version < 7 ? findOrCreateDomain(url, type, false, movieFlags, ownerRequired, owner) : nullptr;
    SecurityContext* context = makeContext(url, version, isQuillScript3, provisionalRequest, exactDomain, superDomain, movie);
    context->owner = owner;
    return context;
}

SecurityContext* SecurityContextTable::contextForUrl(const UrlResolution& url, int32_t version)
{
    if (isRuntimeRootUrl(url.url))
        return runtimeContext();
    if (SecurityContext* found = findOrCreateContext(url, 0, false, 0))
        return found;
    SecurityContext* context = findOrCreateContext(url, version ? version : 5, false, 1, nullptr, 0, false, nullptr, true);
    if (context)
        context->implicit = true;
    return context;
}

SecurityContext* SecurityContextTable::contextForMovieUrl(const UrlResolution& url) { return findOrCreateContext(url, 5, false, 1); }

SecurityContext* SecurityContextTable::provisionalContextForUrl(const UrlResolution& url)
{
    return findOrCreateContext(url, 5, false, 1, nullptr, 0, false, nullptr, false, true);
}

SecurityDomain* SecurityContextTable::domainForUrlText(const std::string& text)
{
    std::string domainText = text;
    bareDomainToUrl(domainText);
    UrlResolution url;
    url.set(domainText);
    if (url.kind != UrlResolution::network && url.kind != UrlResolution::ftp)
        return nullptr;
    return findOrCreateDomain(url, remoteSandbox, true);
}

SecurityContext* SecurityContextTable::importContext(SecurityContext& loader, const UrlResolution& loaded, bool implicit, const void* movie)
{
    size_t loaderScheme = 0;
    size_t loaderWhole = 0;
    size_t loadedScheme = 0;
    size_t loadedWhole = 0;
    if (!matchSchemeAndHost(loader.url.url, loaderScheme, loaderWhole) || loaderWhole <= 4
        || !matchSchemeAndHost(loaded.url, loadedScheme, loadedWhole) || loadedScheme <= 4)
        return nullptr;
    std::string pseudo = loader.url.url.substr(0, loaderWhole) + "[[IMPORT]]/" + loaded.url.substr(loadedScheme);
    for (const std::unique_ptr<SecurityContext>& context : contexts_)
        if (!context->isClone && context->url.url == pseudo)
            return context.get();
    UrlResolution url;
    url.set(pseudo);
    SecurityContext* context = makeContext(url, loader.swfVersion, true, false, loader.exactDomain, nullptr, movie);
    context->hasIdentityUrl = true;
    context->identityUrlRecord = loaded;
    context->implicit = implicit;
    return context;
}

SecurityContext* SecurityContextTable::dynamicContext(SecurityContext& parent, bool implicit, bool isQuillScript3, const void* movie)
{
    UrlResolution url;
    url.set(parent.url.url + "/[[DYNAMIC]]/" + std::to_string(dynamicCounter++));
    SecurityContext* context = makeContext(url, parent.swfVersion, isQuillScript3, false, parent.exactDomain, nullptr, movie);
    context->isAlias = true;
    context->aliasTarget = &parent;
    context->implicit = implicit;
    return context;
}

SecurityContext* SecurityContextTable::cloneContext(SecurityContext& source)
{
    SecurityContext* clone = makeContext(source.url, source.swfVersion, source.isQuillScript3, source.provisional, source.exactDomain,
                                         source.superDomain, source.movie);
    clone->isClone = true;
    clone->cloneSource = &source;
    return clone;
}

void SecurityContextTable::reportViolation(int32_t code, const std::string& accessorUrl, const std::string& targetUrl)
{
    if (!host_.violationReports() || !host_.debuggerConnected())
        return;
    host_.sendSecurityNotification(3, 2, {}, {});
    host_.sendSecurityNotification(3, code, urlForReport(accessorUrl), urlForReport(targetUrl));
}

void SecurityContextTable::reportLocalAccess(const std::string&, const std::string&, bool, int32_t version, int32_t otherVersion)
{
    if (localTrustNoticeState != 0 || !host_.localAccessNotices())
        return;
    if (version < 8 && otherVersion < 8) {
        int32_t setting = host_.legacyLocalSetting() ? host_.legacyLocalSetting() : host_.platformLocalSetting();
        if (setting == 2) {
            localTrustNoticeState = 2;
            return;
        }
    } else if (!host_.authoringMode()) {
        return;
    }
    // The prompt of this platform answers at once without opening the settings page.
    localTrustNoticeState = 2;
}

} // namespace net
