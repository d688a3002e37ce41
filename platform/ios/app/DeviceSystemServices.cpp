#include "platform/ios/app/DeviceSystemServices.h"

#include "net/p2p/RtmfpConnection.h"
#include "net/url/PlatformLoadService.h"
#include "player/core/CTGlobals.h"
#include "platform/host/foundation/Bundle.h"

#include "api/natives/media/MicrophoneInstance.h"
#include "api/natives/net/HeaderLines.h"
#include "display/ScriptPlayer.h"
#include "platform/ios/app/DeviceHttpPosts.h"
#include "platform/ios/app/PlayerSoundHost.h"
#include "platform/ios/base/CocoaURLStreamProvider.h"
#include "platform/ios/app/ScreenManager.h"
#include "platform/ios/base/LocalConnectionArea.h"
#include "platform/ios/base/PlatformFile.h"
#include "platform/ios/shell/CTAppDescriptor.h"
#include "platform/ios/shell/CTPlayer.h"
#include "platform/ios/shell/RuntimeSecurityHost.h"
#include "platform/ios/shell/TarnyxRuntime.h"
#include "player/core/Capabilities.h"
#include "player/CStringFunctions.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/LegacyRuntime.h"
#include "player/core/NetworkServices.h"
#include "player/core/script/PlayerQvmCore.h"
#include "storage/SharedObjectRemote.h"

#include <unistd.h>

