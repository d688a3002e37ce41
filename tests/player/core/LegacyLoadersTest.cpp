#include "player/core/LegacyLoaders.h"

#include "display/SObject.h"
#include "display/ScriptPlayer.h"
#include "legacy/LegacyContext.h"
#include "legacy/ScriptObject.h"
#include "net/url/PlayerNetworkServices.h"
#include "platform/host/testing/LoopbackServerTest.h"
#include "platform/ios/base/CocoaURLStreamProvider.h"
#include "player/core/ASyncManager.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/LegacyRuntime.h"
#include "player/core/PlayerSecurityContexts.h"
#include "player/core/URLRequest.h"
#include "player/core/UrlVariables.h"
#include "tests/platform/HeapHostTest.h"
#include "tests/player/core/TrustedHeadlessPlayer.h"
#include "tools/moviewriter/MovieScript.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace player {
namespace {

using legacy::LegacyContext;
using legacy::LegacyNativeCall;
using legacy::ScriptAtom;
using legacy::ScriptObject;

std::vector<std::string>* heard = nullptr;

// A script handler: writes down its name (by word) and its arguments as text.
void handler(LegacyNativeCall& call)
{
    static const char* const kNames[] = {"onData", "onHTTPStatus", "onLoadStart", "onLoadProgress", "onLoadComplete", "onLoadError"};
    auto& runtime = *static_cast<LegacyRuntime*>(call.player);
    std::string line = kNames[call.word];
    for (int i = 0; i < call.argumentCount; ++i)
        line += (i ? "," : ":") + (call.arguments[i] == ScriptAtom::undefined() ? std::string("<undefined>") : runtime.toText(call.arguments[i]));
    heard->push_back(line);
}

// A broadcaster's broadcastMessage: writes down the message and its arguments as text.
void recordBroadcast(LegacyNativeCall& call)
{
    auto& runtime = *static_cast<LegacyRuntime*>(call.player);
    std::string line;
    for (int i = 0; i < call.argumentCount; ++i)
        line += (i == 1 ? ":" : i ? "," : "") + runtime.toText(call.arguments[i]);
    heard->push_back(line);
}

// The text content's own toString would give a variables object: its text members, URL-encoded.
void variablesToString(LegacyNativeCall& call)
{
    auto& runtime = *static_cast<LegacyRuntime*>(call.player);
    std::string text;
    for (const legacy::ScriptSlot& slot : call.thisObject->slots()) {
        if (!slot.inUse() || !LegacyContext::isText(slot.value))
            continue;
        text += (text.empty() ? "" : "&") + percentEncoded(runtime.toText(slot.name)) + "=" + percentEncoded(runtime.toText(slot.value));
    }
    call.result = runtime.string(text.c_str());
}

// The pairs python3's parse_qsl reads from the text, later names replacing earlier ones.
std::map<std::string, std::string> parseQsl(const std::string& text)
{
    const std::string command = "python3 -c 'import sys, urllib.parse\n"
                                "for n, v in urllib.parse.parse_qsl(sys.argv[1], keep_blank_values=True): print(n + \"\\t\" + v)' '" +
                                text + "'";
    std::map<std::string, std::string> pairs;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return pairs;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string entry(line);
        if (!entry.empty() && entry.back() == '\n')
            entry.pop_back();
        const size_t tab = entry.find('\t');
        if (tab != std::string::npos)
            pairs[entry.substr(0, tab)] = entry.substr(tab + 1);
    }
    ::pclose(pipe);
    return pairs;
}

class LegacyLoadersTest : public platform::host::testing::WithLoopbackServer<platform::host::testing::HeapHostTest>
{
protected:
    void SetUp() override
    {
        WithLoopbackServer::SetUp();
        heard = &seen;
        player.network = &streams;
        tools::MovieWriter writer;
        auto compression = tools::MovieWriter::Compression::None;
        std::string error;
        ASSERT_TRUE(tools::MovieScript::parse(
            "version 10\nstage 100 80\nrate 30\nshape dot\n  fill solid #00ff00\n  use fill0 1\n  move 0 0\n  line 20 0\n"
            "  line 0 20\n  line -20 0\n  line 0 -20\nend\nsprite hero frames 1\n  place dot 1 at 0 0\n  showframe\nend\n"
            "place hero 1 name \"hero\" at 40 20\nshowframe\n",
            writer, compression, error))
            << error;
        movieBytes = writer.build(compression);
        display::ScriptPlayer* movie = player.movieForLevel(&player.movieContent().mainList(), 0, false, false);
        movie->pushData(movieBytes.data(), int32_t(movieBytes.size()), true);
        movie->streamComplete();
    }
    void TearDown() override
    {
        player.processUrlRequests(true);
        player.network = nullptr;
        heard = nullptr;
        WithLoopbackServer::TearDown();
    }

