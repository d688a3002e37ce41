#include "player/core/PlayerDrawAccess.h"

#include "display/SObject.h"
#include "display/ScriptPlayer.h"
#include "display/ScriptThread.h"
#include "player/core/script/PlayerSystemServices.h"

namespace player {

SecurityContext* PlayerDrawAccess::contentContext(display::SObject& object)
{
    if (SecurityContext* own = scriptContext(object))
        return own;
    display::ScriptPlayer* movie = object.timeline ? object.timeline->movie() : nullptr;
    return movie && services_ ? services_->securityContextOf(movie) : nullptr;
}

int32_t PlayerDrawAccess::sandboxPolicy(SecurityContext*, display::SObject& object)
{
    display::ScriptPlayer* movie = object.timeline ? object.timeline->movie() : nullptr;
    return movie && movie->policyVerdict() != 1 ? kPolicyFileRequired : 0;
}

int32_t PlayerDrawAccess::checkAccess(SecurityContext* caller, SecurityContext* other)
{
    const bool allowed = services_ ? services_->canAccess(caller, other) : caller == other;
    return allowed ? 1 : kPolicyFileRequired;
}

std::string PlayerDrawAccess::contextUrl(SecurityContext* context)
{
    return services_ ? services_->contextUrl(context) : std::string();
}

} // namespace player
