// A StageWebView over the device's web view on this host: argument and range checks, pages
// served on loopback and strings, what script hears of navigation, and the focus sprite's keys.
#include "tests/api/natives/system/RecordingPermissionHost.h"
#include "tests/api/natives/system/StageNativesFixture.h"

#include "api/natives/media/StageWebViewClass.h"
#include "platform/host/core/Clock.h"
#include "platform/host/foundation/NotificationCenter.h"
#include "platform/host/testing/LoopbackHttpServer.h"
#include "platform/host/uikit/AlertView.h"
#include "platform/host/uikit/Application.h"
#include "platform/host/testing/LoopbackServerTest.h"
#include "platform/host/uikit/WebView.h"
#include "platform/ios/app/IosPlatformFactory.h"
#include "platform/ios/views/PlatformWebViewIOS.h"
#include "player/core/script/PlayerQvmCore.h"

#include "PlayerApiFixtureBlock.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace api::testing {
namespace {

int64_t wallSeconds() { return platform::host::Clock::current().wallNanoseconds() / 1000000000; }

using Block = PlayerApiFixtureBlock;
using platform::host::testing::runMainLoopUntil;

constexpr int32_t kBack = 0x1000016;
constexpr int32_t kSearch = 0x100001F;
constexpr int32_t kLeftArrow = 37;

std::string hex(const std::string& bytes)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        out += kDigits[static_cast<uint8_t>(c) >> 4];
        out += kDigits[static_cast<uint8_t>(c) & 0xF];
    }
    return out;
}

class StageWebViewTest : public platform::host::testing::WithLoopbackServer<StageNativesTest> {
protected:
    void SetUp() override
    {
        WithLoopbackServer::SetUp();
        startOnStage(23, &factory);
        static_cast<player::PlayerQvmCore*>(core)->permissionHost = &permissions;
    }

    void TearDown() override
    {
        static_cast<player::PlayerQvmCore*>(core)->permissionHost = nullptr;
        StageNativesTest::TearDown();
    }

    // A web view whose events are lines of heard: the type, then the location, error or direction.
    vm::Atom webView()
    {
        const vm::Atom view = construct(Block::ClassId::StageWebView, {});
        for (const char* type : {"locationChanging", "locationChange", "complete", "error", "focusIn", "focusOut"})
            listen(view, type, 0, [this](vm::Atom event) {
                std::string line = textOf(get(event, "type"));
                if (line.rfind("location", 0) == 0)
                    line += " " + textOf(get(event, "location"));
                if (line == "error")
                    line += " " + textOf(get(event, "errorID")) + " " + textOf(get(event, "text"));
                if (line.rfind("focus", 0) == 0)
                    line += " " + textOf(get(event, "direction"));
                if (get(event, "bubbles") == vm::kTrueAtom)
                    line += " bubbling";
                heard.push_back(line);
                if (line.rfind("locationChanging", 0) == 0 && line.find("refused") != std::string::npos)
                    invoke(event, "preventDefault");
            });
        return view;
    }

    platform::PlatformWebViewIOS& native(vm::Atom view)
    {
        return *static_cast<platform::PlatformWebViewIOS*>(static_cast<StageWebViewObject*>(vm::atomPointer(view))->platform());
    }

    // Runs the loop until script heard the line.
    bool hear(const std::string& line, double seconds = 10)
    {
        return runMainLoopUntil([&] { return std::find(heard.begin(), heard.end(), line) != heard.end(); }, seconds);
    }

    std::string page(const std::string& html) { return server->url("/hex?data=" + hex(html) + "&type=text/html"); }

    vm::Atom rectangle(double x, double y, double width, double height)
    {
        return construct(Block::ClassId::Rectangle, {core->doubleToAtom(x), core->doubleToAtom(y), core->doubleToAtom(width), core->doubleToAtom(height)});
    }

    platform::IosPlatformFactory factory;
    RecordingPermissionHost permissions;
    std::vector<std::string> heard;
};

