#pragma once

#include "net/security/SecurityContextTable.h"
#include "net/security/SecurityHost.h"
#include "player/core/NetworkServices.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace display {
class ScriptPlayer;
}

namespace player {

// The player's reading of one context of its security table.
class TableSecurityContext final : public SecurityContext
{
public:
    explicit TableSecurityContext(net::SecurityContext& context) : context_(context) {}

    bool hasDomain() const override { return context_.securityDomain() != nullptr; }
    bool hasTrustedDomain() const override { return context_.hasTrustedDomain(); }
    bool isApplicationDomain() const override { return context_.sandboxType() == net::applicationSandbox; }
    SandboxType sandboxType() const override { return SandboxType(context_.sandboxType()); }
    const std::string& url() const override { return context_.url.url; }
    const UrlResolution& identityUrl() const override;
    int32_t contentVersion() const override { return context_.swfVersion; }
    bool exactDomainMatching() const override { return context_.exactSettings(); }
    bool forbidsFunctionUrls() const override { return false; }
    bool firstMarker() const override { return false; }
    int32_t sandboxPolicy(const UrlResolution& url, int32_t policyKind) override;
    void recordLocalTrustWarning(const std::string& resolvedUrl) override;
    // The platform's prompt answers at once and stores nothing: the question stays unasked.
    int32_t legacyDomainChoice() const override { return 0; }
    void promptLegacyDomainChoice(const std::string&, const std::string&) override {}

    net::SecurityContext& context() const { return context_; }

private:
    net::SecurityContext& context_;
    mutable UrlResolution identity_;
};

// A player's security table and the contexts of its movies: each movie gets the context of its
// URL, version and file attributes.
class PlayerSecurityContexts final : public net::SecurityHost
{
public:
    PlayerSecurityContexts();
    ~PlayerSecurityContexts() override;
    PlayerSecurityContexts(const PlayerSecurityContexts&) = delete;
    PlayerSecurityContexts& operator=(const PlayerSecurityContexts&) = delete;

    // Null for a movie without a URL.
    SecurityContext* contextOf(display::ScriptPlayer* movie);
    // The context of content at url with the given SWF version and file attributes.
    SecurityContext* contextFor(const std::string& url, int32_t version, uint32_t fileAttributes, const void* movie = nullptr);
    // The context of content at url run in the given sandbox (a net::SandboxType).
    SecurityContext* contextInSandbox(const std::string& url, int32_t version, int32_t sandboxType);
    // The table's context behind a context of this table, else null.
    net::SecurityContext* tableContext(SecurityContext* context) const;
    // Security.exactSettings of the context (of its domain, for content of version 7 or less);
    // true for a context of another table. Once a storage domain name used it, it is locked and
    // writing it does nothing.
    bool exactSettings(SecurityContext* context) const;
    bool exactSettingsUsed(SecurityContext* context) const;
    void setExactSettings(SecurityContext* context, bool value);
    // The switch's value for a storage domain name, which locks it.
    bool useExactSettings(SecurityContext* context);
    // Whether accessor may script target; false for contexts of another table.
    bool canAccess(SecurityContext* accessor, SecurityContext* target) const;
    // Security.allowDomain (allowInsecure false) or allowInsecureDomain run by content of the
    // context: the entries join its allow lists.
    void allowDomains(SecurityContext* context, bool allowInsecure, const std::vector<std::string>& entries);
    net::SecurityContext* currentContext() const override { return running_; }
    net::SecurityContext* effectiveContext() const override { return running_; }
    // The runtime's own context, whose domain is trusted.
    SecurityContext* runtimeContext() { return wrap(table_.runtimeContext()); }
    // Local content in the folder or below it runs local-trusted.
    void trustFolder(const std::string& folder);
    int32_t trustedLocation(const std::string& path) const override;

    net::SecurityContextTable& table() { return table_; }

private:
    SecurityContext* wrap(net::SecurityContext* context);

    net::SecurityContextTable table_;
    std::map<net::SecurityContext*, std::unique_ptr<TableSecurityContext>> views_;
    std::map<const SecurityContext*, net::SecurityContext*> contexts_;
    std::vector<std::string> trustedFolders_;
    // The context whose code runs a security command, while it runs.
    net::SecurityContext* running_ = nullptr;
};

} // namespace player
