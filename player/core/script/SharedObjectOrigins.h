#pragma once

#include "storage/SharedObjectOrigin.h"

namespace storage {
class SharedObjectHost;
}

namespace player {

class PlayerSystemServices;
class SecurityContext;

// What the shared-object store is told of the code that asks, by either script generation: the
// URL and sandbox of its security context, whether that is trusted, and the player's network
// and third-party storage switches.
storage::SharedObjectOrigin sharedObjectOrigin(PlayerSystemServices& services, SecurityContext* context,
                                               storage::SharedObjectHost& host);

} // namespace player
