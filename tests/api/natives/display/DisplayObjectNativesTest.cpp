#include "tests/api/natives/system/SystemNativesFixture.h"

#include "api/natives/display/DisplayObject.h"
#include "api/natives/display/DisplayObjectQueries.h"

#include "PlayerApiFixtureBlock.h"

#include "display/SObject.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

class DisplayObjectNativesTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        SystemNativesTest::SetUp();
        enterMovieCode();
    }

    // A script object of the class bound to a new node.
    DisplayObject* make(uint32_t classId, const std::string& name = "object")
    {
        auto* object = static_cast<DisplayObject*>(vm::atomPointer(construct(classId, {})));
        object->bindNode(node(name));
        return object;
    }
    vm::Atom get(DisplayObject* object, const char* name) { return toplevel->getPublicProperty(object->toAtom(), text(name)); }
    void set(DisplayObject* object, const char* name, vm::Atom value) { toplevel->setPublicProperty(object->toAtom(), text(name), value); }
    vm::Atom string(const char* value) { return text(value)->toAtom(); }
};

TEST_F(DisplayObjectNativesTest, NameIsTheNodesAndTimelineObjectsKeepTheirs)
{
    DisplayObject* object = make(Block::ClassId::Sprite, "hero");
    EXPECT_EQ(textOf(get(object, "name")), "hero");
    set(object, "name", string("villain"));
    EXPECT_EQ(object->node()->name, "villain");
    EXPECT_EQ(errorOf([&] { set(object, "name", vm::kNullStringAtom); }),
              "TypeError: Error #2007");

    object->setFlags(object->flags() | DisplayObject::kTimelinePlaced);
    // Even the same name again is refused.
    EXPECT_NE(errorOf([&] { set(object, "name", string("villain")); }).find("Error #2078"), std::string::npos);
    EXPECT_TRUE(lastThrownIs(vm::kClassIllegalOperationError));
    EXPECT_EQ(object->node()->name, "villain");
}

TEST_F(DisplayObjectNativesTest, BlendModesByNameAndOpaqueReadsNull)
{
    DisplayObject* object = make(Block::ClassId::Shape);
    EXPECT_EQ(textOf(get(object, "blendMode")), "normal");
    set(object, "blendMode", string("multiply"));
    EXPECT_EQ(object->node()->aux().blendMode, 3);
    EXPECT_EQ(textOf(get(object, "blendMode")), "multiply");
    set(object, "blendMode", string("opaque"));
    EXPECT_EQ(object->node()->aux().blendMode, 0);
    EXPECT_TRUE(vm::atomIsNull(get(object, "blendMode")));

    EXPECT_EQ(errorOf([&] { set(object, "blendMode", string("sparkle")); }),
              "ArgumentError: Error #2008");
    EXPECT_EQ(errorOf([&] { set(object, "blendMode", vm::kNullStringAtom); }),
              "TypeError: Error #2007");
    EXPECT_EQ(object->node()->aux().blendMode, 0);
}

TEST_F(DisplayObjectNativesTest, TabIndexAndFocusRectangle)
{
    DisplayObject* object = make(Block::ClassId::Sprite);
    EXPECT_EQ(core->atomToNumber(get(object, "tabIndex")), -1);
    set(object, "tabIndex", core->intToAtom(4));
    EXPECT_EQ(object->node()->aux().tabIndex, 4);
    set(object, "tabIndex", core->intToAtom(-1));
    EXPECT_EQ(object->node()->aux().tabIndex, -1);
    EXPECT_EQ(errorOf([&] { set(object, "tabIndex", core->intToAtom(-2)); }),
              "RangeError: Error #2027");
    EXPECT_EQ(object->node()->aux().tabIndex, -1);

    EXPECT_TRUE(vm::atomIsNull(get(object, "focusRect")));
    set(object, "focusRect", core->intToAtom(1));
    EXPECT_EQ(get(object, "focusRect"), vm::kFalseAtom);
    set(object, "focusRect", vm::kTrueAtom);
    EXPECT_EQ(get(object, "focusRect"), vm::kTrueAtom);
    set(object, "focusRect", vm::kNullObjectAtom);
    EXPECT_TRUE(vm::atomIsNull(get(object, "focusRect")));
}

