#include "player/core/script/SharedObjectOrigins.h"

#include "player/core/script/PlayerSystemServices.h"
#include "storage/SharedObjectHost.h"

namespace player {

namespace {

storage::SharedObjectOrigin::Sandbox storeSandbox(int32_t sandboxType)
{
    using Sandbox = storage::SharedObjectOrigin::Sandbox;
    switch (sandboxType) {
    case PlayerSystemServices::kLocalWithFile:
        return Sandbox::localWithFile;
    case PlayerSystemServices::kLocalWithNetwork:
        return Sandbox::localWithNetwork;
    case PlayerSystemServices::kLocalTrusted:
        return Sandbox::localTrusted;
    case PlayerSystemServices::kApplication:
    case PlayerSystemServices::kRuntime:
        return Sandbox::application;
    default:
        return Sandbox::remote;
    }
}

} // namespace

storage::SharedObjectOrigin sharedObjectOrigin(PlayerSystemServices& services, SecurityContext* context,
                                               storage::SharedObjectHost& host)
{
    storage::SharedObjectOrigin origin;
    origin.url = services.contextUrl(context);
    origin.sandbox = storeSandbox(services.sandboxType(context));
    origin.trusted = host.hasTrustedDomain(origin.url);
    if (origin.sandbox == storage::SharedObjectOrigin::Sandbox::application)
        origin.applicationSandbox = host.applicationSandbox();
    else if (origin.sandbox == storage::SharedObjectOrigin::Sandbox::remote)
        origin.exactDomain = services.useExactSettings(context);
    origin.networkingAllowed = services.allowNetworking() != PlayerSystemServices::kNetworkingNone;
    origin.thirdPartyStorageAllowed = host.thirdPartyStorageAllowed();
    return origin;
}

} // namespace player
