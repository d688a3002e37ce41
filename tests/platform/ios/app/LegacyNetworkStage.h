#pragma once

#include "player/core/LegacyNetworkHost.h"
#include "tests/player/core/LegacyStageFixture.h"

#include <string>

namespace platform::testing {

// The player side of first-generation network content: a movie at `url` in the given sandbox,
// reaching the engine, policies and areas a test hands it, on a clock the test moves.
class LegacyNetworkStage final : public player::testing::LegacyStageFixture, public player::LegacyNetworkHost
{
public:
    player::LegacyNetworkHost* networkHost() override { return this; }
    net::SocketEngine* socketEngine() override { return engine; }
    player::PolicyFileManager* socketPolicies() override { return policies; }
    std::string contentUrl() override { return url; }
    bool contentTrusted() override { return false; }
    bool schemeAllowed(const std::string&) override { return true; }
    bool socketsBarredTo(const std::string&) override { return false; }
    int32_t networkClockMs() override { return clock; }
    bool useCodepage() override { return false; }
    bool shuttingDown() override { return false; }
    net::LocalConnectionRegistry* localConnectionArea(bool perUser) override { return areas[perUser ? 1 : 0]; }
    int32_t localSandboxType() override { return sandbox; }
    std::string applicationDomain() override { return {}; }
    bool networkingBarred() override { return false; }

    net::SocketEngine* engine = nullptr;
    player::PolicyFileManager* policies = nullptr;
    net::LocalConnectionRegistry* areas[2] = {nullptr, nullptr};
    std::string url = "http://game.test/m.swf";
    int32_t sandbox = 0;
    int32_t clock = 1000;
};

} // namespace platform::testing
