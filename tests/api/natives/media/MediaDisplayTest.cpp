// Video's size, the web view's focus sprite on a real stage (back, menu and search keys go to
// the stage's listeners), the web view's URL and argument checks over a recording native view,
// and CameraUI's delayed "unavailable" error.
#include "tests/api/natives/system/StageNativesFixture.h"

#include "api/natives/events/DisplayEventRouter.h"
#include "api/natives/media/StageWebViewPlatform.h"
#include "api/natives/media/VideoObject.h"
#include "api/natives/stage/StageObject.h"
#include "api/natives/system/PlatformFactory.h"

#include "PlayerApiFixtureBlock.h"

#include "display/DisplayList.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerContent.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

constexpr int32_t kBack = 0x1000016;
constexpr int32_t kSearch = 0x100001F;
constexpr int32_t kLeftArrow = 37;

class RecordingWebView final : public StageWebViewPlatform {
public:
    RecordingWebView(std::vector<std::string>& log, CoreWebViewClient*& client, const std::string& location)
        : log_(log), client_(client), location_(location)
    {
    }
    void setClient(CoreWebViewClient* client) override { client_ = client; }
    void loadURL(const std::string& url) override { log_.push_back("load " + url); }
    void loadString(const std::string& text, const std::string& mimeType) override { log_.push_back("string " + mimeType + " " + text); }
    void stop() override { log_.push_back("stop"); }
    void reload() override { log_.push_back("reload"); }
    void historyBack() override {}
    void historyForward() override {}
    bool isHistoryBackEnabled() override { return false; }
    bool isHistoryForwardEnabled() override { return false; }
    std::string location() override { return location_; }
    std::string title() override { return ""; }
    void assignFocus(const std::string& direction) override { log_.push_back("focus " + direction); }
    void resignFocus() override { log_.push_back("resign focus"); }
    void setViewPort(double, double, double width, double height) override
    {
        log_.push_back("view port " + std::to_string(int(width)) + "x" + std::to_string(int(height)));
    }
    void setVisible(bool visible) override { log_.push_back(visible ? "shown" : "hidden"); }

private:
    std::vector<std::string>& log_;
    CoreWebViewClient*& client_;
    const std::string& location_;
};

class WebViewFactory final : public PlatformFactory {
public:
    std::vector<std::string> log;
    // Where the last view made reports; null once its script view let go.
    CoreWebViewClient* client = nullptr;
    // Where the views made say they are.
    std::string location;
    std::unique_ptr<StageWebViewPlatform> makeStageWebView() override { return std::make_unique<RecordingWebView>(log, client, location); }
};

class MediaDisplayTest : public StageNativesTest {
protected:
    void SetUp() override
    {
        SystemNativesTest::SetUp();
        startOnStage(23, &factory);
    }

    vm::Atom rectangle(double x, double y, double width, double height)
    {
        return construct(Block::ClassId::Rectangle, {core->doubleToAtom(x), core->doubleToAtom(y), core->doubleToAtom(width), core->doubleToAtom(height)});
    }

    WebViewFactory factory;
};

TEST_F(MediaDisplayTest, AVideoAsksForItsSizeOrTheDefault)
{
    const struct {
        std::initializer_list<vm::Atom> arguments;
        int32_t width, height;
    } sizes[] = {{{}, 320, 240}, {{core->intToAtom(0), core->intToAtom(100)}, 320, 240}, {{core->intToAtom(640), core->intToAtom(480)}, 640, 480}};
    for (const auto& size : sizes) {
        auto* video = static_cast<VideoObject*>(vm::atomPointer(construct(Block::ClassId::Video, size.arguments)));
        EXPECT_EQ(video->width(), size.width);
        EXPECT_EQ(video->height(), size.height);
    }
}

TEST_F(MediaDisplayTest, AVideoKeepsDeblockingAndSmoothingInItsCharactersFlags)
{
    const vm::Atom atom = construct(Block::ClassId::Video, {core->intToAtom(160), core->intToAtom(120)});
    auto* video = static_cast<VideoObject*>(vm::atomPointer(atom));
    ASSERT_NE(video->node(), nullptr);
    const display::SCharacter* character = video->node()->character;
    ASSERT_NE(character, nullptr);
    ASSERT_EQ(character->kind, display::SCharacter::Video);
    ASSERT_NE(character->video, nullptr);
    EXPECT_EQ(character->bounds.xmax, 3200);
    EXPECT_EQ(character->bounds.ymax, 2400);
    for (auto [set, read] : {std::pair {9, 7}, {-1, 0}, {3, 3}}) {
        video->set_deblocking(set);
        EXPECT_EQ(video->get_deblocking(), read) << set;
    }
    video->set_smoothing(true);
    EXPECT_TRUE(video->get_smoothing());
    EXPECT_EQ(character->video->flags, 0x07);
    video->set_smoothing(false);
    EXPECT_EQ(character->video->flags, 0x06);
    // Nothing attached: no picture, and clearing is harmless.
    EXPECT_EQ(video->get_videoWidth(), 0);
    EXPECT_EQ(video->get_videoHeight(), 0);
    video->clear();
    // Content of version 10 and later gives each Video a record of its own.
    auto* other = static_cast<VideoObject*>(vm::atomPointer(construct(Block::ClassId::Video, {})));
    ASSERT_NE(other->node(), nullptr);
    EXPECT_NE(other->node()->character, character);
    EXPECT_EQ(other->get_deblocking(), 0);
    EXPECT_EQ(other->node()->character->bounds.xmax, 6400);
}