    LegacyRuntime& runtime() { return player.movieContent().legacyRuntime(); }
    ScriptObject* native(int32_t classNumber, int32_t method)
    {
        ScriptAtom function;
        runtime().makeNativeFunction(uint32_t(classNumber), uint32_t(method), false, function);
        return LegacyContext::asObject(function);
    }
    // A variables object as content makes one: the class 301 methods, a toString and handlers.
    ScriptObject* variables(std::initializer_list<std::pair<const char*, const char*>> members = {})
    {
        ScriptObject* object = runtime().newPlainObject();
        const char* const methods[] = {"load", "send", "sendAndLoad", "decode"};
        for (int32_t i = 0; i < 4; ++i)
            object->setMemberByName(methods[i], LegacyRuntime::objectValue(native(LegacyVariableLoad::kClassNumber, i)), 1);
        ScriptObject* toString = runtime().newScriptObject();
        toString->makeNativeFunction(&variablesToString, 0);
        object->setMemberByName("toString", LegacyRuntime::objectValue(toString), 1);
        for (int32_t i = 0; i < 2; ++i) {
            ScriptObject* function = runtime().newScriptObject();
            function->makeNativeFunction(&handler, i);
            object->setMemberByName(i ? "onHTTPStatus" : "onData", LegacyRuntime::objectValue(function), 1);
        }
        for (auto [name, value] : members)
            object->setMemberByName(name, runtime().string(value));
        return object;
    }
    ScriptObject* clipLoader()
    {
        ScriptObject* loader = runtime().newPlainObject();
        call(loader, native(LegacyClipLoader::kClassNumber, LegacyClipLoader::kConstruct), {}, true);
        const std::pair<int32_t, const char*> methods[] = {
            {LegacyClipLoader::kLoadClip, "loadClip"}, {LegacyClipLoader::kGetProgress, "getProgress"}, {LegacyClipLoader::kUnloadClip, "unloadClip"}};
        for (auto [method, name] : methods)
            loader->setMemberByName(name, LegacyRuntime::objectValue(native(LegacyClipLoader::kClassNumber, method)), 1);
        const char* const events[] = {"onLoadStart", "onLoadProgress", "onLoadComplete", "onLoadError"};
        for (int32_t i = 0; i < 4; ++i) {
            ScriptObject* function = runtime().newScriptObject();
            function->makeNativeFunction(&handler, i + 2);
            loader->setMemberByName(events[i], LegacyRuntime::objectValue(function), 1);
        }
        return loader;
    }
    ScriptAtom call(ScriptObject* self, ScriptObject* function, std::initializer_list<ScriptAtom> arguments, bool construct = false)
    {
        for (auto argument = std::rbegin(arguments); argument != std::rend(arguments); ++argument)
            runtime().push(*argument);
        runtime().callLegacyFunction(self, nullptr, ScriptAtom::undefined(), int(arguments.size()), construct, function);
        return runtime().pop();
    }
    ScriptAtom call(ScriptObject* self, const char* method, std::initializer_list<ScriptAtom> arguments)
    {
        for (auto argument = std::rbegin(arguments); argument != std::rend(arguments); ++argument)
            runtime().push(*argument);
        runtime().callMethodByName(self, method, int(arguments.size()));
        return runtime().pop();
    }
    ScriptAtom text(const std::string& value) { return runtime().string(value.c_str()); }
    ScriptAtom member(ScriptObject* object, const char* name)
    {
        ScriptAtom out;
        return runtime().getMemberByName(object, name, out) ? out : ScriptAtom::undefined();
    }
    std::string memberText(ScriptObject* object, const char* name) { return runtime().toText(member(object, name)); }
    std::vector<URLRequest*> queued()
    {
        std::vector<URLRequest*> requests;
        for (URLRequest* request = player.urlRequestHead; request; request = request->next)
            requests.push_back(request);
        return requests;
    }
    bool runUntilIdle()
    {
        player.processUrlRequests(false);
        return platform::host::testing::runMainLoopUntil([&] { return streams.openStreamCount() == 0; });
    }

