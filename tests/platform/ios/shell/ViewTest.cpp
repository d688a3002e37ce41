#include "display/DisplayList.h"
#include "display/EditTextView.h"
#include "display/PointerInput.h"
#include "display/RenderRoot.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/ScriptObjectQueries.h"
#include "display/ScriptPlayer.h"
#include "display/bitmap/SBitmapCore.h"
#include "platform/host/av/CaptureDevice.h"
#include "platform/host/foundation/RunLoop.h"
#include "platform/host/uikit/Application.h"
#include "platform/host/uikit/Device.h"
#include "platform/host/uikit/RotationSimulator.h"
#include "platform/host/uikit/Window.h"
#include "platform/ios/app/IosPlatformFactory.h"
#include "platform/ios/shell/CTPlayer.h"
#include "platform/ios/shell/CTPlayerConfiguration.h"
#include "platform/ios/shell/CTStageView.h"
#include "platform/ios/shell/CTStandaloneView.h"
#include "platform/ios/shell/CTStandaloneViewController.h"
#include "platform/ios/shell/CTUtilities.h"
#include "platform/ios/shell/CTWindow.h"
#include "platform/ios/shell/GPUDisplayServices.h"
#include "platform/ios/shell/IOSViewClient.h"
#include "platform/ios/shell/SoftwareStage.h"
#include "platform/ios/shell/SoftwareVideoPlane.h"
#include "platform/ios/shell/StageComposition.h"
#include "platform/ios/shell/StageDisplayContext.h"
#include "platform/ios/shell/VideoPlane.h"
#include "platform/ios/shell/View.h"
#include "platform/ios/shell/ViewClient.h"
#include "platform/ios/shell/ViewDisplayContext.h"
#include "player/core/ASyncManager.h"
#include "player/core/CTGlobals.h"
#include "player/core/CorePlayerContent.h"
#include "render/gpu/GLRenderer.h"
#include "render/gpu/PlatformSurface.h"
#include "render/soft/raster/BitmapSurface.h"
#include "stage3d/ShaderTranslator.h"
#include "tests/platform/ios/shell/ShellTest.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {
namespace {

using coreplayer::View;

// A client whose answers the test sets, writing down what the View asks of it.
class TestClient final : public coreplayer::ViewClient
{
public:
    explicit TestClient(View* view) : ViewClient(view) {}

    bool handleKey(const player::KeyEventRecord& record) override
    {
        log.push_back("handleKey " + std::to_string(record.keyOrChar));
        return false;
    }
    bool isFullScreen() override { return fullScreen; }
    bool setFullScreen(bool full, bool interactive) override
    {
        log.push_back(std::string("setFullScreen ") + (full ? "1" : "0") + (interactive ? "1" : "0"));
        fullScreen = full;
        return true;
    }
    bool canRender() override { return true; }
    bool renderFrame() override { return true; }
    void createDisplay() override
    {
        log.push_back("createDisplay");
        view->ensureDisplay(true);
    }
    bool isFirstRender() override
    {
        const bool first = !firstRenderDone;
        firstRenderDone = true;
        return first;
    }
    void invalidate(const display::SRECT& rect) override
    {
        log.push_back("invalidate " + std::to_string(rect.xmin) + " " + std::to_string(rect.xmax) + " " + std::to_string(rect.ymin) + " " +
                      std::to_string(rect.ymax));
    }
    void getClientRect(display::SRECT& rect) override { rect = clientRect; }
    void getDisplayRect(display::SRECT& rect) override { rect = clientRect; }
    ViewDisplayContext* createDisplayContext(bool scaled, uint32_t mode, const display::SRECT& size, const display::SRECT&) override;

    bool fullScreen = false;
    bool firstRenderDone = false;
    int32_t planeSlots = 0;
    display::SRECT clientRect {0, 320, 0, 480};
    std::vector<std::string> log;
};

// The display-context fake: a surface of the asked size that logs what it draws and shows.
class FakeContext final : public ViewDisplayContext
{
public:
    FakeContext(int32_t width, int32_t height, std::vector<std::string>& log) : width_(width), height_(height), log_(log) {}

    bool create() override { return true; }
    bool backingSurfaceValid() const override { return true; }
    int32_t backingWidth() const override { return width_; }
    int32_t backingHeight() const override { return height_; }
    bool resize(int32_t width, int32_t height, int32_t, int32_t) override
    {
        width_ = width;
        height_ = height;
        return true;
    }
    int32_t videoPlaneCount() const override { return planeSlots; }
    bool hasGPURenderer() const override { return gpu; }
    bool setVideoPlane(int32_t slot, VideoPlane* plane) override
    {
        if (slot >= acceptedSlots)
            return false;
        slots[slot] = plane;
        return true;
    }
    void drawRegion(int32_t x, int32_t y, int32_t width, int32_t height) override
    {
        log_.push_back("draw " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(width) + " " + std::to_string(height));
    }
    void present() override { log_.push_back("present"); }

    std::unique_ptr<VideoPlane> createVideoPlane() override
    {
        if (!suppliesPlanes)
            return nullptr;
        auto plane = std::make_unique<SoftwareVideoPlane>(nullptr, nullptr, nullptr);
        supplied = plane.get();
        return plane;
    }

    int32_t planeSlots = 0;
    bool gpu = false;
    int32_t acceptedSlots = 4;
    std::map<int32_t, VideoPlane*> slots;
    bool suppliesPlanes = false;
    const VideoPlane* supplied = nullptr;

private:
    int32_t width_;
    int32_t height_;
    std::vector<std::string>& log_;
};

ViewDisplayContext* TestClient::createDisplayContext(bool scaled, uint32_t mode, const display::SRECT& size, const display::SRECT&)
{
    log.push_back(std::string("createDisplayContext ") + (scaled ? "scaled " : "") + std::to_string(mode));
    auto* context = new FakeContext(size.xmax - size.xmin, size.ymax - size.ymin, log);
    context->planeSlots = planeSlots;
    return context;
}

// Script's side: the events the View sends, as lines; keyDown is cancelled on request, and the
// clipboard window is read while "paste" runs.
class ScriptLog final : public coreplayer::ViewScriptEvents
{
public:
    explicit ScriptLog(CTPlayer& player) : player_(player) {}

    bool keyboardEvent(display::SObject*, const char* type, bool cancelable, int32_t charCode, int32_t keyCode, int32_t) override
    {
        lines.push_back(std::string(type) + " " + std::to_string(charCode) + " " + std::to_string(keyCode));
        return cancelable && cancelKeyDown;
    }
    bool editEvent(display::SObject*, const char* type) override
    {
        lines.push_back(std::string(type) + " window " + std::to_string(player_.clipboardDeadline) +
                        (IosPlatformFactory(&player_).pasteWindowOpen() ? " open" : " closed"));
        return false;
    }
    bool textInputEvent(display::SObject*, const std::u16string& text) override
    {
        lines.push_back("textInput " + std::to_string(int(text[0])));
        return cancelTextInput;
    }
    void textFieldEvent(display::SObject*, const char* type, const std::u16string&) override { lines.push_back(type); }
    void fieldEdited(display::SObject*) override { lines.push_back("edited"); }
    bool broadcast(const char*, const char*) override { return false; }
    bool orientationEvent(const char* type, bool, const char* before, const char* after) override
    {
        lines.push_back(std::string(type) + " " + before + " " + after);
        return cancelOrientation;
    }
    void fullScreenEvent(bool fullScreen, bool) override { lines.push_back(fullScreen ? "fullScreen 1" : "fullScreen 0"); }
    bool softKeyboardEvent(display::SObject* target, const char* type, bool cancelable, display::SObject* related, bool userTriggered,
                           const display::SRECT& area) override
    {
        lines.push_back(std::string(type) + " " + target->name + " related " + (related ? related->name : "none") +
                        (userTriggered ? " userTriggered " : " contentTriggered ") + std::to_string(area.xmin) + " " +
                        std::to_string(area.ymin) + " " + std::to_string(area.xmax - area.xmin) + " " + std::to_string(area.ymax - area.ymin));
        return cancelable && cancelSoftKeyboard;
    }

