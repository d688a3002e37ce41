#include "tests/api/natives/system/SystemNativesFixture.h"

#include "api/natives/loader_info/LoaderInfoObject.h"
#include "api/natives/media/ScriptSoundPlayer.h"
#include "api/natives/media/SoundHost.h"
#include "api/natives/media/SoundUrlLoads.h"
#include "api/natives/net/PolicyChecks.h"
#include "display/ScriptPlayer.h"
#include "platform/host/core/SystemClock.h"
#include "platform/host/testing/LoopbackHttpServer.h"
#include "platform/ios/app/URLStreamTransport.h"
#include "player/core/PolicyFileManager.h"

#include "PlayerApiFixtureBlock.h"

#include "player/core/script/PlayerToplevel.h"
#include "tests/media/sound/SoundMixTestSupport.h"
#include "tests/player/core/TableContexts.h"
#include "tests/support/TemporaryFolder.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

// Remote content loads data from a loopback server whose policy files the test writes; the
// player's policy files are fetched over the same transport.
class PolicyFileLoadsTest : public SystemNativesTest {
protected:
    static void SetUpTestSuite()
    {
        std::string pattern = tests::temporaryPattern("policy-loads");
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        server = new platform::host::testing::LoopbackHttpServer(folder);
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
        for (const char* name : {"/crossdomain.xml", "/crossdomain.xml.type", "/crossdomain.xml.meta"})
            std::remove((folder + name).c_str());
        std::remove(folder.c_str());
    }
    void SetUp() override
    {
        ASSERT_TRUE(server->running());
        services.transport = &transport;
        services.sandbox = RecordingSystemServices::kRemote;
        services.contentUrl = "http://game.test/m.swf";
        freshPolicies();
        setUpCore(vm::VMCore::kApiVersionCount - 1, &services);
        enterMovieCode();
    }

    // A new player's worth of policy files: nothing fetched yet.
    void freshPolicies()
    {
        policies = std::make_unique<player::PolicyFileManager>(&fetcher, nullptr, [] {
            return uint32_t(platform::host::SystemClock::realMonotonicNanoseconds() / 1'000'000);
        });
        fetcher.setManager(policies.get());
        services.policyManager = policies.get();
    }
    // The policy the server answers with; no body means no file (404).
    static void writePolicy(const std::string* body, const std::string& type = "", const std::string& meta = "")
    {
        for (const char* name : {"/crossdomain.xml", "/crossdomain.xml.type", "/crossdomain.xml.meta"})
            std::remove((folder + name).c_str());
        if (body)
            std::ofstream(folder + "/crossdomain.xml") << *body;
        if (!type.empty())
            std::ofstream(folder + "/crossdomain.xml.type") << type;
        if (!meta.empty())
            std::ofstream(folder + "/crossdomain.xml.meta") << meta;
    }

