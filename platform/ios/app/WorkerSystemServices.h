#pragma once

#include "player/core/PlayerSecurityContexts.h"
#include "player/core/script/PlayerSystemServices.h"

#include <cstdint>
#include <string>

namespace platform {

// What the system natives ask of a worker's player: the one security context of the worker's
// content, in the sandbox its creator passed on, and the identity a worker reports as the
// application. A worker navigates nowhere and queues no URL requests: it has no page, window or
// text focus of its own.
class WorkerSystemServices final : public player::PlayerSystemServices
{
public:
    static constexpr const char* kRuntimeVersion = "19.0.0.241";
    static constexpr uint32_t kRuntimePatchLevel = 241;
    static constexpr const char* kApplicationId = "[Worker]";

    // sandboxType is a security table's (application 5); applicationPath the native path of the
    // application's own folder, empty when unknown.
    WorkerSystemServices(const std::string& contentUrl, int32_t contentVersion, int32_t sandboxType, std::string applicationPath);

    // The sandbox of a worker's content: its creator's, lowered (never raised) by the one it was
    // created with (0 for none).
    static int32_t workerSandbox(int32_t inherited, int32_t requested);

    player::SecurityContext* context() const { return context_; }

    // --- player::PlayerSystemServices ---
    player::SecurityContext* securityContextOf(display::ScriptPlayer*) override { return context_; }
    std::string contextUrl(player::SecurityContext* context) override;
    int32_t sandboxType(player::SecurityContext* context) override;
    bool isPrivilegedContext(player::SecurityContext* context) override;
    int32_t allowNetworking() override { return kNetworkingAll; }
    int32_t checkUrlSchemePolicy(const std::string&, player::SecurityContext*, int32_t, bool) override { return 0; }
    bool navigationSwitch() override { return false; }
    std::string hostPageUrl() override { return std::string(); }
    bool isScriptAccessAllowed(player::SecurityContext*, bool) override { return false; }
    int32_t allowScriptAccess() override { return kScriptAccessNever; }
    bool addUrlRequest(const player::NavigationRequest&) override { return false; }
    void checkSandbox(const player::NavigationRequest&, const std::vector<std::string>&, bool) override {}
    void startFireAndForget(const player::NavigationRequest&, const std::vector<std::string>&, bool) override {}
    bool performEditCommand(int32_t) override { return false; }
    void showRedrawRegions(bool, uint32_t) override {}
    void flushSharedObjects() override {}
    void closeDatabases() override {}
    std::string applicationId() override { return kApplicationId; }
    std::string applicationDirectory() override { return applicationPath_; }
    std::string runtimeVersion() override { return kRuntimeVersion; }
    uint32_t runtimePatchLevel() override { return kRuntimePatchLevel; }
    bool canAccess(player::SecurityContext* accessor, player::SecurityContext* target) override;
    bool exactSettings(player::SecurityContext* context) override { return contexts_.exactSettings(context ? context : context_); }
    bool exactSettingsUsed(player::SecurityContext* context) override { return contexts_.exactSettingsUsed(context ? context : context_); }
    void setExactSettings(player::SecurityContext* context, bool value) override { contexts_.setExactSettings(context ? context : context_, value); }
    bool useExactSettings(player::SecurityContext* context) override { return contexts_.useExactSettings(context ? context : context_); }

private:
    player::PlayerSecurityContexts contexts_;
    player::SecurityContext* context_;
    std::string applicationPath_;
};

} // namespace platform
