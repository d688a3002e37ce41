#include "tests/api/natives/system/SystemNativesFixture.h"
#include "tests/display/DeepChain.h"
#include "tests/text/field/FieldFixtures.h"

#include "api/natives/display/ContainerNatives.h"
#include "api/natives/display/DisplayObject.h"
#include "api/natives/display/SimpleButtonObject.h"
#include "api/natives/text/TextFieldObject.h"

#include "PlayerApiFixtureBlock.h"

#include "display/DisplayList.h"
#include "display/Layer3DRecord.h"
#include "display/DisplayTree.h"
#include "display/GraphicsReadback.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/ScriptPlayer.h"
#include "display/ScriptThread.h"
#include "gc/GC.h"
#include "gc/GCRoot.h"
#include "gc/GCWeakRef.h"
#include "display/StreamSoundState.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/StageView.h"
#include "player/core/script/DisplayObjectKeeper.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

class ScriptMadeDisplayObjectsTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        SystemNativesTest::SetUp();
        enterMovieCode();
    }

    DisplayObject* build(uint32_t classId) { return static_cast<DisplayObject*>(vm::atomPointer(construct(classId, {}))); }
    void addChild(DisplayObject* parent, DisplayObject* child)
    {
        vm::Atom argv[2] = {parent->toAtom(), child->toAtom()};
        toplevel->callValue(toplevel->getPublicProperty(parent->toAtom(), text("addChild")), 1, argv);
    }
    int32_t numChildren(DisplayObject* parent)
    {
        return int32_t(core->atomToNumber(toplevel->getPublicProperty(parent->toAtom(), text("numChildren"))));
    }
    vm::Atom get(vm::Atom object, const char* name) { return toplevel->getPublicProperty(object, text(name)); }
    void set(vm::Atom object, const char* name, vm::Atom value) { toplevel->setPublicProperty(object, text(name), value); }
    double numberOf(vm::Atom object, const char* name) { return core->atomToNumber(get(object, name)); }
    // A collection that sees only the roots, not this thread's stack.
    void collectWithoutStack() { collector->collect(false); }
};

TEST_F(ScriptMadeDisplayObjectsTest, ConstructorsMakeDetachedNodesOfTheirKind)
{
    DisplayObject* sprite = build(Block::ClassId::Sprite);
    DisplayObject* clip = build(Block::ClassId::MovieClip);
    DisplayObject* shape = build(Block::ClassId::Shape);
    for (DisplayObject* object : {sprite, clip, shape}) {
        ASSERT_NE(object->node(), nullptr);
        EXPECT_EQ(DisplayObject::of(object->node()), object);
        EXPECT_TRUE(object->node()->flags & display::SObject::CreatedByScript);
        EXPECT_EQ(object->node()->parent, nullptr);
        EXPECT_TRUE(core->displayObjects().isBound(object->node()));
    }
    EXPECT_EQ(sprite->node()->kind, display::SCharacter::Sprite);
    EXPECT_EQ(shape->node()->kind, display::SCharacter::Shape);
    // Only a movie clip plays its timeline.
    ASSERT_NE(sprite->node()->timeline, nullptr);
    EXPECT_FALSE(sprite->node()->timeline->playing());
    EXPECT_TRUE(clip->node()->timeline->playing());
    // Every object of one movie shares its placeholder characters.
    EXPECT_EQ(build(Block::ClassId::Sprite)->node()->character, sprite->node()->character);

    addChild(sprite, shape);
    EXPECT_EQ(numChildren(sprite), 1);
    EXPECT_EQ(shape->node()->parent, sprite->node());
}

TEST_F(ScriptMadeDisplayObjectsTest, WithoutRunningMovieCodeNoNodeIsMade)
{
    leaveMovieCode();
    EXPECT_EQ(build(Block::ClassId::Sprite)->node(), nullptr);
    EXPECT_EQ(build(Block::ClassId::Shape)->node(), nullptr);
    enterMovieCode();
}

struct Held {
    gc::GCWeakRef* parent = nullptr;
    gc::GCWeakRef* child = nullptr;
    DisplayObject* strong = nullptr;
};

