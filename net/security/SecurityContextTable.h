#pragma once

#include "net/security/SandboxPolicy.h"
#include "net/security/SecurityContext.h"
#include "net/security/SecurityDomain.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace net {

class SecurityHost;

// One player's contexts and domains: finds or makes them by URL, decides the sandbox of new
// content and holds the runtime's own context. The table owns every context and domain.
class SecurityContextTable {
public:
    // A loading movie whose flags carry this bit gets a private domain of its own.
    static constexpr uint32_t kPrivateDomainFlag = 1u << 3;

    explicit SecurityContextTable(SecurityHost& host);
    ~SecurityContextTable();
    SecurityContextTable(const SecurityContextTable&) = delete;
    SecurityContextTable& operator=(const SecurityContextTable&) = delete;

    SecurityContext* runtimeContext();
    SecurityDomain* findOrCreateDomain(const UrlResolution& url, int32_t sandboxType, bool exact, uint32_t movieFlags = 0,
                                       bool ownerRequired = false, const void* owner = nullptr);
    // localNetworkRequest: 1 local-with-file, 2 the content asks for the network.
    SecurityContext* findOrCreateContext(const UrlResolution& url, int32_t version, bool isQuillScript3, int32_t localNetworkRequest,
                                         const void* movie = nullptr, uint32_t movieFlags = 0, bool ownerRequired = false,
                                         const void* owner = nullptr, bool skipLookup = false, bool provisionalRequest = false);
    SecurityContext* contextForUrl(const UrlResolution& url, int32_t version);
    SecurityContext* contextForMovieUrl(const UrlResolution& url);
    SecurityContext* provisionalContextForUrl(const UrlResolution& url);
    SecurityDomain* domainForUrlText(const std::string& text);
    SecurityContext* importContext(SecurityContext& loader, const UrlResolution& loaded, bool implicit, const void* movie);
    SecurityContext* dynamicContext(SecurityContext& parent, bool implicit, bool isQuillScript3, const void* movie);
    SecurityContext* cloneContext(SecurityContext& source);
    // A context in the given sandbox for content at the URL, whatever sandbox the URL itself would
    // give: a worker's content runs in the sandbox its creator passes on.
    SecurityContext* contextInSandbox(const UrlResolution& url, int32_t version, int32_t sandboxType);
    int32_t sandboxTypeFor(const UrlResolution& url, int32_t version, int32_t localNetworkRequest);

    // Debugger reports of codes 7, 8 and 9; the URLs lose their query and user information.
    void reportViolation(int32_t code, const std::string& accessorUrl, const std::string& targetUrl);
    void reportLocalAccess(const std::string& localUrl, const std::string& other, bool local, int32_t version, int32_t otherVersion);

    SecurityHost& host() const { return host_; }
    // The host's runtime root URL, read once: every access check compares against it.
    const std::string& runtimeRootUrl() const { return runtimeRootRead_ ? runtimeRootUrl_ : readRuntimeRootUrl(); }
    bool isRuntimeRootUrl(std::string_view url) const;
    // None for remote content, else the policy of the sandbox type.
    SandboxPolicy* policyFor(int32_t sandboxType);
    const std::vector<std::unique_ptr<SecurityContext>>& contexts() const { return contexts_; }
    const std::vector<std::unique_ptr<SecurityDomain>>& domains() const { return domains_; }
    int32_t localTrustNoticeState = 0;
    int32_t dynamicCounter = 1;

private:
    SecurityContext* makeContext(const UrlResolution& url, int32_t version, bool isQuillScript3, bool provisional,
                                 SecurityDomain* exactDomain, SecurityDomain* superDomain, const void* movie);

    SecurityHost& host_;
    const std::string& readRuntimeRootUrl() const;

    mutable bool runtimeRootRead_ = false;
    mutable std::string runtimeRootUrl_;
    SecurityContext* runtimeContext_ = nullptr;
    std::vector<std::unique_ptr<SecurityDomain>> domains_;
    std::vector<std::unique_ptr<SecurityContext>> contexts_;
    DefaultSandboxPolicy defaultPolicy_;
    RuntimeSandboxPolicy runtimePolicy_;
    ApplicationSandboxPolicy applicationPolicy_;
};

// Strips a URL's query and user information, for reports and logs.
std::string urlForReport(std::string_view url);

} // namespace net