    bool cancelSoftKeyboard = false;
    bool cancelKeyDown = false;
    bool cancelOrientation = false;
    bool cancelTextInput = false;
    std::vector<std::string> lines;

private:
    CTPlayer& player_;
};

player::KeyEventRecord key(int32_t keyOrChar, bool special = false)
{
    return player::KeyEventRecord(keyOrChar, special, false, false, false, false, false, 0);
}

// A started player whose main display list is presented by a View with the test client; the
// display tree's events are collected as lines.
class ViewTest : public testing::ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        player = std::make_unique<CTPlayer>(async, nullptr, &globals);
        player->movieStarted = true;
        player->rootContentVersion = 10;
        player->movieContent().setEventObserver([this](const std::string& line) { events.push_back(line); });
        view = std::make_unique<View>(player.get(), &player->movieContent().mainList());
        auto made = std::make_unique<TestClient>(view.get());
        client = made.get();
        view->setClient(std::move(made));
        script = std::make_unique<ScriptLog>(*player);
        view->setScriptEvents(script.get());
        player::CTGlobals::mouseDown = false;
    }

    void TearDown() override
    {
        view.reset();
        player.reset();
        ShellTest::TearDown();
    }

    player::ASyncManager async;
    player::CTGlobals globals;
    std::unique_ptr<CTPlayer> player;
    std::unique_ptr<View> view;
    TestClient* client = nullptr;
    std::unique_ptr<ScriptLog> script;
    std::vector<std::string> events;
};

TEST_F(ViewTest, AKeyUpNeedsItsKeyDownFromVersionEight)
{
    for (int32_t version : {8, 7}) {
        player->rootContentVersion = version;
        script->lines.clear();
        EXPECT_FALSE(view->onKeyUp(key('a')));
        const std::vector<std::string> expected = version == 7 ? std::vector<std::string> {"keyUp 97 65"} : std::vector<std::string> {};
        EXPECT_EQ(script->lines, expected) << version;
    }
}

TEST_F(ViewTest, AKeyUpAfterItsKeyDownIsDispatched)
{
    player->rootContentVersion = 8;
    view->onKeyDown(key('a'), nullptr);
    EXPECT_EQ(view->keysDown(), 1);
    view->onKeyUp(key('a'));
    EXPECT_EQ(script->lines, (std::vector<std::string> {"keyDown 97 65", "keyUp 97 65"}));
    EXPECT_EQ(view->keysDown(), 0);
}

TEST_F(ViewTest, ACancelledKeyDownSuppressesOnlyTheNextUnforcedKeyPress)
{
    script->cancelKeyDown = true;
    bool handled = false;
    view->onKeyDown(key('a'), &handled);
    EXPECT_TRUE(handled) << "the key-down's cancelled state";
    EXPECT_FALSE(view->onKeyPress(key('a'), false, nullptr));
    EXPECT_EQ(client->log, std::vector<std::string> {});
    view->onKeyPress(key('a'), false, nullptr);
    EXPECT_EQ(client->log, std::vector<std::string> {"handleKey 97"}) << "the flag is used up";

    client->log.clear();
    view->onKeyDown(key('b'), nullptr);
    view->onKeyPress(key('b'), true, nullptr);
    EXPECT_EQ(client->log, std::vector<std::string> {"handleKey 98"}) << "forced";
}

// Keys reach the focused text field (arrows and Enter too, which move no focus while it has it):
// script hears a typed character first and may keep it out; a changed text is stored in the
// field's variable, then "change" follows it and, from version 9, an Enter the field took.
TEST_F(ViewTest, KeysEditTheFocusedTextFieldAfterScriptHearsTheirText)
{
    struct Field final : display::EditTextView {
        void paint(display::EditTextPicture&) override {}
        bool takesInput() const override { return true; }
        std::u16string text() const override { return content; }
        bool keyInput(int32_t key, bool special, bool) override
        {
            if (!special)
                content += char16_t(key);
            else if (key == 8 && !content.empty())
                content.pop_back();
            return !special || key != 6;
        }
        std::u16string content;
    } text;
    display::DisplayList& list = player->movieContent().mainList();
    display::SObject field;
    field.renderRoot = list.renderRoot();
    field.kind = display::SCharacter::EditText;
    field.makeAuxOwn().editText = &text;
    list.focusObject = &field;
    struct Step
    {
        int32_t key;
        bool special;
        bool cancel;
        bool taken;
        std::vector<std::string> lines;
        const char16_t* after;
    };
    const Step steps[] = {
        {'a', false, false, true, {"textInput 97", "edited", "change"}, u"a"},
        {'b', false, true, true, {"textInput 98"}, u"a"},
        {8, true, false, true, {"edited", "change"}, u""},
        {1, true, false, true, {}, u""},
        {13, true, false, true, {"change"}, u""},
        {6, true, false, false, {}, u""},
    };
    for (const Step& step : steps) {
        script->lines.clear();
        script->cancelTextInput = step.cancel;
        EXPECT_EQ(view->onKeyPress(key(step.key, step.special), false, nullptr), step.taken) << step.key;
        EXPECT_EQ(script->lines, step.lines) << step.key;
        EXPECT_EQ(text.content, step.after) << step.key;
    }
    list.focusObject = nullptr;
}

TEST_F(ViewTest, EscapeInFullScreenLeavesItBeforeAnyKeyWork)
{
    client->fullScreen = true;
    EXPECT_TRUE(view->onKeyPress(key(19, true), false, nullptr));
    EXPECT_EQ(client->log, std::vector<std::string> {"setFullScreen 00"});
    EXPECT_FALSE(view->settingFullScreen());
    EXPECT_EQ(script->lines, std::vector<std::string> {});
}

TEST_F(ViewTest, ALockedMousePressesAndReleasesAtTheOrigin)
{
    view->setMouseLock(true);
    EXPECT_FALSE(view->isMouseLocked()) << "only in full screen";
    client->fullScreen = true;
    view->setMouseLock(true);
    ASSERT_TRUE(view->isMouseLocked());
    EXPECT_EQ(view->computeCursor(), View::kCursorNone);
    view->onMouseMove(50, 60, true);
    view->onMouseDown(50, 60, 1);
    EXPECT_EQ(player->lastMouseX, 0);
    EXPECT_EQ(player->lastMouseY, 0);
    view->onMouseMove(50, 60, true);
    view->onMouseUp(50, 60, 1);
    EXPECT_EQ(player->lastMouseX, 0);
    EXPECT_EQ(player->lastMouseY, 0);
    client->fullScreen = false;
    EXPECT_FALSE(view->isMouseLocked()) << "leaving full screen unlocks";
}

TEST_F(ViewTest, PasteOpensTheClipboardOnlyWhileItsEventRuns)
{
    display::DisplayList& list = player->movieContent().mainList();
    list.focusObject = list.root();
    const int32_t now = player->clockMs();
    view->onKeyPress(key(11, true), false, nullptr);
    view->onKeyPress(key(10, true), false, nullptr);
    const std::vector<std::string> expected {"paste window " + std::to_string(now + View::kClipboardWindowMs) + " open",
                                             "copy window -1 closed"};
    EXPECT_EQ(script->lines, expected);
    EXPECT_EQ(player->clipboardDeadline, -1);
    player->clipboardDeadline = player->clockMs();
    EXPECT_FALSE(IosPlatformFactory(player.get()).pasteWindowOpen()) << "the window closes at its deadline";

    player->rootContentVersion = 9;
    script->lines.clear();
    view->onKeyPress(key(11, true), false, nullptr);
    EXPECT_EQ(script->lines, std::vector<std::string> {"textInput 11"}) << "no edit commands before version 10";
}

TEST_F(ViewTest, AnUnchangedMouseMoveCountsOnlyWhenForced)
{
    display::DisplayList* list = &player->movieContent().mainList();
    struct Case
    {
        int32_t x;
        bool force;
        bool taken;
    };
    const Case cases[] = {{40, true, true}, {40, false, false}, {40, true, true}, {41, false, true}};
    for (const Case& c : cases) {
        player->mouseDisplayList = nullptr;
        view->onMouseMove(c.x, 40, c.force);
        EXPECT_EQ(player->mouseDisplayList, c.taken ? list : nullptr) << c.x << " " << c.force;
        EXPECT_EQ(player->lastMouseX, c.x);
    }
}

TEST_F(ViewTest, APressWhileHaltedOnlyMarksTheButtonAndItsReleaseDoesNothing)
{
    player->debuggerHold = true;
    EXPECT_FALSE(view->onMouseDown(10, 10, 1));
    EXPECT_TRUE(player::CTGlobals::mouseDown);
    player->debuggerHold = false;
    EXPECT_FALSE(view->onMouseUp(10, 10, 1));
    EXPECT_FALSE(player::CTGlobals::mouseDown);
    EXPECT_EQ(events, std::vector<std::string> {});
}