TEST_F(ScriptMadeDisplayObjectsTest, TheDisplayListKeepsItsObjectsAlive)
{
    Held held;
    gc::GCRoot root(collector, &held, sizeof held);
    display::SObject* listRoot = player->movieContent().mainList().root();
    ASSERT_NE(listRoot, nullptr);
    [&]() __attribute__((noinline)) {
        DisplayObject* top = build(Block::ClassId::Sprite);
        top->bindNode(listRoot);
        DisplayObject* child = build(Block::ClassId::Shape);
        addChild(top, child);
        held.parent = collector->weakRefFor(top);
        held.child = collector->weakRefFor(child);
    }();
    collectWithoutStack();
    ASSERT_NE(held.child->target(), nullptr);
    auto* child = static_cast<DisplayObject*>(held.child->target());
    EXPECT_EQ(child->node()->parent, listRoot);
    EXPECT_EQ(DisplayObject::of(listRoot), held.parent->target());
}

TEST_F(ScriptMadeDisplayObjectsTest, ATreeOffTheListsLivesWhileOneOfItsObjectsIsHeld)
{
    Held held;
    gc::GCRoot root(collector, &held, sizeof held);
    [&]() __attribute__((noinline)) {
        DisplayObject* parent = build(Block::ClassId::Sprite);
        DisplayObject* child = build(Block::ClassId::Sprite);
        addChild(parent, child);
        addChild(child, build(Block::ClassId::Shape));
        held.parent = collector->weakRefFor(parent);
        held.child = collector->weakRefFor(child);
        // Holding the middle object keeps the whole tree, its parent included.
        held.strong = child;
    }();
    collectWithoutStack();
    ASSERT_NE(held.parent->target(), nullptr);
    ASSERT_NE(held.child->target(), nullptr);
    EXPECT_EQ(numChildren(held.strong), 1);
    EXPECT_EQ(numChildren(static_cast<DisplayObject*>(held.parent->target())), 1);

    // Once nothing holds it, the tree goes with its nodes (the sanitizers see a leak otherwise).
    held.strong = nullptr;
    collectWithoutStack();
    EXPECT_EQ(held.parent->target(), nullptr);
    EXPECT_EQ(held.child->target(), nullptr);
}

TEST_F(ScriptMadeDisplayObjectsTest, ATreeNoObjectHoldsGoesOnceItsLastWaitForConstructionEnds)
{
    Held held;
    gc::GCRoot root(collector, &held, sizeof held);
    display::SObject* waiting = nullptr;
    [&]() __attribute__((noinline)) {
        DisplayObject* parent = build(Block::ClassId::Sprite);
        DisplayObject* child = build(Block::ClassId::Shape);
        addChild(parent, child);
        // The child node stands for one a timeline placed and has not constructed yet.
        waiting = child->node();
        child->unbindNode();
        waiting->flags |= display::SObject::AwaitingConstruction;
        held.parent = collector->weakRefFor(parent);
    }();
    collectWithoutStack();
    ASSERT_EQ(held.parent->target(), nullptr);
    ASSERT_EQ(waiting->parent->scriptObject(), nullptr);

    // A later collection, not an unbinding, finds the tree abandoned (the sanitizers see a leak otherwise).
    waiting->flags &= ~display::SObject::AwaitingConstruction;
    collectWithoutStack();
}

TEST_F(ScriptMadeDisplayObjectsTest, ATreeGoesWhenItsLastHeldChildIsTakenAwayAfterItsTopDied)
{
    Held held;
    gc::GCRoot root(collector, &held, sizeof held);
    display::SObject* placed = nullptr;
    [&]() __attribute__((noinline)) {
        DisplayObject* parent = build(Block::ClassId::Sprite);
        DisplayObject* child = build(Block::ClassId::Shape);
        addChild(parent, child);
        placed = child->node();
        child->unbindNode();
        placed->flags |= display::SObject::AwaitingConstruction;
        held.parent = collector->weakRefFor(parent);
    }();
    collectWithoutStack();
    ASSERT_EQ(held.parent->target(), nullptr);

    // The timeline, playing on off the lists, constructs its child and later takes it away.
    [&]() __attribute__((noinline)) {
        DisplayObject* constructed = build(Block::ClassId::Shape);
        constructed->bindNode(placed);
        placed->flags &= ~display::SObject::AwaitingConstruction;
        held.strong = constructed;
    }();
    collectWithoutStack();
    ASSERT_EQ(player->movieContent().tree().removeObject(placed, false), display::DisplayTree::NoError);
    ASSERT_EQ(placed->parent, nullptr);

    // The rest of the tree holds nothing now: a collection deletes it (the sanitizers see a leak otherwise).
    collectWithoutStack();
    held.strong = nullptr;
    collectWithoutStack();
}