TEST_F(DisplayObjectNativesTest, QueriesAnswerTheInteractiveSwitchesAndClasses)
{
    DisplayObjectQueries queries(Block::ClassId::Sprite, Block::ClassId::SimpleButton);
    DisplayObject* sprite = make(Block::ClassId::Sprite);
    DisplayObject* button = make(Block::ClassId::SimpleButton);
    DisplayObject* shape = make(Block::ClassId::Shape);
    display::SObject* bare = node("bare");

    EXPECT_EQ(queries.interactiveFlags(*sprite->node()), display::ScriptObjectQueries::defaultFlags);
    set(sprite, "buttonMode", vm::kTrueAtom);
    set(sprite, "mouseChildren", vm::kFalseAtom);
    set(sprite, "doubleClickEnabled", vm::kTrueAtom);
    EXPECT_EQ(queries.interactiveFlags(*sprite->node()), uint32_t(display::ScriptObjectQueries::MouseEnabled |
                                                                   display::ScriptObjectQueries::ButtonMode |
                                                                   display::ScriptObjectQueries::DoubleClickEnabled));
    set(sprite, "mouseEnabled", vm::kFalseAtom);
    EXPECT_EQ(get(sprite, "mouseEnabled"), vm::kFalseAtom);
    EXPECT_FALSE(queries.interactiveFlags(*sprite->node()) & display::ScriptObjectQueries::MouseEnabled);
    EXPECT_EQ(queries.interactiveFlags(*bare), display::ScriptObjectQueries::defaultFlags);

    EXPECT_TRUE(queries.isSprite(*sprite->node()));
    EXPECT_FALSE(queries.isSprite(*button->node()));
    EXPECT_FALSE(queries.isSprite(*shape->node()));
    EXPECT_FALSE(queries.isSprite(*bare));
    EXPECT_TRUE(queries.isSimpleButton(*button->node()));
    EXPECT_FALSE(queries.isSimpleButton(*sprite->node()));
    EXPECT_EQ(queries.hitArea(*sprite->node()), nullptr);
}

class ContainerNativesTest : public DisplayObjectNativesTest {
protected:
    void SetUp() override
    {
        DisplayObjectNativesTest::SetUp();
        player->movieContent().setEventObserver([this](const std::string& line) { events.push_back(line); });
    }

