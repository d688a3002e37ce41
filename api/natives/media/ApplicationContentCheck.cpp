#include "api/natives/media/ApplicationContentCheck.h"

#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"

namespace api {

void requireApplicationSandbox(player::PlayerToplevel* toplevel)
{
    constexpr int32_t kApplicationOnly = 3205;
    player::PlayerSystemServices* services = toplevel->systemServices();
    const int32_t sandbox = services ? services->sandboxType(toplevel->currentSecurityContext()) : -1;
    if (sandbox != player::PlayerSystemServices::kApplication && sandbox != player::PlayerSystemServices::kRuntime)
        toplevel->throwError(vm::kClassSecurityError, kApplicationOnly);
}

void requirePrimordialApplication(player::PlayerToplevel* toplevel)
{
    constexpr int32_t kPrimordialOnly = 3731;
    if (!toplevel->isPrimordialPlayer())
        toplevel->throwError(vm::kClassIllegalOperationError, kPrimordialOnly);
    requireApplicationSandbox(toplevel);
}

} // namespace api
