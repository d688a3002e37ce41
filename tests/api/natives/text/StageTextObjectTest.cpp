#include "tests/api/natives/system/StageNativesFixture.h"

#include "PlayerApiFixtureBlock.h"

#include "api/natives/stage/StageObject.h"
#include "api/natives/system/PlatformFactory.h"
#include "api/natives/text/StageTextClass.h"
#include "api/natives/text/StageTextObject.h"
#include "display/DisplayList.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/script/PlayerToplevel.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/MethodClosure.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

constexpr int32_t kBack = 0x1000016;
constexpr int32_t kMenu = 0x1000012;
constexpr int32_t kEnter = 13;

// A native text input object whose stage setter writes itself down.
class LoggingStageText final : public StageTextObject {
public:
    LoggingStageText(vm::VTable* vtable, std::vector<std::string>* log) : StageTextObject(vtable, nullptr), log_(log) {}
    void setStage(vm::VMObject* stage) override
    {
        if (log_)
            log_->push_back(stage ? "stage set" : "stage none");
    }

private:
    std::vector<std::string>* log_;
};

struct Host final : PlatformStageText {
    Host(std::vector<std::string>& log, StageTextCallback& callback) : PlatformStageText(callback), log(log) {}
    ~Host() override { log.push_back("host destroyed"); }
    std::vector<std::string>& log;
};

struct Link final : StageTextImplLink {
    explicit Link(std::vector<std::string>& log) : log(log) {}
    void forgetStageText() override { log.push_back("implementation forgets"); }
    std::vector<std::string>& log;
};

class StageTextObjectTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        SystemNativesTest::SetUp();
        enterMovieCode();
    }

    // Made with an event dispatcher's instance layout, as the class's own would be.
    LoggingStageText* make()
    {
        auto* model = static_cast<vm::VMObject*>(vm::atomPointer(construct(Block::ClassId::EventDispatcher, {})));
        vm::VTable* vtable = model->vtable();
        void* memory = vm::VMObject::allocate(vtable->core()->collector(), sizeof(LoggingStageText), vtable->traits());
        return ::new (memory) LoggingStageText(vtable, &log);
    }

    std::vector<std::string> log;
};

TEST_F(StageTextObjectTest, OnlyThePrimordialPlayerMakesOne)
{
    EXPECT_EQ(errorOf([&] { StageTextObject::checkCreation(toplevel); }), "");
    player::testing::TestPlayer root(manager, collector);
    player->rootPlayer = &root;
    const std::string refused = errorOf([&] { StageTextObject::checkCreation(toplevel); });
    player->rootPlayer = player.get();
    EXPECT_NE(refused.find("3731"), std::string::npos) << refused;
}

TEST_F(StageTextObjectTest, TheViewportReadsZeroUntilAllFourEdgesAreSet)
{
    LoggingStageText* object = make();
    EXPECT_EQ(object->viewport(), (std::array<double, 4> {0, 0, 0, 0}));
    EXPECT_EQ(object->host(), nullptr);
    EXPECT_FALSE(object->multiline());
    object->setViewport(10, 20, StageTextObject::kUnsetEdge, 40);
    EXPECT_EQ(object->viewport(), (std::array<double, 4> {0, 0, 0, 0}));
    object->setViewport(10, 20, 30, 40);
    EXPECT_EQ(object->viewport(), (std::array<double, 4> {10, 20, 30, 40}));
}