namespace platform {

namespace {

std::optional<std::string> appUrlToFileUrl(const std::string& url)
{
    TarnyxRuntime* runtime = TarnyxRuntime::current();
    if (!runtime || !runtime->securityHost())
        return std::nullopt;
    return runtime->securityHost()->appURLToFileURL(url);
}

// The platform's provider for a load of the player, told what the requester's sandbox allows.
std::unique_ptr<net::URLStreamProvider> makeLoadProvider(net::URLStreamProvider::Callback* client, const player::URLStreamStart& start,
                                                         int32_t apiVersion)
{
    auto provider = std::make_unique<CocoaURLStreamProvider>(client, apiVersion);
    provider->appUrlToFileUrl = appUrlToFileUrl;
    player::SecurityContext* context = start.requester ? start.requester->context : nullptr;
    if (context && context->hasDomain()) {
        const std::string& identity = context->identityUrl().url;
        provider->refererUrl = identity.empty() ? context->url() : identity;
        using player::SandboxType;
        const SandboxType sandbox = context->sandboxType();
        provider->scriptRefererAllowed = sandbox == SandboxType::application || sandbox == SandboxType::runtime;
        provider->trustedRequester = provider->scriptRefererAllowed || sandbox == SandboxType::localTrusted;
    }
    return provider;
}

} // namespace

DeviceSystemServices::DeviceSystemServices(CTPlayer& player, PlayerSoundHost* sound)
    : player_(player), sound_(sound), factory_(&player), sharedObjects_(files_, player.vendorDomain), textMeasure_([&player] { return player.levels; }),
      securityDomain_(std::make_shared<player::SecurityDomainRecord>()),
      transport_(player.apiVersion, [this](player::SecurityContext* context) {
          const int32_t sandbox = sandboxType(context);
          return sandbox == kLocalTrusted || sandbox == kApplication || sandbox == kRuntime;
      }, appUrlToFileUrl),
      policyFetcher_(transport_), sockets_([&player] { return player.swfVersion(); }),
      connections_([&player] { return uint32_t(player.clockMs()); }, player::Capabilities::kRuntimeVersionText,
                   [this](const std::string& host, int32_t port, std::string& proxyHost, int32_t& proxyPort) {
                       return proxies_.getProxy(host.c_str(), port, false, &proxyHost, &proxyPort);
                   },
                   deviceHttpPosts([&player] { return int64_t(player.clockMs()); })),
      policyFiles_(&policyFetcher_, &sockets_, [&player] { return uint32_t(player.clockMs()); },
                   [&player](int32_t level, int32_t, const std::string& line) { player.policyLog(level, line); }),
      sends_(transport_), network_(player, [&player](net::URLStreamProvider::Callback* client, const player::URLStreamStart& start) {
          return makeLoadProvider(client, start, player.apiVersion);
      }),
      fileReferences_(player::CorePlayer::kUserAgent)
{
    connections_.setTelemetry([this] { return player_.telemetry(); });
    fileReferences_.setConfiguration([this] { return player_.configuration(); });
    connections_.setPeerToPeerCore([this](net::ConnectionListener& listener) {
        const player::ConfigSettings* config = player_.globals() ? player_.globals()->config : nullptr;
        const char* proxy = config ? config->rtmfpTurnProxy.text() : nullptr;
        return std::make_unique<net::p2p::RtmfpConnection>(listener, proxy ? proxy : "");
    });
    policyFetcher_.setManager(&policyFiles_);
    network_.setPolicyFiles(&policyFiles_);
    if (!player_.network)
        player_.network = &network_;
    player_.movieContent().legacyRuntime().textMeasure = &textMeasure_;
    sandbox_.applicationId = applicationId();
    sharedObjects_.clock = [&player] { return double(player.clockMs()); };
    // A creation the store refuses is told to the first-generation System.onStatus.
    sharedObjects_.reportCreateFailure = [&player](const char* code, const char* level, const char* description) {
        player.movieContent().legacyRuntime().reportSystemStatus(code, level, description);
    };
    if (player.framePeriodMs > 0)
        sharedObjects_.frameInterval = player.framePeriodMs;
    player_.systemServices = this;
    // Policy files fetched by the platform's own URL system come back through this service. No
    // holder is named for its URL checks, so each of them is refused.
    player_.makePlatformLoadService = [this] {
        return std::make_unique<net::PlatformLoadService>(&player_, &policyFiles_, nullptr);
    };
    if (TarnyxRuntime* runtime = TarnyxRuntime::current())
        player_.permissionHost = runtime->securityHost();
    player_.platformFactory = &factory_;
    player_.movieContent().addFrameService(this);
    if (player::PlayerQvmCore* core = player_.qvmCore()) {
        core->systemServices = this;
        core->permissionHost = player_.permissionHost;
    }
}

DeviceSystemServices::~DeviceSystemServices()
{
    // The player closes: what its content stored is written before anything else goes.
    sharedObjects_.flushAll();
    player_.movieContent().removeFrameService(this);
    if (player_.movieContent().legacyRuntime().textMeasure == &textMeasure_)
        player_.movieContent().legacyRuntime().textMeasure = nullptr;
    if (player::PlayerQvmCore* core = player_.qvmCore(); core && core->systemServices == this) {
        core->systemServices = nullptr;
        core->permissionHost = nullptr;
    }
    if (player_.systemServices == this) {
        player_.systemServices = nullptr;
        player_.permissionHost = nullptr;
        // It reports to these policy files.
        player_.platformLoadService.reset();
        player_.makePlatformLoadService = nullptr;
    }
    if (player_.network == &network_)
        player_.network = nullptr;
    if (player_.platformFactory == &factory_)
        player_.platformFactory = nullptr;
}

int32_t DeviceSystemServices::scriptSandboxType(player::SandboxType type)
{
    using Services = player::PlayerSystemServices;
    switch (type) {
    case player::SandboxType::remote:
        return Services::kRemote;
    case player::SandboxType::localWithFile:
        return Services::kLocalWithFile;
    case player::SandboxType::localWithNetwork:
        return Services::kLocalWithNetwork;
    case player::SandboxType::localTrusted:
        return Services::kLocalTrusted;
    case player::SandboxType::runtime:
        return Services::kRuntime;
    case player::SandboxType::application:
        return Services::kApplication;
    }
    return Services::kRemote;
}

player::SecurityContext* DeviceSystemServices::securityContextOf(display::ScriptPlayer* movie)
{
    if (player::SecurityContext* context = securityContexts_.contextOf(movie))
        return context;
    // A movie without a URL of its own acts for the root movie's content.
    return movie != player_.levels ? player_.rootSecurityContext() : nullptr;
}

std::string DeviceSystemServices::contextUrl(player::SecurityContext* context)
{
    return context ? context->url() : player_.rootMovieUrl;
}

int32_t DeviceSystemServices::sandboxType(player::SecurityContext* context)
{
    return context ? scriptSandboxType(context->sandboxType()) : kApplication;
}

bool DeviceSystemServices::isPrivilegedContext(player::SecurityContext* context)
{
    return player_.isPrivilegedContext(context);
}

int32_t DeviceSystemServices::allowNetworking()
{
    return player_.allowNetworking;
}

int32_t DeviceSystemServices::checkUrlSchemePolicy(const std::string& url, player::SecurityContext* context, int32_t mode,
                                                   bool needsPolicyCheck)
{
    return player_.checkUrlSchemePolicy(url, context, mode, needsPolicyCheck);
}

bool DeviceSystemServices::isScriptAccessAllowed(player::SecurityContext* context, bool forWindow)
{
    return player_.isScriptAccessAllowed(context, forWindow);
}

int32_t DeviceSystemServices::allowScriptAccess()
{
    return player_.allowScriptAccess;
}

bool DeviceSystemServices::addUrlRequest(const player::NavigationRequest& request)
{
    return player_.addNavigationRequest(request);
}

void DeviceSystemServices::checkSandbox(const player::NavigationRequest& request, const std::vector<std::string>& headerNames,
                                        bool needsPolicyCheck)
{
    afterPolicyCheck(request, headerNames, needsPolicyCheck, [this, request] { player_.addNavigationRequest(request); });
}

void DeviceSystemServices::startFireAndForget(const player::NavigationRequest& request, const std::vector<std::string>& headerNames,
                                              bool needsPolicyCheck)
{
    api::URLTransportRequest sent;
    sent.url = request.url;
    sent.method = request.method == player::NavigationRequest::kPost ? "POST" : "GET";
    sent.body = request.body;
    for (auto& [name, value] : api::headerPairs(request.headers)) {
        if (player::equalsNoCase(name.c_str(), "Content-Type"))
            sent.contentType = value;
        else
            sent.headers.emplace_back(std::move(name), std::move(value));
    }
    sent.requester = request.requester;
    afterPolicyCheck(request, headerNames, needsPolicyCheck, [this, sent] { sends_.send(sent); });
}

void DeviceSystemServices::afterPolicyCheck(const player::NavigationRequest& request, const std::vector<std::string>& headerNames,
                                            bool needsPolicyCheck, std::function<void()> go)
{
    const int32_t sandbox = sandboxType(request.requester);
    if (request.privileged || sandbox == kApplication || sandbox == kLocalTrusted || sandbox == kRuntime) {
        go();
        return;
    }
    // Other content sends its headers or multipart body only where the target's policy files allow.
    auto check = std::make_unique<player::PolicyCheckRequest>();
    check->context = request.requester;
    check->requesterUrl = contextUrl(request.requester);
    check->targetUrl = request.url;
    check->identityUrl = check->requesterUrl;
    check->localWithNetwork = sandbox == kLocalWithNetwork;
    check->checkData = needsPolicyCheck;
    check->checkHeaders = !headerNames.empty();
    check->headerNames = headerNames;
    check->answer = [go = std::move(go)](bool allowed) {
        if (allowed)
            go();
    };
    policyFiles_.checkRequest(std::move(check));
}

void DeviceSystemServices::showRedrawRegions(bool on, uint32_t color)
{
    player_.movieContent().tree().showRedrawRegions(on, color);
}

void DeviceSystemServices::flushSharedObjects()
{
    sharedObjects_.flushAll();
}

std::string DeviceSystemServices::applicationId()
{
    return CTAppDescriptor::activeDescriptor().appID();
}

bool DeviceSystemServices::applicationDescriptor(std::string& text, std::string& version)
{
    CTAppDescriptor& descriptor = CTAppDescriptor::activeDescriptor();
    text = descriptor.applicationXml;
    version = descriptor.version();
    return !text.empty();
}

namespace {

std::vector<player::ScreenRecord> screenRecords(const std::vector<ScreenInfo>& screens)
{
    std::vector<player::ScreenRecord> records;
    for (const ScreenInfo& screen : screens) {
        records.push_back({screen.bounds.xmin, screen.bounds.ymin, screen.bounds.xmax, screen.bounds.ymax, screen.visibleBounds.xmin,
                           screen.visibleBounds.ymin, screen.visibleBounds.xmax, screen.visibleBounds.ymax, screen.colorDepth});
    }
    return records;
}

} // namespace

std::vector<player::ScreenRecord> DeviceSystemServices::screens()
{
    return screenRecords(ScreenManager::forMainScreen().screens());
}

std::vector<player::ScreenRecord> DeviceSystemServices::screensMeeting(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    return screenRecords(ScreenManager::forMainScreen().screensForRectangle(display::SRECT {left, right, top, bottom}));
}

std::string DeviceSystemServices::runtimeVersion()
{
    return TarnyxRuntime::kRuntimeVersion;
}

bool DeviceSystemServices::executeInBackground()
{
    return player_.executeInBackground;
}

void DeviceSystemServices::setExecuteInBackground(bool execute)
{
    player_.setExecuteInBackground(execute);
}

std::string DeviceSystemServices::storageBaseDirectory()
{
    std::string folder;
    return files_.applicationSupportDirectory(folder) ? folder : std::string();
}

std::string DeviceSystemServices::applicationDirectory()
{
    const ns::Bundle* bundle = ns::Bundle::main();
    return bundle ? bundle->bundlePath() : std::string();
}

player::CapabilityMember DeviceSystemServices::capabilityMember(const std::string& name)
{
    if (!capabilities_)
        capabilities_ = std::make_unique<DeviceCapabilities>(player_);
    return capabilities_->member(name);
}

player::PlayerMicrophones* DeviceSystemServices::microphones()
{
    return &api::MicrophoneInstanceManager::of(player_);
}

api::SoundHost* DeviceSystemServices::soundHost()
{
    return sound_;
}

const storage::SharedObjectSandbox* DeviceSystemServices::applicationSandbox()
{
    return sandbox_.applicationId.empty() ? nullptr : &sandbox_;
}

int32_t DeviceSystemServices::rootContentVersion()
{
    return player_.levels ? player_.levels->version() : player_.rootContentVersion;
}

std::optional<bool> DeviceSystemServices::excludedFromBackup(const std::string& folder)
{
    if (!files_.isDirectory(folder))
        return std::nullopt;
    return isExcludedFromBackup(PlatformFile::Path(folder));
}

void DeviceSystemServices::setExcludedFromBackup(const std::string& folder, bool excluded)
{
    platform::setExcludedFromBackup(PlatformFile::Path(folder), excluded);
}

void DeviceSystemServices::runSecurityCommand(player::SecurityContext* context, int32_t kind, const std::vector<std::string>& entries)
{
    constexpr int32_t kAllowInsecureDomain = 1;
    constexpr int32_t kLoadPolicyFile = 2;
    constexpr int32_t kPolicyUrlKind = 1;
    if (kind < kLoadPolicyFile) {
        securityContexts_.allowDomains(context, kind == kAllowInsecureDomain, entries);
        return;
    }
    if (kind != kLoadPolicyFile || entries.empty())
        return;
    const std::string url = player_.resolveRequestUrl(entries.front(), context).url;
    const bool socket = url.rfind("xmlsocket://", 0) == 0 || url.rfind("tlssocket://", 0) == 0;
    if (socket || checkUrlSchemePolicy(url, context, kPolicyUrlKind, false) == 1)
        policyFiles_.loadPolicyFile(url);
}

net::LocalConnectionRegistry* DeviceSystemServices::localConnectionArea(bool perUser)
{
    static LocalConnectionArea global(false, 0);
    static LocalConnectionArea user(true, static_cast<uint32_t>(::getuid()));
    LocalConnectionArea& area = perUser ? user : global;
    return area.available() ? &area : nullptr;
}

void DeviceSystemServices::serviceFrame()
{
    sockets_.service();
    connections_.service();
    policyFiles_.service();
    sends_.service();
    storage::serviceSharedObjects(sharedObjects_);
    network_.service();
    fileReferences_.service();
}

} // namespace platform