// Script sprites over chains nested far deeper than the stack reaches, every level with its own script
// object and a movie clip at the bottom: one on the stage is marked by collections, hit tested, measured,
// read back, put in the tab order, stopped, shown as a button's state, taken off and put back, and goes with
// the player; one off the lists that nothing holds goes with a collection.
TEST_F(ScriptMadeDisplayObjectsTest, ChainsDeeperThanTheStackLiveAndGoWithoutEndingTheProcess)
{
    Held held;
    gc::GCRoot root(collector, &held, sizeof held);
    display::SObject* listRoot = player->movieContent().mainList().root();
    std::unique_ptr<displaytest::DeepChain> shown, dropped;
    DisplayObject* clip = nullptr;
    [&]() __attribute__((noinline)) {
        DisplayObject* top = build(Block::ClassId::Sprite);
        top->bindNode(listRoot);
        DisplayObject* sprite = build(Block::ClassId::Sprite);
        addChild(top, sprite);
        shown = std::make_unique<displaytest::DeepChain>(sprite->node());
        // Objects made outside movie code have no node of their own to leave behind.
        leaveMovieCode();
        DisplayObject* level = nullptr;
        for (display::SObject* node = shown->top; node; node = node->firstChild) {
            level = build(Block::ClassId::Sprite);
            level->bindNode(node);
        }
        enterMovieCode();
        clip = build(Block::ClassId::MovieClip);
        addChild(level, clip);
        held.strong = sprite;
        DisplayObject* offList = build(Block::ClassId::Sprite);
        dropped = std::make_unique<displaytest::DeepChain>(offList->node());
        held.child = collector->weakRefFor(offList);
    }();
    // Collections mark a chain of bound nodes in time linear in its depth.
    collectWithoutStack();
    ASSERT_EQ(held.child->target(), nullptr);
    dropped->takenDown();

    DisplayObject* sprite = held.strong;
    EXPECT_EQ(sprite->node()->parent, listRoot);
    const auto hitTestPoint = [&] {
        vm::Atom argv[4] = {sprite->toAtom(), core->doubleToAtom(1), core->doubleToAtom(1), vm::kTrueAtom};
        return toplevel->callValue(get(sprite->toAtom(), "hitTestPoint"), 3, argv);
    };
    EXPECT_EQ(hitTestPoint(), vm::kFalseAtom);
    const auto call = [&](vm::Atom object, const char* method, std::vector<vm::Atom> arguments) {
        arguments.insert(arguments.begin(), object);
        return toplevel->callValue(get(object, method), int32_t(arguments.size()) - 1, arguments.data());
    };

    // The clip at the bottom draws, measures and reads back through every level.
    const vm::Atom graphics = get(clip->toAtom(), "graphics");
    call(graphics, "beginFill", {vm::integerAtom(0xff0000)});
    call(graphics, "drawRect", {core->doubleToAtom(2), core->doubleToAtom(3), core->doubleToAtom(4), core->doubleToAtom(5)});
    const vm::Atom rect = call(sprite->toAtom(), "getRect", {sprite->toAtom()});
    EXPECT_EQ(numberOf(rect, "x"), 2);
    EXPECT_EQ(numberOf(rect, "height"), 5);
    const size_t clipStyles = display::GraphicsReadback::read(*clip->node(), false).size();
    EXPECT_GT(clipStyles, 0u);
    EXPECT_EQ(display::GraphicsReadback::read(*sprite->node(), true).size(), clipStyles);

    set(clip->toAtom(), "tabEnabled", vm::kTrueAtom);
    set(clip->toAtom(), "tabIndex", vm::integerAtom(1));
    const auto tabOrder = player->movieContent().mainList().buildTabOrder();
    ASSERT_EQ(tabOrder.size(), 1u);
    EXPECT_EQ(tabOrder[0].object, clip->node());

    ASSERT_TRUE(clip->node()->timeline->playing());
    ContainerNatives::stopAllMovieClips(sprite);
    EXPECT_FALSE(clip->node()->timeline->playing());
    // Shown as a button's state, the chain's clips play from their first frame.
    display::ScriptPlayer buttonMovie {nullptr};
    buttonMovie.setQS3(true);
    display::SCharacter buttonCharacter {&buttonMovie, 7, display::SCharacter::Button};
    auto* button = static_cast<SimpleButtonObject*>(build(Block::ClassId::SimpleButton));
    button->bindNode(node("button"));
    button->node()->character = &buttonCharacter;
    button->node()->kind = display::SCharacter::Button;
    set(button->toAtom(), "upState", sprite->toAtom());
    button->updateButton();
    EXPECT_EQ(sprite->node()->parent, button->node());
    EXPECT_TRUE(clip->node()->timeline->playing());

    // Style sheets look for their fields down every list.
    call(construct(Block::ClassId::StyleSheet, {}), "clear", {});

    DisplayObject* top = DisplayObject::of(listRoot);
    addChild(top, sprite);
    vm::Atom argv[2] = {top->toAtom(), sprite->toAtom()};
    toplevel->callValue(get(top->toAtom(), "removeChild"), 1, argv);
    EXPECT_EQ(sprite->node()->parent, nullptr);
    collectWithoutStack();
    addChild(top, sprite);
    EXPECT_EQ(hitTestPoint(), vm::kFalseAtom);
    held.strong = nullptr;
    collectWithoutStack();
    EXPECT_EQ(shown->top->parent, sprite->node());
    shown->takenDown();
}