TEST_F(StageTextObjectTest, TeardownLeavesTheStageBeforeTheHostGoes)
{
    LoggingStageText* fresh = make();
    fresh->teardown();
    EXPECT_EQ(log, std::vector<std::string> {}) << "init never ran: no host, no implementation";

    LoggingStageText* object = make();
    Link link(log);
    object->attach(fresh, &link, std::make_unique<Host>(log, *object), true);
    object->setViewport(1, 2, 3, 4);
    object->teardown();
    const std::vector<std::string> expected {"stage none", "host destroyed", "implementation forgets"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(object->implementation(), nullptr);
    EXPECT_EQ(object->viewport(), (std::array<double, 4> {0, 0, 0, 0}));
    EXPECT_FALSE(object->multiline());
}

class StageTextScriptTest : public StageNativesTest {
protected:
    void SetUp() override
    {
        SystemNativesTest::SetUp();
        startOnStage(23, nullptr);
    }

    vm::Atom stageText(std::initializer_list<vm::Atom> arguments = {}) { return construct(Block::ClassId::StageText, arguments); }
    bool prevented(vm::Atom event) { return invoke(event, "isDefaultPrevented") == vm::kTrueAtom; }
    // A private method of the object's class, by its local name.
    vm::Atom callPrivate(vm::Atom object, const char* name, std::vector<vm::Atom> arguments)
    {
        auto* receiver = static_cast<vm::VMObject*>(vm::atomPointer(object));
        const auto binding = receiver->traits()->getBindings()->findByName(core->internStringLatin1(name));
        vm::MethodEnv* method = receiver->vtable()->methodAt(vm::TraitsBindings::idOf(binding));
        vm::VMObject* closure = vm::MethodClosure::create(toplevel, method, object);
        arguments.insert(arguments.begin(), object);
        return toplevel->callValue(closure->toAtom(), int32_t(arguments.size()) - 1, arguments.data());
    }
};

TEST_F(StageTextScriptTest, TheSpriteHandsBackMenuAndSearchKeysToTheStageAndKeepsTheFocus)
{
    const vm::Atom input = stageText();
    set(input, "stage", stage->toAtom());
    ASSERT_EQ(textOf(get(stage->toAtom(), "numChildren")), "1");
    const vm::Atom sprite = invoke(stage->toAtom(), "getChildAt", {core->intToAtom(0)});
    EXPECT_EQ(get(input, "stage"), stage->toAtom());

    bool stagePrevents = false;
    std::vector<std::string> heard;
    for (const char* type : {"keyDown", "keyUp"}) {
        listen(stage->toAtom(), type, 0, [&](vm::Atom event) {
            heard.push_back("stage " + textOf(get(event, "type")));
            if (stagePrevents)
                invoke(event, "preventDefault");
        });
        listen(sprite, type, 0, [&](vm::Atom event) { heard.push_back("sprite " + textOf(get(event, "type"))); });
    }

    const struct {
        const char* type;
        int32_t keyCode;
        bool stagePrevents;
        std::vector<std::string> heard;
        bool prevented;
    } presses[] = {
        {"keyDown", kBack, true, {"stage keyDown"}, true},
        {"keyDown", kBack, false, {"stage keyDown"}, false},
        {"keyUp", kBack, true, {"stage keyUp"}, false},
        {"keyDown", kMenu, true, {"stage keyDown"}, true},
        // The sprite stands for a native view: other keys end their chain there.
        {"keyDown", kEnter, true, {"sprite keyDown"}, false},
        {"keyUp", kEnter, false, {"sprite keyUp"}, false},
    };
    for (const auto& press : presses) {
        heard.clear();
        stagePrevents = press.stagePrevents;
        const vm::Atom event = keyEvent(press.type, press.keyCode);
        invoke(sprite, "dispatchEvent", {event});
        EXPECT_EQ(heard, press.heard) << press.type << " " << press.keyCode;
        EXPECT_EQ(prevented(event), press.prevented) << press.type << " " << press.keyCode;
    }

    const vm::Atom tab = construct(Block::ClassId::FocusEvent, {text("keyFocusChange")->toAtom(), vm::kTrueAtom, vm::kTrueAtom});
    invoke(sprite, "dispatchEvent", {tab});
    EXPECT_TRUE(prevented(tab)) << "the keyboard never moves the focus away";

    set(input, "stage", vm::kNullObjectAtom);
    EXPECT_EQ(textOf(get(stage->toAtom(), "numChildren")), "0");
    heard.clear();
    const vm::Atom offStage = keyEvent("keyDown", kBack);
    invoke(sprite, "dispatchEvent", {offStage});
    EXPECT_EQ(heard, std::vector<std::string> {});
    EXPECT_TRUE(prevented(offStage)) << "without a stage the key is stopped and its default prevented";
}

TEST_F(StageTextScriptTest, TheSpritesFocusAndKeyboardEventsReachTheStageTextWithoutBubbling)
{
    const vm::Atom input = stageText();
    set(input, "stage", stage->toAtom());
    const vm::Atom sprite = invoke(stage->toAtom(), "getChildAt", {core->intToAtom(0)});
    std::vector<std::string> heard;
    bool cancelActivation = false;
    for (const char* type : {"focusOut", "softKeyboardActivating", "softKeyboardActivate", "softKeyboardDeactivate"})
        listen(input, type, 0, [&](vm::Atom event) {
            std::string line = textOf(get(event, "type")) + (get(event, "bubbles") == vm::kTrueAtom ? " bubbling" : "");
            if (textOf(get(event, "type")).rfind("softKeyboard", 0) == 0)
                line += " " + textOf(get(event, "triggerType"));
            heard.push_back(line);
            if (cancelActivation && get(event, "cancelable") == vm::kTrueAtom)
                invoke(event, "preventDefault");
        });
    listen(sprite, "focusOut", -1, [&](vm::Atom) { heard.push_back("sprite's own listener"); });

    invoke(sprite, "dispatchEvent", {construct(Block::ClassId::FocusEvent, {text("focusOut")->toAtom()})});
    auto keyboard = [&](const char* type, const char* trigger) {
        const vm::Atom event = construct(Block::ClassId::SoftKeyboardEvent,
                                         {text(type)->toAtom(), vm::kTrueAtom, vm::kTrueAtom, vm::kNullObjectAtom, text(trigger)->toAtom()});
        invoke(sprite, "dispatchEvent", {event});
        return prevented(event);
    };
    EXPECT_FALSE(keyboard("softKeyboardActivating", "userTriggered"));
    cancelActivation = true;
    EXPECT_TRUE(keyboard("softKeyboardActivating", "userTriggered")) << "a cancelled copy cancels the sprite's event";
    keyboard("softKeyboardActivate", "userTriggered");
    keyboard("softKeyboardDeactivate", "userTriggered");
    const std::vector<std::string> expected {"focusOut",
                                             "softKeyboardActivating contentTriggered",
                                             "softKeyboardActivating contentTriggered",
                                             "softKeyboardActivate contentTriggered",
                                             "softKeyboardDeactivate userTriggered"};
    EXPECT_EQ(heard, expected);
}

// A platform whose control has a deactivate event to come, and which writes down what reaches it.
struct PendingKeyboardHost final : PlatformStageText {
    PendingKeyboardHost(StageTextCallback& callback, std::vector<std::string>& log) : PlatformStageText(callback), log(log) {}
    bool willDispatchSoftKeyboardDeactivate() override { return true; }
    void setDisableInteraction(bool disable) override { log.push_back(disable ? "disabled" : "enabled"); }
    void setViewPort(vm::VMObject* stage, const display::SRECT& r) override
    {
        log.push_back("viewport " + std::to_string(r.xmin) + " " + std::to_string(r.xmax) + " " + std::to_string(r.ymin) + " " + std::to_string(r.ymax));
        PlatformStageText::setViewPort(stage, r);
    }
    std::vector<std::string>& log;
};

struct PendingKeyboardFactory final : PlatformFactory {
    std::unique_ptr<PlatformStageText> makeStageText(StageTextCallback& callback, bool, int32_t) override
    {
        return std::make_unique<PendingKeyboardHost>(callback, log);
    }
    std::vector<std::string> log;
};

TEST_F(StageTextScriptTest, TheControlsReportsBecomeEventsAndMoveTheStagesKeyboardArea)
{
    PendingKeyboardFactory factory;
    player->platformFactory = &factory;
    const vm::Atom input = stageText();
    auto* object = static_cast<StageTextObject*>(vm::atomPointer(input));
    set(input, "stage", stage->toAtom());
    std::vector<std::string> heard;
    for (const char* type : {"softKeyboardActivate", "keyDown", "keyUp", "complete"})
        listen(input, type, 0, [&](vm::Atom event) {
            std::string line = textOf(get(event, "type"));
            if (line.rfind("key", 0) == 0)
                line += " " + textOf(get(event, "charCode")) + (get(event, "cancelable") == vm::kTrueAtom ? " cancelable" : "");
            heard.push_back(line);
        });
    auto keyboardArea = [&] {
        const vm::Atom r = stage->get_softKeyboardRect()->toAtom();
        return textOf(get(r, "x")) + " " + textOf(get(r, "y")) + " " + textOf(get(r, "width")) + " " + textOf(get(r, "height"));
    };

    object->host()->callback.onSoftKeyboardActivate(display::SRECT {0, 640, 704, 1136});
    EXPECT_EQ(keyboardArea(), "0 704 640 432");
    EXPECT_FALSE(object->host()->callback.onKeyEvent(13, 13, 0, true));
    object->host()->callback.onKeyEvent(13, 13, 0, false);
    set(input, "viewPort", construct(Block::ClassId::Rectangle, {core->doubleToAtom(10.7), core->intToAtom(20), core->intToAtom(100), core->intToAtom(30)}));
    EXPECT_EQ(heard, (std::vector<std::string> {"softKeyboardActivate", "keyDown 13 cancelable", "keyUp 13", "complete"}));

    const vm::Atom sprite = invoke(stage->toAtom(), "getChildAt", {core->intToAtom(0)});
    static_cast<StageTextImplObject*>(vm::atomPointer(sprite))->onNativeDisplayStateChangeForStage();
    set(input, "stage", vm::kNullObjectAtom);
    EXPECT_EQ(keyboardArea(), "0 0 0 0") << "the control leaving the stage takes the keyboard's area";
    EXPECT_EQ(factory.log, (std::vector<std::string> {"viewport 10 110 20 50", "enabled"}));
    player->platformFactory = nullptr;
}

TEST_F(StageTextScriptTest, EveryNewStageLayoutGivesAShownControlItsViewportAgainAndSaysComplete)
{
    PendingKeyboardFactory factory;
    player->platformFactory = &factory;
    const vm::Atom shown = stageText();
    const vm::Atom unset = stageText();
    const vm::Atom offStage = stageText();
    const vm::Atom area = construct(Block::ClassId::Rectangle, {core->doubleToAtom(10.5), core->intToAtom(20), core->intToAtom(100), core->intToAtom(30)});
    set(shown, "viewPort", area);
    set(offStage, "viewPort", area);
    set(shown, "stage", stage->toAtom());
    set(unset, "stage", stage->toAtom());
    std::vector<std::string> heard;
    for (const auto& [input, name] : {std::pair {shown, "shown"}, std::pair {unset, "unset"}, std::pair {offStage, "off stage"}})
        listen(input, "complete", 0, [&heard, name](vm::Atom) { heard.push_back(name); });
    factory.log.clear();

    display::DisplayList& list = player->movieContent().mainList();
    list.layoutStage({0, 4000, 0, 3000}, {0, 400, 0, 300}, 0, display::DisplayList::ShowAll);
    list.layoutStage({0, 4000, 0, 3000}, {0, 800, 0, 600}, 0, display::DisplayList::ShowAll);
    list.layoutStage({0, 4000, 0, 3000}, {0, 800, 0, 600}, 0, display::DisplayList::ShowAll);
    const std::vector<std::string> expected {"viewport 10 110 20 50", "viewport 0 0 0 0", "viewport 10 110 20 50", "viewport 0 0 0 0"};
    EXPECT_EQ(factory.log, expected) << "an unchanged layout tells nobody; an unset viewport goes as all zero";
    EXPECT_EQ(heard, (std::vector<std::string> {"shown", "unset", "shown", "unset"}));

    // A listener that takes its StageText off the stage leaves the others still told.
    heard.clear();
    listen(shown, "complete", 1, [&](vm::Atom) { set(shown, "stage", vm::kNullObjectAtom); });
    list.layoutStage({0, 4000, 0, 3000}, {0, 400, 0, 300}, 0, display::DisplayList::ShowAll);
    EXPECT_EQ(heard, (std::vector<std::string> {"shown", "unset"}));
    player->platformFactory = nullptr;
}

TEST_F(StageTextScriptTest, PropertiesKeepTheirWordsAndADisposedObjectRefusesThem)
{
    const vm::Atom single = stageText();
    EXPECT_EQ(get(single, "multiline"), vm::kFalseAtom);
    const vm::Atom options = construct(Block::ClassId::StageTextInitOptions, {vm::kTrueAtom});
    EXPECT_EQ(get(stageText({options}), "multiline"), vm::kTrueAtom);

    EXPECT_EQ(textOf(get(single, "fontSize")), "12");
    EXPECT_EQ(textOf(get(single, "locale")), "en");
    EXPECT_EQ(get(single, "editable"), vm::kTrueAtom);
    EXPECT_EQ(textOf(get(single, "textAlign")), "start");
    set(single, "color", core->uintToAtom(0x80123456u));
    EXPECT_EQ(textOf(get(single, "color")), std::to_string(0x123456));

    const struct {
        const char* property;
        const char* word;
        const char* error;
    } words[] = {{"fontWeight", "bold", ""},        {"fontWeight", "BOLD", "ArgumentError: Error #2008"},
                 {"softKeyboardType", "email", ""}, {"returnKeyLabel", "next", ""},
                 {"autoCapitalize", "all", ""},     {"textAlign", "Left", "ArgumentError: Error #2008"}};
    for (const auto& row : words) {
        EXPECT_EQ(errorOf([&] { set(single, row.property, text(row.word)->toAtom()); }).substr(0, std::string(row.error).size()), row.error)
            << row.property << " " << row.word;
        if (!*row.error) {
            EXPECT_EQ(textOf(get(single, row.property)), row.word);
        }
    }
    EXPECT_NE(errorOf([&] { set(single, "fontPosture", vm::kNullObjectAtom); }).find("2008"), std::string::npos);

    EXPECT_TRUE(vm::atomIsNull(get(single, "restrict")));
    set(single, "restrict", text("")->toAtom());
    EXPECT_EQ(textOf(get(single, "restrict")), "") << "the empty restrict is set, not cleared";

    int32_t completes = 0;
    listen(single, "complete", 0, [&](vm::Atom) { ++completes; });
    EXPECT_EQ(textOf(get(get(single, "viewPort"), "width")), "0");
    const vm::Atom area = construct(Block::ClassId::Rectangle, {core->intToAtom(10), core->intToAtom(20), core->intToAtom(100), core->intToAtom(30)});
    set(single, "viewPort", area);
    set(single, "viewPort", area);
    EXPECT_EQ(completes, 1) << "an unchanged viewport is no change";
    EXPECT_EQ(textOf(get(get(single, "viewPort"), "right")), "110");
    // Off every stage the contents scale is 1: only the viewport's own size is drawn into.
    const vm::Atom fits = construct(Block::ClassId::BitmapData, {core->intToAtom(100), core->intToAtom(30)});
    EXPECT_EQ(errorOf([&] { invoke(single, "drawViewPortToBitmapData", {fits}); }), "");
    const vm::Atom doubled = construct(Block::ClassId::BitmapData, {core->intToAtom(200), core->intToAtom(60)});
    EXPECT_NE(errorOf([&] { invoke(single, "drawViewPortToBitmapData", {doubled}); }).find("2004"), std::string::npos);
    const vm::Atom tooFar = construct(Block::ClassId::Rectangle, {core->intToAtom(8000), core->intToAtom(0), core->intToAtom(500), core->intToAtom(1)});
    EXPECT_NE(errorOf([&] { set(single, "viewPort", tooFar); }).find("2006"), std::string::npos);
    const vm::Atom unbounded = construct(Block::ClassId::Rectangle, {core->intToAtom(0), core->intToAtom(0), core->doubleToAtom(INFINITY), core->intToAtom(1)});
    EXPECT_NE(errorOf([&] { set(single, "viewPort", unbounded); }).find("2004"), std::string::npos);

    invoke(single, "dispose");
    for (const char* property : {"text", "fontSize", "editable"})
        EXPECT_NE(errorOf([&] { get(single, property); }).find("3694"), std::string::npos) << property;
    EXPECT_NE(errorOf([&] { invoke(single, "dispose"); }).find("3694"), std::string::npos);
    EXPECT_NE(errorOf([&] { set(single, "viewPort", vm::kNullObjectAtom); }).find("3694"), std::string::npos)
        << "the disposed check comes before the argument's";
    EXPECT_EQ(get(single, "multiline"), vm::kFalseAtom);
}

class StageTextVisibilityTest : public StageNativesTest, public ::testing::WithParamInterface<std::pair<uint8_t, bool>> {
protected:
    void SetUp() override
    {
        SystemNativesTest::SetUp();
        startOnStage(GetParam().first, nullptr);
    }
};

TEST_P(StageTextVisibilityTest, ANewInputIsVisibleFromVersionFourteen)
{
    const vm::Atom input = construct(Block::ClassId::StageText, {});
    EXPECT_EQ(get(input, "visible"), GetParam().second ? vm::kTrueAtom : vm::kFalseAtom);
}

INSTANTIATE_TEST_SUITE_P(Versions, StageTextVisibilityTest, ::testing::Values(std::pair<uint8_t, bool> {13, false}, std::pair<uint8_t, bool> {14, true}));

TEST_F(StageTextScriptTest, EveryEnumerationConstantIsAWordItsPropertyTakes)
{
    const struct {
        uint32_t classId;
        const char* property;
        std::vector<std::pair<const char*, const char*>> constants;
    } enumerations[] = {
        {Block::ClassId::AutoCapitalize, "autoCapitalize", {{"NONE", "none"}, {"WORD", "word"}, {"SENTENCE", "sentence"}, {"ALL", "all"}}},
        {Block::ClassId::ReturnKeyLabel,
         "returnKeyLabel",
         {{"DEFAULT", "default"}, {"DONE", "done"}, {"GO", "go"}, {"NEXT", "next"}, {"SEARCH", "search"}}},
        {Block::ClassId::SoftKeyboardType,
         "softKeyboardType",
         {{"DEFAULT", "default"}, {"PUNCTUATION", "punctuation"}, {"URL", "url"}, {"NUMBER", "number"}, {"CONTACT", "contact"}, {"EMAIL", "email"}}},
    };
    const vm::Atom input = stageText();
    for (const auto& enumeration : enumerations) {
        for (const auto& [name, word] : enumeration.constants) {
            const vm::Atom value = readStatic(enumeration.classId, name);
            EXPECT_EQ(textOf(value), word) << name;
            EXPECT_EQ(errorOf([&] { set(input, enumeration.property, value); }), "") << enumeration.property << " " << name;
            EXPECT_EQ(textOf(get(input, enumeration.property)), word) << enumeration.property;
        }
    }
}

TEST_F(StageTextScriptTest, ADispatchersEventsReachTheStageTextAsCopiesSaveTheEditingKeys)
{
    constexpr int32_t kB = 66, kC = 67;
    const vm::Atom input = stageText();
    set(input, "stage", stage->toAtom());
    const vm::Atom sprite = invoke(stage->toAtom(), "getChildAt", {core->intToAtom(0)});
    const vm::Atom dispatcher = construct(Block::ClassId::EventDispatcher, {});
    EXPECT_NE(errorOf([&] { callPrivate(sprite, "addListenersForASImpl", {input, vm::kNullObjectAtom}); }).find("1009"), std::string::npos);
    callPrivate(sprite, "addListenersForASImpl", {input, dispatcher});

    std::vector<std::string> heard;
    bool stageTextPrevents = false;
    for (const char* type : {"focusIn", "focusOut", "change", "keyDown", "softKeyboardActivating"})
        listen(input, type, 0, [&](vm::Atom event) {
            std::string line = "copy " + textOf(get(event, "type"));
            if (get(event, "bubbles") == vm::kTrueAtom)
                line += " bubbling";
            if (textOf(get(event, "type")).rfind("focus", 0) == 0)
                line += " " + textOf(get(event, "direction")) + " " + textOf(get(event, "keyCode"));
            if (textOf(get(event, "type")) == "keyDown")
                line += " " + textOf(get(event, "keyCode")) + (get(event, "ctrlKey") == vm::kTrueAtom ? " ctrl" : "");
            heard.push_back(line);
            if (stageTextPrevents)
                invoke(event, "preventDefault");
        });
    for (const char* type : {"focusIn", "focusOut", "change", "keyDown", "softKeyboardActivating"})
        listen(dispatcher, type, -1, [&](vm::Atom event) { heard.push_back("dispatcher's own " + textOf(get(event, "type"))); });

    const vm::Atom focusIn = construct(Block::ClassId::FocusEvent, {text("focusIn")->toAtom(), vm::kTrueAtom, vm::kTrueAtom, vm::kNullObjectAtom,
                                                                     vm::kTrueAtom, core->intToAtom(9), text("top")->toAtom()});
    invoke(dispatcher, "dispatchEvent", {focusIn});
    invoke(dispatcher, "dispatchEvent", {construct(Block::ClassId::Event, {text("change")->toAtom(), vm::kTrueAtom})});
    auto ctrlKey = [&](int32_t keyCode) {
        const vm::Atom event = construct(Block::ClassId::KeyboardEvent, {text("keyDown")->toAtom(), vm::kTrueAtom, vm::kTrueAtom, core->intToAtom(0),
                                                                          core->intToAtom(keyCode), core->intToAtom(0), vm::kTrueAtom});
        invoke(dispatcher, "dispatchEvent", {event});
        return prevented(event);
    };
    EXPECT_FALSE(ctrlKey(kC));
    stageTextPrevents = true;
    EXPECT_TRUE(ctrlKey(kB)) << "a prevented copy prevents the dispatcher's key";
    const vm::Atom activating = construct(Block::ClassId::SoftKeyboardEvent, {text("softKeyboardActivating")->toAtom(), vm::kTrueAtom,
                                                                              vm::kTrueAtom, vm::kNullObjectAtom, text("userTriggered")->toAtom()});
    invoke(dispatcher, "dispatchEvent", {activating});
    EXPECT_TRUE(prevented(activating));
    const std::vector<std::string> expected {"copy focusIn none 9",      "copy change",
                                             "dispatcher's own keyDown", "copy keyDown 66 ctrl",
                                             "copy softKeyboardActivating"};
    EXPECT_EQ(heard, expected);

    // The sprite's own focus-out no longer reaches the StageText.
    heard.clear();
    invoke(sprite, "dispatchEvent", {construct(Block::ClassId::FocusEvent, {text("focusOut")->toAtom()})});
    EXPECT_EQ(heard, std::vector<std::string> {});
}

} // namespace
} // namespace api::testing