    ASyncManager manager;
    testing::TrustedHeadlessPlayer player {manager};
    net::PlayerNetworkServices streams {player, [](net::URLStreamProvider::Callback* client, const URLStreamStart&) {
                                            return std::make_unique<platform::CocoaURLStreamProvider>(client, 10);
                                        }};
    std::vector<uint8_t> movieBytes;
    std::vector<std::string> seen;
};

TEST_F(LegacyLoadersTest, XmlTextBecomesOneRecordPerNode)
{
    ScriptObject* parse = native(LegacyXmlParse::kClassNumber, 0);
    ScriptObject* nodes = runtime().newArray(0);
    ScriptAtom result = call(nullptr, parse, {text("<a x=\"1\" y='&lt;'>hi</a>  <b/>"), LegacyRuntime::objectValue(nodes), ScriptAtom::makeBool(true)});
    EXPECT_EQ(runtime().toNumber(result), 0);
    ASSERT_EQ(nodes->getLength(), 4);
    const struct {
        double type;
        const char* value;
        bool empty;
        std::map<std::string, std::string> attributes;
    } expected[] = {{1, "a", false, {{"x", "1"}, {"y", "<"}}}, {3, "hi", false, {}}, {1, "/a", false, {}}, {1, "b", true, {}}};
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ScriptObject* record = LegacyContext::asObject(nodes->getIndexedMember(i));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(runtime().toNumber(member(record, "type")), expected[i].type);
        EXPECT_EQ(memberText(record, "value"), expected[i].value);
        EXPECT_EQ(member(record, "empty"), ScriptAtom::makeBool(expected[i].empty));
        ScriptObject* attributes = LegacyContext::asObject(member(record, "attrs"));
        ASSERT_NE(attributes, nullptr);
        std::map<std::string, std::string> got;
        for (const legacy::ScriptSlot& slot : attributes->slots())
            if (slot.inUse() && !(slot.attributes & legacy::ScriptSlot::kDontEnum))
                got[runtime().toText(slot.name)] = runtime().toText(slot.value);
        EXPECT_EQ(got, expected[i].attributes);
    }

    // A parse that stops early answers the parser's status; wrong arguments answer nothing.
    ScriptObject* broken = runtime().newArray(0);
    EXPECT_LT(runtime().toNumber(call(nullptr, parse, {text("<a><![CDATA[x"), LegacyRuntime::objectValue(broken), ScriptAtom::makeBool(false)})), 0);
    EXPECT_EQ(call(nullptr, parse, {text("<a/>"), LegacyRuntime::objectValue(broken)}), ScriptAtom::undefined());
    EXPECT_EQ(call(nullptr, parse, {text("<a/>"), text("nodes"), ScriptAtom::makeBool(false)}), ScriptAtom::undefined());
}

