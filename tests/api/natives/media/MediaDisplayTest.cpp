// Video's size and render state, and CameraUI's delayed "unavailable" error.
#include "tests/api/natives/system/StageNativesFixture.h"

#include "api/natives/events/DisplayEventRouter.h"
#include "api/natives/media/VideoObject.h"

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

#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

class MediaDisplayTest : public StageNativesTest {
protected:
    void SetUp() override
    {
        SystemNativesTest::SetUp();
        startOnStage(23, nullptr);
    }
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
