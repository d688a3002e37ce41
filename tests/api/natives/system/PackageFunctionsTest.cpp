#include "tests/api/natives/system/SystemNativesFixture.h"

#include "api/natives/system/SkellanNetScript.h"
#include "api/natives/system/SkellanUtilScript.h"

#include "PlayerApiFixtureBlock.h"
#include "platform/host/security/RandomCopyBytes.h"
#include "platform/ios/base/PlatformRandomSource.h"

#include "player/core/script/PlayerToplevel.h"

#include "vm/bytes/ByteArray.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/ConsoleSink.h"
#include "vm/core/String.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"
#include "vm/objects/VMObject.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace api::testing {
namespace {

using PackageFunctionsTest = SystemNativesTest;

TEST_F(PackageFunctionsTest, TraceJoinsItsArgumentsWithBlanksAndEndsTheLine)
{
    std::string console;
    core->setConsoleSink(new (collector) RecordingConsole(console));
    call("trace", {core->intToAtom(1), text("a")->toAtom(), vm::kNullObjectAtom});
    call("trace", {});
    EXPECT_EQ(console, "1 a null\n\n");
    core->setConsoleSink(nullptr);
}

TEST_F(PackageFunctionsTest, MultiByteEscapes)
{
    const struct {
        const char* function;
        const char* in;
        const char* out;
    } cases[] = {
        {"skellan.utils::escapeMultiByte", "a b", "a%20b"},
        {"skellan.utils::escapeMultiByte", "\xC3\xA9", "%C3%A9"},
        {"skellan.utils::unescapeMultiByte", "%41%42c", "ABc"},
        {"skellan.utils::unescapeMultiByte", "%zz1", "z1"},
        {"skellan.utils::unescapeMultiByte", "%4g1", "1"},
        {"skellan.utils::unescapeMultiByte", "ab%", "ab"},
        {"skellan.utils::unescapeMultiByte", "ab%4", "ab"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(textOf(call(c.function, {text(c.in)->toAtom()})), c.out) << c.function << " " << c.in;
    EXPECT_EQ(textOf(call("skellan.utils::escapeMultiByte", {vm::kNullStringAtom})), "null");
}

TEST_F(PackageFunctionsTest, UnescapeInvertsEscapeOnRandomText)
{
    std::mt19937 random(2004);
    std::uniform_int_distribution<uint32_t> codePoint(1, 0x10FFFF);
    for (int round = 0; round < 200; ++round) {
        std::u16string units;
        for (int i = 0; i < 12; ++i) {
            uint32_t c = codePoint(random);
            if (c >= 0xD800 && c < 0xE000)
                c = 'x';
            if (c >= 0x10000) {
                units += char16_t(0xD800 + ((c - 0x10000) >> 10));
                units += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                units += char16_t(c);
            }
        }
        vm::String* original = core->newStringUTF16(units.data(), int32_t(units.size()));
        const vm::Atom escaped = call("skellan.utils::escapeMultiByte", {original->toAtom()});
        const vm::Atom back = call("skellan.utils::unescapeMultiByte", {escaped});
        ASSERT_EQ(textOf(back), textOf(original->toAtom()));
    }
}

TEST_F(PackageFunctionsTest, RandomBytesUpTo1024)
{
    const vm::Atom bytes = call("skellan.crypto::generateRandomBytes", {core->intToAtom(1024)});
    vm::ByteArrayObject* array = vm::ByteArrayObject::fromAtom(bytes);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->bytes().length(), 1024u);
    EXPECT_EQ(call("skellan.crypto::generateRandomBytes", {core->intToAtom(0)}), vm::kNullObjectAtom);
    for (int32_t count : {1025, -1})
        EXPECT_NE(errorOf([&] { call("skellan.crypto::generateRandomBytes", {core->intToAtom(count)}); }).find("2004"),
                  std::string::npos)
            << count;
}

TEST_F(PackageFunctionsTest, RandomBytesComeFromThePlatformSource)
{
    const vm::Atom first = call("skellan.crypto::generateRandomBytes", {core->intToAtom(1024)});
    const vm::Atom second = call("skellan.crypto::generateRandomBytes", {core->intToAtom(1024)});
    const vm::ByteArray& a = vm::ByteArrayObject::fromAtom(first)->bytes();
    const vm::ByteArray& b = vm::ByteArrayObject::fromAtom(second)->bytes();
    EXPECT_NE(std::vector<uint8_t>(a.data(), a.data() + a.length()), std::vector<uint8_t>(b.data(), b.data() + b.length()));

    uint8_t buffer[4];
    EXPECT_EQ(platform::PlatformRandomSource().fill(nullptr, 4), platform::PlatformRandomSource::kNoBuffer);
    platform::sec::setRandomCopyBytesFailsForTesting(true);
    EXPECT_EQ(platform::PlatformRandomSource().fill(buffer, sizeof buffer), platform::PlatformRandomSource::kGeneratorFailed);
    const std::string failed = errorOf([&] { call("skellan.crypto::generateRandomBytes", {core->intToAtom(16)}); });
    platform::sec::setRandomCopyBytesFailsForTesting(false);
    EXPECT_NE(failed.find("3699"), std::string::npos) << failed;
    EXPECT_EQ(platform::PlatformRandomSource().fill(buffer, sizeof buffer), platform::PlatformRandomSource::kFilled);
}

TEST_F(PackageFunctionsTest, AuthoringCommandsAreRefused)
{
    for (const char* name : {"quorvel.utils::OVExecute", "quorvel.utils::OVEndCommand"})
        EXPECT_NE(errorOf([&] { call(name, {core->intToAtom(1)}); }).find("2013"), std::string::npos) << name;
}

TEST_F(PackageFunctionsTest, TimerCountsFromTheToplevelsCreationOnTheMonotonicClock)
{
    advanceMs(1500);
    EXPECT_EQ(core->atomToInt32(call("skellan.utils::getTimer", {})), 1500);
}

// The player's core has no execution manager: apply calls the function as call does.
TEST_F(PackageFunctionsTest, FunctionApplyCallsWithTheArraysElements)
{
    std::vector<vm::Atom> received;
    vm::VMObject* function = scriptFunction([&](int32_t argc, vm::Atom* argv) { received.assign(argv, argv + argc + 1); });
    vm::ClassClosure* arrayClass = toplevel->getClass(vm::kClassArray);
    vm::Atom make[1] = {arrayClass->toAtom()};
    const vm::Atom values = arrayClass->construct(0, make);
    toplevel->setPublicProperty(values, text("0"), text("a")->toAtom());
    toplevel->setPublicProperty(values, text("1"), core->intToAtom(2));
    vm::Atom argv[3] = {function->toAtom(), vm::kNullObjectAtom, values};
    EXPECT_EQ(errorOf([&] { toplevel->callValue(toplevel->getPublicProperty(function->toAtom(), text("apply")), 2, argv); }), "");
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(textOf(received[1]), "a");
    EXPECT_EQ(received[2], core->intToAtom(2));
}

class NavigateToUrlTest : public SystemNativesTest {
protected:
    vm::Atom request(const char* url)
    {
        return construct(PlayerApiFixtureBlock::ClassId::URLRequest, {text(url)->toAtom()});
    }
    void set(vm::Atom object, const char* name, vm::Atom value) { toplevel->setPublicProperty(object, text(name), value); }
    std::string navigate(vm::Atom target, vm::Atom window = vm::kNullStringAtom)
    {
        return errorOf([&] { call("skellan.net::navigateToURL", {target, window}); });
    }
};

constexpr const char* kDigest = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

TEST_F(NavigateToUrlTest, RefusalsComeInTheirOrder)
{
    EXPECT_NE(navigate(vm::kNullObjectAtom).find("2000"), std::string::npos);
    enterMovieCode();
    EXPECT_NE(navigate(vm::kNullObjectAtom).find("2007"), std::string::npos);
    const std::string nullRequest = messageOf([&] { call("skellan.net::navigateToURL", {vm::kNullObjectAtom, vm::kNullStringAtom}); });
    EXPECT_NE(nullRequest.find("request"), std::string::npos) << nullRequest;

    // A request that every later step refuses; each fix uncovers the next refusal.
    const vm::Atom bad = request("asfunction:doIt");
    set(bad, "digest", text(kDigest)->toAtom());
    set(bad, "contentType", text("application/json")->toAtom());
    services.networking = RecordingSystemServices::kNetworkingInternal;
    services.schemeCode = 8;
    services.queueAccepts = false;
    EXPECT_NE(navigate(bad).find("2146"), std::string::npos);
    services.networking = RecordingSystemServices::kNetworkingAll;
    EXPECT_NE(navigate(bad).find("2042"), std::string::npos);
    set(bad, "digest", vm::kNullStringAtom);
    EXPECT_NE(navigate(bad).find("3769"), std::string::npos);
    set(bad, "contentType", vm::kNullStringAtom);
    EXPECT_NE(navigate(bad).find("2146"), std::string::npos);
    services.schemeCode = 1;
    EXPECT_NE(navigate(bad).find("2157"), std::string::npos);
    set(bad, "url", text("https://example.test/")->toAtom());
    const std::string refused = navigate(bad);
    EXPECT_NE(refused.find("2026"), std::string::npos) << refused;
    EXPECT_TRUE(lastThrownIs(vm::kClassIOError));
    EXPECT_TRUE(services.queued.empty());
}

TEST_F(NavigateToUrlTest, QueuedRequestsCarryWindowMethodAndBody)
{
    enterMovieCode();
    EXPECT_EQ(navigate(request("https://store.test/app")), "");
    const vm::Atom post = request("https://store.test/rate");
    set(post, "data", text("stars=5")->toAtom());
    EXPECT_EQ(navigate(post, text("_self")->toAtom()), "");
    ASSERT_EQ(services.queued.size(), 2u);
    EXPECT_EQ(services.queued[0].window, "_blank");
    EXPECT_EQ(services.queued[0].method, player::NavigationRequest::kGet);
    EXPECT_FALSE(services.queued[0].hasBody);
    EXPECT_EQ(services.queued[1].window, "_self");
    EXPECT_EQ(services.queued[1].method, player::NavigationRequest::kPost);
    EXPECT_EQ(std::string(services.queued[1].body.begin(), services.queued[1].body.end()), "stars=5");
}

TEST_F(NavigateToUrlTest, ScriptingUrlsAndTheNavigationRule)
{
    for (const char* url : {"javascript:x()", "pcast:javascript:x", "JavaScript:x", "data:text/html,x", "zqcommand:quit"})
        EXPECT_TRUE(SkellanNetScript::isScriptingUrl(url)) << url;
    for (const char* url : {"feed:http://a", "http://a", "mailto:a"})
        EXPECT_FALSE(SkellanNetScript::isScriptingUrl(url)) << url;
    EXPECT_TRUE(SkellanNetScript::navigationAccepts("javascript:x", RecordingSystemServices::kApplication, false));
    EXPECT_FALSE(SkellanNetScript::navigationAccepts("http://a", RecordingSystemServices::kRemote, false));
    EXPECT_TRUE(SkellanNetScript::navigationAccepts("HTTP://a", RecordingSystemServices::kRemote, true));
    EXPECT_FALSE(SkellanNetScript::navigationAccepts("file:/a", RecordingSystemServices::kRemote, true));

    enterMovieCode();
    services.scriptAccess = false;
    EXPECT_NE(navigate(request("javascript:alert(1)")).find("2051"), std::string::npos);
    EXPECT_NE(navigate(request("https://a.test/"), text("_top")->toAtom()).find("2137"), std::string::npos);
}

TEST_F(NavigateToUrlTest, SendToUrlChecksTheRequestBeforeTheCaller)
{
    auto send = [&](vm::Atom target) { return errorOf([&] { call("skellan.net::sendToURL", {target}); }); };
    EXPECT_NE(send(vm::kNullObjectAtom).find("2007"), std::string::npos);
    const vm::Atom log = request("https://log.test/");
    set(log, "digest", text(kDigest)->toAtom());
    EXPECT_NE(send(log).find("2042"), std::string::npos);
    set(log, "digest", vm::kNullStringAtom);
    EXPECT_NE(send(log).find("2000"), std::string::npos);
    enterMovieCode();
    services.schemeCode = 7;
    EXPECT_NE(send(log).find("2147"), std::string::npos);
    services.schemeCode = 1;
    set(log, "data", text("line")->toAtom());
    EXPECT_EQ(send(log), "");
    ASSERT_EQ(services.queued.size(), 1u);
    EXPECT_EQ(services.queued[0].method, player::NavigationRequest::kPost);
}

} // namespace
} // namespace api::testing
