#include "net/security/SecurityContext.h"

#include "net/security/SandboxPolicy.h"
#include "net/security/SecurityContextTable.h"
#include "net/security/SecurityHost.h"

namespace net {

SecurityContext::SecurityContext(SecurityContextTable& owningTable, const void* loadedMovie, const UrlResolution& from, int32_t version,
                                 bool quillScript3, bool isProvisional, SecurityDomain* exact, SecurityDomain* super)
    : url(from)
    , provisional(isProvisional)
    , isQuillScript3(quillScript3)
    , cloneSource(this)
    , exactDomain(exact)
    , superDomain(super)
    , table(&owningTable)
    , movie(loadedMovie)
{
    setVersion(version);
}

void SecurityContext::setVersion(int32_t version)
{
    if (!(exactDomain && exactDomain->trusted) || version > 6)
        swfVersion = version;
    contextExactSettings = version > 7;
}

bool SecurityContext::usesExactDomain() const { return hasTrustedDomain() || swfVersion > 6; }

SecurityDomain* SecurityContext::securityDomain(int mode) const
{
    if (mode == 1)
        return superDomain;
    if (mode == 2)
        return exactDomain;
    return usesExactDomain() ? exactDomain : superDomain;
}

int32_t SecurityContext::sandboxType() const
{
    SecurityDomain* domain = securityDomain();
    return domain ? domain->sandboxType : remoteSandbox;
}

SandboxPolicy* SecurityContext::sandboxPolicy() const
{
    SecurityDomain* domain = securityDomain();
    return domain ? domain->sandboxPolicy : nullptr;
}

const UrlResolution& SecurityContext::identityUrl() const
{
    const SecurityContext* context = this;
    while (context->isAlias && context->aliasTarget)
        context = context->aliasTarget;
    return context->hasIdentityUrl ? context->identityUrlRecord : context->url;
}

bool SecurityContext::exactSettings() const
{
    if (swfVersion > 7)
        return contextExactSettings;
    SecurityDomain* domain = securityDomain();
    return domain ? domain->exactSettings : true;
}

bool SecurityContext::exactSettingsLocked() const
{
    if (swfVersion > 7)
        return contextExactSettingsLocked;
    SecurityDomain* domain = securityDomain();
    return domain && domain->exactSettingsLocked;
}

void SecurityContext::setExactSettings(bool on)
{
    if (exactSettingsLocked())
        return;
    if (swfVersion > 7)
        contextExactSettings = on;
    else if (SecurityDomain* domain = securityDomain())
        domain->exactSettings = on;
}

void SecurityContext::lockExactSettings()
{
    if (swfVersion > 7)
        contextExactSettingsLocked = true;
    else if (SecurityDomain* domain = securityDomain())
        domain->exactSettingsLocked = true;
}

bool SecurityContext::useExactSettings()
{
    if (hasTrustedDomain())
        return true;
    const bool exact = exactSettings();
    lockExactSettings();
    return exact;
}

std::optional<std::string> SecurityContext::domainName(const UrlResolution& of, bool forceExact)
{
    if (of.kind == UrlResolution::file)
        return std::string("local");
    if (of.url.empty())
        return std::nullopt;
    const bool exact = forceExact || useExactSettings();
    UrlResolution named;
    if (of.kind == UrlResolution::network || of.kind == UrlResolution::ftp) {
        std::string host = of.hostName();
        bareDomainToUrl(host);
        named.set(host);
    } else {
        named = of;
    }
    return domainNameOf(named, exact);
}

bool SecurityContext::canAccess(SecurityContext* target, bool report)
{
    if (target == this)
        return true;
    if (!target)
        return false;
    bool exactPair = hasTrustedDomain() || swfVersion > 6 || target->swfVersion > 6 || target->hasTrustedDomain();
    SecurityDomain* accessorDomain = exactPair ? exactDomain : superDomain;
    SecurityDomain* targetDomain = exactPair ? target->exactDomain : target->superDomain;
    if (!accessorDomain || !targetDomain)
        return false;
    auto deny = [&](int32_t code, bool localEvent) {
        if (report || localEvent)
            reportRefusal(*target, code, report, localEvent);
        return false;
    };
    if (accessorDomain == targetDomain) {
        if (accessorDomain->sandboxType == localWithFileSandbox && provisional)
            return deny(7, true);
        return true;
    }
    if (hasTrustedDomain())
        return true;
    if (target->hasTrustedDomain())
        return deny(9, false);
    if (target->implicit)
        return true;
    int32_t accessorType = accessorDomain->sandboxType;
    int32_t targetType = targetDomain->sandboxType;
    if (accessorType == localTrustedSandbox) {
        if (targetType != applicationSandbox || applicationAccessGranted)
            return true;
        return deny(7, false);
    }
    if (accessorType == localWithFileSandbox && targetType == remoteSandbox)
        return deny(7, true);
    if ((accessorType == localWithFileSandbox && targetType == localWithNetworkSandbox)
        || (accessorType == localWithNetworkSandbox && targetType == localWithFileSandbox))
        return deny(7, false);
    bool allowed = domainCheck(*target, *accessorDomain, *targetDomain);
    // Remote content never scripts local-with-file content, whatever the lists say.
    if (allowed && accessorType == remoteSandbox && targetType == localWithFileSandbox)
        return deny(7, true);
    return allowed || deny(7, false);
}

void SecurityContext::reportRefusal(SecurityContext& target, int32_t code, bool report, bool localEvent)
{
    if (report)
        table->reportViolation(code, identityUrl().url, target.identityUrl().url);
    if (localEvent)
        table->reportLocalAccess(identityUrl().url, target.identityUrl().hostName(), target.sandboxType() != remoteSandbox, swfVersion,
                                 target.swfVersion);
}

bool SecurityContext::domainCheck(SecurityContext& target, SecurityDomain& accessorDomain, SecurityDomain& targetDomain)
{
    int32_t verdict = targetDomain.sandboxPolicy ? targetDomain.sandboxPolicy->scriptingVerdict(accessorDomain, targetDomain) : 0;
    int32_t scripting = accessorDomain.sandboxPolicy ? accessorDomain.sandboxPolicy->canScriptOthers(accessorDomain, targetDomain) : 0;
    if (verdict >= 2)
        return false;
    if (scripting == 1)
        return true;
    if (scripting != 0)
        return false;
    if (verdict == 1)
        return true;
    bool accessorHttps = accessorDomain.key.https;
    bool targetHttps = targetDomain.key.https;
    bool targetMatches = accessorDomain.matchesUrl(targetDomain.url, targetDomain.key, true);
    if (accessorDomain.exact && accessorHttps && targetMatches)
        return true;
    if (targetMatches && accessorHttps == targetHttps)
        return true;
    auto admits = [&](const AllowEntry& entry) {
        if (accessorDomain.exact && targetHttps && !accessorHttps && !entry.insecure)
            return false;
        return entry.any || (accessorDomain.sandboxType == remoteSandbox && accessorDomain.matchesUrl(entry.url, entry.key, accessorDomain.exact));
    };
    for (const AllowEntry& entry : target.allowList)
        if (admits(entry))
            return true;
    if (target.swfVersion <= 7)
        for (const AllowEntry& entry : targetDomain.allowList)
            if (admits(entry))
                return true;
    return false;
}

int32_t SecurityContext::checkAccess(SecurityContext* other)
{
    if (!other)
        return 2;
    if (!other->implicit)
        return canAccess(other, true) ? 1 : 2;
    if (sandboxType() == localWithNetworkSandbox && other->sandboxType() != remoteSandbox)
        return 5;
    return table->host().synchronousPolicyCheck(*this, other->url.url);
}

bool SecurityContext::canAccessIfStrict(SecurityContext* other)
{
    if (isQuillScript3 || swfVersion > 8 || (other && (other->isQuillScript3 || other->swfVersion > 8)))
        return canAccess(other, true);
    return true;
}

bool SecurityContext::canAccessRoot() { return canAccessIfStrict(table->host().rootContext()); }

bool SecurityContext::canAccessRootOneWay()
{
    SecurityContext* root = table->host().rootContext();
    if (root && root->isQuillScript3 && !isQuillScript3)
        return false;
    return canAccessIfStrict(root);
}

} // namespace net
