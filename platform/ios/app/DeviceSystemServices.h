#pragma once

#include "api/natives/net/PolicyChecks.h"
#include "api/natives/text/RichEditTextMeasure.h"
#include "platform/ios/app/DeviceCapabilities.h"
#include "platform/ios/app/DeviceSocketEngine.h"
#include "platform/ios/app/FireAndForgetLoads.h"
#include "platform/ios/app/IosPlatformFactory.h"
#include "platform/ios/app/URLStreamTransport.h"
#include "platform/ios/base/PlatformFileManager.h"
#include "platform/ios/base/PlatformSharedObjectFiles.h"
#include "player/core/FrameService.h"
#include "net/rtmp/RtmpConnectionEngine.h"
#include "net/url/PlayerNetworkServices.h"
#include "platform/ios/app/DeviceFileReferenceManager.h"
#include "platform/ios/net/ProxyServer.h"
#include "player/core/PlayerSecurityContexts.h"
#include "player/core/PolicyFileManager.h"
#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/SecurityDomainRecord.h"
#include "storage/SharedObjectHost.h"
#include "storage/SharedObjectList.h"
#include "storage/SharedObjectOrigin.h"

#include <functional>
#include <memory>

namespace platform {

class CTPlayer;
class PlayerSoundHost;

// What the system natives ask of an iOS player, answered by the player itself and the device:
// its security contexts, URL policy and request queue, the application's identity and storage,
// the device's capabilities, the player's shared objects and its sound host, and the measure of
// first-generation text formats. Attached, the player's script core answers from it, the player
// makes its platform objects through the device factory and each frame services the shared
// objects (paced sends to the server, closes held back during a server's callback); it detaches
// itself when it goes, writing every shared object first.
class DeviceSystemServices final : public player::PlayerSystemServices,
                                   public storage::SharedObjectHost,
                                   public player::FrameService
{
public:
    DeviceSystemServices(CTPlayer& player, PlayerSoundHost* sound);
    ~DeviceSystemServices() override;
    DeviceSystemServices(const DeviceSystemServices&) = delete;
    DeviceSystemServices& operator=(const DeviceSystemServices&) = delete;

    // The script's number of a security table's sandbox type.
    static int32_t scriptSandboxType(player::SandboxType type);

    // --- player::PlayerSystemServices ---
    // A movie with a URL carries the context of its URL, version and file attributes; others
    // the player's own.
    player::SecurityContext* securityContextOf(display::ScriptPlayer* movie) override;
    player::PlayerSecurityContexts& securityContexts() { return securityContexts_; }
    std::string contextUrl(player::SecurityContext* context) override;
    // Without a context the content is the application's own.
    int32_t sandboxType(player::SecurityContext* context) override;
    net::FileReferenceManager* fileReferenceManager() override { return &fileReferences_; }
    bool isPrivilegedContext(player::SecurityContext* context) override;
    int32_t allowNetworking() override;
    int32_t checkUrlSchemePolicy(const std::string& url, player::SecurityContext* context, int32_t mode,
                                 bool needsPolicyCheck) override;
    bool navigationSwitch() override { return true; }
    // An application has no hosting page.
    std::string hostPageUrl() override { return std::string(); }
    bool isScriptAccessAllowed(player::SecurityContext* context, bool forWindow) override;
    int32_t allowScriptAccess() override;
    bool addUrlRequest(const player::NavigationRequest& request) override;
    // The application's own (or trusted) content needs no policy files: its request is queued at
    // once; other content's request is queued once the target's policy files allow it.
    void checkSandbox(const player::NavigationRequest& request, const std::vector<std::string>& headerNames,
                      bool needsPolicyCheck) override;
    // sendToURL: sent over the data transport once the same policy rule as checkSandbox allows it;
    // the answer is dropped.
    void startFireAndForget(const player::NavigationRequest& request, const std::vector<std::string>& headerNames,
                            bool needsPolicyCheck) override;
    // sendToURL's loads not yet ended and dropped.
    size_t sendsRunning() const { return sends_.running(); }
    // No text engine holds the focus in this player: nothing to edit.
    bool performEditCommand(int32_t) override { return false; }
    void showRedrawRegions(bool on, uint32_t color) override;
    void flushSharedObjects() override;
    // The player keeps no database connections yet.
    void closeDatabases() override {}
    std::string applicationId() override;
    // An iOS application has no publisher id.
    std::string publisherId() override { return std::string(); }
    bool applicationDescriptor(std::string& text, std::string& version) override;
    std::string storageBaseDirectory() override;
    // The bundle's folder.
    std::string applicationDirectory() override;
    // The program names the main content it started.
    std::string launchedFilePath() override { return launchedFilePath_; }
    void setLaunchedFilePath(const std::string& path) { launchedFilePath_ = path; }
    std::string runtimeVersion() override;
    // The main screen as the screen manager reports it.
    std::vector<player::ScreenRecord> screens() override;
    std::vector<player::ScreenRecord> screensMeeting(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    bool executeInBackground() override;
    void setExecuteInBackground(bool execute) override;
    player::CapabilityMember capabilityMember(const std::string& name) override;
    // The player's one context has one domain.
    std::shared_ptr<player::SecurityDomainRecord> securityDomainRecord(player::SecurityContext*) override
    {
        return securityDomain_;
    }
    storage::SharedObjectHost* sharedObjectHost() override { return this; }
    api::SoundHost* soundHost() override;
    player::PlayerMicrophones* microphones() override;
    api::URLTransport* urlTransport() override { return &transport_; }
    player::PolicyFileManager* policyFiles() override { return &policyFiles_; }
    net::SocketEngine* socketEngine() override { return &sockets_; }
    net::ConnectionEngine* connectionEngine() override { return &connections_; }
    // The process's areas, shared by all its players and kept until the process ends, so a
    // player's names leave them even when the player outlives these services.
    net::LocalConnectionRegistry* localConnectionArea(bool perUser) override;
    // Security.loadPolicyFile registers the file with the player's policy files.
    void runSecurityCommand(player::SecurityContext* context, int32_t kind, const std::vector<std::string>& entries) override;
    bool exactSettings(player::SecurityContext* context) override { return securityContexts_.exactSettings(context); }
    bool exactSettingsUsed(player::SecurityContext* context) override { return securityContexts_.exactSettingsUsed(context); }
    void setExactSettings(player::SecurityContext* context, bool value) override { securityContexts_.setExactSettings(context, value); }
    bool useExactSettings(player::SecurityContext* context) override { return securityContexts_.useExactSettings(context); }
    bool canAccess(player::SecurityContext* accessor, player::SecurityContext* target) override
    {
        return accessor == target || securityContexts_.canAccess(accessor, target);
    }

    // --- storage::SharedObjectHost ---
    storage::SharedObjectList& sharedObjects() override { return sharedObjects_; }
    const storage::SharedObjectSandbox* applicationSandbox() override;
    bool thirdPartyStorageAllowed() override { return true; }
    // No content of this player is the runtime's own settings content.
    bool hasTrustedDomain(const std::string&) override { return false; }
    int32_t rootContentVersion() override;
    std::optional<bool> excludedFromBackup(const std::string& folder) override;
    void setExcludedFromBackup(const std::string& folder, bool excluded) override;

    // --- player::FrameService ---
    void serviceFrame() override;

private:
    // Runs go once the target's policy files allow the request (at once for content that needs none).
    void afterPolicyCheck(const player::NavigationRequest& request, const std::vector<std::string>& headerNames,
                          bool needsPolicyCheck, std::function<void()> go);

    CTPlayer& player_;
    PlayerSoundHost* sound_;
    IosPlatformFactory factory_;
    PlatformSharedObjectFiles files_;
    storage::SharedObjectList sharedObjects_;
    storage::SharedObjectSandbox sandbox_;
    // The first-generation text formats' measurement, with the root movie's fonts.
    api::RichEditTextMeasure textMeasure_;
    std::unique_ptr<DeviceCapabilities> capabilities_;
    std::shared_ptr<player::SecurityDomainRecord> securityDomain_;
    player::PlayerSecurityContexts securityContexts_;
    std::string launchedFilePath_;
    // Loads, URLLoader, URL streams and sounds fetch over HTTP through it.
    URLStreamTransport transport_;
    // The cross-domain policy files, fetched over the same transport and served each frame.
    api::TransportPolicyFetcher policyFetcher_;
    // Script sockets and socket policy files; serviced each frame.
    DeviceSocketEngine sockets_;
    // The system's HTTP proxy, through which connections may tunnel.
    CocoaProxyServer proxies_;
    // The script NetConnections' RTMP connections; serviced each frame.
    net::rtmp::RtmpConnectionEngine connections_;
    player::PolicyFileManager policyFiles_;
    FireAndForgetLoads sends_;
    // The player's URL rules resolve through it; first-generation loads read local files.
    PlatformFileManager localFiles_;
    net::PlayerNetworkServices network_;
    DeviceFileReferenceManager fileReferences_;
};

} // namespace platform