TEST_F(StageWebViewTest, TheNativesCheckTheirArgumentsAndRefuseEveryCallOnceDisposed)
{
    EXPECT_EQ(readStatic(Block::ClassId::StageWebView, "isSupported"), vm::kTrueAtom);
    permissions.refused = true;
    EXPECT_NE(errorOf([&] { construct(Block::ClassId::StageWebView, {}); }).find("SecurityError"), std::string::npos);
    EXPECT_EQ(permissions.asked, (std::vector<std::string> {"html"}));
    permissions.refused = false;
    const vm::Atom view = webView();
    EXPECT_EQ(messageOf([&] { invoke(view, "loadURL", {vm::kNullStringAtom}); }), "Error #2007: Parameter url must be non-null.");
    EXPECT_TRUE(vm::atomIsNull(get(view, "viewPort")));
    const struct {
        double x, y, width, height;
        const char* error;
        const char* reads;
    } ports[] = {{0, 0, 8192, 10, "2006", ""},         {0, 0, -1, 10, "2004", ""},           {0, 0, NAN, 10, "2004", ""},
                 {9000, 0, 10, 10, "2006", ""},        {0, 0, 0.5, 10, "", "(x=0, y=0, w=0, h=10)"}, {1.5, 2.5, 2.5, 3.5, "", "(x=2, y=2, w=2, h=4)"},
                 {-8192, 8191, 8191, 1, "", "(x=-8192, y=8191, w=8191, h=1)"}};
    for (const auto& port : ports) {
        const std::string error = errorOf([&] { set(view, "viewPort", rectangle(port.x, port.y, port.width, port.height)); });
        if (*port.error) {
            EXPECT_NE(error.find(port.error), std::string::npos) << port.x << " " << port.width << ": " << error;
            EXPECT_NE(error.find("ArgumentError"), std::string::npos) << error;
        } else {
            EXPECT_EQ(error, "");
            EXPECT_EQ(textOf(get(view, "viewPort")), port.reads);
        }
    }
    set(view, "viewPort", vm::kNullObjectAtom);
    EXPECT_TRUE(vm::atomIsNull(get(view, "viewPort")));

    set(view, "viewPort", rectangle(0, 0, 10, 10));
    const vm::Atom wide = construct(Block::ClassId::BitmapData, {core->intToAtom(11), core->intToAtom(10)});
    // The method is of a later API version than this content's.
    auto* object = static_cast<StageWebViewObject*>(vm::atomPointer(view));
    EXPECT_NE(errorOf([&] { object->drawViewPortToBitmapData(static_cast<vm::VMObject*>(vm::atomPointer(wide))); }).find("2004"), std::string::npos);
    const vm::Atom fits = construct(Block::ClassId::BitmapData, {core->intToAtom(10), core->intToAtom(10)});
    EXPECT_EQ(errorOf([&] { object->drawViewPortToBitmapData(static_cast<vm::VMObject*>(vm::atomPointer(fits))); }), "");
    set(view, "stage", stage->toAtom());
    EXPECT_NE(errorOf([&] { invoke(view, "assignFocus", {text("left")->toAtom()}); }).find("2004"), std::string::npos);
    EXPECT_EQ(errorOf([&] { invoke(view, "assignFocus", {text("top")->toAtom()}); }), "");

    invoke(view, "loadString", {text("<p>late</p>")->toAtom()});
    invoke(view, "dispose");
    for (const char* method : {"stop", "reload", "dispose"})
        EXPECT_NE(errorOf([&] { invoke(view, method); }).find("2004"), std::string::npos) << method;
    EXPECT_NE(errorOf([&] { get(view, "location"); }).find("2004"), std::string::npos);
    runTimersFor(20);
    EXPECT_EQ(textOf(get(stage->toAtom(), "numChildren")), "0") << "the sprite left the stage with the native view";
    runMainLoopUntil([] { return false; }, 0.2);
    EXPECT_TRUE(heard.empty()) << heard.front();
}

