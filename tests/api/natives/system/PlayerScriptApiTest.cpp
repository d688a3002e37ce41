// The real player's script API services on the script core with the player API block: the script
// objects of placed nodes, symbol classes, instance names, node removal and trace output.

#include "tests/api/natives/system/SystemNativesFixture.h"

#include "api/natives/display/DisplayObject.h"

#include "PlayerApiFixtureBlock.h"

#include "display/DisplayList.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/script/DisplayObjectKeeper.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/objects/ClassClosure.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

class PlayerScriptApiTest : public SystemNativesTest {
protected:
    // A node of the kind, its character its own.
    display::SObject* placed(const std::string& name, int32_t kind, display::SObject* parent = nullptr)
    {
        characters_.push_back(std::make_unique<display::SCharacter>(nullptr, uint16_t(characters_.size() + 10), kind));
        display::SObject* made = node(name, parent);
        made->character = characters_.back().get();
        return made;
    }
    DisplayObject* constructFor(display::SObject* target)
    {
        DisplayObject* made = nullptr;
        lastError = errorOf([&] { made = reinterpret_cast<DisplayObject*>(scriptApi->constructDisplayObject(toplevel, target)); });
        return made;
    }
    bool isA(vm::VMObject* object, int32_t classId)
    {
        return toplevel->atomIsType(object->toAtom(), toplevel->playerClassTraits(classId));
    }

    std::string lastError;

private:
    std::vector<std::unique_ptr<display::SCharacter>> characters_;
};

TEST_F(PlayerScriptApiTest, APlacedNodeGetsTheDefaultClassOfItsKindBoundToIt)
{
    struct Case {
        int32_t kind;
        int32_t classId;
    };
    const Case cases[] = {
        {display::SCharacter::Shape, Block::ClassId::Shape},
        {display::SCharacter::Sprite, Block::ClassId::MovieClip},
        {display::SCharacter::RootPlaceholder, Block::ClassId::MovieClip},
        {display::SCharacter::Button, Block::ClassId::SimpleButton},
        {display::SCharacter::EditText, Block::ClassId::TextField},
        {display::SCharacter::MorphShape, Block::ClassId::MorphShape},
        {display::SCharacter::BitmapShape, Block::ClassId::Bitmap},
    };
    for (const Case& c : cases) {
        display::SObject* target = placed("kind" + std::to_string(c.kind), c.kind);
        DisplayObject* object = constructFor(target);
        ASSERT_NE(object, nullptr) << c.kind << " " << lastError;
        EXPECT_TRUE(isA(object, c.classId)) << c.kind;
        EXPECT_EQ(object->node(), target);
        EXPECT_EQ(DisplayObject::of(target), object);
    }
    EXPECT_EQ(constructFor(placed("font", display::SCharacter::Font)), nullptr) << "a font has no script object";
    EXPECT_EQ(constructFor(placed("sound", display::SCharacter::Sound)), nullptr);
}

TEST_F(PlayerScriptApiTest, ALinkedClassIsUsedAndTheRootClassMustBeASprite)
{
    display::SObject* target = placed("linked", display::SCharacter::Sprite);
    bool bound = false;
    EXPECT_EQ(errorOf([&] { bound = scriptApi->bindClass(toplevel, &movie, target->character, "skellan.display.Sprite"); }), "");
    EXPECT_TRUE(bound);
    DisplayObject* object = constructFor(target);
    ASSERT_NE(object, nullptr) << lastError;
    EXPECT_TRUE(isA(object, Block::ClassId::Sprite));
    EXPECT_FALSE(isA(object, Block::ClassId::MovieClip)) << "the linked class, not the kind's";

    const std::string notASprite = errorOf([&] { scriptApi->bindClass(toplevel, &movie, nullptr, "skellan.display.Shape"); });
    EXPECT_NE(notASprite.find("2023"), std::string::npos) << notASprite;
    EXPECT_TRUE(player->fatalError);
    const std::string unknown = errorOf([&] { scriptApi->bindClass(toplevel, &movie, target->character, "NoSuchClass"); });
    EXPECT_NE(unknown.find("1065"), std::string::npos) << unknown;
    const std::string function = errorOf([&] { scriptApi->bindClass(toplevel, &movie, target->character, "trace"); });
    EXPECT_NE(function.find("1014"), std::string::npos) << function;
}