TEST_F(LegacyLoadersTest, VariableRequestsCarryTheirMethodTargetAndText)
{
    ScriptObject* vars = variables({{"a", "1"}, {"b", "two words"}});
    ScriptObject* answer = variables();
    const std::string url = "http://example.test/v.txt";
    const std::string sent = "a=1&b=two%20words";
    const ScriptAtom none = ScriptAtom::undefined();
    const struct {
        const char* name;
        const char* method;
        std::vector<ScriptAtom> arguments;
        bool result;
        uint32_t flags;
        std::string url;
        std::optional<std::string> window;
        ScriptObject* target;
        std::string body;
    } cases[] = {
        {"load", "load", {text(url)}, true, 0xC0, url, std::nullopt, vars, ""},
        {"function URL", "load", {text("ASFUNCTION:f,1")}, false, 0, "", std::nullopt, nullptr, ""},
        {"no URL", "load", {}, false, 0, "", std::nullopt, nullptr, ""},
        {"post", "send", {text(url)}, true, 0x42, url, std::nullopt, nullptr, sent},
        {"get without a window", "send", {text(url), none, text("get")}, true, 0x41, url + "?" + sent, std::nullopt, nullptr, ""},
        {"post to a window", "send", {text(url), text("_blank"), text("POST")}, true, 0x02, url, "_blank", nullptr, sent},
        {"answer into a number", "sendAndLoad", {text(url), runtime().number(3)}, false, 0, "", std::nullopt, nullptr, ""},
        {"get with an answer", "sendAndLoad", {text(url), LegacyRuntime::objectValue(answer), text("GET")}, true, 0xC1, url + "?" + sent,
         std::nullopt, answer, ""},
        {"decode without text", "decode", {}, false, 0, "", std::nullopt, nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (ScriptObject* object : {vars, answer})
            object->deleteMember(runtime().name("loaded"));
        for (auto argument = c.arguments.rbegin(); argument != c.arguments.rend(); ++argument)
            runtime().push(*argument);
        runtime().callMethodByName(vars, c.method, int(c.arguments.size()));
        EXPECT_EQ(runtime().pop(), ScriptAtom::makeBool(c.result));
        std::vector<URLRequest*> requests = queued();
        ASSERT_EQ(requests.size(), c.result ? 1u : 0u);
        if (!c.result)
            continue;
        URLRequest& request = *requests[0];
        EXPECT_EQ(request.flags, c.flags);
        EXPECT_EQ(request.url, c.url);
        EXPECT_EQ(request.target, c.window);
        EXPECT_EQ(request.legacyTarget, c.target);
        EXPECT_EQ(std::string(request.postData.begin(), request.postData.end()), c.body);
        EXPECT_EQ(request.securityContext, player.content);
        if (c.target) {
            // Before any data arrives, hidden from enumeration.
            EXPECT_EQ(member(c.target, "loaded"), ScriptAtom::makeBool(false));
            EXPECT_EQ(member(c.target, "_bytesLoaded"), runtime().number(0));
            const legacy::ScriptSlot* total = c.target->findSlot(runtime().name("_bytesTotal"));
            ASSERT_NE(total, nullptr);
            EXPECT_EQ(total->value, ScriptAtom::undefined());
            EXPECT_EQ(total->attributes & 3, 3);
        }
        player.processUrlRequests(true);
    }
}

TEST_F(LegacyLoadersTest, HeadersOfAPostGoWithItAndAskForAPolicyCheckFirst)
{
    ScriptObject* vars = variables({{"a", "1"}});
    vars->setMemberByName("contentType", text("text/xml"));
    ScriptObject* headers = runtime().newArray(0);
    for (const char* item : {"X-Game", "door", "Referer", "forged"})
        headers->push(text(item));
    vars->setMemberByName("_customHeaders", LegacyRuntime::objectValue(headers));

    // Trusted content passes the check at once: the request is queued with the refused name gone.
    EXPECT_EQ(call(vars, "sendAndLoad", {text("http://example.test/post"), LegacyRuntime::objectValue(vars)}), ScriptAtom::makeBool(true));
    std::vector<URLRequest*> requests = queued();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]->headers, "text/xml\r\nX-Game: door");
    EXPECT_EQ(requests[0]->flags, 0xC2u);
    player.processUrlRequests(true);

    // Remote content has no policy file granting the header: the target hears onData(undefined).
    player.content = player.contexts.contextFor("http://example.test/room.swf", 10, 0);
    EXPECT_EQ(call(vars, "sendAndLoad", {text(server->url("/echo")), LegacyRuntime::objectValue(vars)}), ScriptAtom::makeBool(true));
    EXPECT_TRUE(queued().empty());
    EXPECT_EQ(seen, std::vector<std::string> {"onData:<undefined>"});
}

// Class 15 asks the policy check a load would for the object's content and tells the object's
// listeners the answer with the URL.
TEST_F(LegacyLoadersTest, AUrlResolutionTellsTheObjectsListenersWhetherItsContentMayReadTheUrl)
{
    ScriptObject* resolver = runtime().newPlainObject();
    ScriptObject* broadcast = runtime().newScriptObject();
    broadcast->makeNativeFunction(&recordBroadcast, 0);
    resolver->setMemberByName("broadcastMessage", LegacyRuntime::objectValue(broadcast), 1);
    ScriptObject* resolve = native(LegacyUrlResolution::kClassNumber, 0);
    auto resolved = [&](const std::string& url) {
        seen.clear();
        call(resolver, resolve, {text(url)});
        EXPECT_TRUE(platform::host::testing::runMainLoopUntil([&] { return !seen.empty(); })) << url;
        return seen;
    };
    const std::string local = server->url("/target");
    EXPECT_EQ(resolved("http://example.test/data.txt"), std::vector<std::string> {"onResolveSuccess:http://example.test/data.txt"})
        << "trusted content";
    player.content = player.contexts.contextFor(server->url("/room.swf"), 10, 0);
    EXPECT_EQ(resolved(local), std::vector<std::string> {"onResolveSuccess:" + local}) << "content of the URL's own origin";
    player.content = player.contexts.contextFor("http://example.test/room.swf", 10, 0);
    EXPECT_EQ(resolved(local), std::vector<std::string> {"onResolveFailure:" + local}) << "no policy file grants the page";

    seen.clear();
    call(resolver, resolve, {runtime().number(1)});
    call(nullptr, resolve, {text(local)});
    EXPECT_TRUE(seen.empty()) << "nothing is asked without a text or an object";
}

