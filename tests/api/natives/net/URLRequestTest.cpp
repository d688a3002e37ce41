#include "tests/api/natives/system/SystemNativesFixture.h"

#include "PlayerApiFixtureBlock.h"
#include "api/script/PlayerApiFixture.h"

#include "api/natives/net/URLRequestObject.h"
#include "player/core/script/PermissionHost.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

class URLRequestTest : public SystemNativesTest {
protected:
    // As the fixture's set-up, with the movie on the newest API, where the transport options live.
    void SetUp() override
    {
        setUpCore(vm::VMCore::kApiVersionCount - 1, &services);
        enterMovieCode();
    }

    vm::VMObject* make(uint32_t classId, std::initializer_list<vm::Atom> arguments = {})
    {
        return static_cast<vm::VMObject*>(vm::atomPointer(construct(classId, arguments)));
    }
    vm::Atom get(vm::VMObject* object, const char* name) { return toplevel->getPublicProperty(object->toAtom(), text(name)); }
    void set(vm::VMObject* object, const char* name, vm::Atom value) { toplevel->setPublicProperty(object->toAtom(), text(name), value); }
    vm::Atom invoke(vm::VMObject* object, const char* name, std::initializer_list<vm::Atom> arguments = {})
    {
        std::vector<vm::Atom> argv {object->toAtom()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return toplevel->callValue(get(object, name), int32_t(arguments.size()), argv.data());
    }
    vm::Atom str(const char* value) { return text(value)->toAtom(); }
    vm::VMObject* variables(const char* source) { return make(Block::ClassId::URLVariables, {str(source)}); }
    std::vector<std::string> texts(vm::Atom list)
    {
        std::vector<std::string> out;
        vm::ArrayObject* array = vm::ArrayObject::fromAtom(list);
        for (uint32_t i = 0; array && i < array->getLength(); ++i)
            out.push_back(textOf(array->getUintProperty(i)));
        return out;
    }
};

TEST_F(URLRequestTest, VariablesDecodeRepeatedNamesIntoArraysAndPlusSignsIntoSpaces)
{
    vm::VMObject* pairs = variables("a=1&b=2&a=3");
    EXPECT_EQ(texts(get(pairs, "a")), (std::vector<std::string> {"1", "3"}));
    EXPECT_EQ(textOf(get(pairs, "b")), "2");

    EXPECT_EQ(textOf(get(variables("a=1+2%20"), "a")), "1 2 ");
    EXPECT_EQ(textOf(get(variables("x=a=b"), "x")), "a=b");
    EXPECT_EQ(textOf(get(variables("=v"), "")), "v");
    EXPECT_EQ(textOf(get(variables("n=%E2%82%AC"), "n")), "\xE2\x82\xAC");

    // A second decode of a name already set turns it into an Array.
    vm::VMObject* again = variables("k=1");
    invoke(again, "decode", {str("k=2")});
    EXPECT_EQ(texts(get(again, "k")), (std::vector<std::string> {"1", "2"}));

    // Without a source nothing is decoded.
    vm::VMObject* empty = make(Block::ClassId::URLVariables);
    EXPECT_EQ(textOf(invoke(empty, "toString")), "");
}

TEST_F(URLRequestTest, VariablesRefuseAPieceWithoutAnEqualsSignKeepingThePairsBeforeIt)
{
    for (const char* source : {"", "a=1&", "a=1&&b=2", "novalue"}) {
        const std::string error = errorOf([&] { variables(source); });
        EXPECT_NE(error.find("Error #2101"), std::string::npos) << source << ": " << error;
        EXPECT_TRUE(lastThrownIs(vm::kClassError)) << source;
    }
    vm::VMObject* partial = make(Block::ClassId::URLVariables);
    errorOf([&] { invoke(partial, "decode", {str("a=1&b")}); });
    EXPECT_EQ(textOf(get(partial, "a")), "1");

    const std::string nullSource = errorOf([&] { invoke(partial, "decode", {vm::kNullStringAtom}); });
    EXPECT_NE(nullSource.find("1009"), std::string::npos) << nullSource;
}

TEST_F(URLRequestTest, VariablesEncodeEveryByteButLettersAndDigits)
{
    auto* arrays = static_cast<vm::ArrayClass*>(toplevel->getClass(vm::kClassArray));
    vm::VMObject* listed = make(Block::ClassId::URLVariables);
    const vm::Atom elements[] = {str("x y"), str("\xC3\xA9")};
    set(listed, "a-b", arrays->newArrayFromValues(elements, 2)->toAtom());
    EXPECT_EQ(textOf(invoke(listed, "toString")), "a%2Db=x%20y&a%2Db=%C3%A9");

    vm::VMObject* single = make(Block::ClassId::URLVariables);
    set(single, "n", vm::kNullObjectAtom);
    EXPECT_EQ(textOf(invoke(single, "toString")), "n=null");
    set(single, "n", arrays->newArray()->toAtom());
    EXPECT_EQ(textOf(invoke(single, "toString")), "");

    // Decoding what toString wrote gives the same variables back.
    vm::VMObject* copy = variables(textOf(invoke(listed, "toString")).c_str());
    EXPECT_EQ(texts(get(copy, "a-b")), (std::vector<std::string> {"x y", "\xC3\xA9"}));
}

TEST_F(URLRequestTest, MethodsAreTokensAndOnlyApplicationContentGoesBeyondGetAndPost)
{
    vm::VMObject* request = make(Block::ClassId::URLRequest, {str("http://example.com/")});
    EXPECT_EQ(textOf(get(request, "url")), "http://example.com/");
    EXPECT_EQ(textOf(get(request, "method")), "GET");
    EXPECT_TRUE(vm::atomIsNull(get(request, "data")));
    EXPECT_TRUE(texts(get(request, "requestHeaders")).empty());

    EXPECT_NE(errorOf([&] { set(request, "method", str("G ET")); }).find("2004"), std::string::npos);
    EXPECT_TRUE(lastThrownIs(vm::kClassArgumentError));
    EXPECT_NE(errorOf([&] { set(request, "method", str("")); }).find("2004"), std::string::npos);
    EXPECT_NE(errorOf([&] { set(request, "method", vm::kNullStringAtom); }).find("2007"), std::string::npos);
    EXPECT_TRUE(lastThrownIs(vm::kClassTypeError));
    EXPECT_EQ(errorOf([&] { set(request, "method", str("PUT")); }), "");
    EXPECT_EQ(textOf(get(request, "method")), "PUT");

    services.sandbox = player::PlayerSystemServices::kRemote;
    vm::VMObject* remote = make(Block::ClassId::URLRequest);
    EXPECT_TRUE(vm::atomIsNull(get(remote, "url")));
    EXPECT_EQ(errorOf([&] { set(remote, "method", str("post")); }), "");
    EXPECT_NE(errorOf([&] { set(remote, "method", str("PUT")); }).find("2008"), std::string::npos);
    EXPECT_NE(errorOf([&] { set(remote, "method", str("G ET")); }).find("2004"), std::string::npos);
}

// What a request may do beyond GET and POST follows the permission "httpAll" of the code that
// made it, asked once as it is made, not the sandbox's name: the runtime also grants it to other
// content it trusts, and a refusal only marks the request.
TEST_F(URLRequestTest, OnlyCodeHoldingHttpAllMakesRequestsBeyondGetAndPost)
{
    struct OnePermission final : player::PermissionHost {
        std::optional<std::string> checkPermission(const std::string& permission, player::SecurityContext*) override
        {
            asked.push_back(permission);
            return granted ? std::nullopt : std::optional<std::string>(permission);
        }
        bool granted = false;
        std::vector<std::string> asked;
    } host;
    core->permissionHost = &host;
    const struct {
        player::PlayerSystemServices::SandboxType sandbox;
        bool granted;
        bool beyond;
    } kCases[] = {
        {player::PlayerSystemServices::kRemote, true, true},
        {player::PlayerSystemServices::kApplication, false, false},
        {player::PlayerSystemServices::kApplication, true, true},
    };
    for (const auto& test : kCases) {
        SCOPED_TRACE(std::to_string(test.sandbox) + (test.granted ? " granted" : " refused"));
        services.sandbox = test.sandbox;
        host.granted = test.granted;
        host.asked.clear();
        vm::VMObject* request = make(Block::ClassId::URLRequest, {str("http://example.com/")});
        EXPECT_EQ(host.asked, std::vector<std::string> {"httpAll"});
        host.granted = !test.granted;
        EXPECT_EQ(errorOf([&] { set(request, "method", str("PUT")); }).find("2008") == std::string::npos, test.beyond);
        EXPECT_EQ(errorOf([&] { get(request, "followRedirects"); }).find("3205") == std::string::npos, test.beyond);
    }
    core->permissionHost = sandboxPermissions.get();
}

TEST_F(URLRequestTest, AUserAgentHeaderBecomesTheUserAgentOfApplicationContentOnly)
{
    vm::VMObject* agent = make(Block::ClassId::URLRequestHeader, {str("user-AGENT"), str("Bot/1")});
    vm::VMObject* other = make(Block::ClassId::URLRequestHeader, {str("X-Game"), str("1")});
    auto* arrays = static_cast<vm::ArrayClass*>(toplevel->getClass(vm::kClassArray));
    const vm::Atom elements[] = {agent->toAtom(), other->toAtom(), str("not a header")};
    vm::ArrayObject* given = arrays->newArrayFromValues(elements, 3);

    vm::VMObject* request = make(Block::ClassId::URLRequest);
    set(request, "requestHeaders", given->toAtom());
    EXPECT_EQ(textOf(get(request, "userAgent")), "Bot/1");
    vm::ArrayObject* kept = vm::ArrayObject::fromAtom(get(request, "requestHeaders"));
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(kept->getLength(), 2u);
    EXPECT_EQ(kept->getUintProperty(0), other->toAtom());
    EXPECT_EQ(given->getLength(), 3u);

    services.sandbox = player::PlayerSystemServices::kRemote;
    vm::VMObject* remote = make(Block::ClassId::URLRequest);
    set(remote, "requestHeaders", given->toAtom());
    EXPECT_EQ(vm::ArrayObject::fromAtom(get(remote, "requestHeaders"))->getLength(), 3u);
    EXPECT_NE(errorOf([&] { get(remote, "userAgent"); }).find("3205"), std::string::npos);
    EXPECT_TRUE(lastThrownIs(vm::kClassSecurityError));
}

TEST_F(URLRequestTest, DefaultsAreForApplicationContentAndCopiedWhenARequestIsMade)
{
    const vm::Atom defaults = toplevel->playerClass(int32_t(Block::ClassId::URLRequestDefaults))->toAtom();
    const std::string builtIn = textOf(toplevel->getPublicProperty(defaults, text("userAgent")));
    EXPECT_EQ(builtIn.rfind("Mozilla/5.0 (iOS; U; ", 0), 0u) << builtIn;

    vm::VMObject* before = make(Block::ClassId::URLRequest);
    toplevel->setPublicProperty(defaults, text("useCache"), vm::kFalseAtom);
    toplevel->setPublicProperty(defaults, text("userAgent"), str("Game/2"));
    vm::VMObject* after = make(Block::ClassId::URLRequest);
    EXPECT_EQ(get(before, "useCache"), vm::kTrueAtom);
    EXPECT_EQ(get(after, "useCache"), vm::kFalseAtom);
    EXPECT_EQ(textOf(get(after, "userAgent")), "Game/2");
    set(after, "userAgent", vm::kNullStringAtom);
    EXPECT_EQ(textOf(get(after, "userAgent")), builtIn);

    toplevel->setPublicProperty(defaults, text("userAgent"), str(""));
    EXPECT_EQ(textOf(toplevel->getPublicProperty(defaults, text("userAgent"))), builtIn);
    EXPECT_NE(errorOf([&] { toplevel->setPublicProperty(defaults, text("idleTimeout"), core->doubleToAtom(-1)); }).find("2006"),
              std::string::npos);
    EXPECT_TRUE(lastThrownIs(vm::kClassRangeError));
    EXPECT_NE(errorOf([&] { set(after, "idleTimeout", core->doubleToAtom(-5)); }).find("2006"), std::string::npos);
    set(after, "idleTimeout", core->doubleToAtom(1500));
    EXPECT_EQ(core->atomToNumber(get(after, "idleTimeout")), 1500);

    services.sandbox = player::PlayerSystemServices::kLocalWithNetwork;
    for (const char* name : {"followRedirects", "idleTimeout", "userAgent"}) {
        EXPECT_NE(errorOf([&] { toplevel->getPublicProperty(defaults, text(name)); }).find("3205"), std::string::npos) << name;
        EXPECT_TRUE(lastThrownIs(vm::kClassSecurityError)) << name;
    }
    EXPECT_NE(errorOf([&] { toplevel->setPublicProperty(defaults, text("idleTimeout"), core->doubleToAtom(-1)); }).find("3205"),
              std::string::npos);
}

TEST_F(URLRequestTest, ADigestIsSixtyFourHexadecimalDigits)
{
    vm::VMObject* request = make(Block::ClassId::URLRequest);
    EXPECT_TRUE(vm::atomIsNull(get(request, "digest")));
    const std::string digits = "00112233445566778899AABBCCDDEEFF00112233445566778899aabbccddeeff";
    set(request, "digest", str(digits.c_str()));
    EXPECT_EQ(textOf(get(request, "digest")), "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
    for (const std::string& bad : {digits.substr(1), digits.substr(0, 63) + "g"}) {
        EXPECT_NE(errorOf([&] { set(request, "digest", str(bad.c_str())); }).find("2034"), std::string::npos) << bad;
        EXPECT_TRUE(lastThrownIs(vm::kClassArgumentError));
    }
    set(request, "digest", vm::kNullStringAtom);
    EXPECT_TRUE(vm::atomIsNull(get(request, "digest")));
}

TEST_F(URLRequestTest, HeadersAreCheckedWhenARequestIsSent)
{
    auto* arrays = static_cast<vm::ArrayClass*>(toplevel->getClass(vm::kClassArray));
    auto checked = [&](const char* name, const std::string& value) {
        vm::VMObject* header = make(Block::ClassId::URLRequestHeader, {str(name), str(value.c_str())});
        vm::VMObject* request = make(Block::ClassId::URLRequest);
        const vm::Atom element = header->toAtom();
        set(request, "requestHeaders", arrays->newArrayFromValues(&element, 1)->toAtom());
        return errorOf([&] { static_cast<URLRequestObject*>(request)->checkedHeaders(); });
    };
    EXPECT_EQ(checked("X_Game", "1"), "");
    EXPECT_NE(checked("Bad Name", "1").find("2096"), std::string::npos);
    EXPECT_NE(checked("X-Line", "a\nb").find("2096"), std::string::npos);
    EXPECT_NE(checked("X-Long", std::string(8200, 'v')).find("2145"), std::string::npos);
    // Application content's filter answers false for every name: protected names pass.
    for (const char* name : {"Host", "Referer", "sec-fetch"})
        EXPECT_EQ(checked(name, "http://example.com/"), "") << name;

    services.sandbox = player::PlayerSystemServices::kRemote;
    for (const char* name : {"Host", "Referer", "sec-fetch"})
        EXPECT_NE(checked(name, "http://example.com/").find("2096"), std::string::npos) << name;
    EXPECT_EQ(checked("X-Game", "1"), "");
}

TEST_F(URLRequestTest, GetDataJoinsTheQueryAndOnlyPostsAndApplicationContentSendABody)
{
    const struct {
        player::PlayerSystemServices::SandboxType sandbox;
        const char* url;
        const char* method;
        const char* sentUrl;
        const char* body;
    } kCases[] = {
        {player::PlayerSystemServices::kRemote, "http://example.com/a?x=1", "GET", "http://example.com/a?x=1y=2", ""},
        {player::PlayerSystemServices::kRemote, "http://example.com/a", "get", "http://example.com/a?y=2", ""},
        {player::PlayerSystemServices::kRemote, "http://example.com/a", "POST", "http://example.com/a", "y=2"},
        {player::PlayerSystemServices::kApplication, "http://example.com/a", "GET", "http://example.com/a?y=2", "y=2"},
        {player::PlayerSystemServices::kApplication, "http://example.com/a", "PUT", "http://example.com/a", "y=2"},
    };
    for (const auto& test : kCases) {
        SCOPED_TRACE(std::string(test.url) + " " + test.method);
        services.sandbox = test.sandbox;
        auto* request = static_cast<URLRequestObject*>(make(Block::ClassId::URLRequest, {str(test.url)}));
        set(request, "method", str(test.method));
        set(request, "data", str("y=2"));
        const URLTransportRequest sent = request->transportRequest();
        EXPECT_EQ(sent.url, test.sentUrl);
        EXPECT_EQ(std::string(sent.body.begin(), sent.body.end()), test.body);
    }
    auto* unnamed = static_cast<URLRequestObject*>(make(Block::ClassId::URLRequest));
    EXPECT_NE(errorOf([&] { unnamed->transportRequest(); }).find("2007"), std::string::npos);
    EXPECT_TRUE(lastThrownIs(vm::kClassTypeError));
}

TEST_F(URLRequestTest, ARedirectedUrlIsBuiltOnTheFinalUrlTheSourceReached)
{
    auto* source = static_cast<URLRequestObject*>(make(Block::ClassId::URLRequest, {str("http://example.com/start.swf")}));
    auto redirected = [&](const char* url, bool whole, vm::Atom pattern = vm::kNullStringAtom, vm::Atom replace = vm::kNullStringAtom) {
        auto* request = static_cast<URLRequestObject*>(make(Block::ClassId::URLRequest, {str(url)}));
        const std::string error = errorOf([&] { invoke(request, "useRedirectedURL", {source->toAtom(), whole ? vm::kTrueAtom : vm::kFalseAtom, pattern, replace}); });
        EXPECT_EQ(error, "");
        return request->transportRequest().url;
    };
    auto* early = make(Block::ClassId::URLRequest, {str("http://example.com/a.xml")});
    EXPECT_NE(errorOf([&] { invoke(early, "useRedirectedURL", {source->toAtom()}); }).find("2037"), std::string::npos);

    source->noteFinalUrl("http://cdn.example.com/v2/dir/movie.swf?x=/y");
    EXPECT_EQ(redirected("http://example.com/old/file.xml", true), "http://cdn.example.com/v2/dir/file.xml");
    EXPECT_EQ(redirected("http://example.com/data/file.xml?q=1", false), "http://cdn.example.com/data/file.xml?q=1");
    EXPECT_EQ(redirected("http://example.com/data/file.xml", false, str("data"), str("info")), "http://cdn.example.com/info/file.xml");
    source->noteFinalUrl("https://cdn.example.com/x/y.swf");
    // Only one of them is http: the request keeps its own scheme on the source's host.
    EXPECT_EQ(redirected("http://example.com/data/file.xml", false), "http://cdn.example.com/data/file.xml");

    // A GET request's data joins the rebuilt URL once, however often it is rebuilt.
    for (const bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "whole URL" : "source's root");
        auto* withData = static_cast<URLRequestObject*>(make(Block::ClassId::URLRequest, {str("http://example.com/data/file.xml")}));
        set(withData, "data", str("y=2"));
        for (int rebuilt = 0; rebuilt < 2; ++rebuilt)
            invoke(withData, "useRedirectedURL", {source->toAtom(), whole ? vm::kTrueAtom : vm::kFalseAtom});
        EXPECT_EQ(withData->transportRequest().url, whole ? "https://cdn.example.com/x/file.xml?y=2" : "http://cdn.example.com/data/file.xml?y=2");
    }

    auto* cleared = static_cast<URLRequestObject*>(make(Block::ClassId::URLRequest, {str("http://example.com/a.xml")}));
    invoke(cleared, "useRedirectedURL", {source->toAtom()});
    invoke(cleared, "useRedirectedURL", {vm::kNullObjectAtom});
    EXPECT_EQ(cleared->transportRequest().url, "http://example.com/a.xml");
}

TEST_F(URLRequestTest, LoginsGoOnlyToTheHttpsOriginTheyWereGivenFor)
{
    const vm::Atom defaults = toplevel->playerClass(int32_t(Block::ClassId::URLRequestDefaults))->toAtom();
    auto store = [&](const char* host, const char* user) {
        vm::Atom argv[] = {defaults, str(host), str(user), str("secret")};
        toplevel->callValue(toplevel->getPublicProperty(defaults, text("setLoginCredentialsForHost")), 3, argv);
    };
    store("Example.com", "plain");
    store("example.com:8443", "other-port");
    const struct {
        const char* url;
        const char* user;
    } kCases[] = {
        {"https://example.com/a", "plain"},
        {"https://EXAMPLE.com:443/a", "plain"},
        {"https://example.com:8443/a", "other-port"},
        {"http://example.com/a", ""},
        {"http://example.com:8443/a", ""},
        {"https://example.com:8080/a", ""},
        {"https://example.org/a", ""},
    };
    for (const auto& test : kCases) {
        SCOPED_TRACE(test.url);
        auto* request = static_cast<URLRequestObject*>(make(Block::ClassId::URLRequest, {str(test.url)}));
        const URLTransportRequest sent = request->transportRequest();
        EXPECT_EQ(sent.user, test.user);
        EXPECT_EQ(sent.password, *test.user ? "secret" : "");
    }
    auto* unauthenticated = static_cast<URLRequestObject*>(make(Block::ClassId::URLRequest, {str("https://example.com/a")}));
    set(unauthenticated, "authenticate", vm::kFalseAtom);
    EXPECT_EQ(unauthenticated->transportRequest().user, "");
}

} // namespace
} // namespace api::testing