TEST_F(StageWebViewTest, AServedPageLoadsWithItsTitleAndLocation)
{
    const vm::Atom view = webView();
    const std::string url = page("<html><head><title> The  Hall &amp; Stair </title></head><body>x</body></html>");
    invoke(view, "loadURL", {text(url.c_str())->toAtom()});
    ASSERT_TRUE(hear("complete"));
    EXPECT_EQ(heard, (std::vector<std::string> {"locationChange " + url, "complete"})) << "a load script asks for raises no locationChanging";
    EXPECT_EQ(textOf(get(view, "title")), "The Hall & Stair");
    EXPECT_EQ(textOf(get(view, "location")), url);

    heard.clear();
    invoke(view, "loadURL", {text(server->url("/drop?total=100&send=10").c_str())->toAtom()});
    ASSERT_TRUE(hear("error 3228 The network connection was lost."));
    EXPECT_EQ(textOf(get(view, "title")), "");
}

// A server the chain does not vouch for is asked about: "Cancel" fails the load, "Continue" lets
// the next load of that server through by the key it presented, and another server with another
// key on the same host is asked about again, its alert going with the application.
TEST_F(StageWebViewTest, AServerWhoseCertificateFailsIsLoadedOnlyOnceTheUserContinues)
{
    using platform::ui::AlertView;
    platform::host::testing::SelfSignedCertificate made;
    platform::host::testing::SelfSignedCertificate other;
    ASSERT_TRUE(made.made && other.made);
    platform::host::testing::LoopbackHttpServer trusted(made.certificate, made.key);
    platform::host::testing::LoopbackHttpServer untrusted(other.certificate, other.key);
    ASSERT_TRUE(trusted.running() && untrusted.running());
    AlertView::clearShown();
    const vm::Atom view = webView();
    const std::string url = trusted.url("/hex?data=" + hex("<title>kept</title>") + "&type=text/html");
    const auto failure = [&] {
        return std::find_if(heard.begin(), heard.end(), [](const std::string& line) { return line.rfind("error 3228 The certificate for this server", 0) == 0; })
               != heard.end();
    };

    invoke(view, "loadURL", {text(url.c_str())->toAtom()});
    ASSERT_TRUE(runMainLoopUntil([] { return AlertView::visibleCount() == 1; })) << (heard.empty() ? "" : heard.back());
    EXPECT_TRUE(native(view).controller().processingInvalidCertificate());
    EXPECT_FALSE(failure()) << "the load's failure waits for the user";
    const AlertView::Shown asked = AlertView::shownAlerts().back();
    EXPECT_EQ(asked.title, "Cannot Verify Server Identity");
    EXPECT_NE(asked.message.find(" can't verify the identity of \"127.0.0.1\". To access this content anyway, choose \"Continue\" and retry last action."),
              std::string::npos) << asked.message;
    EXPECT_EQ(asked.buttons, (std::vector<std::string> {"Cancel", "Continue"}));
    ASSERT_TRUE(AlertView::clickTopButton(0));
    ASSERT_TRUE(runMainLoopUntil(failure));
    EXPECT_FALSE(native(view).controller().processingInvalidCertificate());

    heard.clear();
    invoke(view, "loadURL", {text(url.c_str())->toAtom()});
    ASSERT_TRUE(runMainLoopUntil([] { return AlertView::visibleCount() == 1; }));
    ASSERT_TRUE(AlertView::clickTopButton(1));
    ASSERT_TRUE(runMainLoopUntil([&] { return !native(view).controller().processingInvalidCertificate(); }));
    EXPECT_FALSE(failure());
    invoke(view, "loadURL", {text(url.c_str())->toAtom()});
    ASSERT_TRUE(hear("complete"));
    EXPECT_EQ(textOf(get(view, "title")), "kept");
    EXPECT_EQ(AlertView::shownAlerts().size(), 2u);

    heard.clear();
    invoke(view, "loadURL", {text(untrusted.url("/hex?data=6f6b").c_str())->toAtom()});
    ASSERT_TRUE(runMainLoopUntil([] { return AlertView::visibleCount() == 1; }));
    platform::ns::NotificationCenter::defaultCenter().post({platform::ui::Application::kDidEnterBackgroundNotification, nullptr, {}});
    EXPECT_EQ(AlertView::visibleCount(), 0u) << "going to the background cancels the alert";
    ASSERT_TRUE(runMainLoopUntil([&] { return failure(); }));
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "complete"), 0);
    AlertView::clearShown();
}

