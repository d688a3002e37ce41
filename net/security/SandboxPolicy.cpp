#include "net/security/SandboxPolicy.h"

#include "net/security/SecurityContext.h"
#include "net/security/SecurityHost.h"

namespace net {

namespace {

constexpr int32_t kLocalSandboxesCannotLoadEachOther = 2140;

bool isApplication(const SecurityContext& context) { return context.sandboxType() == applicationSandbox; }

} // namespace

int32_t DefaultSandboxPolicy::checkLoadedBy(SecurityContext& loader, SecurityContext& loaded)
{
    int32_t a = loader.sandboxType();
    int32_t b = loaded.sandboxType();
    bool fileAndNetwork = (a == localWithFileSandbox && b == localWithNetworkSandbox) || (a == localWithNetworkSandbox && b == localWithFileSandbox);
    return fileAndNetwork ? kLocalSandboxesCannotLoadEachOther : 0;
}

std::optional<std::string> RuntimeSandboxPolicy::localConnectionDomain(SecurityContext&)
{
    std::string first = host_.runtimeIdentity(0);
    std::string second = host_.runtimeIdentity(1);
    if (first.empty() && second.empty())
        return std::string("runtime##runtime");
    return "runtime#" + first + (second.empty() ? std::string() : "." + second);
}

int32_t ApplicationSandboxPolicy::checkLoadedBy(SecurityContext& loader, SecurityContext&)
{
    int32_t type = loader.sandboxType();
    return type == runtimeSandbox || type == applicationSandbox ? 0 : kLocalSandboxesCannotLoadEachOther;
}

int32_t ApplicationSandboxPolicy::canScriptOthers(const SecurityDomain& accessor, const SecurityDomain&)
{
    return accessor.sandboxType == applicationSandbox ? 1 : 0;
}

int32_t ApplicationSandboxPolicy::scriptingVerdict(const SecurityDomain& accessor, const SecurityDomain&)
{
    return accessor.sandboxType == runtimeSandbox || accessor.sandboxType == applicationSandbox ? 1 : 5;
}

int32_t ApplicationSandboxPolicy::matchUrl(const SecurityDomain& domain, std::string_view url, bool)
{
    if (domain.sandboxType != applicationSandbox)
        return 2;
    return url.substr(0, 4) == "app:" ? 1 : 0;
}

std::optional<std::string> ApplicationSandboxPolicy::localConnectionDomain(SecurityContext& context)
{
    if (!isApplication(context))
        return std::nullopt;
    return host_.applicationDomainName();
}

std::optional<std::string> ApplicationSandboxPolicy::sharedObjectDirectory(SecurityContext& context)
{
    if (!isApplication(context))
        return std::nullopt;
    return host_.applicationStoreDirectory();
}

std::optional<std::string> ApplicationSandboxPolicy::sharedObjectRootName(SecurityContext& context)
{
    if (!isApplication(context))
        return std::nullopt;
    return std::string("#SharedObjects");
}

std::optional<std::string> ApplicationSandboxPolicy::sharedObjectDomainName(SecurityContext& context)
{
    if (!isApplication(context))
        return std::nullopt;
    return "#appid/" + host_.applicationId();
}

bool ApplicationSandboxPolicy::getPrivacySetting(SecurityContext& context, std::string_view name, PrivacyValue& value)
{
    if (!isApplication(context) || host_.closing())
        return false;
    value = PrivacyValue();
    for (std::string_view allowed : {"allow", "always", "defaultalways", "p2pallow", "p2palways"})
        if (name == allowed)
            value = {PrivacyValue::boolean, true, 0};
    if (name == "klimit" || name == "defaultklimit")
        value = {PrivacyValue::integer, false, -2};
    if (name == "windowlessDisable")
        value = {PrivacyValue::boolean, false, 0};
    return true;
}

} // namespace net