// Hooks see the event first: the one that consumes it ends it.
TEST_F(ViewTest, AHookThatConsumesAPressKeepsItFromThePlayer)
{
    struct Hook final : View::EventListener
    {
        bool onMouseDown(View&, const display::SPOINT& point) override
        {
            seen.push_back(point);
            return true;
        }
        bool onMouseMove(View&, const display::SPOINT&) override { return false; }
        bool onMouseUp(View&, const display::SPOINT&) override { return false; }
        std::vector<display::SPOINT> seen;
    } hook;
    view->addEventListener(&hook);
    EXPECT_FALSE(view->onMouseDown(5, 6, 1));
    EXPECT_EQ(hook.seen.size(), 1u);
    EXPECT_FALSE(player->buttonDown);
    view->removeEventListener(&hook);
    view->onMouseDown(5, 6, 1);
    EXPECT_TRUE(player->buttonDown);
    EXPECT_EQ(hook.seen.size(), 1u);
}

// The object under a pressed pointer decides the cursor, then text under the pointer overrides it.
TEST_F(ViewTest, TheCursorIsTheHandOverButtonsAndTheBeamOverText)
{
    struct Queries final : display::ScriptObjectQueries
    {
        uint32_t interactiveFlags(const display::SObject& object) override { return &object == buttonModeSprite ? ButtonMode : defaultFlags; }
        bool isSprite(const display::SObject&) override { return false; }
        bool isSimpleButton(const display::SObject&) override { return false; }
        display::SObject* hitArea(const display::SObject&) override { return nullptr; }
        uint32_t clipEventFlags(const display::SObject&) override { return 0; }
        bool legacyBoolProperty(const display::SObject& object, const char* name, bool fallback) override
        {
            return &object == noHand && std::string(name) == "useHandCursor" ? false : fallback;
        }
        const display::SObject* buttonModeSprite = nullptr;
        const display::SObject* noHand = nullptr;
    } queries;
    display::DisplayList& list = player->movieContent().mainList();
    list.player()->scriptQueries = &queries;
    display::ScriptPlayer qs3Movie(nullptr);
    qs3Movie.setQS3(true);
    display::SCharacter shapeCharacter(&qs3Movie, 1, display::SCharacter::Shape);
    display::SObject button, noHandButton, sprite, shapeInSprite, looseShape;
    for (display::SObject* object : {&button, &noHandButton, &sprite, &shapeInSprite, &looseShape})
        object->renderRoot = list.renderRoot();
    button.kind = noHandButton.kind = display::SCharacter::Button;
    queries.noHand = &noHandButton;
    sprite.kind = display::SCharacter::Sprite;
    queries.buttonModeSprite = &sprite;
    shapeInSprite.kind = looseShape.kind = display::SCharacter::Shape;
    shapeInSprite.character = looseShape.character = &shapeCharacter;
    shapeInSprite.parent = &sprite;

    struct Case
    {
        const char* what;
        display::SObject* pressed;
        int32_t textCursor;
        bool plainFullScreen;
        int32_t cursor;
    };
    const Case cases[] = {
        {"nothing", nullptr, 0, false, View::kCursorArrow},
        {"a button", &button, 0, false, View::kCursorHand},
        {"a button without the hand", &noHandButton, 0, false, View::kCursorArrow},
        {"a shape under a button-mode sprite", &shapeInSprite, 0, false, View::kCursorHand},
        {"a shape on its own", &looseShape, 0, false, View::kCursorArrow},
        {"a link", nullptr, 1, false, View::kCursorHand},
        {"text", &button, 2, false, View::kCursorIBeam},
        {"text in full screen without typing", nullptr, 2, true, View::kCursorArrow},
    };
    for (const Case& c : cases) {
        list.mouseButton = c.pressed;
        list.textCursor = c.textCursor;
        client->fullScreen = c.plainFullScreen;
        EXPECT_EQ(view->computeCursor(), c.cursor) << c.what;
        EXPECT_EQ(view->cursor(), c.cursor) << c.what;
    }
    list.mouseButton = nullptr;
    list.textCursor = 0;
    client->fullScreen = false;
    list.player()->scriptQueries = nullptr;
}

// The keyboard's changes reach the focused object, its stage taking the keyboard's area on
// activation. When it goes, the object that last lost the focus hears it if it asked for the
// keyboard, once; otherwise the focused object hears it as the user's doing.
TEST_F(ViewTest, TheKeyboardsChangesReachTheFocusedObjectAndItsLastUserHearsItGo)
{
    struct Queries final : display::ScriptObjectQueries
    {
        uint32_t interactiveFlags(const display::SObject& object) override
        {
            return &object == asker ? defaultFlags | NeedsSoftKeyboard : defaultFlags;
        }
        bool isSprite(const display::SObject&) override { return true; }
        bool isSimpleButton(const display::SObject&) override { return false; }
        display::SObject* hitArea(const display::SObject&) override { return nullptr; }
        uint32_t clipEventFlags(const display::SObject&) override { return 0; }
        bool legacyBoolProperty(const display::SObject&, const char*, bool fallback) override { return fallback; }
        const display::SObject* asker = nullptr;
    } queries;
    display::DisplayList& list = player->movieContent().mainList();
    list.player()->scriptQueries = &queries;
    int scriptSides[2] = {};
    display::SObject pad, other;
    pad.name = "pad";
    other.name = "other";
    for (display::SObject* object : {&pad, &other}) {
        object->renderRoot = list.renderRoot();
        object->setScriptObject(reinterpret_cast<display::ScriptDisplayObject*>(&scriptSides[object == &other]));
    }
    queries.asker = &pad;

    EXPECT_FALSE(view->onSoftKeyboardChange(View::kSoftKeyboardActivating, false)) << "nothing focused";
    list.focusObject = &pad;
    script->cancelSoftKeyboard = true;
    EXPECT_TRUE(view->onSoftKeyboardChange(View::kSoftKeyboardActivating, false));
    EXPECT_FALSE(view->dispatchSoftKeyboardEvent(View::kSoftKeyboardActivate, 0, 300, 320, 180, false)) << "not cancelable";
    EXPECT_FALSE(view->dispatchSoftKeyboardEvent(7, 0, 300, 320, 180, false));
    EXPECT_EQ(script->lines, (std::vector<std::string> {"softKeyboardActivating pad related none contentTriggered 0 0 0 0",
                                                        "softKeyboardActivate pad related none contentTriggered 0 300 320 180"}));

    script->lines.clear();
    view->setSoftKeyboardTarget(&pad);
    list.focusObject = &other;
    view->onSoftKeyboardChange(View::kSoftKeyboardDeactivate, true);
    EXPECT_EQ(view->softKeyboardTarget(), nullptr);
    EXPECT_FALSE(view->onSoftKeyboardChange(View::kSoftKeyboardDeactivate, true)) << "heard once";
    view->setSoftKeyboardTarget(&other);
    view->onSoftKeyboardChange(View::kSoftKeyboardDeactivate, false);
    view->onSoftKeyboardHidden();
    EXPECT_EQ(script->lines, (std::vector<std::string> {"softKeyboardDeactivate pad related other userTriggered 0 0 0 0",
                                                        "softKeyboardDeactivate other related other userTriggered 0 0 0 0"}));
    EXPECT_EQ(view->softKeyboardTarget(), &other) << "it never asked for the keyboard";
    view->objectDestroyed(&other);
    EXPECT_EQ(view->softKeyboardTarget(), nullptr);
    list.focusObject = nullptr;
    list.player()->scriptQueries = nullptr;
}

// A stage zoomed to its top-left quarter: pressing on nothing and dragging pans the zoom
// rectangle, never past the stage's edges.
TEST_F(ViewTest, DraggingAZoomedStagePansItWithinTheStage)
{
    display::DisplayList& list = player->movieContent().mainList();
    player->rootMovieWidth = 320;
    player->rootMovieHeight = 480;
    player->movieContent().setView(320, 480);
    list.zoomRect = {0, 3200, 0, 4800};
    player->recalcStageLayout(&list, 0);
    EXPECT_EQ(view->computeCursor(), View::kCursorPanHand);
    view->onMouseMove(100, 100, true);
    view->onMouseDown(100, 100, 1);
    ASSERT_TRUE(player->panning);
    view->onMouseMove(50, 50, false);
    EXPECT_EQ(list.zoomRect, (display::SRECT {500, 3700, 500, 5300}));
    view->onMouseMove(-1000, -1000, false);
    EXPECT_EQ(list.zoomRect, (display::SRECT {3200, 6400, 4800, 9600})) << "the bottom-right quarter at most";
    view->onMouseUp(-1000, -1000, 1);
    EXPECT_FALSE(player->panning);
}

