#pragma once

namespace player {
class PlayerToplevel;
}

namespace api {

// SecurityError 3205 unless the running code is in the application or runtime sandbox.
void requireApplicationSandbox(player::PlayerToplevel* toplevel);
// IllegalOperationError 3731 off the primordial player, then the sandbox check.
void requirePrimordialApplication(player::PlayerToplevel* toplevel);

} // namespace api