TEST_F(StageWebViewTest, AStringLoadIsItsOwnLocationAndHistoryReturnsToTheFirstTextOfItsSecond)
{
    const vm::Atom view = webView();
    const std::string first = "<html><body>first</body></html>";
    const std::string second = "<html><body>second</body></html>";
    // Both strings must load within one second of the clock: tried again when the second turned.
    for (int attempt = 0; attempt < 3; ++attempt) {
        heard.clear();
        const int64_t start = wallSeconds();
        invoke(view, "loadString", {text(first.c_str())->toAtom()});
        EXPECT_EQ(textOf(get(view, "location")), first);
        ASSERT_TRUE(hear("complete"));
        EXPECT_EQ(textOf(get(view, "location")), first);
        heard.clear();
        invoke(view, "loadString", {text(second.c_str())->toAtom()});
        ASSERT_TRUE(hear("complete"));
        if (wallSeconds() == start)
            break;
    }
    const std::string url = page("<title>next</title>");
    invoke(view, "loadURL", {text(url.c_str())->toAtom()});
    heard.clear();
    ASSERT_TRUE(hear("complete"));
    ASSERT_EQ(get(view, "isHistoryBackEnabled"), vm::kTrueAtom);
    heard.clear();
    EXPECT_EQ(invoke(view, "historyBack"), vm::kTrueAtom);
    ASSERT_TRUE(hear("complete"));
    EXPECT_EQ(textOf(get(view, "location")), first);
}

TEST_F(StageWebViewTest, SchemesTheViewMayNotLoadAreRefusedAndScriptUrlsRunInThePage)
{
    const vm::Atom view = webView();
    invoke(view, "loadURL", {text("tel:+15551234")->toAtom()});
    EXPECT_EQ(heard, (std::vector<std::string> {"error 3229 The protocol is not supported.: tel:+15551234"}));
    EXPECT_EQ(textOf(get(view, "location")), "tel:+15551234");

    heard.clear();
    invoke(view, "loadURL", {text("javascript:document.body.style.color='red'")->toAtom()});
    runMainLoopUntil([] { return false; }, 0.1);
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(native(view).webView().evaluatedScripts(), (std::vector<std::string> {"javascript:document.body.style.color='red'"}));

    const std::string html = "<a href='file:///etc/passwd'>local</a><a href=\"sms:1\">text</a>";
    invoke(view, "loadString", {text(html.c_str())->toAtom()});
    ASSERT_TRUE(hear("complete"));
    heard.clear();
    ASSERT_TRUE(native(view).webView().followLink(0));
    ASSERT_TRUE(native(view).webView().followLink(1));
    EXPECT_EQ(heard, (std::vector<std::string> {"error 3229 The protocol is not supported.: file:///etc/passwd",
                                                "error 3229 The protocol is not supported.: sms:1"}));
}