TEST_F(ViewTest, AScriptCancelledOrientationChangeKeepsTheOrientation)
{
    script->cancelOrientation = true;
    EXPECT_FALSE(view->orientationChanging("default", "rotatedLeft"));
    script->cancelOrientation = false;
    EXPECT_TRUE(view->orientationChanging("default", "rotatedLeft"));
    view->orientationChange("default", "rotatedLeft");
    EXPECT_EQ(script->lines.back(), "orientationChange default rotatedLeft");
}

TEST_F(ViewTest, ThePlayerHandsTheStageViewsInputToItsView)
{
    CTStageView stage({0, 0, 320, 480}, nullptr);
    stage.setPlayer(player.get());
    ASSERT_NE(player->view(), nullptr) << "made for the stage view";
    player->mouseEvent(StageInputTarget::kMouseDown, 30, 40);
    EXPECT_TRUE(player->buttonDown);
    EXPECT_EQ(player->lastMouseX, 30);
    player->mapTouchToMouse = false;
    player->mouseEvent(StageInputTarget::kMouseUp, 30, 40);
    EXPECT_TRUE(player->buttonDown) << "touches are not the mouse";
    player->mapTouchToMouse = true;
    player->mouseEvent(StageInputTarget::kMouseUp, 30, 40);
    EXPECT_FALSE(player->buttonDown);

    // Touch points reach the pointer state in the touch-point input mode only.
    TouchEventData touch;
    touch.id = 7;
    touch.stage = 3;
    touch.primaryPoint = true;
    ASSERT_TRUE(player->setInputMode(2));
    player->touchEvent(touch);
    EXPECT_EQ(player->pointerInput()->touchPoints.count(7), 0u);
    ASSERT_TRUE(player->setInputMode(CTPlayer::kTouchPointInputMode));
    player->touchEvent(touch);
    EXPECT_EQ(player->pointerInput()->touchPoints.count(7), 1u);
    stage.setPlayer(nullptr);
}

// The window, its root controller and a stage view filling it, on the default profile's screen.
struct StageWindow
{
    StageWindow()
    {
        ui::Application::shared().setStatusBarOrientation(1);
        window.setRootViewController(&controller);
        controller.view()->addSubview(&stage);
        controller.setStageView(&stage);
    }
    ~StageWindow() { window.setRootViewController(nullptr); }

    ui::Window window {{0, 0, 768, 1024}};
    CTStandaloneViewController controller;
    CTStageView stage {{0, 0, 768, 1024}, nullptr};
};

TEST_F(ViewTest, AFullScreenStageMapsPointsAndFramesTheRootByItsSourceRectangle)
{
    StageWindow shown;
    shown.stage.setPlayer(player.get());
    EXPECT_EQ(shown.stage.convertPointToPlayerPoint({100, 50}), (cg::Point {100, 50})) << "not full screen";
    player->fullScreenSourceRect = {0, 384, 0, 256};
    shown.controller.setFullScreen(true);
    EXPECT_EQ(shown.controller.view()->frame(), (cg::Rect {0, 256, 768, 512}));
    EXPECT_EQ(shown.stage.convertPointToPlayerPoint({100, 50}), (cg::Point {50, 25}));
    // Below iOS 8 the screen stays portrait under a landscape interface: the fit is made turned.
    ui::Application::shared().setStatusBarOrientation(3);
    shown.stage.updateFullScreenRect();
    EXPECT_EQ(shown.controller.view()->frame(), (cg::Rect {42.5, 0, 683, 1024}));
    EXPECT_EQ(shown.stage.convertPointToPlayerPoint({100, 50}), (cg::Point {38, 19}));
    shown.controller.setFullScreen(false);
    EXPECT_EQ(shown.controller.view()->frame(), (cg::Rect {0, 0, 768, 1024}));
    EXPECT_EQ(shown.stage.convertPointToPlayerPoint({100, 50}), (cg::Point {100, 50}));
    shown.stage.setPlayer(nullptr);
}

// The root controller's own view holds the stage view, which fits no scale of its own and never
// waits for a hover. The stage takes the view's size and colour once its first frame is in, and
// its size again whenever the view is resized.
TEST_F(ViewTest, TheStandaloneViewLaysTheStageOutAtItsSizeAndWearsItsColour)
{
    ui::Application::shared().setStatusBarOrientation(1);
    ui::Window window {{0, 0, 768, 1024}};
    CTStandaloneViewController controller;
    window.setRootViewController(&controller);
    CTStandaloneView* root = controller.standaloneView();
    ASSERT_NE(root, nullptr);
    CTStageView* stage = controller.stageView();
    ASSERT_EQ(stage, root->stageView());
    EXPECT_FALSE(stage->autoScalesContent());
    EXPECT_EQ(root->backgroundColor, (ui::Color {0.2, 0.2, 0.2, 1}));
    stage->setPlayer(player.get());
    player->movieContent().mainList().backgroundColor = 0xFF336699;
    root->setBounds({0, 0, 700.9, 900.5});
    EXPECT_EQ(stage->contentSize().width, 700);
    EXPECT_EQ(stage->contentSize().height, 900);
    EXPECT_EQ(root->backgroundColor, (ui::Color {0.2, 0.2, 0.2, 1})) << "the colour waits for the first frame";

    controller.stageDidLoad();
    ns::RunLoop::current().runMode(ns::RunLoop::kDefaultMode, 0);
    const ui::Color stageColour {0x33 / 255.0, 0x66 / 255.0, 0x99 / 255.0, 1};
    EXPECT_EQ(root->backgroundColor, stageColour);
    EXPECT_EQ(window.backgroundColor, stageColour);

    // Full screen on a pad: the stage is no longer pinned to the corner but framed by the source.
    EXPECT_EQ(stage->contentMode, CTStandaloneView::kContentModeTopLeft);
    player->fullScreenSourceRect = {0, 384, 0, 256};
    controller.setFullScreen(true);
    root->setBounds({0, 0, 768, 1024});
    EXPECT_EQ(stage->contentMode, CTStandaloneView::kContentModeScaleToFill);
    EXPECT_EQ(root->frame(), (cg::Rect {0, 256, 768, 512}));
    EXPECT_EQ(stage->contentSize().width, 768);
    EXPECT_EQ(stage->contentSize().height, 512);
    controller.setFullScreen(false);
    stage->setPlayer(nullptr);
    window.setRootViewController(nullptr);
}

TEST_F(ViewTest, ThePlayersNativeWindowStandsOverTheStageViewsWindow)
{
    StageWindow shown;
    player->renderMode = CTPlayer::kRenderGpu;
    shown.stage.setPlayer(player.get());
    ASSERT_NE(player->window(), nullptr) << "made with the View";
    EXPECT_STREQ(player->window()->options.renderModeName(), "gpu") << "the View's render mode";
    EXPECT_FALSE(player->window()->isKeyWindow());
    player->window()->activate();
    EXPECT_TRUE(shown.window.isKeyWindow());
    EXPECT_TRUE(player->window()->isKeyWindow());
    shown.stage.setPlayer(nullptr);
}

// Script may make and activate the window at start-up, before the stage view: the view keeps
// that window and shows it as the key window.
TEST_F(ViewTest, AWindowActivatedBeforeTheStageViewBecomesKeyWithIt)
{
    CTWindow& early = player->ensureWindow();
    early.activate();
    EXPECT_TRUE(early.isActive());
    StageWindow shown;
    shown.stage.setPlayer(player.get());
    EXPECT_EQ(player->window(), &early);
    EXPECT_TRUE(shown.window.isKeyWindow());
    shown.stage.setPlayer(nullptr);
}