    vm::Atom call(DisplayObject* container, const char* method, std::initializer_list<vm::Atom> arguments)
    {
        std::vector<vm::Atom> argv {container->toAtom()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return toplevel->callValue(get(container, method), int32_t(arguments.size()), argv.data());
    }
    std::string order(DisplayObject* container)
    {
        std::string names;
        for (display::SObject* child = container->node()->firstChild; child; child = child->nextSibling)
            names += (names.empty() ? "" : " ") + child->name;
        return names;
    }
    int added() const
    {
        int count = 0;
        for (const std::string& line : events)
            count += line.find("event added") != std::string::npos;
        return count;
    }

    std::vector<std::string> events;
};

TEST_F(ContainerNativesTest, AddingMovingAndTheirErrors)
{
    DisplayObject* box = make(Block::ClassId::Sprite, "box");
    DisplayObject* a = make(Block::ClassId::Sprite, "a");
    DisplayObject* b = make(Block::ClassId::Shape, "b");
    DisplayObject* c = make(Block::ClassId::Shape, "c");
    call(box, "addChild", {a->toAtom()});
    call(box, "addChild", {b->toAtom()});
    EXPECT_EQ(order(box), "a b");
    EXPECT_EQ(added(), 2);
    EXPECT_EQ(core->atomToNumber(get(box, "numChildren")), 2);

    // Adding a child again moves it to the top without a new "added".
    call(box, "addChild", {a->toAtom()});
    EXPECT_EQ(order(box), "b a");
    EXPECT_EQ(added(), 2);

    EXPECT_EQ(errorOf([&] { call(box, "addChildAt", {c->toAtom(), core->intToAtom(3)}); }), "RangeError: Error #2006");
    EXPECT_EQ(errorOf([&] { call(box, "addChildAt", {c->toAtom(), core->intToAtom(-1)}); }), "RangeError: Error #2006");
    call(box, "addChildAt", {c->toAtom(), core->intToAtom(2)});
    EXPECT_EQ(order(box), "b a c");
    call(box, "addChildAt", {c->toAtom(), core->intToAtom(0)});
    EXPECT_EQ(order(box), "c b a");

    EXPECT_EQ(errorOf([&] { call(box, "addChild", {box->toAtom()}); }), "ArgumentError: Error #2024");
    EXPECT_EQ(errorOf([&] { call(a, "addChild", {box->toAtom()}); }), "ArgumentError: Error #2150");
    EXPECT_EQ(errorOf([&] { call(box, "addChild", {vm::kNullObjectAtom}); }), "TypeError: Error #2007");
    EXPECT_EQ(order(box), "c b a");
}

TEST_F(ContainerNativesTest, IndexesRemovalAndContainment)
{
    DisplayObject* box = make(Block::ClassId::Sprite, "box");
    DisplayObject* a = make(Block::ClassId::Sprite, "a");
    DisplayObject* b = make(Block::ClassId::Shape, "b");
    DisplayObject* stranger = make(Block::ClassId::Shape, "stranger");
    call(box, "addChild", {a->toAtom()});
    call(box, "addChild", {b->toAtom()});

    EXPECT_EQ(call(box, "getChildAt", {core->intToAtom(1)}), b->toAtom());
    EXPECT_EQ(errorOf([&] { call(box, "getChildAt", {core->intToAtom(2)}); }), "RangeError: Error #2006");
    EXPECT_EQ(core->atomToNumber(call(box, "getChildIndex", {b->toAtom()})), 1);
    EXPECT_EQ(errorOf([&] { call(box, "getChildIndex", {stranger->toAtom()}); }), "ArgumentError: Error #2025");
    EXPECT_EQ(errorOf([&] { call(box, "removeChild", {stranger->toAtom()}); }), "ArgumentError: Error #2025");

    EXPECT_EQ(call(box, "contains", {box->toAtom()}), vm::kTrueAtom);
    EXPECT_EQ(call(box, "contains", {b->toAtom()}), vm::kTrueAtom);
    EXPECT_EQ(call(box, "contains", {stranger->toAtom()}), vm::kFalseAtom);

    EXPECT_EQ(call(box, "removeChild", {a->toAtom()}), a->toAtom());
    EXPECT_EQ(order(box), "b");
    EXPECT_EQ(a->node()->parent, nullptr);
    EXPECT_EQ(core->atomToNumber(get(box, "numChildren")), 1);
}

TEST_F(ContainerNativesTest, ReorderingByIndexAndNameAndRemovingRanges)
{
    DisplayObject* box = make(Block::ClassId::Sprite, "box");
    // On the stack, where the collector sees them: the display tree does not hold script objects.
    std::array<DisplayObject*, 4> children {};
    size_t made = 0;
    for (const char* name : {"a", "b", "c", "d"}) {
        children[made] = make(Block::ClassId::Shape, name);
        call(box, "addChild", {children[made++]->toAtom()});
    }
    EXPECT_EQ(call(box, "getChildByName", {string("c")}), children[2]->toAtom());
    EXPECT_TRUE(vm::atomIsNull(call(box, "getChildByName", {string("zebra")})));

    call(box, "setChildIndex", {children[0]->toAtom(), core->intToAtom(3)});
    EXPECT_EQ(order(box), "b c d a");
    EXPECT_EQ(errorOf([&] { call(box, "setChildIndex", {children[0]->toAtom(), core->intToAtom(4)}); }),
              "RangeError: Error #2006");
    call(box, "swapChildrenAt", {core->intToAtom(0), core->intToAtom(3)});
    EXPECT_EQ(order(box), "a c d b");
    call(box, "swapChildrenAt", {core->intToAtom(1), core->intToAtom(1)});
    EXPECT_EQ(order(box), "a c d b");

    EXPECT_EQ(call(box, "removeChildAt", {core->intToAtom(1)}), children[2]->toAtom());
    EXPECT_EQ(order(box), "a d b");
    EXPECT_EQ(errorOf([&] { call(box, "removeChildren", {core->intToAtom(1), core->intToAtom(3)}); }),
              "RangeError: Error #2006");
    call(box, "removeChildren", {core->intToAtom(1)});
    EXPECT_EQ(order(box), "a");
    call(box, "removeChildren", {});
    EXPECT_EQ(order(box), "");
    // An empty container: no arguments remove nothing, (0, 0) is out of bounds.
    call(box, "removeChildren", {});
    EXPECT_EQ(errorOf([&] { call(box, "removeChildren", {core->intToAtom(0), core->intToAtom(0)}); }),
              "RangeError: Error #2006");
}

} // namespace
} // namespace api::testing