// A sprite's sound transform is its timeline's, kept in whole percent; reading it makes no record.
TEST_F(ScriptMadeDisplayObjectsTest, ASpritesSoundTransformIsKeptOnItsTimelineInWholePercent)
{
    DisplayObject* sprite = build(Block::ClassId::Sprite);
    const vm::Atom fresh = get(sprite->toAtom(), "soundTransform");
    EXPECT_EQ(numberOf(fresh, "volume"), 1);
    EXPECT_EQ(numberOf(fresh, "leftToLeft"), 1);
    EXPECT_EQ(numberOf(fresh, "rightToRight"), 1);
    EXPECT_EQ(numberOf(fresh, "leftToRight"), 0);
    EXPECT_EQ(sprite->node()->timeline->existingStreamSoundState(), nullptr);

    const vm::Atom quieter = construct(Block::ClassId::SoundTransform, {core->doubleToAtom(0.999), vm::integerAtom(0)});
    set(quieter, "leftToRight", core->doubleToAtom(0.5));
    set(sprite->toAtom(), "soundTransform", quieter);
    const display::StreamSoundState* state = sprite->node()->timeline->existingStreamSoundState();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->transform.volume, 99);
    EXPECT_EQ(state->transform.leftToRight, 50);
    const vm::Atom read = get(sprite->toAtom(), "soundTransform");
    EXPECT_NE(read, get(sprite->toAtom(), "soundTransform"));
    EXPECT_EQ(numberOf(read, "volume"), 0.99);
    EXPECT_EQ(numberOf(read, "leftToRight"), 0.5);
    EXPECT_EQ(errorOf([&] { set(sprite->toAtom(), "soundTransform", vm::kNullObjectAtom); }), "TypeError: Error #2007");

    leaveMovieCode();
    DisplayObject* detached = build(Block::ClassId::Sprite);
    set(detached->toAtom(), "soundTransform", quieter);
    EXPECT_EQ(numberOf(get(detached->toAtom(), "soundTransform"), "volume"), 1);
    enterMovieCode();
}

