// Screen answers the device's screens from the player's system services, each as a Screen with
// its bounds, visible bounds and colour depth, and only for code holding the "screen" permission.
#include "tests/api/natives/system/RecordingPermissionHost.h"
#include "tests/api/natives/system/SystemNativesFixture.h"

#include "PlayerApiFixtureBlock.h"

#include "player/core/script/PlayerQvmCore.h"

#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <set>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

// One screen of 640 x 960 pixels whose top 40 pixels are the status bar; the rectangles asked
// about are written down.
class OneScreen final : public RecordingSystemServices {
public:
    std::vector<player::ScreenRecord> screens() override { return {screen}; }
    std::vector<player::ScreenRecord> screensMeeting(int32_t left, int32_t top, int32_t right, int32_t bottom) override
    {
        asked.push_back(std::to_string(left) + " " + std::to_string(top) + " " + std::to_string(right) + " " + std::to_string(bottom));
        return left < screen.right && top < screen.bottom && right > 0 && bottom > 0 ? std::vector<player::ScreenRecord> {screen}
                                                                                      : std::vector<player::ScreenRecord> {};
    }

    player::ScreenRecord screen {0, 0, 640, 960, 0, 40, 640, 960, 32};
    std::vector<std::string> asked;
};

class ScreenNativesTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        setUpCore(vm::VMCore::kApiVersionCount - 1, &device);
        static_cast<player::PlayerQvmCore*>(core)->permissionHost = &permission;
        enterMovieCode();
    }

    vm::Atom get(vm::Atom object, const char* name) { return toplevel->getPublicProperty(object, text(name)); }
    std::string rectangleOf(vm::Atom screen, const char* name)
    {
        const vm::Atom rect = get(screen, name);
        return textOf(get(rect, "x")) + " " + textOf(get(rect, "y")) + " " + textOf(get(rect, "width")) + " " + textOf(get(rect, "height"));
    }
    vm::Atom screensFor(double x, double y, double width, double height)
    {
        const vm::Atom rect = construct(Block::ClassId::Rectangle, {core->doubleToAtom(x), core->doubleToAtom(y), core->doubleToAtom(width),
                                                                    core->doubleToAtom(height)});
        vm::VMObject* screenClass = toplevel->playerClass(int32_t(Block::ClassId::Screen));
        vm::Atom argv[2] = {screenClass->toAtom(), rect};
        return toplevel->callValue(get(screenClass->toAtom(), "getScreensForRectangle"), 1, argv);
    }

    OneScreen device;
    RecordingPermissionHost permission;
};

TEST_F(ScreenNativesTest, TheMainScreenAndTheListCarryTheDevicesBounds)
{
    const vm::Atom main = readStatic(Block::ClassId::Screen, "mainScreen");
    EXPECT_EQ(rectangleOf(main, "bounds"), "0 0 640 960");
    EXPECT_EQ(rectangleOf(main, "visibleBounds"), "0 40 640 920");
    EXPECT_EQ(textOf(get(main, "colorDepth")), "32");
    const vm::Atom all = readStatic(Block::ClassId::Screen, "screens");
    EXPECT_EQ(textOf(get(all, "length")), "1");
    EXPECT_EQ(rectangleOf(toplevel->getPublicProperty(all, text("0")), "bounds"), "0 0 640 960");
    EXPECT_EQ(permission.asked, (std::vector<std::string> {"screen", "screen"}));
}

TEST_F(ScreenNativesTest, ARectangleIsRoundedToWholePixelsAndOnlyScreensItMeetsAnswer)
{
    EXPECT_EQ(textOf(get(screensFor(10.4, 20.6, 100.5, 0.4), "length")), "1");
    EXPECT_EQ(textOf(get(screensFor(-300, -300, 100, 100), "length")), "0");
    EXPECT_EQ(device.asked, (std::vector<std::string> {"10 21 110 21", "-300 -300 -200 -200"}));
    vm::VMObject* screenClass = toplevel->playerClass(int32_t(Block::ClassId::Screen));
    vm::Atom argv[2] = {screenClass->toAtom(), vm::kNullObjectAtom};
    EXPECT_NE(errorOf([&] { toplevel->callValue(get(screenClass->toAtom(), "getScreensForRectangle"), 1, argv); }), "");
    EXPECT_TRUE(lastThrownIs(vm::kClassTypeError)) << "a null rectangle";
}

TEST_F(ScreenNativesTest, WithoutTheScreenPermissionEveryQueryIsASecurityError)
{
    permission.refused = true;
    for (const char* name : {"mainScreen", "screens"}) {
        EXPECT_NE(errorOf([&] { readStatic(Block::ClassId::Screen, name); }), "") << name;
        EXPECT_TRUE(lastThrownIs(vm::kClassSecurityError)) << name;
    }
    EXPECT_NE(errorOf([&] { screensFor(0, 0, 1, 1); }), "");
    EXPECT_TRUE(lastThrownIs(vm::kClassSecurityError));
    EXPECT_TRUE(device.asked.empty()) << "refused before the device is asked";
}

} // namespace
} // namespace api::testing