// The maintenance natives answer code of a trusted domain (the runtime's own): the root movie's
// content, which first-generation code acts for, decides unless the code runs in a context of its
// own.
TEST_F(LegacyLoadersTest, TheMaintenanceNativesAnswerCodeOfATrustedDomainOnly)
{
    ScriptObject* hostPage = native(2198, 101);
    auto answer = [&] { return call(runtime().newPlainObject(), hostPage, {}); };
    player.content = player.contexts.runtimeContext();
    EXPECT_EQ(answer(), ScriptAtom::makeBool(true));
    runtime().securityContext = runtime().addSecurityContext(runtime().getGlobalObject()->domain() + 1, false);
    EXPECT_EQ(answer(), ScriptAtom::undefined()) << "code of an untrusted context of its own";
    runtime().securityContext = nullptr;
    for (const char* url : {"app:/room.swf", "file:///trusted/room.swf", "http://example.test/room.swf"}) {
        player.content = player.contexts.contextFor(url, 10, 0);
        EXPECT_EQ(answer(), ScriptAtom::undefined()) << url;
    }
}

TEST_F(LegacyLoadersTest, LoadsGoToTheServerAndTheirAnswersToTheTarget)
{
    // A get send: the server reads the variables after a "?".
    ScriptObject* vars = variables({{"a", "1"}, {"b", "two words"}});
    ScriptObject* answer = variables();
    EXPECT_EQ(call(vars, "sendAndLoad", {text(server->url("/target")), LegacyRuntime::objectValue(answer), text("get")}),
              ScriptAtom::makeBool(true));
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(seen, (std::vector<std::string> {"onHTTPStatus:200", "onData:/target?a=1&b=two%20words"}));

    // A served body decodes into the object as python3's parse_qsl reads it.
    const std::string body = "name=Door+Key&price=%24%204&euro=%E2%82%AC&empty=&flag&name2=%41%42&twice=1&twice=2";
    ScriptObject* loaded = variables();
    loaded->setMemberByName("onData", LegacyRuntime::objectValue(native(LegacyVariableLoad::kClassNumber, LegacyVariableLoad::kDecode)));
    EXPECT_EQ(call(loaded, "load", {text(server->url("/status?code=200&body=" + percentEncoded(body)))}), ScriptAtom::makeBool(true));
    ASSERT_TRUE(runUntilIdle());
    const std::map<std::string, std::string> expected = parseQsl(body);
    ASSERT_EQ(expected.size(), 7u) << "the oracle ran";
    for (const auto& [name, value] : expected)
        EXPECT_EQ(memberText(loaded, name.c_str()), value) << name;
}