TEST_F(StageWebViewTest, ALinkAsksScriptFirstAndAFragmentLinkDoesNot)
{
    const vm::Atom view = webView();
    const std::string target = page("<title>target</title><a href='#part'>part</a>");
    const std::string refused = server->url("/status?code=200&body=refused");
    const std::string html = "<a href='" + refused + "'>no</a><a href='" + target + "'>yes</a>";
    invoke(view, "loadString", {text(html.c_str())->toAtom()});
    ASSERT_TRUE(hear("complete"));

    heard.clear();
    ASSERT_TRUE(native(view).webView().followLink(0));
    EXPECT_EQ(heard, (std::vector<std::string> {"locationChanging " + refused}));
    EXPECT_EQ(native(view).controller().lastRequestedURL(), "");
    EXPECT_EQ(textOf(get(view, "location")), html) << "a prevented link keeps the page";

    heard.clear();
    ASSERT_TRUE(native(view).webView().followLink(1));
    ASSERT_TRUE(hear("complete"));
    EXPECT_EQ(heard, (std::vector<std::string> {"locationChanging " + target, "locationChange " + target, "complete"}));
    EXPECT_EQ(textOf(get(view, "title")), "target");

    heard.clear();
    ASSERT_TRUE(native(view).webView().followLink(0));
    runMainLoopUntil([] { return false; }, 0.1);
    EXPECT_TRUE(heard.empty()) << heard.front();
}

TEST_F(StageWebViewTest, TapsMoveTheFocusInOnceAndOut)
{
    const vm::Atom view = webView();
    set(view, "stage", stage->toAtom());
    platform::PlatformWebViewIOS& device = native(view);
    for (bool inside : {true, true, false, false, true})
        device.pointInsideWebView(inside);
    EXPECT_EQ(heard, (std::vector<std::string> {"focusIn none", "focusOut none", "focusIn none"}));
}

TEST_F(StageWebViewTest, TheSpriteHandsBackMenuAndSearchKeysToTheStage)
{
    const vm::Atom view = construct(Block::ClassId::StageWebView, {});
    set(view, "stage", stage->toAtom());
    ASSERT_EQ(textOf(get(stage->toAtom(), "numChildren")), "1");
    const vm::Atom sprite = invoke(stage->toAtom(), "getChildAt", {core->intToAtom(0)});

    bool stagePrevents = false;
    std::vector<std::string> keys;
    for (const char* type : {"keyDown", "keyUp"})
        listen(stage->toAtom(), type, 0, [&](vm::Atom event) {
            keys.push_back("stage " + textOf(get(event, "type")));
            if (stagePrevents)
                invoke(event, "preventDefault");
        });
    for (const char* type : {"keyDown", "keyUp"})
        listen(sprite, type, 0, [&](vm::Atom event) { keys.push_back("sprite " + textOf(get(event, "type"))); });

    const struct {
        const char* type;
        int32_t keyCode;
        bool stagePrevents;
        std::vector<std::string> heard;
        bool prevented;
    } presses[] = {
        {"keyDown", kBack, true, {"stage keyDown"}, true},
        {"keyDown", kBack, false, {"stage keyDown"}, false},
        {"keyDown", kLeftArrow, true, {"sprite keyDown", "stage keyDown"}, true},
        {"keyUp", kSearch, true, {"stage keyUp"}, false},
    };
    for (const auto& press : presses) {
        keys.clear();
        stagePrevents = press.stagePrevents;
        const vm::Atom event = keyEvent(press.type, press.keyCode);
        invoke(sprite, "dispatchEvent", {event});
        EXPECT_EQ(keys, press.heard) << press.type << " " << press.keyCode;
        EXPECT_EQ(invoke(event, "isDefaultPrevented"), press.prevented ? vm::kTrueAtom : vm::kFalseAtom) << press.type << " " << press.keyCode;
    }

    const vm::Atom tab = construct(Block::ClassId::FocusEvent, {text("keyFocusChange")->toAtom(), vm::kTrueAtom, vm::kTrueAtom});
    invoke(sprite, "dispatchEvent", {tab});
    EXPECT_EQ(invoke(tab, "isDefaultPrevented"), vm::kTrueAtom) << "Tab keeps the focus on the view";
    set(view, "stage", vm::kNullObjectAtom);
    EXPECT_EQ(textOf(get(stage->toAtom(), "numChildren")), "0");
}

} // namespace
} // namespace api::testing
