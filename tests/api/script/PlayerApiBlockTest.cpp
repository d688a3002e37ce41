#include "tests/api/natives/system/SystemNativesFixture.h"

#include "PlayerApiFixtureBlock.h"

#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Traits.h"

#include <gtest/gtest.h>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

using PlayerApiBlockTest = SystemNativesTest;

// Ids that natives and the player fetch classes by: the generated constants and the parsed block
// agree with the pinned table, across the ids it keeps free for classes declared later.
TEST_F(PlayerApiBlockTest, PinnedClassIdsHoldTheirClasses)
{
    struct Pinned {
        uint32_t id;
        uint32_t expected;
        const char* name;
    } pinned[] = {{Block::ClassId::Event, 22, "Event"},
                  {Block::ClassId::EventDispatcher, 300, "EventDispatcher"},
                  {Block::ClassId::HTTPStatusEvent, 313, "HTTPStatusEvent"},
                  {Block::ClassId::DisplayObject, 395, "DisplayObject"},
                  {Block::ClassId::SharedObject, 419, "SharedObject"},
                  {Block::ClassId::NativeApplication, 433, "NativeApplication"},
                  {Block::ClassId::Stage, 505, "Stage"},
                  {Block::ClassId::MovieClip, 508, "MovieClip"}};
    for (const Pinned& p : pinned) {
        EXPECT_EQ(p.id, p.expected) << p.name;
        vm::Traits* traits = toplevel->playerClassTraits(int32_t(p.id));
        ASSERT_NE(traits, nullptr) << p.name;
        EXPECT_EQ(textOf(traits->name()->toAtom()), p.name);
    }
    // The table runs to the highest id given: MovieClip's or a later range's.
    EXPECT_GE(Block::classCount, 509u);
    // A class beyond a reserved run is made and used like any other.
    vm::ClassClosure* stage = toplevel->playerClass(int32_t(Block::ClassId::Stage));
    ASSERT_NE(stage, nullptr);
    EXPECT_TRUE(toplevel->playerClassTraits(int32_t(Block::ClassId::Stage))
                    ->isSubtypeOf(toplevel->playerClassTraits(int32_t(Block::ClassId::DisplayObject))));
}

} // namespace
} // namespace api::testing