// The device turns whether or not the interface follows; the stage hears it from its load on,
// naming the device's sides as seen from the screen.
TEST_F(ViewTest, TheDeviceOrientationIsHeardFromTheStagesLoadOn)
{
    StageWindow shown;
    view->setClient(std::make_unique<coreplayer::IOSViewClient>(view.get(), &shown.stage, nullptr));
    ui::RotationSimulator::rotate(shown.window, 2);
    const std::string before = view->deviceOrientation();
    ui::RotationSimulator::rotate(shown.window, 3);
    EXPECT_EQ(ui::Device::current().orientation(), 3);
    EXPECT_EQ(view->deviceOrientation(), before) << "nobody listens before the stage loads";
    shown.stage.didLoad();
    ns::RunLoop::current().runMode(ns::RunLoop::kDefaultMode, 0);
    ASSERT_TRUE(shown.controller.isStageLoaded());
    ASSERT_TRUE(shown.controller.isListeningForRotation());
    struct Case
    {
        int64_t device;
        const char* name;
    };
    for (const Case& c : {Case {4, "rotatedRight"}, Case {3, "rotatedLeft"}, Case {2, "upsideDown"}, Case {1, "default"}}) {
        ui::RotationSimulator::rotate(shown.window, c.device);
        EXPECT_EQ(view->deviceOrientation(), c.name) << c.device;
    }
    EXPECT_EQ(shown.controller.orientation(), 1) << "content that does not auto-orient stays upright";
    view->setClient(std::make_unique<coreplayer::ViewClient>(view.get()));
}

TEST_F(ViewTest, TheIOSClientTurnsToANewAspectOnlyFromTheOtherKindFromVersion21)
{
    CTStandaloneViewController controller;
    CTStageView stage({0, 0, 320, 480}, &controller);
    controller.view()->addSubview(&stage);
    for (int32_t version : {20, 21}) {
        player->rootContentVersion = version;
        coreplayer::IOSViewClient ios(view.get(), &stage, nullptr);
        controller.setOrientation(4);
        ios.setAspectRatio("landscape");
        EXPECT_EQ(controller.aspectRatio(), CTStandaloneViewController::kLandscape);
        EXPECT_EQ(controller.pendingOrientation(), version == 20 ? 3 : 4) << version;
        ios.setAspectRatio("portrait");
        EXPECT_EQ(controller.pendingOrientation(), 1) << version;
        EXPECT_EQ(ios.orientation(), "default");
    }
    stage.setContentSize(160, 240);
    coreplayer::IOSViewClient ios(view.get(), &stage, nullptr);
    display::SRECT rect;
    ios.getClientRect(rect);
    const double scale = CTUtilities::scale();
    EXPECT_EQ(rect, (display::SRECT {0, int32_t(160 * scale), 0, int32_t(240 * scale)}));
    EXPECT_TRUE(ios.isFirstRender());
    EXPECT_FALSE(ios.isFirstRender());
}

// A Stage3D polled every frame, with hardware only from a GPU display context in the gpu or direct
// mode; its 3D context is disposed as lost when it leaves its slot or the display goes.
// A Stage3D slot holding a context until it is disposed; it notes how.
struct Stage3DSlot final : coreplayer::Stage3DSlot
{
    bool hasContext3D() const override { return context; }
    void disposeContext3D(bool recreate) override
    {
        context = false;
        disposals.push_back(recreate);
    }
    void pollContextRequest(bool hardware) override { polls.push_back(hardware); }
    void update(ViewDisplayContext&) override { ++updates; }
    bool context = true;
    std::vector<bool> disposals;
    std::vector<bool> polls;
    int updates = 0;
};

TEST_F(ViewTest, AStage3DIsPolledEachFrameAndLosesItsContextWhenReplacedOrWhenTheDisplayGoes)
{
    Stage3DSlot first, second;
    view->setStage3D(0, &first);
    view->frameStage3D();
    EXPECT_EQ(first.updates, 0) << "no display context yet";
    ASSERT_TRUE(view->ensureDisplay(false));
    view->frameStage3D();
    EXPECT_EQ(first.updates, 1);
    static_cast<FakeContext&>(*view->displayContext()).gpu = true;
    for (uint32_t mode : {View::kCpu, View::kGpu, View::kDirect}) {
        view->setRenderMode(mode);
        view->frameStage3D();
    }
    EXPECT_EQ(first.polls, (std::vector<bool> {false, false, false, true, true}));
    view->setStage3D(0, &second);
    EXPECT_EQ(first.disposals, std::vector<bool> {true});
    view->destroyDisplay();
    EXPECT_EQ(second.disposals, std::vector<bool> {true});
    EXPECT_EQ(view->stage3D(0), &second);
    view->setStage3D(0, nullptr);
}

TEST_F(ViewTest, AZeroSizedClientMakesNoDisplayContext)
{
    for (display::SRECT rect : {display::SRECT {0, 0, 0, 480}, display::SRECT {0, 320, 0, 0}}) {
        client->clientRect = rect;
        EXPECT_FALSE(view->ensureDisplay(false));
        EXPECT_EQ(view->displayContext(), nullptr);
    }
    EXPECT_EQ(client->log, std::vector<std::string> {});
}

TEST_F(ViewTest, TheFirstRenderCreatesTheDisplayInsteadOfDrawing)
{
    view->setRenderMode(View::kAuto);
    display::DisplayList& list = player->movieContent().mainList();
    list.addPresentRect({0, 100, 0, 50});
    view->render();
    ASSERT_NE(view->displayContext(), nullptr);
    EXPECT_EQ(client->log, (std::vector<std::string> {"createDisplay", "createDisplayContext 0"}));
    client->log.clear();
    list.addPresentRect({0, 100, 0, 50});
    view->render();
    EXPECT_EQ(client->log, (std::vector<std::string> {"draw 0 0 100 50", "present"}));
}

// The player's display listeners hear that the display is ready when a context is attached and
// that it is going before the View destroys it; while the player suppresses rendering the View
// draws nothing, not even the first display.
TEST_F(ViewTest, DisplayListenersHearTheDisplayComeAndGoAndSuppressedRenderingDrawsNothing)
{
    struct Listener final : DisplayListener
    {
        void displayReady() override { log.push_back("ready"); }
        void displayGoing() override { log.push_back("going"); }
        std::vector<std::string> log;
    } listener;
    player->displayListeners.add(listener);
    view->destroyDisplay();
    EXPECT_EQ(listener.log, std::vector<std::string> {}) << "no display, nothing going";
    ASSERT_TRUE(view->ensureDisplay(false));
    view->destroyDisplay();
    EXPECT_EQ(listener.log, (std::vector<std::string> {"ready", "going"}));

    view->setRenderMode(View::kAuto);
    display::DisplayList& list = player->movieContent().mainList();
    list.addPresentRect({0, 100, 0, 50});
    client->log.clear();
    player->suppressRendering = true;
    view->render();
    EXPECT_EQ(client->log, std::vector<std::string> {});
    EXPECT_EQ(view->displayContext(), nullptr);
    player->suppressRendering = false;
    view->render();
    EXPECT_EQ(client->log, (std::vector<std::string> {"createDisplay", "createDisplayContext 0"}));
    EXPECT_EQ(listener.log.back(), "ready");
    player->displayListeners.remove(listener);
}

// In the windowless and transparent modes a player with a window surface of its own gets the
// dirty rectangles to draw and the View draws nothing; other modes draw as ever.
TEST_F(ViewTest, WindowlessModesHandTheDirtyRectanglesToThePlayersWindowSurface)
{
    struct Surface final : WindowSurface
    {
        void invalidateRects(const display::SRECT* rects, int32_t count) override { handed.assign(rects, rects + count); }
        std::vector<display::SRECT> handed;
    } surface;
    player->windowSurface = &surface;
    display::DisplayList& list = player->movieContent().mainList();
    view->render();
    for (uint32_t mode : {View::kWindowless, View::kTransparent, View::kDirect}) {
        SCOPED_TRACE(mode);
        view->setRenderMode(mode);
        surface.handed.clear();
        client->log.clear();
        list.addPresentRect({0, 100, 0, 50});
        view->render();
        if (mode == View::kDirect) {
            EXPECT_EQ(surface.handed, std::vector<display::SRECT> {});
            EXPECT_EQ(client->log, (std::vector<std::string> {"draw 0 0 100 50", "present"}));
        } else {
            EXPECT_EQ(surface.handed, (std::vector<display::SRECT> {{0, 100, 0, 50}}));
            EXPECT_EQ(client->log, std::vector<std::string> {});
        }
    }
    player->windowSurface = nullptr;
}

