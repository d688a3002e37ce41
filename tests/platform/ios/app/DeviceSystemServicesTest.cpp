#include "net/FileReferenceManager.h"
#include "net/url/PlatformLoadService.h"
#include "platform/host/foundation/RunLoop.h"
#include "platform/host/testing/LoopbackHttpServer.h"
#include "platform/ios/app/ApplicationServices.h"
#include "platform/ios/app/DeviceSystemServices.h"
#include "platform/ios/app/PlayerSoundHost.h"
#include "platform/ios/app/ScreenManager.h"
#include "platform/ios/shell/CTPlayer.h"
#include "player/core/ASyncManager.h"
#include "player/ConfigSettings.h"
#include "player/core/CTGlobals.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/LegacyRuntime.h"
#include "player/core/NetworkServices.h"
#include "player/core/PlayerSecurityContexts.h"
#include "player/core/PolicyFileManager.h"
#include "player/core/URLRequest.h"
#include "player/core/script/SharedObjectOrigins.h"
#include "storage/SharedObjectRemote.h"
#include "tests/platform/ios/shell/ShellTest.h"
#include "tests/storage/RecordingSharedObjectConnection.h"

#include "api/natives/system/DragManager.h"
#include "display/ScriptPlayer.h"
#include "legacy/LegacyContext.h"
#include "legacy/LegacySharedObject.h"
#include "legacy/ScriptObject.h"
#include "tests/support/TemporaryFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace platform {
namespace {

class DeviceSystemServicesTest : public testing::ShellTest
{
protected:
    // The game's movie as the application's own content.
    storage::SharedObjectOrigin gameOrigin(DeviceSystemServices& services)
    {
        storage::SharedObjectOrigin origin;
        origin.url = "app:/movie.swf";
        origin.sandbox = storage::SharedObjectOrigin::Sandbox::application;
        origin.applicationSandbox = services.applicationSandbox();
        return origin;
    }