TEST_F(MediaDisplayTest, AVideoHearsItsRenderStateWithTheCodecTextWhenGiven)
{
    const vm::Atom atom = construct(Block::ClassId::Video, {});
    auto* video = static_cast<VideoObject*>(vm::atomPointer(atom));
    ASSERT_NE(video->node(), nullptr);
    std::vector<std::string> heard;
    listen(atom, "renderState", 0, [&](vm::Atom event) {
        heard.push_back(textOf(get(event, "type")) + " " + textOf(get(event, "status")) + " " + textOf(get(event, "codecInfo")));
    });
    const std::string codec = "Software,VP6,On2,,";
    DisplayEventRouter::dispatchVideoRenderState(video->node(), "software", nullptr);
    DisplayEventRouter::dispatchVideoRenderState(video->node(), "software", &codec);
    EXPECT_EQ(heard, (std::vector<std::string> {"renderState software null", "renderState software Software,VP6,On2,,"}));
}

TEST_F(MediaDisplayTest, TheWebViewsSpriteHandsBackMenuAndSearchKeysToTheStage)
{
    const vm::Atom webView = construct(Block::ClassId::StageWebView, {});
    set(webView, "stage", stage->toAtom());
    ASSERT_EQ(textOf(get(stage->toAtom(), "numChildren")), "1");
    const vm::Atom sprite = invoke(stage->toAtom(), "getChildAt", {core->intToAtom(0)});

    bool stagePrevents = false;
    std::vector<std::string> heard;
    for (const char* type : {"keyDown", "keyUp"})
        listen(stage->toAtom(), type, 0, [&](vm::Atom event) {
            heard.push_back("stage " + textOf(get(event, "type")));
            if (stagePrevents)
                invoke(event, "preventDefault");
        });
    for (const char* type : {"keyDown", "keyUp"})
        listen(sprite, type, 0, [&](vm::Atom event) { heard.push_back("sprite " + textOf(get(event, "type"))); });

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
        heard.clear();
        stagePrevents = press.stagePrevents;
        const vm::Atom event = keyEvent(press.type, press.keyCode);
        invoke(sprite, "dispatchEvent", {event});
        EXPECT_EQ(heard, press.heard) << press.type << " " << press.keyCode;
        EXPECT_EQ(invoke(event, "isDefaultPrevented"), press.prevented ? vm::kTrueAtom : vm::kFalseAtom) << press.type << " " << press.keyCode;
    }

    const vm::Atom tab = construct(Block::ClassId::FocusEvent, {text("keyFocusChange")->toAtom(), vm::kTrueAtom, vm::kTrueAtom});
    invoke(sprite, "dispatchEvent", {tab});
    EXPECT_EQ(invoke(tab, "isDefaultPrevented"), vm::kTrueAtom) << "Tab keeps the focus on the view";
    invoke(sprite, "dispatchEvent", {construct(Block::ClassId::FocusEvent, {text("focusOut")->toAtom()})});
    EXPECT_EQ(factory.log.back(), "resign focus");
    set(webView, "stage", vm::kNullObjectAtom);
    EXPECT_EQ(textOf(get(stage->toAtom(), "numChildren")), "0");
}

TEST_F(MediaDisplayTest, TheWebViewLoadsOnlyWebUrlsAndRefusesCallsOnceDisposed)
{
    const vm::Atom webView = construct(Block::ClassId::StageWebView, {});
    std::vector<std::string> errors;
    listen(webView, "error", 0, [&](vm::Atom event) { errors.push_back(textOf(get(event, "errorID")) + " " + textOf(get(event, "text"))); });
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "data:text/html,<b>x</b>", "HTTPS://example.org/", "http://example.org/a"})
        invoke(webView, "loadURL", {text(url)->toAtom()});
    EXPECT_EQ(errors, (std::vector<std::string> {"3228 file:///etc/passwd", "3228 javascript:alert(1)", "3228 data:text/html,<b>x</b>"}));
    EXPECT_EQ(factory.log, (std::vector<std::string> {"load HTTPS://example.org/", "load http://example.org/a"}));

    EXPECT_EQ(messageOf([&] { invoke(webView, "loadURL", {vm::kNullStringAtom}); }), "Error #2007: Parameter url must be non-null.");
    EXPECT_NE(errorOf([&] { invoke(webView, "assignFocus", {text("left")->toAtom()}); }).find("2004"), std::string::npos);
    const struct {
        double x, y, width, height;
        const char* error;
    } ports[] = {{0, 0, NAN, 10, "2004"}, {0, 0, -1, 10, "2004"}, {9000, 0, 10, 10, "2006"}, {0, 0, 8192, 10, "2006"}, {-8192, 8191, 8191, 1, ""}};
    for (const auto& port : ports) {
        const std::string error = errorOf([&] { set(webView, "viewPort", rectangle(port.x, port.y, port.width, port.height)); });
        if (*port.error)
            EXPECT_NE(error.find(port.error), std::string::npos) << port.x << " " << port.width << ": " << error;
        else
            EXPECT_EQ(error, "");
    }
    invoke(webView, "dispose");
    for (const char* method : {"stop", "reload", "dispose"})
        EXPECT_NE(errorOf([&] { invoke(webView, method); }).find("2004"), std::string::npos) << method;
}