TEST_F(ViewTest, DirtyRegionsReachTheClientOnceAndNotWhileClosing)
{
    display::DisplayList& list = player->movieContent().mainList();
    list.addPresentRect({0, 100, 0, 50});
    view->invalidateDirtyRegions();
    view->invalidateDirtyRegions();
    EXPECT_EQ(client->log, std::vector<std::string> {"invalidate 0 100 0 50"});
    client->log.clear();
    player->destroying = true;
    list.addPresentRect({0, 100, 0, 50});
    view->invalidateDirtyRegions();
    player->destroying = false;
    view->invalidateDirtyRegions();
    EXPECT_EQ(client->log, std::vector<std::string> {}) << "dropped, not kept for later";

    // A redraw asked for while closing lets one batch through, by invalidation or by drawing.
    ASSERT_TRUE(view->ensureDisplay(false));
    client->log.clear();
    player->destroying = true;
    for (int turn = 0; turn < 2; ++turn) {
        player->redrawWhileClosing = true;
        list.addPresentRect({0, 100, 0, 50});
        view->invalidateDirtyRegions();
        EXPECT_FALSE(player->redrawWhileClosing);
        list.addPresentRect({0, 10, 0, 5});
        view->invalidateDirtyRegions();
    }
    EXPECT_EQ(client->log, (std::vector<std::string> {"invalidate 0 100 0 50", "invalidate 0 100 0 50"}));
    client->log.clear();
    const display::SRECT rect {0, 100, 0, 50};
    view->renderDirtyRects(list, 1, &rect);
    player->redrawWhileClosing = true;
    view->renderDirtyRects(list, 1, &rect);
    EXPECT_FALSE(player->redrawWhileClosing);
    // The closing player's display is not rendered again; what it shows is presented.
    EXPECT_EQ(client->log, std::vector<std::string> {"present"});
    player->destroying = false;
}

TEST_F(ViewTest, GpuModeIsCreatedAsDirectAndTriesAScaledContextFirst)
{
    struct Case
    {
        uint32_t mode;
        std::vector<std::string> asked;
    };
    const Case cases[] = {{View::kGpu, {"createDisplayContext scaled 3"}},
                          {View::kDirect, {"createDisplayContext scaled 3"}},
                          {View::kAuto, {"createDisplayContext 0"}},
                          {View::kCpu, {"createDisplayContext 1"}}};
    for (const Case& c : cases) {
        client->log.clear();
        view->setRenderMode(c.mode);
        EXPECT_NE(view->createDisplayContext({0, 320, 0, 480}), nullptr);
        EXPECT_EQ(client->log, c.asked) << c.mode;
    }
}

// Stage videos of the stage, each with a plane; the test sets their depths.
class StageVideos final : public coreplayer::StageVideoServices
{
public:
    class Plane final : public VideoPlane, public VideoPlaneOwner
    {
    public:
        VideoPlaneOwner::Rect clientRect() const override { return {0, 320, 0, 480}; }
        bool isFullScreen() const override { return false; }

    protected:
        VideoPlaneOwner* owner() const override { return const_cast<Plane*>(this); }
        void apply() override {}
        void* createBuffer(int32_t, int32_t) override { return nullptr; }
        void updateBuffer(void*, int32_t, int32_t) override {}
        void destroyBuffer(void*) override {}
    };

    class Video final : public coreplayer::StageVideo
    {
    public:
        void viewport(double& x, double& y, double& width, double& height) const override
        {
            x = 0, y = 0, width = 160, height = 120;
        }
        void zoomAndPan(double& zoomX, double& zoomY, double& panX, double& panY) const override
        {
            zoomX = zoomY = 1, panX = panY = 0;
        }
        bool enabled() const override { return true; }
        VideoPlane* plane() const override { return &plane_; }
        int32_t depth() const override { return depth_; }
        void setLayerOrder(int32_t order) override { layerOrder = order; }
        const display::SObject* displayObject() const override { return nullptr; }
        void dispose() override {}

        int32_t depth_ = 0;
        int32_t layerOrder = -1;

    private:
        mutable Plane plane_;
    };

    std::unique_ptr<coreplayer::StageVideo> createStageVideo(display::DisplayList&) override
    {
        auto video = std::make_unique<Video>();
        made.push_back(video.get());
        return video;
    }
    void dispatchPendingEvents(display::DisplayList&) override {}
    void dispatchAvailability(display::DisplayList&, bool available) override { availability.push_back(available); }

    std::vector<Video*> made;
    std::vector<bool> availability;
};

TEST_F(ViewTest, StageVideoSlotsFollowDepthThenListOrder)
{
    StageVideos videos;
    view->setStageVideoServices(&videos);
    client->planeSlots = 3;
    ASSERT_TRUE(view->ensureDisplay(false));
    EXPECT_EQ(videos.availability, std::vector<bool> {true});
    ASSERT_TRUE(view->updateStageVideos());
    ASSERT_EQ(videos.made.size(), 3u);
    // The list holds the last made first.
    ASSERT_EQ(view->stageVideoAt(0), videos.made[2]);
    videos.made[2]->depth_ = 5;
    videos.made[1]->depth_ = 5;
    videos.made[0]->depth_ = 1;
    view->markStageVideosDirty(false);
    view->layoutStageVideos();
    EXPECT_EQ(videos.made[0]->layerOrder, 0);
    EXPECT_EQ(videos.made[2]->layerOrder, 1) << "equal depths keep the list order";
    EXPECT_EQ(videos.made[1]->layerOrder, 2);
    auto& context = static_cast<FakeContext&>(*view->displayContext());
    EXPECT_EQ(context.slots[0], videos.made[0]->plane());
    EXPECT_EQ(context.slots[1], videos.made[2]->plane());
    EXPECT_EQ(view->planesInUse(), 3);
    EXPECT_EQ(view->videoPlane(), nullptr);

    // A refused first slot keeps its plane with the View, and its area is redrawn every time.
    context.acceptedSlots = 0;
    videos.made[0]->plane()->setFrameSize(160, 120);
    display::DisplayList& list = player->movieContent().mainList();
    list.layoutStage({0, 320 * 20, 0, 480 * 20}, {0, 320, 0, 480}, 0, display::DisplayList::ShowAll);
    view->markStageVideosDirty(false);
    view->layoutStageVideos();
    EXPECT_EQ(view->videoPlane(), videos.made[0]->plane());
    ASSERT_TRUE(view->videoPlane()->isActive());
    // A stage being drawn keeps a dirty region.
    struct Screen final : display::RenderTarget {
        bool usable() const override { return true; }
        int32_t width() const override { return 320; }
        int32_t height() const override { return 480; }
    } screen;
    list.renderRoot()->setTarget(&screen);
    view->invalidateDirtyRegions();
    list.renderRoot()->clearDirty();
    client->log.clear();
    view->invalidateDirtyRegions();
    view->invalidateDirtyRegions();
    EXPECT_EQ(client->log, (std::vector<std::string> {"invalidate 0 162 0 122", "invalidate 0 162 0 122"})) << "grown by two pixels";
    list.renderRoot()->setTarget(nullptr);
}

// A video plane is the display context's own while it supplies one and software video is not
// forced; otherwise a software plane placed within the View's client rectangle.
TEST_F(ViewTest, AVideoPlaneIsTheDisplayContextsUnlessSoftwareVideoIsForced)
{
    std::unique_ptr<VideoPlane> plane = view->createVideoPlane();
    ASSERT_NE(plane, nullptr) << "software without a display context";
    plane->setFrameSize(100, 100);
    plane->setViewport({400, 500, 0, 100});
    EXPECT_EQ(plane->update(true), 0) << "outside the client rectangle (0, 320, 0, 480)";
    plane->setViewport({0, 100, 0, 100});
    EXPECT_EQ(plane->update(true), 1);

    ASSERT_TRUE(view->ensureDisplay(false));
    auto& context = static_cast<FakeContext&>(*view->displayContext());
    EXPECT_NE(view->createVideoPlane(), nullptr) << "a context without planes leaves software";
    context.suppliesPlanes = true;
    plane = view->createVideoPlane();
    EXPECT_EQ(plane.get(), context.supplied);
    globals.forceSoftwareVideo = true;
    plane = view->createVideoPlane();
    ASSERT_NE(plane, nullptr);
    EXPECT_NE(plane.get(), context.supplied);
}