    player::ASyncManager async;
    legacy::LegacyContext context {10};
};

TEST_F(DeviceSystemServicesTest, AnswersFromThePlayerTheApplicationAndTheDevice)
{
    CTPlayer player(async, nullptr);
    PlayerSoundHost sound;
    {
        DeviceSystemServices services(player, &sound);
        EXPECT_EQ(player.systemServices, &services);
        ASSERT_NE(player.platformFactory, nullptr);
        EXPECT_FALSE(player.platformFactory->makeDragManager()->isSupported());
        EXPECT_EQ(services.soundHost(), &sound);
        EXPECT_EQ(services.sharedObjectHost(), &services);
        EXPECT_NE(player.movieContent().legacyRuntime().textMeasure, nullptr) << "first-generation text formats measure";

        EXPECT_EQ(services.applicationId(), CTAppDescriptor::activeDescriptor().appID());
        EXPECT_EQ(services.publisherId(), "");
        EXPECT_EQ(services.storageBaseDirectory(), host().container().applicationSupport());
        EXPECT_EQ(services.sandboxType(nullptr), player::PlayerSystemServices::kApplication);
        EXPECT_EQ(services.capabilityMember("os").kind, player::CapabilityMember::kString);
        EXPECT_EQ(services.capabilityMember("serverString").text, player.serverString);
        EXPECT_EQ(services.capabilityMember("noSuchCapability").kind, player::CapabilityMember::kMissing);

        // The Screen class's screens are the screen manager's main screen.
        const ScreenInfo main = ScreenManager::forMainScreen().mainScreen();
        const std::vector<player::ScreenRecord> screens = services.screens();
        ASSERT_EQ(screens.size(), 1u);
        EXPECT_EQ(std::vector<int32_t>({screens[0].left, screens[0].top, screens[0].right, screens[0].bottom, screens[0].visibleTop,
                                        screens[0].visibleBottom, screens[0].colorDepth}),
                  std::vector<int32_t>({main.bounds.xmin, main.bounds.ymin, main.bounds.xmax, main.bounds.ymax, main.visibleBounds.ymin,
                                        main.visibleBounds.ymax, 32}));
        EXPECT_EQ(services.screensMeeting(1, 1, 2, 2).size(), 1u);
        EXPECT_TRUE(services.screensMeeting(main.bounds.xmax + 10, 0, main.bounds.xmax + 20, 10).empty());

        // Script navigations reach the player's URL request queue.
        player::NavigationRequest request;
        request.url = "https://example.com/more";
        request.window = "_blank";
        EXPECT_TRUE(services.addUrlRequest(request));
        ASSERT_NE(player.urlRequestHead, nullptr);
        EXPECT_EQ(player.urlRequestHead->url, "https://example.com/more");
        EXPECT_EQ(player.urlRequestHead->target, "_blank");

        // The profiler's redraw regions reach the player's displays.
        services.showRedrawRegions(true, 0xff00ff00);
        EXPECT_TRUE(player.movieContent().tree().redrawRegionsShown);
        EXPECT_EQ(player.movieContent().mainList().redrawRegionColor, 0xff00ff00u);
    }
    EXPECT_EQ(player.systemServices, nullptr);
    EXPECT_EQ(player.platformFactory, nullptr);
    EXPECT_EQ(player.movieContent().legacyRuntime().textMeasure, nullptr);
    // Gone, it is no longer among the frame's services.
    player.movieStarted = true;
    player.doPlay(0);
}

TEST_F(DeviceSystemServicesTest, ScriptRequestsAreResolvedAgainstTheirContentAndPassTheUrlRules)
{
    CTPlayer player(async, nullptr);
    PlayerSoundHost sound;
    player::PlayerSecurityContexts contexts;
    player::SecurityContext& game = *contexts.contextFor("app:/game.swf", 10, display::ScriptPlayer::ScriptVersion3);
    {
        DeviceSystemServices services(player, &sound);
        // Without the player's networking side every script load was refused unanswered.
        ASSERT_NE(player.network, nullptr);
        EXPECT_EQ(player.resolveRequestUrl("logos/promo.png", &game).url, "app:/logos/promo.png");
        EXPECT_EQ(player.resolveRequestUrl("https://example.com/feed.xml", &game).url, "https://example.com/feed.xml");
        EXPECT_EQ(services.checkUrlSchemePolicy("https://example.com/feed.xml", &game, player::CorePlayer::policyData, false),
                  player::CorePlayer::policyAllowed);
        EXPECT_EQ(services.checkUrlSchemePolicy("app:/logos/promo.png", &game, player::CorePlayer::policyData, false),
                  player::CorePlayer::policyAllowed);
    }
    EXPECT_EQ(player.network, nullptr);
}

TEST_F(DeviceSystemServicesTest, EachMovieGetsTheContextOfItsUrl)
{
    CTPlayer player(async, nullptr);
    DeviceSystemServices services(player, nullptr);
    display::ScriptPlayer* root = player.newMovieForUrl("app:/game.swf");
    root->setUrls("app:/game.swf", "app:/game.swf");
    display::ScriptPlayer* child = player.newMovieForUrl("http://127.0.0.1:8000/child.swf");
    child->setUrls("http://127.0.0.1:8000/child.swf", "http://127.0.0.1:8000/child.swf");
    player::SecurityContext* rootContext = services.securityContextOf(root);
    player::SecurityContext* childContext = services.securityContextOf(child);
    ASSERT_TRUE(rootContext && childContext);
    EXPECT_EQ(services.securityContextOf(root), rootContext) << "one context per movie";
    EXPECT_EQ(services.sandboxType(rootContext), player::PlayerSystemServices::kApplication);
    EXPECT_EQ(rootContext->sandboxType(), player::SandboxType::application);
    EXPECT_EQ(childContext->sandboxType(), player::SandboxType::remote);
    EXPECT_TRUE(services.securityContexts().canAccess(rootContext, childContext));
    EXPECT_FALSE(services.securityContexts().canAccess(childContext, rootContext));
    // The application's own loads pass at once; remote content's ask its sandbox rules.
    EXPECT_EQ(services.checkUrlSchemePolicy("app:/manifest.xml", rootContext, player::CorePlayer::policyData, false),
              player::CorePlayer::policyAllowed);
    delete child;
    delete root;
}

// First-generation content acts for the root movie: a remote root's sockets wait for socket
// policy files and its content is not trusted, as an application root's need none and is.
TEST_F(DeviceSystemServicesTest, FirstGenerationContentActsForTheRootMoviesContext)
{
    CTPlayer player(async, nullptr);
    DeviceSystemServices services(player, nullptr);
    player::LegacyNetworkHost& legacy = player.movieContent();
    const struct {
        const char* url;
        int32_t sandbox;
        bool trusted;
        bool socketPoliciesAsked;
    } cases[] = {{"http://game.test/old.swf", 0, false, true}, {"app:/game.swf", 5, true, false}};
    for (const auto& item : cases) {
        display::ScriptPlayer* root = player.newMovieForUrl(item.url);
        root->setUrls(item.url, item.url);
        player.levels = root;
        EXPECT_EQ(legacy.localSandboxType(), item.sandbox) << item.url;
        EXPECT_EQ(legacy.contentTrusted(), item.trusted) << item.url;
        EXPECT_EQ(legacy.socketPolicies() != nullptr, item.socketPoliciesAsked) << item.url;
        EXPECT_EQ(legacy.contentUrl(), item.url);
        player.levels = nullptr;
        delete root;
    }
}

// Scripting between contexts follows the security table, and allowDomain adds to it.
TEST_F(DeviceSystemServicesTest, ScriptingFollowsTheSecurityTableAndItsAllowLists)
{
    CTPlayer player(async, nullptr);
    DeviceSystemServices services(player, nullptr);
    player::PlayerSecurityContexts& contexts = services.securityContexts();
    player::SecurityContext* game = contexts.contextFor("app:/game.swf", 25, display::ScriptPlayer::ScriptVersion3);
    player::SecurityContext* a = contexts.contextFor("http://a.test/a.swf", 25, display::ScriptPlayer::ScriptVersion3);
    player::SecurityContext* b = contexts.contextFor("http://b.test/b.swf", 25, display::ScriptPlayer::ScriptVersion3);
    EXPECT_TRUE(services.canAccess(a, a));
    EXPECT_TRUE(services.canAccess(game, a));
    EXPECT_FALSE(services.canAccess(a, game));
    EXPECT_FALSE(services.canAccess(b, a));
    services.runSecurityCommand(a, 0, {"b.test"});
    EXPECT_TRUE(services.canAccess(b, a)) << "a allowed b";
    EXPECT_FALSE(services.canAccess(a, b));
    services.runSecurityCommand(a, 0, {"*"});
    EXPECT_FALSE(services.canAccess(a, game)) << "no allow list opens the application";
}

// Security.exactSettings is the table's switch: old content shares its domain's, newer content has
// its own, and a shared object's domain directory follows it and locks it.
TEST_F(DeviceSystemServicesTest, ExactSettingsAreTheTablesAndASharedObjectLocksThem)
{
    CTPlayer player(async, nullptr);
    DeviceSystemServices services(player, nullptr);
    player::PlayerSecurityContexts& contexts = services.securityContexts();
    player::SecurityContext* old = contexts.contextFor("http://a.site.test/old.swf", 6, 0);
    player::SecurityContext* sibling = contexts.contextFor("http://b.site.test/old.swf", 6, 0);
    player::SecurityContext* newer = contexts.contextFor("http://a.site.test/new.swf", 10, display::ScriptPlayer::ScriptVersion3);
    EXPECT_FALSE(services.exactSettings(old)) << "version 6 content starts on its superdomain";
    EXPECT_TRUE(services.exactSettings(newer));
    services.setExactSettings(old, true);
    services.setExactSettings(old, false);
    services.setExactSettings(old, true);
    EXPECT_TRUE(services.exactSettings(old));
    EXPECT_TRUE(services.exactSettings(sibling)) << "old content of one superdomain shares the switch";
    EXPECT_FALSE(services.exactSettingsUsed(old));

    services.setExactSettings(newer, false);
    storage::SharedObjectOrigin origin = player::sharedObjectOrigin(services, newer, services);
    EXPECT_FALSE(origin.exactDomain) << "the store reads the switch as set";
    EXPECT_TRUE(services.exactSettingsUsed(newer));
    services.setExactSettings(newer, true);
    EXPECT_FALSE(services.exactSettings(newer)) << "a used switch stays";
    EXPECT_FALSE(services.exactSettingsUsed(old)) << "each version 8 context has a switch of its own";

    EXPECT_TRUE(player::sharedObjectOrigin(services, old, services).exactDomain);
    EXPECT_TRUE(services.exactSettingsUsed(sibling));
    player::SecurityContext* game = contexts.contextFor("app:/game.swf", 10, display::ScriptPlayer::ScriptVersion3);
    player::sharedObjectOrigin(services, game, services);
    EXPECT_FALSE(services.exactSettingsUsed(game)) << "the application's store names no domain";
}

TEST_F(DeviceSystemServicesTest, RemoteContentRegistersPolicyFilesAndItsHeadersWaitForThem)
{
    CTPlayer player(async, nullptr);
    PlayerSoundHost sound;
    player::PlayerSecurityContexts contexts;
    player::SecurityContext& remote = *contexts.contextFor("http://game.test/m.swf", 10, display::ScriptPlayer::ScriptVersion3);
    DeviceSystemServices services(player, &sound);
    player::PolicyFileManager& policies = *services.policyFiles();

    services.runSecurityCommand(&remote, 2, {"http://data.test/sub/policy.xml"});
    services.runSecurityCommand(&remote, 2, {"javascript:x"});
    ASSERT_EQ(policies.files().size(), 1u);
    EXPECT_EQ(policies.files()[0]->requestedUrl, "http://data.test/sub/policy.xml");
    EXPECT_TRUE(policies.files()[0]->isExplicit);

    // A request with headers is queued only once the policy answers: here it waits on the file.
    player::NavigationRequest request;
    request.url = "http://data.test/sub/feed";
    request.requester = &remote;
    services.checkSandbox(request, {"X-Game"}, false);
    EXPECT_EQ(policies.files()[0]->waitingRequests.size(), 1u);

    // The player's own checks (first-generation loads) wait on the same files.
    auto legacy = std::make_unique<player::PolicyCheckRequest>();
    legacy->player = &player;
    legacy->context = &remote;
    legacy->requesterUrl = remote.url();
    legacy->targetUrl = "http://other.test/data.xml";
    legacy->kind = 1;
    bool answered = false;
    legacy->answer = [&answered](bool) { answered = true; };
    player::PolicyCheckRequest::check(std::move(legacy));
    EXPECT_FALSE(answered);
    ASSERT_EQ(policies.files().size(), 2u);
    EXPECT_EQ(policies.files().front()->requestedUrl, "http://other.test/crossdomain.xml");
}

TEST_F(DeviceSystemServicesTest, ThePolicyFilesLogThroughThePlayer)
{
    player::CTGlobals globals;
    CTPlayer player(async, nullptr, &globals);
    ASSERT_NE(globals.config, nullptr);
    globals.config->errorReportingEnable = true;
    player::PlayerSecurityContexts contexts;
    player::SecurityContext& remote = *contexts.contextFor("http://game.test/m.swf", 10, display::ScriptPlayer::ScriptVersion3);
    DeviceSystemServices services(player, nullptr);

    // A target with a byte above ASCII before its query is refused at once, as an error.
    player::NavigationRequest request;
    request.url = "http://data.test/caf\xc3\xa9";
    request.requester = &remote;
    ::testing::internal::CaptureStderr();
    services.checkSandbox(request, {"X-Game"}, false);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "IDS_CONSOLE_PREFIX_ERRORIDS_<?> http://data.test/caf\xc3\xa9\n");
}

