#pragma once

#include "player/core/PlayerSecurityContexts.h"
#include "tests/player/core/HeadlessPlayer.h"

namespace player::testing {

// A headless player whose content, and every object, is of one trusted local context.
class TrustedHeadlessPlayer final : public HeadlessPlayer
{
public:
    explicit TrustedHeadlessPlayer(ASyncManager& manager) : HeadlessPlayer(manager, nullptr)
    {
        contexts.trustFolder("/trusted");
        content = contexts.contextFor("file:///trusted/room.swf", 10, 0);
    }
    ~TrustedHeadlessPlayer() override { destroying = true; }
    SecurityContext* rootSecurityContext() override { return content; }
    SecurityContext* securityContextOf(legacy::ScriptObject*) override { return content; }

    PlayerSecurityContexts contexts;
    SecurityContext* content = nullptr;
};

} // namespace player::testing
