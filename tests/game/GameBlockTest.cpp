#include "tests/game/GameScriptFixture.h"

#include "GameBlock.h"

#include "vm/core/String.h"
#include "vm/objects/ClassClosure.h"

#include <openssl/sha.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace game::testing {
namespace {

using GameBlockTest = GameScriptTest;

TEST_F(GameBlockTest, TheStubIsFourZeroBytesAndTheDigestOfTheBlocksNameAndBytes)
{
    std::vector<uint8_t> named {'g', 'a', 'm', 'e', 0};
    named.insert(named.end(), GameBlock::bytes, GameBlock::bytes + GameBlock::length);
    uint8_t digest[SHA_DIGEST_LENGTH];
    SHA1(named.data(), named.size(), digest);
    std::vector<uint8_t> expected(4, 0);
    expected.insert(expected.end(), digest, digest + SHA_DIGEST_LENGTH);
    EXPECT_EQ(std::vector<uint8_t>(GameBlock::stub, GameBlock::stub + 24), expected);
    EXPECT_TRUE(std::equal(digest, digest + 20, GameBlock::descriptor.digest));
}

TEST_F(GameBlockTest, TheStubBindsToTheGamesDescriptor)
{
    EXPECT_TRUE(traces.empty()) << traces.front();
    for (const char* name : {"Ads", "com.hvx.app.Root", "Ravelmoor_dok.ravel_305", "com.glidekit.FullTween",
                             "com.glidekit.plugins.TweenPlugin", "kv.core.BitmapAsset", "com.hvx.model.LibConsts", "font2"}) {
        vm::Atom type = vm::kUndefinedAtom;
        EXPECT_EQ(errorOf([&] { type = definition(name); }), "") << name;
        EXPECT_EQ(vm::atomKind(type), vm::kObjectTag) << name;
        EXPECT_FALSE(vm::atomIsNull(type)) << name;
    }
}

TEST_F(GameBlockTest, OneByteMoreThanTheStubIsVerifyError1107)
{
    std::vector<uint8_t> longer(GameBlock::stub, GameBlock::stub + 24);
    longer.push_back(0);
    traces.clear();
    core->handleAbcBlock(longer.data(), int32_t(longer.size()), &movie, false);
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_NE(traces[0].find("VerifyError"), std::string::npos) << traces[0];
    EXPECT_NE(traces[0].find("1107"), std::string::npos) << traces[0];
}

TEST_F(GameBlockTest, AMethodWithoutItsBodyYetAnswersItsTypesDefault)
{
    EXPECT_TRUE(vm::atomIsNull(callMember(definition("kv.utils.NameUtil"), "getUnqualifiedClassName", {vm::kNullObjectAtom})));
    // Constants are stored by the generated class initializers.
    EXPECT_EQ(textOf(member(definition("com.glidekit.events.TweenEvent"), "REVERSE_COMPLETE")), "reverseComplete");
    EXPECT_EQ(core->atomToNumber(member(definition("com.hvx.model.LibConsts"), "INTERVAL_FULLSCREEN_BETWEEN_ACTIVATTE_DEACTIVATE")),
              120000);
}

} // namespace
} // namespace game::testing