// The device's file references ask the process configuration at each check.
TEST_F(DeviceSystemServicesTest, TheFileReferencesFollowTheProcessConfiguration)
{
    using Prohibition = net::FileReferenceManager::Prohibition;
    player::CTGlobals globals;
    CTPlayer player(async, nullptr, &globals);
    ASSERT_NE(globals.config, nullptr);
    DeviceSystemServices services(player, nullptr);
    net::FileReferenceManager& files = *services.fileReferenceManager();
    EXPECT_FALSE(files.prohibits(Prohibition::kUpload, "http://game.test/m.swf"));
    globals.config->fileUploadDisable = true;
    EXPECT_TRUE(files.prohibits(Prohibition::kUpload, "http://game.test/m.swf"));
    EXPECT_FALSE(files.prohibits(Prohibition::kDownload, "http://game.test/m.swf"));
}

// The player's platform object makes its platform load service on first use (a script core asks
// it for the stack's bottom), once; the service refuses URL checks it has no holder for, hands a
// finished load to the policy files on a network tick, and goes with the services.
TEST_F(DeviceSystemServicesTest, ThePlatformLoadServiceIsMadeOnFirstUseAndGoesWithTheServices)
{
    CTPlayer player(async, nullptr);
    {
        DeviceSystemServices services(player, nullptr);
        EXPECT_EQ(player.platformLoadService, nullptr);
        EXPECT_EQ(&player.platformObject(), &player);
        auto* service = static_cast<net::PlatformLoadService*>(player.platformLoadService.get());
        ASSERT_NE(service, nullptr);
        player.platformObject();
        EXPECT_EQ(player.platformLoadService.get(), service);

        struct Answers final : net::PlatformLoadService::CheckAnswer {
            void report(int32_t answer) override { told.push_back(answer); }
            std::vector<int32_t> told;
        };
        const auto answers = std::make_shared<Answers>();
        service->checkUrl("http://data.test/feed", answers);
        EXPECT_EQ(answers->told, std::vector<int32_t> {0});

        net::PlatformLoadService::LoadRecord load;
        load.requestedUrl = load.finalUrl = "http://data.test/crossdomain.xml";
        load.status = 200;
        load.success = true;
        const std::string policy = "<cross-domain-policy/>";
        load.data.assign(policy.begin(), policy.end());
        load.data.push_back(0);
        service->addLoad(load);
        EXPECT_TRUE(player.serviceListeners.tickAll());
        EXPECT_FALSE(player.serviceListeners.tickAll()) << "one load, delivered once";
    }
    EXPECT_EQ(player.platformLoadService, nullptr);
    EXPECT_FALSE(player.serviceListeners.tickAll());
}