TEST_F(LegacyLoadersTest, AClipLoaderQueuesLoadsIntoClipsAndLevels)
{
    ScriptObject* loader = clipLoader();
    EXPECT_EQ(loader->kind(), LegacyClipLoader::kKind);
    ScriptObject* listeners = LegacyContext::asObject(member(loader, "_listeners"));
    ASSERT_NE(listeners, nullptr);
    ASSERT_EQ(listeners->getLength(), 1);
    EXPECT_EQ(listeners->getIndexedMember(0), LegacyRuntime::objectValue(loader));
    EXPECT_EQ(member(loader, "checkPolicyFile"), ScriptAtom::makeBool(false)) << "content of version 10";

    display::SObject* root = player.levels->displayObject();
    ASSERT_NE(root, nullptr);
    display::SObject* hero = root->firstChild;
    ASSERT_NE(hero, nullptr);
    const std::string url = "http://example.test/room.swf";
    const struct {
        const char* name;
        ScriptAtom target;
        bool result;
        uint32_t flags;
        const char* path;
        int32_t level;
    } cases[] = {
        {"a clip", runtime().displayObjectValue(hero), true, 0x40, "/hero", -1},
        {"a clip's path", text("hero"), true, 0x40, "/hero", -1},
        {"a level path", text("_level2"), true, 0, "_level2", 2},
        {"a level number", runtime().number(3), true, 0x40, "_level3", 3},
        {"no such clip", text("villain"), false, 0, "", -1},
        {"no target", ScriptAtom::undefined(), false, 0, "", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(call(loader, "loadClip", {text(url), c.target}), ScriptAtom::makeBool(c.result));
        std::vector<URLRequest*> requests = queued();
        ASSERT_EQ(requests.size(), c.result ? 1u : 0u);
        if (!c.result)
            continue;
        EXPECT_EQ(requests[0]->flags, c.flags);
        EXPECT_EQ(requests[0]->target, c.path);
        auto* listener = static_cast<ClipLoaderListener*>(requests[0]->loaderListener);
        ASSERT_NE(listener, nullptr);
        EXPECT_EQ(listener->object, loader);
        EXPECT_EQ(listener->targetPath(), c.level >= 0 ? "" : c.path);
        EXPECT_EQ(listener->level, c.level);
        player.processUrlRequests(true);
    }
    EXPECT_EQ(call(loader, "loadClip", {text("asfunction:f"), runtime().number(1)}), ScriptAtom::makeBool(false));
    EXPECT_EQ(call(loader, "loadClip", {runtime().number(7), runtime().number(1)}), ScriptAtom::makeBool(false)) << "a URL is text";
    EXPECT_TRUE(queued().empty());

    EXPECT_EQ(call(loader, "unloadClip", {runtime().number(4)}), ScriptAtom::makeBool(true));
    ASSERT_EQ(queued().size(), 1u);
    EXPECT_EQ(queued()[0]->url, "");
    EXPECT_EQ(queued()[0]->target, "_level4");
    player.processUrlRequests(true);

    // Only a clip loader has these methods.
    ScriptObject* plain = runtime().newPlainObject();
    EXPECT_EQ(call(plain, native(LegacyClipLoader::kClassNumber, LegacyClipLoader::kLoadClip), {text(url), runtime().number(1)}),
              ScriptAtom::undefined());
}

TEST_F(LegacyLoadersTest, AClipLoadersListenersHearItsLoads)
{
    ScriptObject* loader = clipLoader();
    std::string hex;
    for (uint8_t byte : movieBytes) {
        static constexpr char kDigits[] = "0123456789abcdef";
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    const std::string size = std::to_string(movieBytes.size());
    const struct {
        std::string path;
        std::vector<std::string> heard;
    } cases[] = {
        {"/hex?type=application/x-shockwave-flash&data=" + hex,
         {"onLoadStart:_level2", "onLoadProgress:_level2," + size + "," + size, "onLoadComplete:_level2,200"}},
        {"/status?code=404&body=gone", {"onLoadStart:_level2", "onLoadProgress:_level2,4,4", "onLoadError:_level2,LoadNeverCompleted,404"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.substr(0, 20));
        seen.clear();
        EXPECT_EQ(call(loader, "loadClip", {text(server->url(c.path)), runtime().number(2)}), ScriptAtom::makeBool(true));
        ASSERT_TRUE(runUntilIdle());
        EXPECT_EQ(seen, c.heard);
        streams.service();
    }
}

TEST_F(LegacyLoadersTest, ProgressIsTheClipsBytesOrNothing)
{
    ScriptObject* loader = clipLoader();
    ScriptObject* progress = LegacyContext::asObject(call(loader, "getProgress", {runtime().number(0)}));
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(runtime().toNumber(member(progress, "bytesLoaded")), double(movieBytes.size()));
    EXPECT_EQ(runtime().toNumber(member(progress, "bytesTotal")), double(movieBytes.size()));

    for (ScriptAtom nowhere : {text("villain"), runtime().number(9), ScriptAtom::null()}) {
        ScriptObject* empty = LegacyContext::asObject(call(loader, "getProgress", {nowhere}));
        ASSERT_NE(empty, nullptr);
        int members = 0;
        for (const legacy::ScriptSlot& slot : empty->slots())
            members += slot.inUse() && !(slot.attributes & legacy::ScriptSlot::kDontEnum);
        EXPECT_EQ(members, 0);
    }
}

} // namespace
} // namespace player