// 3-D content under a 3-D ancestor makes the 2-D containers between them 3-D layers, their 2-D place
// moved into the 3-D matrix, whichever of the two turned 3-D last; without a 3-D ancestor nothing around
// the content changes.
TEST_F(ScriptMadeDisplayObjectsTest, ThreeDContentMakesTheContainersUpToItsThreeDAncestorThreeD)
{
    for (const bool contentFirst : {true, false}) {
        DisplayObject* outer = build(Block::ClassId::Sprite);
        DisplayObject* middle = build(Block::ClassId::Sprite);
        DisplayObject* inner = build(Block::ClassId::Sprite);
        DisplayObject* beside = build(Block::ClassId::Sprite);
        addChild(outer, middle);
        addChild(middle, inner);
        addChild(outer, beside);
        set(middle->toAtom(), "x", core->doubleToAtom(3));
        set((contentFirst ? inner : outer)->toAtom(), "z", core->doubleToAtom(5));
        EXPECT_FALSE(middle->node()->has3DMatrix()) << contentFirst;
        set((contentFirst ? outer : inner)->toAtom(), "z", core->doubleToAtom(5));
        ASSERT_TRUE(middle->node()->has3DMatrix()) << contentFirst;
        EXPECT_EQ(middle->node()->transform3D()->matrix[12], 60.0f) << contentFirst;
        EXPECT_EQ(middle->node()->matrix.tx, 0) << contentFirst;
        EXPECT_EQ(numberOf(middle->toAtom(), "x"), 3) << contentFirst;
        EXPECT_FALSE(beside->node()->has3DMatrix()) << contentFirst;
    }
}

// A view that raises the keyboard or not, as told, and counts the requests.
class KeyboardView final : public player::StageView {
public:
    std::string orientation() override { return "default"; }
    void setOrientation(const std::string&) override {}
    void setAspectRatio(const std::string&) override {}
    std::string deviceOrientation() override { return "default"; }
    bool autoOrients() override { return false; }
    void setAutoOrients(bool) override {}
    const std::vector<std::string>* supportedOrientations() override { return nullptr; }
    bool isFullScreen() override { return false; }
    bool isFullScreenInteractive() override { return false; }
    bool setFullScreen(bool, bool) override { return false; }
    bool showSoftKeyboard() override
    {
        ++requests;
        return raises;
    }
    bool isTextInputActive() override { return textInputActive; }
    void setTextInputActive(bool active) override
    {
        textInputActive = active;
        textInputChanges.push_back(active);
    }

    bool raises = true;
    int requests = 0;
    bool textInputActive = false;
    std::vector<bool> textInputChanges;
};

// The keyboard is asked for only by an object that needs it and is shown by a view; the object takes
// the focus either way.
TEST_F(ScriptMadeDisplayObjectsTest, ASoftKeyboardIsRequestedOnlyForAnObjectThatNeedsItOnAShownList)
{
    KeyboardView view;
    player->view = &view;
    display::DisplayList& list = player->movieContent().mainList();
    DisplayObject* top = build(Block::ClassId::Sprite);
    top->bindNode(list.root());
    DisplayObject* field = build(Block::ClassId::Sprite);
    auto request = [&](DisplayObject* object) {
        vm::Atom self = object->toAtom();
        return toplevel->callValue(get(self, "requestSoftKeyboard"), 0, &self);
    };

    EXPECT_EQ(request(field), vm::kFalseAtom);
    set(field->toAtom(), "needsSoftKeyboard", vm::kTrueAtom);
    EXPECT_EQ(request(field), vm::kFalseAtom);
    EXPECT_EQ(view.requests, 0);

    addChild(top, field);
    EXPECT_EQ(request(field), vm::kTrueAtom);
    EXPECT_EQ(view.requests, 1);
    EXPECT_EQ(list.focusedObject(), field->node());
    view.raises = false;
    list.setFocus(nullptr, display::DisplayList::FocusByScript);
    EXPECT_EQ(request(field), vm::kFalseAtom);
    EXPECT_EQ(list.focusedObject(), field->node());

    player->view = nullptr;
    EXPECT_EQ(request(field), vm::kFalseAtom);
    EXPECT_EQ(view.requests, 2);
}