TEST_F(DeviceSystemServicesTest, SendToUrlSendsOnceThePolicyAllowsAndNobodyHearsTheAnswer)
{
    const tests::TemporaryFolder temporary("send-to-url");
    ASSERT_FALSE(temporary.path().empty());
    const std::string& folder = temporary.path();
    std::ofstream(folder + "/crossdomain.xml")
        << "<cross-domain-policy><allow-http-request-headers-from domain=\"*\" headers=\"X-Game\"/></cross-domain-policy>";
    host::testing::LoopbackHttpServer server(folder);
    ASSERT_TRUE(server.running());
    CTPlayer player(async, nullptr);
    DeviceSystemServices services(player, nullptr);
    player::PlayerSecurityContexts contexts;
    player::SecurityContext& remote = *contexts.contextFor("http://game.test/m.swf", 10, display::ScriptPlayer::ScriptVersion3);
    auto kept = [&folder](const char* name) {
        std::ifstream file(folder + "/" + name);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    };

    // The application's own request goes at once; remote content's header waits for the policy.
    player::NavigationRequest own;
    own.url = server.url("/keep?name=own");
    services.startFireAndForget(own, {}, false);
    player::NavigationRequest request;
    request.url = server.url("/keep?name=remote");
    request.method = player::NavigationRequest::kPost;
    request.hasBody = true;
    request.body = {'a', '=', '1'};
    request.headers = "Content-Type: application/x-www-form-urlencoded\r\nX-Game: 7\r\n";
    request.requester = &remote;
    services.startFireAndForget(request, {"X-Game"}, false);
    ASSERT_EQ(services.policyFiles()->files().size(), 1u);
    EXPECT_EQ(services.policyFiles()->files()[0]->waitingRequests.size(), 1u);

    EXPECT_TRUE(host::testing::runMainLoopUntil([&] {
        services.serviceFrame();
        return !kept("own").empty() && !kept("remote").empty() && services.sendsRunning() == 0
            && ns::RunLoop::main().pendingPerforms() == 0;
    }));
    EXPECT_EQ(kept("own").rfind("GET\n", 0), 0u) << kept("own");
    const std::string sent = kept("remote");
    EXPECT_EQ(sent.rfind("POST\n", 0), 0u) << sent;
    EXPECT_NE(sent.find("\nX-Game: 7\n"), std::string::npos) << sent;
    EXPECT_NE(sent.find("\nContent-Type: application/x-www-form-urlencoded\n"), std::string::npos) << sent;
    EXPECT_EQ(sent.substr(sent.size() - 5), "\n\na=1");
}

