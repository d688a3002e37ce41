#include "tests/game/GameScriptFixture.h"

#include "api/natives/movie_clip/MovieClipObject.h"

#include "vm/core/String.h"
#include "vm/objects/ClassClosure.h"

#include <gtest/gtest.h>

#include <string>

namespace game::testing {
namespace {

class AdsTest : public GameScriptTest {
protected:
    // The document as the player makes it: a new Ads without arguments.
    vm::Atom constructDocument()
    {
        vm::ClassClosure* ads = toplevel->getClassByName(toplevel->movieDomainEnv(), text("Ads"));
        vm::Atom argv[1] = {ads->toAtom()};
        return ads->construct(0, argv);
    }
};

TEST_F(AdsTest, ConstructionRegistersTheFrameScriptsOfEveryFrameButEleven)
{
    vm::Atom document = vm::kUndefinedAtom;
    ASSERT_EQ(errorOf([&] { document = constructDocument(); }), "");
    auto* clip = static_cast<api::MovieClipObject*>(vm::atomPointer(document));
    for (int32_t index = 0; index < 49; ++index)
        EXPECT_EQ(clip->hasFrameScript(index), index != 10) << "frame index " << index;
    EXPECT_FALSE(clip->hasFrameScript(49));
}

TEST_F(AdsTest, ConstructionWritesTheGamesConstantsBeforeTheRootRuns)
{
    vm::Atom document = vm::kUndefinedAtom;
    ASSERT_EQ(errorOf([&] { document = constructDocument(); }), "");
    const vm::Atom consts = definition("com.hvx.model.LibConsts");
    EXPECT_EQ(member(consts, "root"), document);
    EXPECT_EQ(core->atomToNumber(member(consts, "SPLASH_TIME")), 5000);
    EXPECT_EQ(core->atomToNumber(member(consts, "frameRate")), 24);
    EXPECT_EQ(core->atomToNumber(member(consts, "WIDTH_DOK")), 800);
    EXPECT_EQ(core->atomToNumber(member(consts, "HEIGHT_DOK")), 439);
    EXPECT_EQ(textOf(member(consts, "SHARED_OBJECT_NAME")), "Fernhollow3_bat_so");
    EXPECT_EQ(textOf(member(consts, "targetAppStore")), "apple");
    EXPECT_EQ(textOf(member(definition("com.hvx.model.GameURLs"), "PROJECT_NAME_SUOXIE")), "QDLM3");
    EXPECT_FALSE(vm::atomIsNullOrUndefined(member(consts, "statistics")));
    // The state fields take their declared starting values.
    EXPECT_EQ(core->atomToNumber(member(document, "total")), 24);
    EXPECT_EQ(member(document, "once"), vm::kFalseAtom);
    EXPECT_TRUE(vm::atomIsNull(member(document, "mv1"))) << "an instance is null while absent";
}

} // namespace
} // namespace game::testing