    vm::Atom str(const std::string& value) { return text(value.c_str())->toAtom(); }
    vm::VMObject* make(uint32_t classId, std::initializer_list<vm::Atom> arguments = {})
    {
        return static_cast<vm::VMObject*>(vm::atomPointer(construct(classId, arguments)));
    }
    vm::Atom get(vm::VMObject* object, const char* name) { return toplevel->getPublicProperty(object->toAtom(), text(name)); }
    vm::Atom invoke(vm::VMObject* object, const char* name, std::initializer_list<vm::Atom> arguments = {})
    {
        std::vector<vm::Atom> argv {object->toAtom()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return toplevel->callValue(get(object, name), int32_t(arguments.size()), argv.data());
    }
    // Loads url with a URLLoader and answers "complete:<data>" or "securityError:<text>".
    std::string loadOutcome(const std::string& url)
    {
        std::vector<std::string> seen;
        vm::VMObject* loader = make(Block::ClassId::URLLoader);
        for (const char* type : {"complete", "securityError", "ioError"}) {
            const std::string name = type;
            vm::VMObject* listener = scriptFunction([this, name, loader, &seen](int32_t, vm::Atom* argv) {
                auto* event = static_cast<vm::VMObject*>(vm::atomPointer(argv[1]));
                seen.push_back(name + ":" + textOf(name == "complete" ? get(loader, "data") : get(event, "text")));
            });
            invoke(loader, "addEventListener", {str(type), listener->toAtom()});
        }
        invoke(loader, "load", {make(Block::ClassId::URLRequest, {str(url)})->toAtom()});
        platform::host::testing::runMainLoopUntil([&] {
            policies->service();
            return !seen.empty();
        });
        return seen.empty() ? "nothing" : seen.front();
    }

    enum class Loading { urlLoader, loader, sound };
    // Loads url with a script load of that kind, with a header of that name when given, and
    // answers the events that end it, joined by " | ": its end ("complete", for a display Loader
    // "httpStatus"), "ioError:Error #N" and "securityError:Error #N"; the refusals' texts go to
    // refusals.
    std::string headedLoad(Loading kind, const std::string& url, const char* headerName, std::vector<std::string>& refusals)
    {
        vm::VMObject* request = make(Block::ClassId::URLRequest, {str(url)});
        if (headerName) {
            const vm::Atom header = make(Block::ClassId::URLRequestHeader, {str(headerName), str("1")})->toAtom();
            auto* arrays = static_cast<vm::ArrayClass*>(toplevel->getClass(vm::kClassArray));
            toplevel->setPublicProperty(request->toAtom(), text("requestHeaders"), arrays->newArrayFromValues(&header, 1)->toAtom());
        }
        const uint32_t classes[] = {Block::ClassId::URLLoader, Block::ClassId::Loader, Block::ClassId::Sound};
        vm::VMObject* loader = make(classes[int(kind)]);
        // A display Loader tells its load's events on its contentLoaderInfo.
        auto* events = kind == Loading::loader ? static_cast<vm::VMObject*>(vm::atomPointer(get(loader, "contentLoaderInfo"))) : loader;
        std::vector<std::string> seen;
        for (const char* type : {kind == Loading::loader ? "httpStatus" : "complete", "ioError", "securityError"}) {
            const std::string name = type;
            vm::VMObject* listener = scriptFunction([this, name, &seen, &refusals](int32_t, vm::Atom* argv) {
                std::string event = name;
                if (name.find("Error") != std::string::npos) {
                    const std::string said = textOf(get(static_cast<vm::VMObject*>(vm::atomPointer(argv[1])), "text"));
                    event += ":" + said.substr(0, said.find(':'));
                    if (name == "securityError")
                        refusals.push_back(said);
                }
                seen.push_back(event);
            });
            invoke(events, "addEventListener", {str(type), listener->toAtom()});
        }
        // Error texts carry their arguments while a debugger is attached.
        core->debugger = &debugger;
        invoke(loader, "load", {request->toAtom()});
        auto serviced = [&](size_t count) {
            return [this, &seen, count] {
                policies->service();
                sounds.loads.service(&transport);
                return seen.size() > count;
            };
        };
        platform::host::testing::runMainLoopUntil(serviced(0));
        // A refusal may be followed by the load's failure: it has time to come.
        if (!seen.empty() && seen.back().rfind("securityError", 0) == 0)
            platform::host::testing::runMainLoopUntil(serviced(seen.size()), 0.3);
        core->debugger = nullptr;
        std::string joined;
        for (const std::string& event : seen)
            joined += (joined.empty() ? "" : " | ") + event;
        return joined.empty() ? "nothing" : joined;
    }

    // The player's sound side as far as a Sound's URL load needs it: the load goes to the
    // player's transport at the next service.
    class LoadingSoundHost final : public SoundHost
    {
    public:
        LoadingSoundHost() : player(mix) {}
        media::SoundMix* mixer() override { return nullptr; }
        ScriptSoundPlayer& soundPlayer() override { return player; }
        std::shared_ptr<const media::SoundData> soundOfSymbol(display::SCharacter*) override { return nullptr; }
        int32_t rootContentVersion() override { return 23; }
        player::SecurityContext* rootSecurityContext() override { return nullptr; }
        int32_t soundAccess(player::SecurityContext*, player::SecurityContext*) override { return 1; }
        std::string contextUrl(player::SecurityContext* context) override { return context ? context->url() : ""; }
        void playbackModeChanged(int32_t) override {}
        std::unique_ptr<SoundStream> openStream(const SoundStreamRequest& request, SoundStreamClient& client) override
        {
            return loads.open(request, client);
        }

        media::soundtest::RecordingMix mix;
        ScriptSoundPlayer player;
        SoundUrlLoads loads;
    };

    static inline platform::host::testing::LoopbackHttpServer* server = nullptr;
    static inline std::string folder;
    platform::URLStreamTransport transport {vm::VMCore::kApiVersionCount - 1, nullptr};
    TransportPolicyFetcher fetcher {transport};
    std::unique_ptr<player::PolicyFileManager> policies;
    LoadingSoundHost sounds;
};

// A 1x1 PNG as the loopback server's "/hex" answer writes it.
constexpr const char* kOnePixelPng = "89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c4890000000d49444154789c63f8cfc0f01f00050001ff"
                                     "89993d1d0000000049454e44ae426082";

std::string allowing(const std::string& domain)
{
    return "<?xml version=\"1.0\"?><cross-domain-policy><allow-access-from domain=\"" + domain + "\"/></cross-domain-policy>";
}

TEST_F(PolicyFileLoadsTest, AnotherOriginsDataIsReadOnlyWhenItsPolicyAllows)
{
    const std::string game = allowing("*.game.test"), other = allowing("other.test"),
                      master = "<cross-domain-policy><site-control permitted-cross-domain-policies=\"none\"/></cross-domain-policy>";
    const struct {
        const char* name;
        const std::string* body;
        const char* type;
        const char* meta;
        bool allowed;
    } cases[] = {
        {"allowed", &game, "", "", true},
        {"another requester", &other, "", "", false},
        {"missing file", nullptr, "", "", false},
        {"meta-policy none in a header", &game, "", "none", false},
        {"site-control none", &master, "", "", false},
        {"plain text master", &game, "text/plain", "", true},
        {"image type", &game, "image/png", "", false},
    };
    for (const auto& c : cases) {
        freshPolicies();
        writePolicy(c.body, c.type, c.meta);
        const std::string outcome = loadOutcome(server->url("/hex?data=6869&type=text/plain"));
        if (c.allowed)
            EXPECT_EQ(outcome, "complete:hi") << c.name;
        else
            EXPECT_EQ(outcome.rfind("securityError:Error #2048", 0), 0u) << c.name << ": " << outcome;
    }
}

TEST_F(PolicyFileLoadsTest, ContentOfTheSameOriginAndApplicationContentNeedNoPolicy)
{
    writePolicy(nullptr);
    services.contentUrl = server->url("/m.swf");
    EXPECT_EQ(loadOutcome(server->url("/hex?data=6869")), "complete:hi");
    services.contentUrl = "app:/game.swf";
    services.sandbox = RecordingSystemServices::kApplication;
    EXPECT_EQ(loadOutcome(server->url("/hex?data=6869")), "complete:hi");
}

TEST_F(PolicyFileLoadsTest, ARedirectToAnotherOriginIsReadOnlyWhenThatOriginsPolicyAllows)
{
    // The content's own server redirects to the same server by another name: another origin.
    services.contentUrl = server->url("/m.swf");
    std::string port = server->url("");
    port = port.substr(port.rfind(':'));
    const std::string elsewhere = "http://localhost" + port + "/hex?data=6869";
    const std::string everyone = allowing("*"), nobody = allowing("nobody.test");
    for (const std::string* body : {&everyone, &nobody}) {
        freshPolicies();
        writePolicy(body);
        const std::string outcome = loadOutcome(server->url("/redirect?code=302&to=" + elsewhere));
        if (body == &everyone)
            EXPECT_EQ(outcome, "complete:hi");
        else
            EXPECT_EQ(outcome.rfind("securityError:Error #2048", 0), 0u) << outcome;
    }
}

// A request's own headers go to another origin, at once or where a redirect leads, only as that
// origin's policy files let the content send them. Refused, the load tells the refusal: a
// URLLoader's stream then fails after a redirect, a display Loader's and a Sound's load ends there.
TEST_F(PolicyFileLoadsTest, HeadersFollowARedirectToAnotherOriginOnlyWhenItsPolicyAllowsThem)
{
    services.contentUrl = server->url("/m.swf");
    player::SecurityContext& content = player::testing::tableContext(services.contentUrl);
    services.context = &content;
    services.sounds = &sounds;
    std::string port = server->url("");
    port = port.substr(port.rfind(':'));
    const std::string elsewhere = "http://localhost" + port + "/hex?type=image/png&data=" + kOnePixelPng;
    // The target's query is escaped into the redirect's.
    const std::string redirect =
        server->url("/redirect?code=302&to=http://localhost" + port + "/hex%3Ftype%3Dimage/png%26data%3D" + kOnePixelPng);
    const std::string headers = "<cross-domain-policy><allow-access-from domain=\"*\"/>"
                                "<allow-http-request-headers-from domain=\"*\" headers=\"X-Game\"/></cross-domain-policy>";
    const std::string dataOnly = allowing("*");
    const char* const refused = "securityError:Error #2170";
    const std::string refusedThenFailed = std::string(refused) + " | ioError:Error #2032";
    const struct {
        bool redirected;
        const std::string* policy;
        const char* header;
        const char* urlLoader;
        const char* loader;
        const char* sound;
    } cases[] = {
        {true, &headers, "X-Game", "complete", "httpStatus", "complete"},
        {true, &headers, "X-Other", refusedThenFailed.c_str(), refused, refused},
        {true, &dataOnly, "X-Game", refusedThenFailed.c_str(), refused, refused},
        {true, &dataOnly, nullptr, "complete", "httpStatus", "complete"},
        {false, &headers, "X-Game", "complete", "httpStatus", "complete"},
        {false, &headers, "X-Other", refused, refused, refused},
        {false, &dataOnly, "X-Game", refused, refused, refused},
    };
    const char* const kinds[] = {"URLLoader", "Loader", "Sound"};
    for (const auto& c : cases) {
        for (const Loading kind : {Loading::urlLoader, Loading::loader, Loading::sound}) {
            SCOPED_TRACE(std::string(kinds[int(kind)]) + (c.redirected ? " redirected " : " ") + (c.header ? c.header : "no header") + " "
                         + *c.policy);
            freshPolicies();
            writePolicy(c.policy);
            std::vector<std::string> refusals;
            const char* expected = kind == Loading::urlLoader ? c.urlLoader : kind == Loading::loader ? c.loader : c.sound;
            EXPECT_EQ(headedLoad(kind, c.redirected ? redirect : elsewhere, c.header, refusals), expected);
            // The refusal names the content and where the headers would have gone.
            const std::string refusal = "Error #2170: Security sandbox violation: " + services.contentUrl + " cannot send HTTP headers to ";
            for (const std::string& said : refusals)
                EXPECT_EQ(said, refusal + elsewhere + ".");
        }
    }
}

// The verdict is that of the origin the content comes from: the one asked for, or the one a
// redirect leads to.
TEST_F(PolicyFileLoadsTest, ALoaderAskingForThePolicyLoadsAfterItAndKeepsItsVerdictOnTheContent)
{
    const std::string direct = server->url("/hex?type=image/png&data=" + std::string(kOnePixelPng));
    std::string port = server->url("");
    port = port.substr(port.rfind(':'));
    // The game's own server redirects to the same server by another name; the target's query is
    // escaped into the redirect's.
    const std::string redirect =
        server->url("/redirect?code=302&to=http://localhost" + port + "/hex%3Ftype%3Dimage/png%26data%3D" + std::string(kOnePixelPng));
    const std::string everyone = allowing("*"), nobody = allowing("nobody.test");
    const struct {
        const std::string* policy;
        bool checkPolicyFile;
        bool redirected;
        int32_t verdict;
    } cases[] = {{&everyone, true, false, 1}, {&nobody, true, false, 4}, {&everyone, false, false, 4},
                 {&everyone, true, true, 1},  {&nobody, true, true, 4},  {&everyone, false, true, 4}};
    for (const auto& c : cases) {
        const std::string name = *c.policy + (c.checkPolicyFile ? " asked" : " known") + (c.redirected ? " redirected" : "");
        freshPolicies();
        writePolicy(c.policy);
        services.contentUrl = c.redirected ? server->url("/m.swf") : "http://game.test/m.swf";
        vm::VMObject* loader = make(Block::ClassId::Loader);
        auto* info = static_cast<LoaderInfoObject*>(vm::atomPointer(get(loader, "contentLoaderInfo")));
        std::vector<std::string> seen;
        // The load's end: "httpStatus", and "ioError" after it when it failed.
        for (const char* type : {"httpStatus", "ioError"}) {
            const std::string event = type;
            vm::VMObject* listener = scriptFunction([&seen, event](int32_t, vm::Atom*) { seen.push_back(event); });
            invoke(info, "addEventListener", {str(type), listener->toAtom()});
        }
        vm::VMObject* context = make(Block::ClassId::LoaderContext, {c.checkPolicyFile ? vm::kTrueAtom : vm::kFalseAtom});
        invoke(loader, "load", {make(Block::ClassId::URLRequest, {str(c.redirected ? redirect : direct)})->toAtom(), context->toAtom()});
        EXPECT_EQ(info->movie()->policyVerdict(), c.redirected ? 1 : c.checkPolicyFile ? 0 : 4)
            << name << ": the game's own origin, else decided by the files known when not asked for";
        ASSERT_TRUE(platform::host::testing::runMainLoopUntil([&] {
            policies->service();
            return !seen.empty();
        })) << name;
        EXPECT_EQ(seen, std::vector<std::string> {"httpStatus"}) << name << ": the content loads whatever the verdict";
        EXPECT_EQ(info->movie()->policyVerdict(), c.verdict) << name;
        EXPECT_EQ(policies->files().size(), c.checkPolicyFile ? 1u : 0u) << name << ": only an asked-for check fetches a policy";

        // Where the content came from is hidden, but for its root, only after a redirect into
        // another domain and only from code that may not access the content.
        int mine = 0, theirs = 0;
        services.context = reinterpret_cast<player::SecurityContext*>(&mine);
        services.movieContexts[info->movie()] = reinterpret_cast<player::SecurityContext*>(&theirs);
        for (bool refused : {false, true}) {
            services.refusedAccess.clear();
            if (refused)
                services.refusedAccess.push_back({services.context, services.movieContexts[info->movie()]});
            const bool hidden = refused && c.redirected;
            EXPECT_EQ(get(info, "isURLInaccessible"), hidden ? vm::kTrueAtom : vm::kFalseAtom) << name << (refused ? " refused" : "");
            EXPECT_EQ(textOf(get(info, "url")), hidden ? server->url("/") : info->movie()->resolvedUrl()) << name;
        }
        services.refusedAccess.clear();
        services.movieContexts.clear();
        services.context = nullptr;
    }
}

} // namespace
} // namespace api::testing