TEST_F(DeviceSystemServicesTest, TheApplicationObjectGetsTheDescriptorTheRuntimeRead)
{
    CTPlayer player(async, nullptr);
    DeviceSystemServices services(player, nullptr);
    std::string text;
    std::string version;
    EXPECT_FALSE(services.applicationDescriptor(text, version)) << "nothing read yet";

    const std::string path = ::testing::TempDir() + "descriptor-" + std::to_string(getpid()) + ".xml";
    const std::string xml = "<application><id>net.ravelmoor.Game</id></application>";
    std::ofstream(path) << xml;
    ApplicationServices runtime;
    EXPECT_FALSE(runtime.loadApplicationDescriptor(path + ".missing"));
    ASSERT_TRUE(runtime.loadApplicationDescriptor(path));
    std::remove(path.c_str());
    ASSERT_TRUE(services.applicationDescriptor(text, version));
    EXPECT_EQ(text, xml);
    EXPECT_EQ(version, CTAppDescriptor::activeDescriptor().version());
}

TEST_F(DeviceSystemServicesTest, TheGamesSaveIsWrittenWhenThePlayerClosesAndReadByTheNextPlayer)
{
    const std::string path = host().container().applicationSupport() + "/" + CTAppDescriptor::activeDescriptor().appID() +
                             "/Local Store/#SharedObjects/movie.swf/Fernhollow3_bat_so.sol";
    {
        CTPlayer player(async, nullptr);
        legacy::LegacySharedObject save(context, context.newObject());
        auto services = std::make_unique<DeviceSystemServices>(player, nullptr);
        ASSERT_TRUE(services->sharedObjects().createLocal(save, gameOrigin(*services), "Fernhollow3_bat_so", std::nullopt, false));
        EXPECT_EQ(save.filePath, path);
        save.data()->setMemberByName("level", context.makeNumber(7));
        services.reset();
        struct stat file {};
        EXPECT_EQ(::stat(path.c_str(), &file), 0) << "closing the player wrote the object";
    }

    CTPlayer next(async, nullptr);
    legacy::LegacySharedObject loaded(context, context.newObject());
    DeviceSystemServices services(next, nullptr);
    ASSERT_TRUE(services.sharedObjects().createLocal(loaded, gameOrigin(services), "Fernhollow3_bat_so", std::nullopt, false));
    legacy::ScriptSlot* level = loaded.data()->findSlot(context.internUtf8Name("level"));
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(context.toNumber(level->value), 7);
}

