#pragma once

#include <cstdint>
#include <string>

namespace net {

class SecurityContext;

// What the security model needs of the player it serves: its settings, its current contexts,
// the debugger and the policy-file manager. The defaults are those of a player without a
// debugger, settings or application host.
class SecurityHost {
public:
    virtual ~SecurityHost() = default;

    // The runtime's own code lives under this URL; its contexts are always the runtime context.
    virtual std::string runtimeRootUrl() const { return {}; }
    // Local content is sandboxed unless enforcement is off; the first sandbox decision locks it.
    virtual bool localEnforcement() const { return true; }
    virtual void lockLocalEnforcement() {}
    // 3 when a local path is trusted.
    virtual int32_t trustedLocation(const std::string& path) const { (void)path; return 0; }
    virtual bool trustsEverything() const { return false; }
    // The legacy local-playback setting (3 trusted), 0 when unset; then the platform default.
    virtual int32_t legacyLocalSetting() const { return 0; }
    virtual int32_t platformLocalSetting() const { return 1; }
    virtual bool authoringMode() const { return false; }
    virtual bool closing() const { return false; }

    virtual SecurityContext* rootContext() const { return nullptr; }
    virtual SecurityContext* currentContext() const { return nullptr; }
    virtual SecurityContext* effectiveContext() const { return nullptr; }
    virtual void setCurrentContexts(SecurityContext* current, SecurityContext* effective) { (void)current; (void)effective; }
    // While set, clone scopes do not switch the effective context.
    virtual bool suppressesContextSwitch() const { return false; }
    virtual void pushExecutionRecord() {}
    virtual void popExecutionRecord() {}

    virtual bool violationReports() const { return false; }
    virtual void setViolationReports(bool on) { (void)on; }
    virtual bool localAccessNotices() const { return false; }
    virtual void setLocalAccessNotices(bool on) { (void)on; }
    virtual bool debuggerConnected() const { return false; }
    virtual void sendSecurityNotification(int32_t kind, int32_t code, const std::string& first, const std::string& second)
    {
        (void)kind, (void)code, (void)first, (void)second;
    }

    // A synchronous policy-file check of url for the accessor: 1 allowed, 4 refused, 3 undecided.
    virtual int32_t synchronousPolicyCheck(SecurityContext& accessor, const std::string& url)
    {
        (void)accessor, (void)url;
        return 4;
    }
    virtual void loadPolicyFile(SecurityContext& context, const std::string& url) { (void)context, (void)url; }

    // The application host's identity: the two runtime texts, domain name, store and id.
    virtual std::string runtimeIdentity(int which) const { (void)which; return {}; }
    virtual std::string applicationDomainName() const { return {}; }
    virtual std::string applicationStoreDirectory() const { return {}; }
    virtual std::string applicationId() const { return {}; }
};

} // namespace net