TEST_F(PlayerScriptApiTest, AnInstanceNameBecomesTheParentsPropertyAndARemovedNodeIsLetGo)
{
    display::SObject* parent = placed("root", display::SCharacter::Sprite);
    display::SObject* child = placed("door", display::SCharacter::Shape, parent);
    DisplayObject* parentObject = constructFor(parent);
    DisplayObject* childObject = constructFor(child);
    ASSERT_TRUE(parentObject && childObject) << lastError;
    EXPECT_EQ(errorOf([&] { scriptApi->publishInstanceName(parent, child); }), "");
    EXPECT_EQ(toplevel->getPublicProperty(parentObject->toAtom(), text("door")), childObject->toAtom());

    scriptApi->forgetNode(child);
    EXPECT_EQ(DisplayObject::of(child), nullptr);
    EXPECT_EQ(childObject->node(), nullptr);
    EXPECT_EQ(DisplayObject::of(parent), parentObject) << "only the removed node";
}

TEST_F(PlayerScriptApiTest, TheStageAndAPlacedNodesObjectOutliveACollectionWhileTheirNodesAreListed)
{
    enterMovieCode();
    display::SObject* listRoot = player->movieContent().mainList().root();
    display::SObject* target = placed("kept", display::SCharacter::Sprite, listRoot);
    EXPECT_NE(scriptApi->constructDisplayObject(toplevel, target), nullptr);
    collector->collect();
    ASSERT_NE(DisplayObject::of(target), nullptr);
    EXPECT_EQ(DisplayObject::of(target)->node(), target);
    EXPECT_EQ(static_cast<DisplayObject*>(core->stage())->node(), listRoot);
    scriptApi->forgetNode(target);
    // The fixture owns the node: the list must not.
    listRoot->firstChild = nullptr;
}

TEST_F(PlayerScriptApiTest, ANewObjectForANodeTakesItFromTheOldOne)
{
    display::SObject* target = placed("rebuilt", display::SCharacter::Sprite);
    DisplayObject* first = constructFor(target);
    DisplayObject* second = constructFor(target);
    ASSERT_TRUE(first && second) << lastError;
    EXPECT_EQ(first->node(), nullptr) << "the old object lets go of the node";
    EXPECT_EQ(second->node(), target);
    EXPECT_EQ(DisplayObject::of(target), second);

    // Binding the Stage's node to another object leaves the Stage without a node, not with a
    // node it no longer owns.
    enterMovieCode();
    display::SObject* listRoot = player->movieContent().mainList().root();
    auto* stage = static_cast<DisplayObject*>(core->stage());
    second->bindNode(listRoot);
    EXPECT_EQ(stage->node(), nullptr);
    EXPECT_EQ(DisplayObject::of(listRoot), second);
    EXPECT_EQ(DisplayObject::of(target), nullptr);
    // Binding again to the same node changes nothing.
    second->bindNode(listRoot);
    EXPECT_EQ(DisplayObject::of(listRoot), second);
    EXPECT_TRUE(core->displayObjects().isBound(listRoot));

    scriptApi->forgetNode(nullptr);
    EXPECT_EQ(second->node(), nullptr);
    EXPECT_FALSE(core->displayObjects().isBound(listRoot));
}

TEST_F(PlayerScriptApiTest, TraceOutputBecomesConsoleLines)
{
    enterMovieCode();
    call("trace", {core->intToAtom(1), text("a")->toAtom(), vm::kNullObjectAtom});
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0], "1 a null");
}

} // namespace
} // namespace api::testing