TEST_F(DeviceSystemServicesTest, TheFrameStepSendsRemoteChangesAtTheObjectsPaceAndNeverAtFpsZero)
{
    CTPlayer player(async, nullptr);
    DeviceSystemServices services(player, nullptr);
    storage::SharedObjectList& list = services.sharedObjects();
    storage::SharedObjectOrigin web;
    web.url = "http://www.example.com/games/movie.swf";
    // Made before the object, which leaves the server through it when it goes.
    storage::testing::RecordingSharedObjectConnection connection {"rtmp://media.example.com/chat"};
    legacy::LegacySharedObject room(context, context.newObject());
    ASSERT_TRUE(list.createRemote(room, web, "room", "rtmp://media.example.com/chat", {}, false));
    ASSERT_TRUE(storage::connectSharedObject(list, room, connection, std::nullopt));
    storage::setSharedObjectFps(list, room, 10);
    ASSERT_EQ(connection.sent.size(), 1u) << "the use message";
    player.movieStarted = true;
    // The server's first answer, and each later one, lets the next send go out.
    auto answered = [&room] {
        room.initialSyncPending = false;
        room.awaitingAcknowledgement = false;
    };
    auto change = [&](const char* name) {
        room.data()->setMemberByName(name, context.makeNumber(1));
        room.markChanged(name);
    };
    auto stepMs = [&](uint64_t milliseconds) {
        advanceMs(milliseconds);
        player.doPlay(0);
        return connection.sent.size();
    };

    answered();
    change("a");
    EXPECT_EQ(stepMs(40), 1u) << "10 fps: not before 100 ms";
    EXPECT_EQ(stepMs(70), 2u);
    answered();
    change("b");
    EXPECT_EQ(stepMs(40), 2u);
    EXPECT_EQ(stepMs(70), 3u);

    storage::setSharedObjectFps(list, room, 0);
    answered();
    change("c");
    for (int frame = 0; frame < 5; ++frame)
        EXPECT_EQ(stepMs(1000), 3u) << "fps 0 sends nothing by itself";
    storage::setSharedObjectFps(list, room, 0);
    EXPECT_EQ(connection.sent.size(), 4u) << "setFps sends what is pending at once";
}