// A camera's picture for a stage video reaches that video's software plane, whose shown bitmap
// (what the renderer draws) reads back the camera's frame upright; each newer picture replaces it,
// and pictures for a stage video the View no longer has are dropped.
TEST_F(ViewTest, ACameraPictureShowsOnItsStageVideosSoftwarePlane)
{
    class SoftwareVideos final : public coreplayer::StageVideoServices
    {
    public:
        class Video final : public coreplayer::StageVideo
        {
        public:
            explicit Video(View& view) : plane_(view.createVideoPlane()) {}
            void viewport(double& x, double& y, double& width, double& height) const override
            {
                x = 0, y = 0, width = 194, height = 144;
            }
            void zoomAndPan(double& zoomX, double& zoomY, double& panX, double& panY) const override
            {
                zoomX = zoomY = 1, panX = panY = 0;
            }
            bool enabled() const override { return true; }
            VideoPlane* plane() const override { return plane_.get(); }
            int32_t depth() const override { return 0; }
            void setLayerOrder(int32_t) override {}
            const display::SObject* displayObject() const override { return nullptr; }
            void dispose() override { plane_.reset(); }

        private:
            std::unique_ptr<VideoPlane> plane_;
        };

        explicit SoftwareVideos(View& view) : view_(view) {}
        std::unique_ptr<coreplayer::StageVideo> createStageVideo(display::DisplayList&) override { return std::make_unique<Video>(view_); }
        void dispatchPendingEvents(display::DisplayList&) override {}
        void dispatchAvailability(display::DisplayList&, bool) override {}

    private:
        View& view_;
    } videos(*view);
    view->setStageVideoServices(&videos);
    client->planeSlots = 2;
    ASSERT_TRUE(view->ensureDisplay(false));
    ASSERT_TRUE(view->updateStageVideos());
    // The display context supplies no planes: each is a software one.
    auto* plane = static_cast<SoftwareVideoPlane*>(view->stageVideoAt(1)->plane());
    ASSERT_NE(plane, nullptr);

    constexpr int32_t kWidth = 194, kHeight = 144;
    std::vector<uint32_t> frame(size_t(kWidth * kHeight));
    const auto showFrame = [&](uint64_t n) {
        host::SyntheticCaptureDevice::drawFrame(frame.data(), kWidth, kHeight, n);
        // As the camera hands them: the last row first, read upwards.
        std::vector<uint32_t> bottomUp(frame.size());
        for (int32_t y = 0; y < kHeight; ++y)
            std::copy_n(frame.begin() + y * kWidth, kWidth, bottomUp.begin() + (kHeight - 1 - y) * kWidth);
        view->showStageVideoPicture(1, reinterpret_cast<const uint8_t*>(bottomUp.data() + (kHeight - 1) * kWidth), kWidth, kHeight,
                                    -ptrdiff_t(kWidth) * 4);
    };
    const auto shows = [&](const char* what) {
        display::SBitmapCore* bitmap = plane->takeShownBitmap();
        ASSERT_NE(bitmap, nullptr) << what;
        ASSERT_EQ(bitmap->width(), kWidth) << what;
        ASSERT_EQ(bitmap->height(), kHeight) << what;
        for (int32_t y = 0; y < kHeight; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(bitmap->pixels() + y * bitmap->rowBytes());
            ASSERT_TRUE(std::equal(row, row + kWidth, frame.begin() + y * kWidth)) << what << ", row " << y;
        }
    };
    showFrame(3);
    shows("the first picture");
    showFrame(4);
    shows("a newer picture");
    for (int n = 5; n < 9; ++n)
        showFrame(uint64_t(n));
    shows("the buffers cycle");

    view->destroyStageVideos();
    showFrame(9);
    view->showStageVideoPicture(7, reinterpret_cast<const uint8_t*>(frame.data()), kWidth, kHeight, kWidth * 4);
}

// A stage video's zoom and pan reach its plane at layout, and the compositor fills the viewport
// with the part of the picture they choose: zoom 2 with pan -1 or 1 shows a half's outer side.
TEST_F(ViewTest, AStageVideosZoomAndPanChooseThePartOfThePictureDrawnUnderTheStage)
{
    class ZoomedVideos final : public coreplayer::StageVideoServices
    {
    public:
        class Video final : public coreplayer::StageVideo
        {
        public:
            explicit Video(View& view) : plane_(view.createVideoPlane()) {}
            void viewport(double& x, double& y, double& width, double& height) const override
            {
                x = 40, y = 20, width = 80, height = 40;
            }
            void zoomAndPan(double& zoomX, double& zoomY, double& panX, double& panY) const override
            {
                zoomX = zoom[0], zoomY = zoom[1], panX = pan[0], panY = pan[1];
            }
            bool enabled() const override { return true; }
            VideoPlane* plane() const override { return plane_.get(); }
            int32_t depth() const override { return 0; }
            void setLayerOrder(int32_t) override {}
            const display::SObject* displayObject() const override { return nullptr; }
            void dispose() override { plane_.reset(); }

            double zoom[2] = {1, 1};
            double pan[2] = {0, 0};

        private:
            std::unique_ptr<VideoPlane> plane_;
        };

        explicit ZoomedVideos(View& view) : view_(view) {}
        std::unique_ptr<coreplayer::StageVideo> createStageVideo(display::DisplayList&) override { return std::make_unique<Video>(view_); }
        void dispatchPendingEvents(display::DisplayList&) override {}
        void dispatchAvailability(display::DisplayList&, bool) override {}

    private:
        View& view_;
    } videos(*view);
    view->setStageVideoServices(&videos);
    client->planeSlots = 1;
    ASSERT_TRUE(view->ensureDisplay(false));
    ASSERT_TRUE(view->updateStageVideos());
    display::DisplayList& list = player->movieContent().mainList();
    list.layoutStage({0, 320 * 20, 0, 480 * 20}, {0, 320, 0, 480}, 0, display::DisplayList::ShowAll);
    auto* video = static_cast<ZoomedVideos::Video*>(view->stageVideoAt(0));

    // An 8 x 4 picture of four quadrants, and two pixels on the right edge of the left half.
    constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF, kGrey = 0xFF808080;
    constexpr int32_t kWidth = 8, kHeight = 4;
    std::vector<uint32_t> picture(size_t(kWidth * kHeight));
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            picture[size_t(y * kWidth + x)] = y < 2 ? (x < 4 ? kRed : kGreen) : (x < 4 ? kBlue : kWhite);
    picture[size_t(0 * kWidth + 3)] = picture[size_t(3 * kWidth + 3)] = kGrey;
    view->showStageVideoPicture(0, reinterpret_cast<const uint8_t*>(picture.data()), kWidth, kHeight, kWidth * 4);

    struct Case
    {
        double zoom[2], pan[2];
        VideoPlane::Rect source;
        // At the viewport's corners: top left, top right, bottom left, bottom right.
        uint32_t corners[4];
    };
    const Case cases[] = {
        {{1, 1}, {0, 0}, {0, 8, 0, 4}, {kRed, kGreen, kBlue, kWhite}},
        {{2, 2}, {1, 1}, {4, 8, 2, 4}, {kWhite, kWhite, kWhite, kWhite}},
        {{2, 2}, {1, -1}, {4, 8, 0, 2}, {kGreen, kGreen, kGreen, kGreen}},
        {{2, 1}, {-1, 0}, {0, 4, 0, 4}, {kRed, kGrey, kBlue, kGrey}},
        // Zoom above 8 counts as 8: a pixel column of the left half, from top to bottom.
        {{16, 1}, {-1, 0}, {0, 1, 0, 4}, {kRed, kRed, kBlue, kBlue}},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.zoom[0]) + "x" + std::to_string(c.zoom[1]) + " pan " + std::to_string(c.pan[0]) + "," +
                                 std::to_string(c.pan[1]);
        std::copy_n(c.zoom, 2, video->zoom);
        std::copy_n(c.pan, 2, video->pan);
        view->markStageVideosDirty(false);
        view->layoutStageVideos();
        const VideoPlane& plane = *video->plane();
        EXPECT_EQ(plane.sourceRect(), c.source) << what;
        EXPECT_EQ(plane.destRect(), (VideoPlane::Rect {40, 120, 20, 60})) << what;

        // A clear stage over the plane: the frame is what the video shows.
        render::BitmapSurface frame(render::FormatAlpha32, 320, 480);
        frame.fill(0);
        StageComposition().composeOverVideos(*view, frame);
        const auto at = [&](int32_t x, int32_t y) {
            uint32_t pixel;
            std::memcpy(&pixel, frame.rowAddress(y) + 4 * x, 4);
            return pixel;
        };
        EXPECT_EQ(at(40, 20), c.corners[0]) << what;
        EXPECT_EQ(at(119, 20), c.corners[1]) << what;
        EXPECT_EQ(at(40, 59), c.corners[2]) << what;
        EXPECT_EQ(at(119, 59), c.corners[3]) << what;
        EXPECT_EQ(at(39, 20), 0xFF000000u) << what << ": nothing outside the viewport";
        EXPECT_EQ(at(120, 59), 0xFF000000u) << what;
    }
}

