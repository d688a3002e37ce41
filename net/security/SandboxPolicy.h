#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace net {

class SecurityContext;
class SecurityDomain;
class SecurityHost;
struct UrlResolution;

// A privacy setting's answer: null, a boolean or an integer.
struct PrivacyValue {
    enum Kind : uint8_t { null, boolean, integer };
    Kind kind = null;
    bool flag = false;
    int32_t number = 0;
};

// The special sandboxes' answers at the fixed decision points; 0 (or 2 for matchUrl, or nothing)
// leaves the decision to the generic rules.
class SandboxPolicy {
public:
    virtual ~SandboxPolicy() = default;

    // 0 no opinion, 1 allow, 5 sandbox violation, 6 local violation, other values refuse.
    virtual int32_t checkUrlRequest(const UrlResolution& target, SecurityContext* requester, int32_t requestKind) = 0;
    virtual int32_t checkPolicyRequest(SecurityContext* requester) = 0;
    // An error id or 0.
    virtual int32_t checkLoading(SecurityContext& loader, SecurityContext& loaded) = 0;
    virtual int32_t checkLoadedBy(SecurityContext& loader, SecurityContext& loaded) = 0;
    virtual int32_t allowsOwnReferer() = 0;
    virtual int32_t canScriptOthers(const SecurityDomain& accessor, const SecurityDomain& target) = 0;
    virtual int32_t scriptingVerdict(const SecurityDomain& accessor, const SecurityDomain& target) = 0;
    virtual int32_t spareVerdict() = 0;
    virtual int32_t checkContentAccess(SecurityContext& context, SecurityContext* target) = 0;
    // 0 no, 1 yes, 2 no opinion.
    virtual int32_t matchUrl(const SecurityDomain& domain, std::string_view url, bool exact) = 0;
    virtual std::optional<std::string> localConnectionDomain(SecurityContext& context) = 0;
    virtual std::optional<std::string> sharedObjectDirectory(SecurityContext& context) = 0;
    virtual std::optional<std::string> sharedObjectRootName(SecurityContext& context) = 0;
    virtual std::optional<std::string> sharedObjectDomainName(SecurityContext& context) = 0;
    virtual bool getPrivacySetting(SecurityContext& context, std::string_view name, PrivacyValue& value) = 0;
    virtual bool setPrivacySetting(SecurityContext& context, std::string_view name, const PrivacyValue& value, bool flag) = 0;
};

// Local sandboxes (types 1 to 3): only local-with-file and local-with-network keep apart.
class DefaultSandboxPolicy final : public SandboxPolicy {
public:
    int32_t checkUrlRequest(const UrlResolution&, SecurityContext*, int32_t) override { return 0; }
    int32_t checkPolicyRequest(SecurityContext*) override { return 0; }
    int32_t checkLoading(SecurityContext&, SecurityContext&) override { return 0; }
    int32_t checkLoadedBy(SecurityContext& loader, SecurityContext& loaded) override;
    int32_t allowsOwnReferer() override { return 0; }
    int32_t canScriptOthers(const SecurityDomain&, const SecurityDomain&) override { return 0; }
    int32_t scriptingVerdict(const SecurityDomain&, const SecurityDomain&) override { return 0; }
    int32_t spareVerdict() override { return 5; }
    int32_t checkContentAccess(SecurityContext&, SecurityContext*) override { return 0; }
    int32_t matchUrl(const SecurityDomain&, std::string_view, bool) override { return 2; }
    std::optional<std::string> localConnectionDomain(SecurityContext&) override { return std::nullopt; }
    std::optional<std::string> sharedObjectDirectory(SecurityContext&) override { return std::nullopt; }
    std::optional<std::string> sharedObjectRootName(SecurityContext&) override { return std::nullopt; }
    std::optional<std::string> sharedObjectDomainName(SecurityContext&) override { return std::nullopt; }
    bool getPrivacySetting(SecurityContext&, std::string_view, PrivacyValue&) override { return false; }
    bool setPrivacySetting(SecurityContext&, std::string_view, const PrivacyValue&, bool) override { return false; }
};

// The application runtime's own code (type 4).
class RuntimeSandboxPolicy final : public SandboxPolicy {
public:
    explicit RuntimeSandboxPolicy(SecurityHost& host) : host_(host) {}

    int32_t checkUrlRequest(const UrlResolution&, SecurityContext*, int32_t) override { return 1; }
    int32_t checkPolicyRequest(SecurityContext*) override { return 1; }
    int32_t checkLoading(SecurityContext&, SecurityContext&) override { return 0; }
    int32_t checkLoadedBy(SecurityContext&, SecurityContext&) override { return 0; }
    int32_t allowsOwnReferer() override { return 1; }
    int32_t canScriptOthers(const SecurityDomain&, const SecurityDomain&) override { return 1; }
    int32_t scriptingVerdict(const SecurityDomain&, const SecurityDomain&) override { return 5; }
    int32_t spareVerdict() override { return 1; }
    int32_t checkContentAccess(SecurityContext&, SecurityContext*) override { return 1; }
    int32_t matchUrl(const SecurityDomain&, std::string_view, bool) override { return 2; }
    std::optional<std::string> localConnectionDomain(SecurityContext&) override;
    std::optional<std::string> sharedObjectDirectory(SecurityContext&) override { return std::nullopt; }
    std::optional<std::string> sharedObjectRootName(SecurityContext&) override { return std::nullopt; }
    std::optional<std::string> sharedObjectDomainName(SecurityContext&) override { return std::nullopt; }
    bool getPrivacySetting(SecurityContext&, std::string_view, PrivacyValue&) override { return false; }
    bool setPrivacySetting(SecurityContext&, std::string_view, const PrivacyValue&, bool) override { return false; }

private:
    SecurityHost& host_;
};

// Application-package content (type 5).
class ApplicationSandboxPolicy final : public SandboxPolicy {
public:
    explicit ApplicationSandboxPolicy(SecurityHost& host) : host_(host) {}

    int32_t checkUrlRequest(const UrlResolution&, SecurityContext*, int32_t) override { return 1; }
    int32_t checkPolicyRequest(SecurityContext*) override { return 1; }
    int32_t checkLoading(SecurityContext&, SecurityContext&) override { return 0; }
    int32_t checkLoadedBy(SecurityContext& loader, SecurityContext& loaded) override;
    int32_t allowsOwnReferer() override { return 1; }
    int32_t canScriptOthers(const SecurityDomain& accessor, const SecurityDomain& target) override;
    int32_t scriptingVerdict(const SecurityDomain& accessor, const SecurityDomain& target) override;
    int32_t spareVerdict() override { return 1; }
    int32_t checkContentAccess(SecurityContext&, SecurityContext*) override { return 1; }
    int32_t matchUrl(const SecurityDomain& domain, std::string_view url, bool exact) override;
    std::optional<std::string> localConnectionDomain(SecurityContext& context) override;
    std::optional<std::string> sharedObjectDirectory(SecurityContext& context) override;
    std::optional<std::string> sharedObjectRootName(SecurityContext& context) override;
    std::optional<std::string> sharedObjectDomainName(SecurityContext& context) override;
    bool getPrivacySetting(SecurityContext& context, std::string_view name, PrivacyValue& value) override;
    bool setPrivacySetting(SecurityContext&, std::string_view, const PrivacyValue&, bool) override { return true; }

private:
    SecurityHost& host_;
};

} // namespace net