std::vector<std::string> systemStatuses;

void recordSystemStatus(legacy::LegacyNativeCall& call)
{
    auto& runtime = *static_cast<player::LegacyRuntime*>(call.player);
    legacy::ScriptObject* info = legacy::LegacyContext::asObject(call.arguments[0]);
    systemStatuses.push_back(runtime.toText(info->getMember("code")) + " " + runtime.toText(info->getMember("level")) + " " +
                             runtime.toText(info->getMember("description")));
}

// First-generation content reaches the player's store through the SharedObject natives (class
// 2106) by their operation codes, as its own class library binds them.
class LegacySharedObjectNativesTest : public DeviceSystemServicesTest
{
protected:
    using ScriptAtom = legacy::ScriptAtom;
    using ScriptObject = legacy::ScriptObject;

    ScriptAtom call(player::LegacyRuntime& runtime, int code, ScriptObject* thisObject, std::vector<ScriptAtom> arguments)
    {
        ScriptObject* global = runtime.getGlobalObject();
        ScriptAtom numbers[2] = {runtime.number(2106), runtime.number(code)};
        ScriptAtom function;
        runtime.callFunction(legacy::LegacyContext::asObject(global->getMember("ASnative")), global, numbers, 2, function);
        ScriptAtom result;
        runtime.callFunction(legacy::LegacyContext::asObject(function), thisObject, arguments.data(), int(arguments.size()), result);
        return result;
    }

    // getLocal as a class library writes it: find (202), else a new object created by 204.
    ScriptObject* getLocal(player::LegacyRuntime& runtime, const char* name)
    {
        ScriptAtom found = call(runtime, 202, nullptr, {runtime.string(name)});
        if (ScriptObject* object = legacy::LegacyContext::asObject(found))
            return object;
        ScriptObject* object = runtime.newScriptObject();
        const ScriptAtom made = call(runtime, 204, nullptr, {player::LegacyRuntime::objectValue(object), runtime.string(name)});
        return made == ScriptAtom::makeBool(true) ? object : nullptr;
    }

    ScriptObject* data(ScriptObject* object) { return legacy::LegacyContext::asObject(object->getMember("data")); }
    // Where the local copies of "app:/movie.swf"'s objects are written.
    std::string storeFolder()
    {
        return host().container().applicationSupport() + "/" + CTAppDescriptor::activeDescriptor().appID() +
               "/Local Store/#SharedObjects/movie.swf/";
    }
};

TEST_F(LegacySharedObjectNativesTest, StoreFindFlushSizeAndClearByCodeAndTheNextPlayerReads)
{
    const std::string path = storeFolder() + "save.sol";
    {
        CTPlayer player(async, nullptr);
        player.rootMovieUrl = "app:/movie.swf";
        DeviceSystemServices services(player, nullptr);
        player::LegacyRuntime& runtime = player.movieContent().legacyRuntime();
        ScriptObject* save = getLocal(runtime, "save");
        ASSERT_NE(save, nullptr);
        EXPECT_EQ(getLocal(runtime, "SAVE"), save) << "one object per name, whatever its case";
        data(save)->setMemberByName("level", runtime.number(7));
        EXPECT_EQ(call(runtime, 2, save, {}), ScriptAtom::makeBool(true));
        const double size = runtime.toNumber(call(runtime, 4, save, {}));
        struct stat file {};
        ASSERT_EQ(::stat(path.c_str(), &file), 0) << path;
        EXPECT_EQ(size, double(file.st_size)) << "the size is that of the file's image";
        // Trusted content only: the global's deleteAll answers nothing here.
        ScriptObject* sharedObject = legacy::LegacyContext::asObject(runtime.getGlobalObject()->getMember("SharedObject"));
        ScriptAtom deleted;
        runtime.callFunction(legacy::LegacyContext::asObject(sharedObject->getMember("deleteAll")), sharedObject, nullptr, 0, deleted);
        EXPECT_EQ(deleted, ScriptAtom::undefined());
        EXPECT_EQ(::stat(path.c_str(), &file), 0);
    }

    CTPlayer next(async, nullptr);
    next.rootMovieUrl = "app:/movie.swf";
    DeviceSystemServices services(next, nullptr);
    player::LegacyRuntime& runtime = next.movieContent().legacyRuntime();
    ScriptObject* loaded = getLocal(runtime, "save");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(runtime.toNumber(data(loaded)->getMember("level")), 7);
    call(runtime, 6, loaded, {});
    struct stat file {};
    EXPECT_NE(::stat(path.c_str(), &file), 0) << "clear removes the file";
    EXPECT_EQ(data(loaded)->getMember("level"), ScriptAtom::undefined());
}

