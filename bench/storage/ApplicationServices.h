#pragma once

#include "player/core/script/PlayerSystemServices.h"

namespace bench {

// Services under which everything is application content, with every right granted.
class ApplicationServices final : public player::PlayerSystemServices {
public:
    player::SecurityContext* securityContextOf(display::ScriptPlayer*) override { return nullptr; }
    std::string contextUrl(player::SecurityContext*) override { return "app:/bench.swf"; }
    int32_t sandboxType(player::SecurityContext*) override { return kApplication; }
    bool isPrivilegedContext(player::SecurityContext*) override { return true; }
    int32_t allowNetworking() override { return kNetworkingAll; }
    int32_t checkUrlSchemePolicy(const std::string&, player::SecurityContext*, int32_t, bool) override { return 1; }
    bool navigationSwitch() override { return true; }
    std::string hostPageUrl() override { return ""; }
    bool isScriptAccessAllowed(player::SecurityContext*, bool) override { return true; }
    int32_t allowScriptAccess() override { return kScriptAccessNever; }
    bool addUrlRequest(const player::NavigationRequest&) override { return false; }
    void checkSandbox(const player::NavigationRequest&, const std::vector<std::string>&, bool) override {}
    void startFireAndForget(const player::NavigationRequest&, const std::vector<std::string>&, bool) override {}
    bool performEditCommand(int32_t) override { return false; }
    void showRedrawRegions(bool, uint32_t) override {}
    void flushSharedObjects() override {}
    void closeDatabases() override {}
    std::string applicationId() override { return "org.example.bench"; }
};

} // namespace bench
