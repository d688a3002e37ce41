#pragma once

#include "display/ScriptPlayer.h"
#include "player/core/PlayerSecurityContexts.h"

#include <string>

namespace player::testing {

// The context of script content at url from a real security table: its sandbox follows from the
// URL as it does for loaded movies.
inline SecurityContext& tableContext(const std::string& url, int32_t version = 10)
{
    static PlayerSecurityContexts contexts;
    return *contexts.contextFor(url, version, display::ScriptPlayer::ScriptVersion3);
}

} // namespace player::testing