// A shared object script no longer reaches goes at the next collection, writing what it had
// pending; one script holds stays and writes nothing until flushed.
TEST_F(LegacySharedObjectNativesTest, AnObjectScriptDroppedWritesItsDataAndGoesAtACollection)
{
    const std::string folder = storeFolder();
    CTPlayer player(async, nullptr);
    player.rootMovieUrl = "app:/movie.swf";
    DeviceSystemServices services(player, nullptr);
    player::LegacyRuntime& runtime = player.movieContent().legacyRuntime();
    ScriptObject* kept = getLocal(runtime, "kept");
    ASSERT_NE(kept, nullptr);
    runtime.getGlobalObject()->setMemberByName("kept", player::LegacyRuntime::objectValue(kept));
    data(kept)->setMemberByName("level", runtime.number(3));
    ScriptObject* dropped = getLocal(runtime, "dropped");
    ASSERT_NE(dropped, nullptr);
    data(dropped)->setMemberByName("level", runtime.number(9));

    runtime.context().collector().collect(false);
    EXPECT_TRUE(std::filesystem::exists(folder + "dropped.sol")) << "the dropped object wrote its data as it went";
    EXPECT_FALSE(std::filesystem::exists(folder + "kept.sol"));
    EXPECT_EQ(runtime.toNumber(data(getLocal(runtime, "dropped"))->getMember("level")), 9) << "a new object reads it back";
    EXPECT_EQ(getLocal(runtime, "kept"), kept);
    EXPECT_EQ(runtime.toNumber(data(kept)->getMember("level")), 3);
}

TEST_F(LegacySharedObjectNativesTest, ARefusedCreationReportsToSystemOnStatus)
{
    CTPlayer player(async, nullptr);
    DeviceSystemServices services(player, nullptr);
    player::LegacyRuntime& runtime = player.movieContent().legacyRuntime();
    ScriptObject* system = legacy::LegacyContext::asObject(runtime.getGlobalObject()->getMember("System"));
    ScriptObject* onStatus = runtime.newScriptObject();
    onStatus->makeNativeFunction(&recordSystemStatus, 0);
    system->setMemberByName("onStatus", player::LegacyRuntime::objectValue(onStatus));
    systemStatuses.clear();

    EXPECT_EQ(getLocal(runtime, "a b"), nullptr);
    EXPECT_EQ(systemStatuses, std::vector<std::string> {"SharedObject.Failed error Could not create shared object."});
    // Operations on an object the store never made do nothing.
    ScriptObject* stranger = runtime.newScriptObject();
    EXPECT_EQ(call(runtime, 2, stranger, {}), ScriptAtom::undefined());
}

// The player's services make its microphones when first-generation code first asks for one.
TEST_F(DeviceSystemServicesTest, FirstGenerationCodeFindsTheHostsMicrophone)
{
    CTPlayer player(async, nullptr);
    DeviceSystemServices services(player, nullptr);
    player::LegacyRuntime& runtime = player.movieContent().legacyRuntime();
    auto native = [&](int method) {
        legacy::ScriptObject* global = runtime.getGlobalObject();
        legacy::ScriptAtom numbers[2] = {runtime.number(2104), runtime.number(method)};
        legacy::ScriptAtom function, result;
        runtime.callFunction(legacy::LegacyContext::asObject(global->getMember("ASnative")), global, numbers, 2, function);
        runtime.callFunction(legacy::LegacyContext::asObject(function), nullptr, nullptr, 0, result);
        return legacy::LegacyContext::asObject(result);
    };
    legacy::ScriptObject* names = native(201);
    ASSERT_NE(names, nullptr);
    ASSERT_EQ(names->getLength(), 1);
    EXPECT_EQ(runtime.toText(names->getIndexedMember(0)), "iOSMicrophone");
    legacy::ScriptObject* input = native(200);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->kind(), legacy::ScriptObject::kMicrophone);
    EXPECT_NE(player.microphones, nullptr);
}

} // namespace
} // namespace platform