// The host's side of the gpu kind: the shader translator, and what it hears of the renderer.
class TestGPUServices final : public GPUDisplayServices
{
public:
    render::ShaderCompilerBase& shaderCompiler() override { return compiler; }
    void rendererMade(render::GLRenderer& renderer) override { log.push_back(&renderer == current ? "made again" : "made"), current = &renderer; }
    void rendererGoing(render::GLRenderer& renderer) override { log.push_back(&renderer == current ? "going" : "another going"), current = nullptr; }

    stage3d::ShaderTranslator compiler;
    std::vector<std::string> log;
    render::GLRenderer* current = nullptr;
};

// The iOS client's display context over the stage view's layer, in the descriptor's cpu, direct
// and gpu render modes, driven by the player's render of its windows: the first render creates it
// (the gpu kind with the host's renderer as the list's) and the next one presents the stage; later
// a dirty rectangle alone is drawn again and shown, the rest keeping the last frame. When the View
// tears the context down the stage view lets go of it and the list of the renderer. A GL screen whose
// layer changed under the View's size is resized. Render surfaces
// come from the context while there is one, else with flag 0x100 from the client.
TEST_F(ViewTest, TheIOSClientsDisplayContextPresentsTheStagesDirtyRectanglesOnTheLayer)
{
    for (const char* mode : {"cpu", "direct", "gpu"}) {
        SCOPED_TRACE(mode);
        const bool gpu = std::string(mode) == "gpu";
        useInfo(std::string("{'CFBundleIdentifier': 'org.example.Game', 'renderMode': '") + mode + "'}");
        // Made before the player: the list keeps fills of its rasterizer, and textures of the renderer.
        SoftwareStage software(1, 1);
        TestGPUServices services;
        CTPlayer shown(async, nullptr, &globals);
        ASSERT_NE(shown.glContext(), nullptr) << "Mesa gives every OpenGL ES version";
        EXPECT_EQ(shown.renderingApi, std::string(mode) == "cpu" ? 1 : gpu ? 3 : 4);
        shown.movieStarted = true;
        shown.softwareStage = &software;
        shown.gpuDisplayServices = &services;
        display::DisplayList& list = shown.movieContent().mainList();
        CTStageView stage({0, 0, 32, 24}, nullptr);
        stage.setContentSize(32, 24);
        const int32_t scale = int32_t(CTUtilities::scale());
        const int32_t width = 32 * scale, height = 24 * scale;
        shown.movieContent().setView(width, height);
        list.backgroundColor = 0xFF0000; // the movie's RGB
        shown.createViewAndWindow(stage);
        View& shownView = *shown.view();

        shown.movieContent().renderViews();
        ASSERT_NE(shownView.displayContext(), nullptr);
        EXPECT_EQ(stage.displayContext(), shownView.displayContext());
        EXPECT_EQ(shownView.displayContext()->hasGPURenderer(), gpu);
        EXPECT_EQ(list.gpuRenderer != nullptr, gpu);
        EXPECT_EQ(services.log, gpu ? std::vector<std::string> {"made"} : std::vector<std::string> {});
        EXPECT_EQ(stage.layer().presentCount, 0) << "the first render only creates the display";
        // Surfaces come from the context: a GL texture on the gpu kind, else only a plain one.
        EXPECT_EQ(shownView.createRenderSurface(8, 8, 2, 0) != nullptr, gpu);
        EXPECT_NE(shownView.createRenderSurface(8, 8, 2, 0x100), nullptr);
        shown.movieContent().renderViews();
        ASSERT_EQ(stage.layer().contentsWidth, width);
        ASSERT_EQ(stage.layer().contentsHeight, height);
        const auto pixel = [&](int32_t x, int32_t y) {
            const uint8_t* p = stage.layer().contents.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
            return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        };
        EXPECT_EQ(pixel(0, 0), 0xFF0000u);
        EXPECT_EQ(pixel(width - 1, height - 1), 0xFF0000u);

        const int64_t presents = stage.layer().presentCount;
        list.backgroundColor = 0x0000FF;
        const int32_t p = list.pixelScale();
        list.invalidateRect({4 * p, 12 * p, 2 * p, 10 * p});
        shown.movieContent().renderViews();
        EXPECT_EQ(stage.layer().presentCount, presents + 1);
        EXPECT_EQ(pixel(4, 2), 0x0000FFu);
        EXPECT_EQ(pixel(11, 9), 0x0000FFu);
        // The dirty rectangle is grown by two pixels for antialiased edges.
        EXPECT_EQ(pixel(14, 9), 0xFF0000u) << "outside the dirty rectangle";
        EXPECT_EQ(pixel(4, 12), 0xFF0000u);
        EXPECT_EQ(pixel(width - 1, height - 1), 0xFF0000u);

        if (std::string(mode) != "cpu") {
            // The layer's pixels change while the View keeps its size: the GL screen takes its
            // storage again at the View's size at the next drawing.
            stage.layer().contentsScale = 2;
            list.invalidateRect({0, 2 * p, 0, 2 * p});
            shown.movieContent().renderViews();
            EXPECT_EQ(stage.layer().contentsScale, 1);
            EXPECT_EQ(stage.layer().contentsWidth, width);
            EXPECT_EQ(pixel(0, 0), 0x0000FFu);
            EXPECT_EQ(pixel(width - 1, height - 1), 0x0000FFu) << "the new backing shows whole, not only the pass's rectangle";
        }

        shownView.destroyDisplay();
        EXPECT_EQ(stage.displayContext(), nullptr) << "the stage view does not keep a context that has gone";
        EXPECT_EQ(list.gpuRenderer, nullptr);
        EXPECT_EQ(services.log, gpu ? (std::vector<std::string> {"made", "going"}) : std::vector<std::string> {});
        // Without a context the client makes plain surfaces, and only those.
        EXPECT_EQ(shownView.createRenderSurface(8, 8, 2, 0), nullptr);
        EXPECT_NE(shownView.createRenderSurface(8, 8, 2, 0x100), nullptr);
        shown.softwareStage = nullptr;
    }
}

// The direct OpenGL ES screen tears its GL objects down when it is built and when it goes: each
// time the View's first Stage3D context goes with them, as lost, to be requested again.
TEST_F(ViewTest, TheGLScreensTeardownDisposesTheFirstStage3DContextAsLost)
{
    useInfo("{'CFBundleIdentifier': 'org.example.Game', 'renderMode': 'direct'}");
    SoftwareStage software(1, 1);
    CTPlayer shown(async, nullptr, &globals);
    ASSERT_NE(shown.glContext(), nullptr);
    shown.movieStarted = true;
    shown.softwareStage = &software;
    CTStageView stage({0, 0, 32, 24}, nullptr);
    shown.createViewAndWindow(stage);
    Stage3DSlot slot;
    shown.view()->setStage3D(0, &slot);
    {
        StageDisplayContext screen(shown.renderingApi, CTPlayerConfiguration::pixelFormat(), *shown.glContext(), stage, software,
                                   shown.movieContent().mainList(), 32, 24, nullptr, *shown.view());
        ASSERT_TRUE(screen.create());
        EXPECT_EQ(slot.disposals, std::vector<bool> {true});
        slot.context = true;
        EXPECT_TRUE(screen.resize(40, 24, 40, 24));
        EXPECT_EQ(slot.disposals.size(), 1u) << "a new size keeps the GL objects";
    }
    EXPECT_EQ(slot.disposals, (std::vector<bool> {true, true}));
    shown.view()->setStage3D(0, nullptr);
    shown.softwareStage = nullptr;
}

// Without the stage the host hands over, the View has no display state and the player's render of
// its windows leaves the list to the target it draws into.
TEST_F(ViewTest, WithoutTheHostsStageTheListDrawsIntoItsOwnTarget)
{
    SoftwareStage software(1, 1);
    CTPlayer shown(async, nullptr, &globals);
    shown.movieStarted = true;
    display::DisplayList& list = shown.movieContent().mainList();
    CTStageView stage({0, 0, 32, 24}, nullptr);
    stage.setContentSize(32, 24);
    shown.movieContent().setView(32, 24);
    list.backgroundColor = 0xFF00FF00;
    shown.createViewAndWindow(stage);
    software.resize(32, 24);
    software.attach(list);
    shown.movieContent().renderViews();
    EXPECT_EQ(shown.view()->displayContext(), nullptr);
    EXPECT_EQ(stage.layer().presentCount, 0);
    EXPECT_EQ(software.surface().pixel(5, 5) & 0xFFFFFF, 0x00FF00u);
}

} // namespace
} // namespace platform