TEST_F(MediaDisplayTest, TheNativeViewsReportsBecomeEventsUntilTheViewIsDisposed)
{
    const vm::Atom webView = construct(Block::ClassId::StageWebView, {});
    std::vector<std::string> heard;
    for (const char* type : {"complete", "error", "focusIn", "focusOut"}) {
        listen(webView, type, 0, [&](vm::Atom event) {
            std::string line = textOf(get(event, "type")) + (get(event, "bubbles") == vm::kTrueAtom ? " bubbling" : "");
            if (line == "error")
                line += " " + textOf(get(event, "errorID")) + " " + textOf(get(event, "text"));
            if (line.rfind("focus", 0) == 0)
                line += " " + textOf(get(event, "direction"));
            heard.push_back(line);
        });
    }
    ASSERT_NE(factory.client, nullptr);
    factory.client->onComplete();
    factory.client->onError("offline", 0);
    factory.client->onError("The protocol is not supported.: ftp://x", 3229);
    factory.client->onFocusIn(2);
    factory.client->onFocusOut(3);
    factory.client->onFocusIn(1);
    EXPECT_EQ(heard, (std::vector<std::string> {"complete", "error 3228 offline", "error 3229 The protocol is not supported.: ftp://x",
                                                "focusIn top", "focusOut bottom", "focusIn none"}));
    invoke(webView, "dispose");
    EXPECT_EQ(factory.client, nullptr) << "a page still loading reports nothing after dispose";
}

TEST_F(MediaDisplayTest, ScriptMayStopAPageFromLeavingAndHearsWhereItWent)
{
    const vm::Atom webView = construct(Block::ClassId::StageWebView, {});
    std::vector<std::string> heard;
    for (const char* type : {"locationChanging", "locationChange"}) {
        listen(webView, type, 0, [&](vm::Atom event) {
            const std::string location = textOf(get(event, "location"));
            heard.push_back(textOf(get(event, "type")) + " " + location + (get(event, "bubbles") == vm::kTrueAtom ? " bubbling" : "") +
                            (get(event, "cancelable") == vm::kTrueAtom ? " cancelable" : ""));
            if (location.find("ads") != std::string::npos)
                invoke(event, "preventDefault");
        });
    }
    ASSERT_NE(factory.client, nullptr);
    EXPECT_TRUE(factory.client->onLocationChanging("http://ads.example.org/"));
    EXPECT_FALSE(factory.client->onLocationChanging("https://example.org/next"));
    factory.location = "https://example.org/next";
    factory.client->onLocationChange();
    EXPECT_EQ(heard, (std::vector<std::string> {"locationChanging http://ads.example.org/ cancelable",
                                                "locationChanging https://example.org/next cancelable", "locationChange https://example.org/next"}));
}

TEST_F(MediaDisplayTest, CameraUiChecksItsMediaTypeAndReportsTheMissingCameraOnceLater)
{
    EXPECT_EQ(readStatic(Block::ClassId::CameraUI, "isSupported"), vm::kFalseAtom);
    const vm::Atom camera = construct(Block::ClassId::CameraUI, {});
    std::vector<std::string> errors;
    listen(camera, "error", 0, [&](vm::Atom event) { errors.push_back(textOf(get(event, "errorID")) + " " + textOf(get(event, "text"))); });
    for (vm::Atom type : {text("IMAGE")->toAtom(), vm::kNullStringAtom})
        EXPECT_NE(errorOf([&] { invoke(camera, "launch", {type}); }).find("2004"), std::string::npos);

    invoke(camera, "launch", {text("image")->toAtom()});
    runTimersFor(10);
    invoke(camera, "launch", {text("video")->toAtom()});
    EXPECT_TRUE(errors.empty()) << "never during launch";
    runTimersFor(15);
    EXPECT_TRUE(errors.empty()) << "the second call restarted the delay";
    runTimersFor(10);
    EXPECT_EQ(errors, (std::vector<std::string> {"2014 unavailable"}));
    invoke(camera, "launch", {text("image")->toAtom()});
    runTimersFor(25);
    EXPECT_EQ(errors.size(), 2u);
}

} // namespace
} // namespace api::testing