// Only a focused field that is no password field tells the view of a change of its editability, and
// only when the view answers otherwise.
TEST_F(ScriptMadeDisplayObjectsTest, AFocusedFieldTellsTheViewWhenItBecomesEditableOrStops)
{
    KeyboardView view;
    player->view = &view;
    display::DisplayList& list = player->movieContent().mainList();
    DisplayObject* top = build(Block::ClassId::Sprite);
    top->bindNode(list.root());
    DisplayObject* field = build(Block::ClassId::TextField);
    addChild(top, field);
    const auto type = [&](const char* value) { set(field->toAtom(), "type", text(value)->toAtom()); };

    type("input");
    type("dynamic");
    EXPECT_TRUE(view.textInputChanges.empty()) << "without the focus";
    list.setFocus(field->node(), display::DisplayList::FocusByScript);
    for (const char* value : {"input", "input", "dynamic", "dynamic"})
        type(value);
    EXPECT_EQ(view.textInputChanges, (std::vector<bool>{true, false}));
    set(field->toAtom(), "displayAsPassword", vm::kTrueAtom);
    type("input");
    EXPECT_EQ(view.textInputChanges.size(), 2u) << "a password field";
    EXPECT_EQ(textOf(get(field->toAtom(), "type")), "input");
    player->view = nullptr;
}

// What an editable field's menu is told of the link under the pointer: the focused field is asked at
// the mouse event's stage point; off the link, or with the focus elsewhere, there is none. (The
// menu's own link reads null on this platform, so the answer is read where the menu takes it.)
TEST_F(ScriptMadeDisplayObjectsTest, TheLinkUnderThePointerIsTheFocusedFieldsAtTheEventsStagePoint)
{
    display::DisplayList& list = player->movieContent().mainList();
    DisplayObject* top = build(Block::ClassId::Sprite);
    top->bindNode(list.root());
    auto* field = static_cast<TextFieldObject*>(build(Block::ClassId::TextField));
    field->richEdit().setDevice(new text::testing::HalfEmDevice(&field->richEdit()));
    addChild(top, field);
    set(field->toAtom(), "x", core->doubleToAtom(40));
    set(field->toAtom(), "y", core->doubleToAtom(30));
    set(field->toAtom(), "type", text("input")->toAtom());
    set(field->toAtom(), "htmlText", text("<a href='http://example.com/door'>door</a> and wall")->toAtom());
    DisplayObject* other = build(Block::ClassId::Sprite);
    addChild(top, other);

    std::string answer;
    const vm::Atom listener = scriptFunction([&](int32_t, vm::Atom* argv) {
        vm::String* link = field->textLinkAtMouse(static_cast<vm::VMObject*>(vm::atomPointer(argv[1])));
        answer = link ? textOf(link->toAtom()) : "null";
    })->toAtom();
    // Field pixels: a 2-pixel gutter, then characters 6 pixels wide at the default 12 points.
    const auto linkAt = [&](DisplayObject* target, double x, double y) {
        const vm::Atom type = text("click")->toAtom();
        vm::Atom add[] = {target->toAtom(), type, listener};
        toplevel->callValue(get(target->toAtom(), "addEventListener"), 2, add);
        vm::Atom call[] = {target->toAtom(),
                           construct(Block::ClassId::MouseEvent, {type, vm::kFalseAtom, vm::kFalseAtom, core->doubleToAtom(x), core->doubleToAtom(y)})};
        toplevel->callValue(get(target->toAtom(), "dispatchEvent"), 1, call);
        return answer;
    };
    EXPECT_EQ(linkAt(field, 8, 8), "null") << "no focused field";
    list.setFocus(field->node(), display::DisplayList::FocusByScript);
    EXPECT_EQ(linkAt(field, 8, 8), "http://example.com/door");
    EXPECT_EQ(linkAt(field, 20, 8), "http://example.com/door");
    EXPECT_EQ(linkAt(field, 60, 8), "null") << "plain text after the link";
    EXPECT_EQ(linkAt(field, 8, 60), "null") << "below the text";
    EXPECT_EQ(linkAt(other, 48, 38), "http://example.com/door") << "the same stage point from another target";
}

} // namespace
} // namespace api::testing
