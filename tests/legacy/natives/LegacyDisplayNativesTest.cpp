#include "display/ColorTransform.h"
#include "display/DisplayList.h"
#include "display/NetStreamCore.h"
#include "display/RenderRoot.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/SObjectAuxiliaryData.h"
#include "display/VideoAttachment.h"
#include "display/bitmap/SBitmapCore.h"
#include "display/render/ShapeBuilder.h"
#include "display/ScriptPlayer.h"
#include "legacy/LegacyContext.h"
#include "legacy/LegacyFilterObjects.h"
#include "legacy/ScriptObject.h"
#include "legacy/natives/CaptureDeviceList.h"
#include "legacy/natives/LegacyCamera.h"
#include "legacy/natives/LegacyDisplayNatives.h"
#include "legacy/natives/LegacyGeometry.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/LegacyRuntime.h"
#include "render/soft/filters/FilterList.h"
#include "render/soft/filters/PlayerBlurFilter.h"
#include "render/soft/filters/ShadowFamilyFilter.h"
#include "tests/legacy/natives/LegacyNativesFixture.h"
#include "tests/render/soft/bitmapdata/BitmapDataFixture.h"
#include "tests/render/soft/bitmapdata/FakeDrawAccess.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace legacy {
namespace {

using player::LegacyRuntime;

using LegacyDisplayNativesTest = testing::LegacyNativesFixture;

TEST_F(LegacyDisplayNativesTest, OnlyTrustedCodeChecksTheHostPage)
{
    EXPECT_EQ(call(2198, 101, nullptr, {}), ScriptAtom::undefined()) << "the player's own call has no trusted domain";
    runtime().securityContext = runtime().addSecurityContext(2, false);
    EXPECT_EQ(call(2198, 101, nullptr, {}), ScriptAtom::undefined());
    runtime().securityContext = runtime().addSecurityContext(3, true);
    EXPECT_EQ(call(2198, 101, nullptr, {}), ScriptAtom::makeBool(true)) << "no hosting page is no failure";
    EXPECT_EQ(call(2198, 100, nullptr, {}), ScriptAtom::undefined());
    player.hostPageStatus = 2;
    EXPECT_EQ(call(2198, 101, nullptr, {}), ScriptAtom::makeBool(false));
    runtime().securityContext = nullptr;
}

TEST_F(LegacyDisplayNativesTest, BlendModesConvertByNameAndNumber)
{
    struct Case {
        ScriptAtom value;
        bool taken;
        int mode;
    };
    const Case cases[] = {{text("multiply"), true, 3}, {number(14), true, 14}, {number(15), true, 15}, {number(15.8), true, 15},
                          {number(0), false, 0},       {number(16), false, 0}, {text("Multiply"), false, 0},
                          {text("opaque"), true, 0},   {ScriptAtom::undefined(), true, 1}, {ScriptAtom::null(), true, 1},
                          {ScriptAtom::makeBool(true), false, 0}};
    for (const Case& entry : cases) {
        std::uint8_t mode = 99;
        EXPECT_EQ(blendModeFromValue(runtime(), entry.value, mode), entry.taken) << shown(entry.value);
        EXPECT_EQ(mode, entry.taken ? entry.mode : 99) << shown(entry.value);
    }
    EXPECT_STREQ(blendModeName(14), "hardlight");
    EXPECT_EQ(blendModeName(15), nullptr);
}

// (class, method, this, arguments) against the result, read as text.
TEST_F(LegacyDisplayNativesTest, NativesAnswerByClassAndMethod)
{
    ScriptObject* push = button();
    ASSERT_NE(push, nullptr);
    ScriptObject* screen = video();
    ASSERT_EQ(screen->kind(), ScriptObject::kVideo);
    struct Row {
        int classNumber;
        int method;
        ScriptObject* self;
        std::vector<ScriptAtom> arguments;
        const char* result;
    };
    const Row rows[] = {
        {105, 1, push, {}, "undefined"},
        {105, 2, push, {number(4.7)}, "undefined"},
        {105, 1, push, {}, "4"},
        {105, 2, push, {ScriptAtom::null()}, "undefined"},
        {105, 1, push, {}, "undefined"},
        {105, 3, push, {}, "-16381"},
        {105, 10, push, {}, "normal"},
        {105, 11, push, {number(15)}, "undefined"},
        {105, 10, push, {}, ""},
        {105, 11, push, {text("Multiply")}, "undefined"},
        {105, 10, push, {}, ""},
        {105, 11, push, {text("screen")}, "undefined"},
        {105, 10, push, {}, "screen"},
        {105, 1, nullptr, {}, "undefined"},
        {667, 32, screen, {}, "64"},
        {667, 34, screen, {}, "48"},
        {667, 33, screen, {number(10)}, "undefined"},
        {667, 32, screen, {}, "64"},
        {667, 36, screen, {}, "true"},
        {667, 37, screen, {ScriptAtom::makeBool(false)}, "undefined"},
        {667, 37, screen, {ScriptAtom::makeBool(true)}, "undefined"},
        {667, 36, screen, {}, "false"},
        {667, 38, screen, {}, "3"},
        {667, 39, screen, {number(9)}, "undefined"},
        {667, 38, screen, {}, "7"},
        {667, 39, screen, {number(-1)}, "undefined"},
        {667, 38, screen, {}, "0"},
        {667, 38, push, {}, "undefined"},
        {13, 2, nullptr, {}, "UNKNOWN"},
        {13, 0, nullptr, {}, "false"},
        {13, 1, nullptr, {ScriptAtom::makeBool(true)}, "false"},
        {13, 6, nullptr, {}, "undefined"},
        {1999, 0, nullptr, {}, "undefined"},
        {1021, 1, nullptr, {ScriptAtom::makeBool(true), number(0x00FF00)}, "undefined"},
    };
    for (const Row& row : rows) {
        const ScriptAtom result = [&] {
            switch (row.arguments.size()) {
            case 0:
                return call(row.classNumber, row.method, row.self, {});
            case 1:
                return call(row.classNumber, row.method, row.self, {row.arguments[0]});
            default:
                return call(row.classNumber, row.method, row.self, {row.arguments[0], row.arguments[1]});
            }
        }();
        EXPECT_EQ(shown(result), row.result) << row.classNumber << "/" << row.method;
    }
    EXPECT_FALSE(player.movieContent().tree().redrawRegionsShown) << "the outlines need the debugging switch";
    EXPECT_EQ(stage().redrawRegionColor, 0xFFFF0000u);
}

TEST_F(LegacyDisplayNativesTest, AButtonGoneWhileItsArgumentConvertsTakesNothing)
{
    ScriptObject* push = button();
    display::SObject* node = child(display::SCharacter::Button);
    runtime().forgetClip(node);
    call(105, 2, push, {number(3)});
    EXPECT_EQ(node->aux().tabIndex, -1);
    EXPECT_EQ(shown(call(105, 3, push, {})), "undefined");
}

// The player's synthetic back camera through the Camera natives, and its frames shown by a video.
class LegacyVideoCameraTest : public LegacyDisplayNativesTest {
protected:
    void SetUp() override
    {
        LegacyDisplayNativesTest::SetUp();
        screen = video();
        node = child(display::SCharacter::Video);
        camera = call(2102, 200, nullptr, {text("0")});
        ASSERT_NE(LegacyContext::asObject(camera), nullptr);
        call(2102, 0, LegacyContext::asObject(camera), {number(8), number(6), number(30)});
        shared = player.captureDevices().findCamera(camera);
        ASSERT_NE(shared, nullptr);
    }
    // Ticks the player's cameras until the camera took a frame.
    bool frameTaken()
    {
        for (int tick = 0; tick < 4000; ++tick) {
            if (player.captureDevices().tick() && shared->frame().pixels)
                return true;
            usleep(2000);
        }
        return false;
    }
    std::string size() { return shown(call(667, 32, screen, {})) + " x " + shown(call(667, 34, screen, {})); }

    ScriptObject* screen = nullptr;
    display::SObject* node = nullptr;
    ScriptAtom camera;
    LegacyCamera* shared = nullptr;
};

TEST_F(LegacyVideoCameraTest, AnAttachedCameraShowsItsFramesUntilDetached)
{
    call(667, 1, screen, {camera});
    ASSERT_EQ(DisplayConsumerList::objectOf(shared->displayConsumers().head()), node);
    ASSERT_TRUE(frameTaken());
    const CameraCore::Frame& frame = shared->frame();
    EXPECT_EQ(size(), std::to_string(frame.width) + " x " + std::to_string(frame.height)) << "the camera's picture";
    ASSERT_NE(node->aux().attachedVideo, nullptr);
    display::SCharacter* picture = node->aux().attachedVideo->frameBitmap(*node);
    ASSERT_NE(picture, nullptr);
    display::SBitmapCore& core = *picture->bitmapCore;
    ASSERT_EQ(core.width(), frame.width);
    ASSERT_EQ(core.height(), frame.height);
    core.lockBits(false);
    for (int32_t y = 0; y < frame.height; ++y)
        EXPECT_EQ(std::memcmp(core.pixels() + y * core.rowBytes(), frame.pixels + y * frame.width, size_t(frame.width) * 4), 0) << "row " << y;
    core.unlockBits();

    call(667, 2, screen, {});
    EXPECT_EQ(node->aux().attachedVideo->frameBitmap(*node), nullptr) << "cleared";
    ASSERT_TRUE(frameTaken());
    EXPECT_NE(node->aux().attachedVideo->frameBitmap(*node), nullptr) << "the next frame shows";

    call(667, 1, screen, {camera});
    EXPECT_EQ(shared->displayConsumers().head()->next, nullptr) << "attaching the attached camera changes nothing";
    call(667, 1, screen, {number(1)});
    EXPECT_EQ(node->aux().attachedVideo, nullptr) << "a number detaches";
    EXPECT_EQ(shared->displayConsumers().head(), nullptr);
    EXPECT_FALSE(shared->started()) << "its only consumer gone, the camera stops";
    EXPECT_EQ(size(), "64 x 48") << "the video's own rectangle again";

    call(667, 1, screen, {camera});
    call(667, 1, screen, {LegacyContext::objectAtom(runtime().newPlainObject())});
    EXPECT_EQ(shared->displayConsumers().head(), nullptr) << "an object that is no camera leaves no source";
    call(667, 1, button(), {camera});
    EXPECT_EQ(shared->displayConsumers().head(), nullptr) << "only a video takes one";
}

// Under the sanitizer: neither the camera nor the video's record is touched once gone.
TEST_F(LegacyVideoCameraTest, TheVideoOrTheCameraMayGoFirst)
{
    call(667, 1, screen, {camera});
    player.captureDevices().destroyAll();
    EXPECT_EQ(size(), "64 x 48") << "the camera gone, the video has no source";
    call(667, 1, screen, {ScriptAtom::undefined()});

    camera = call(2102, 200, nullptr, {text("0")});
    shared = player.captureDevices().findCamera(camera);
    ASSERT_NE(shared, nullptr);
    call(667, 1, screen, {camera});
    ASSERT_TRUE(frameTaken());
    player.movieContent().removeChildAtDepth(player.levels->displayObject(), node->depth);
    ASSERT_EQ(child(display::SCharacter::Video), nullptr);
    for (int tick = 0; tick < 20; ++tick)
        player.captureDevices().tick();
    EXPECT_FALSE(shared->started()) << "the clip removed, nothing shows the camera";
    screen->reset();
    EXPECT_EQ(shared->displayConsumers().head(), nullptr) << "the object gone, so is its entry";
}

TEST_F(LegacyDisplayNativesTest, TheStageReadsAndChangesItsModes)
{
    const auto stageCall = [&](int method, std::initializer_list<ScriptAtom> arguments) { return shown(call(666, method, nullptr, arguments)); };
    call(666, 2, nullptr, {text("NOSCALE")});
    EXPECT_EQ(stage().stageScaleMode(), 3);
    EXPECT_EQ(stageCall(1, {}), "noScale");
    call(666, 2, nullptr, {text("fit")});
    EXPECT_EQ(stage().stageScaleMode(), 0) << "an unknown name is show all";
    EXPECT_EQ(stageCall(1, {}), "showAll");

    call(666, 4, nullptr, {text("br")});
    EXPECT_EQ(stage().scaleMode & 0xF0, 0xA0);
    EXPECT_EQ(stageCall(3, {}), "RB");
    call(666, 4, nullptr, {text("xyz")});
    EXPECT_EQ(stage().scaleMode & 0xF0, 0);
    EXPECT_EQ(stageCall(3, {}), "");

    EXPECT_EQ(stageCall(9, {}), "true");
    call(666, 10, nullptr, {ScriptAtom::makeBool(true)});
    EXPECT_TRUE(player.commands.empty()) << "an unchanged flag sends nothing";
    call(666, 10, nullptr, {ScriptAtom::makeBool(false)});
    call(666, 10, nullptr, {ScriptAtom::makeBool(false)});
    EXPECT_EQ(player.commands, std::vector<std::string>{"ZQCommand:showmenu false"});
    EXPECT_EQ(stageCall(9, {}), "false");
}

TEST_F(LegacyDisplayNativesTest, TheFullScreenRectangleAndState)
{
    EXPECT_EQ(shown(call(666, 100, nullptr, {})), "null");
    ScriptObject* area = runtime().newPlainObject();
    area->setMemberByName("x", number(10));
    area->setMemberByName("y", number(20));
    area->setMemberByName("width", number(300));
    area->setMemberByName("height", number(200));
    call(666, 101, nullptr, {LegacyContext::objectAtom(area)});
    ScriptObject* read = LegacyContext::asObject(call(666, 100, nullptr, {}));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(shown(read->getMember("xMin")) + " " + shown(read->getMember("xMax")) + " " + shown(read->getMember("yMin")) + " " +
                  shown(read->getMember("yMax")),
              "10 310 20 220");
    EXPECT_EQ(read->getMember("x"), ScriptAtom::undefined());

    area->setMemberByName("width", number(-5));
    call(666, 101, nullptr, {LegacyContext::objectAtom(area)});
    EXPECT_EQ(shown(call(666, 100, nullptr, {})), "null") << "a negative width clears it";

    EXPECT_EQ(shown(call(666, 11, nullptr, {})), "normal");
    call(666, 12, nullptr, {text("FULLSCREEN")});
    EXPECT_TRUE(player.view.fullScreen);
    EXPECT_EQ(shown(call(666, 11, nullptr, {})), "fullScreen");
    call(666, 101, nullptr, {LegacyContext::objectAtom(area)});
    call(666, 12, nullptr, {text("Normal")});
    EXPECT_FALSE(player.view.fullScreen);
    EXPECT_EQ(shown(call(666, 102, nullptr, {})), "480");
    EXPECT_EQ(shown(call(666, 104, nullptr, {})), "320");

    player.fullScreenAllowedFlag = false;
    player.interactiveFullScreenAllowedFlag = false;
    call(666, 12, nullptr, {text("fullScreen")});
    EXPECT_FALSE(player.view.fullScreen) << "the player does not allow it";
    player.withView = false;
    EXPECT_EQ(shown(call(666, 11, nullptr, {})), "undefined");
}

TEST_F(LegacyDisplayNativesTest, AnotherDomainCannotChangeTheStage)
{
    player::LegacySecurityContext* other = runtime().addSecurityContext(runtime().getGlobalObject()->domain() + 1, false);
    runtime().securityContext = other;
    call(666, 2, nullptr, {text("noScale")});
    call(666, 10, nullptr, {ScriptAtom::makeBool(false)});
    EXPECT_EQ(shown(call(666, 1, nullptr, {})), "showAll") << "reading is allowed";
    runtime().securityContext = nullptr;
    EXPECT_EQ(stage().stageScaleMode(), 0);
    EXPECT_TRUE(player.commands.empty());
}


// Commands of the clip's shape builder, as the drawing natives left them.
class LegacyDrawingTest : public LegacyDisplayNativesTest {
protected:
    ScriptObject* clip()
    {
        node = child(display::SCharacter::Sprite);
        return runtime().clipObject(node);
    }
    // The last command of the kind, or null.
    const uint8_t* last(uint8_t kind)
    {
        const display::ShapeBuilder* shape = node->aux().graphics.get();
        const uint8_t* found = nullptr;
        for (const uint8_t* command = shape ? shape->firstCommand() : nullptr; command; command = shape->nextCommand(command)) {
            if (display::ShapeBuilder::kindOf(command) == kind)
                found = command;
        }
        return found;
    }
    std::size_t commandCount() { return node->aux().graphics ? node->aux().graphics->count : 0; }
    ScriptAtom box(const char* type)
    {
        ScriptObject* matrix = runtime().newPlainObject();
        matrix->setMemberByName("matrixType", text(type));
        for (const char* name : {"x", "y", "w", "h"})
            matrix->setMemberByName(name, number(std::string(name) == "w" || std::string(name) == "h" ? 100 : 0));
        matrix->setMemberByName("r", number(0));
        return LegacyContext::objectAtom(matrix);
    }
    display::SObject* node = nullptr;
};

TEST_F(LegacyDrawingTest, FillAndLineValuesFollowTheContentVersion)
{
    ScriptObject* self = clip();
    ASSERT_NE(node, nullptr);
    for (const auto& [version, stored] : {std::pair{8, 12928}, std::pair{7, 12750}}) {
        runtime().actionContextVersion = version;
        call(901, 1, self, {number(0xFF0000), number(50.7)});
        const uint8_t* fill = last(display::ShapeBuilder::SolidFill);
        ASSERT_NE(fill, nullptr);
        EXPECT_EQ(display::ShapeBuilder::readI16(fill, 6), stored) << "version " << version;
    }
    call(901, 6, self, {number(300), number(0x00FF00)});
    EXPECT_EQ(display::ShapeBuilder::readI16(last(display::ShapeBuilder::LineStyle), 8), 5100) << "255 pixels";
    call(901, 6, self, {number(-3)});
    EXPECT_EQ(display::ShapeBuilder::readI16(last(display::ShapeBuilder::LineStyle), 8), 0);
    const std::size_t before = commandCount();
    call(901, 3, self, {number(1)});
    EXPECT_EQ(commandCount(), before) << "moveTo needs both coordinates";
    call(901, 3, self, {number(1.5), number(2)});
    call(901, 5, self, {number(10), number(0), number(10), number(10)});
    EXPECT_EQ(commandCount(), before + 2);
    call(901, 8, self, {});
    EXPECT_EQ(commandCount(), 0u);
}

TEST_F(LegacyDrawingTest, GradientArgumentsDecideWhetherTheFillIsTaken)
{
    ScriptObject* self = clip();
    ASSERT_NE(node, nullptr);
    const auto gradient = [&](std::vector<ScriptAtom> arguments) {
        LegacyRuntime& legacy = runtime();
        const std::size_t before = commandCount();
        switch (arguments.size()) {
        case 5:
            call(901, 2, self, {arguments[0], arguments[1], arguments[2], arguments[3], arguments[4]});
            break;
        case 6:
            call(901, 2, self, {arguments[0], arguments[1], arguments[2], arguments[3], arguments[4], arguments[5]});
            break;
        default:
            call(901, 2, self, {arguments[0], arguments[1], arguments[2], arguments[3], arguments[4], arguments[5], arguments[6], arguments[7]});
            break;
        }
        (void)legacy;
        const uint8_t* made = commandCount() > before ? last(display::ShapeBuilder::GradientFill) : nullptr;
        return made ? display::ShapeBuilder::readI32(made, 24) : -1;
    };
    const ScriptAtom colours = array({0xFF0000, 0x0000FF}), alphas = array({100, 100}), ratios = array({0, 255});
    runtime().actionContextVersion = 7;
    EXPECT_EQ(gradient({text("linear"), colours, alphas, ratios, box("box"), text("reflect")}), -1) << "six arguments at version 7";
    EXPECT_EQ(gradient({text("linear"), colours, alphas, ratios, box("box")}), 0);
    runtime().actionContextVersion = 8;
    EXPECT_EQ(gradient({text("linear"), colours, alphas, ratios, box("box"), text("reflect")}), 0x800);
    EXPECT_EQ(gradient({text("linear"), colours, alphas, ratios, box("Box")}), -1) << "the matrix type is case-sensitive";
    EXPECT_EQ(gradient({text("linear"), colours, array({100, 100, 100}), ratios, box("box")}), -1) << "lengths differ";
    EXPECT_EQ(gradient({text("radial"), colours, alphas, array({0, 300}), box("box")}), -1) << "a ratio above 255";
    const ScriptAtom pad = text("pad"), rgb = text("rgb");
    EXPECT_EQ(gradient({text("radial"), colours, alphas, ratios, box("box"), pad, rgb, number(-2)}), 0x101);
    EXPECT_EQ(gradient({text("radial"), colours, alphas, ratios, box("box"), pad, text("linearRGB"), number(0.5)}), 0x200 | 127);
    EXPECT_EQ(gradient({text("conic"), colours, alphas, ratios, box("box")}), -1);
}

// A clip filled, stroked and gradient-filled through the natives, drawn by the software renderer.
TEST_F(LegacyDrawingTest, AVersion8DrawingRenders)
{
    ScriptObject* self = clip();
    ASSERT_NE(node, nullptr);
    runtime().actionContextVersion = 8;
    const auto path = [&](double left, double top, double right, double bottom) {
        call(901, 3, self, {number(left), number(top)});
        call(901, 4, self, {number(right), number(top)});
        call(901, 4, self, {number(right), number(bottom)});
        call(901, 4, self, {number(left), number(bottom)});
        call(901, 4, self, {number(left), number(top)});
        call(901, 7, self, {});
    };
    call(901, 6, self, {number(4), number(0x0000FF), number(100)});
    call(901, 1, self, {number(0xFF0000), number(100)});
    path(10, 10, 60, 60);
    call(901, 6, self, {});
    ScriptObject* square = LegacyContext::asObject(box("box"));
    square->setMemberByName("x", number(70));
    square->setMemberByName("y", number(10));
    square->setMemberByName("w", number(100));
    square->setMemberByName("h", number(40));
    call(901, 2, self, {text("linear"), array({0x00FF00, 0x0000FF}), array({100, 100}), array({0, 255}), LegacyContext::objectAtom(square)});
    path(70, 10, 170, 50);

    render::testing::BitmapDataFixture bitmaps;
    render::testing::FakeDrawAccess access;
    display::SecurityViolation violation;
    render::PlayerBitmapData& bitmap = bitmaps.make(200, 100, true, 0);
    render::PlayerBitmapData::ObjectDraw draw;
    draw.clip = {0, 200, 0, 100};
    ASSERT_EQ(bitmap.drawObject(*node, stage(), draw, access, nullptr, violation), render::PlayerBitmapData::kDrawnOrEmpty);
    const auto pixel = [&](int x, int y) { return bitmap.pixelRow(y)[x]; };
    EXPECT_EQ(pixel(35, 35), 0xFFFF0000u) << "the fill inside";
    EXPECT_EQ(pixel(10, 35), 0xFF0000FFu) << "the stroke on the edge";
    EXPECT_EQ(pixel(35, 10), 0xFF0000FFu);
    EXPECT_EQ(pixel(35, 80), 0u) << "nothing below";
    const uint32_t start = pixel(71, 30), end = pixel(169, 30);
    EXPECT_GE((start >> 8) & 0xFF, 0xF0u) << std::hex << start << ": green at the start";
    EXPECT_LE(start & 0xFF, 0x10u) << std::hex << start;
    EXPECT_GE(end & 0xFF, 0xF0u) << std::hex << end << ": blue at the end";
    EXPECT_LE((end >> 8) & 0xFF, 0x10u) << std::hex << end;
}

TEST_F(LegacyDisplayNativesTest, ColourObjectsChangeTheTransformOfTheirTarget)
{
    display::SObject* holder = child(display::SCharacter::Sprite);
    ASSERT_NE(holder, nullptr);
    ScriptObject* colour = runtime().newPlainObject();
    colour->setMemberByName("target", text("holder"));
    call(700, 0, colour, {number(0x336699)});
    const display::ColorTransform& transform = holder->colorTransform();
    using Channel = display::ColorTransform::Channel;
    EXPECT_EQ(transform.offset[Channel::Red], 51);
    EXPECT_EQ(transform.offset[Channel::Green], 102);
    EXPECT_EQ(transform.offset[Channel::Blue], 153);
    EXPECT_EQ(transform.multiplier[Channel::Red], 0);
    EXPECT_EQ(transform.multiplier[Channel::Alpha], 256) << "alpha stays";
    EXPECT_EQ(shown(call(700, 2, colour, {})), "3368601");

    ScriptObject* values = runtime().newPlainObject();
    values->setMemberByName("ra", number(50));
    values->setMemberByName("ab", number(-10));
    call(700, 1, colour, {LegacyContext::objectAtom(values)});
    EXPECT_EQ(transform.multiplier[Channel::Red], 128);
    EXPECT_EQ(transform.offset[Channel::Alpha], -10);
    EXPECT_EQ(transform.offset[Channel::Red], 51) << "absent members keep their fields";
    ScriptObject* read = LegacyContext::asObject(call(700, 3, colour, {}));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(shown(read->getMember("ra")) + " " + shown(read->getMember("rb")) + " " + shown(read->getMember("aa")), "50 51 100");

    colour->setMemberByName("target", text("nowhere"));
    EXPECT_EQ(shown(call(700, 2, colour, {})), "undefined");
}

TEST_F(LegacyDisplayNativesTest, ScaleNineGridsGoThroughTheGeometryClasses)
{
    LegacyRuntime& legacy = runtime();
    ScriptObject* self = runtime().clipObject(child(display::SCharacter::Sprite));
    EXPECT_EQ(shown(call(901, 12, self, {})), "undefined") << "no grid";
    ScriptObject* area = legacy.newPlainObject();
    area->setMemberByName("x", number(5));
    area->setMemberByName("y", number(6));
    area->setMemberByName("width", number(-10));
    area->setMemberByName("height", number(20));
    EXPECT_EQ(shown(call(901, 13, self, {LegacyContext::objectAtom(area)})), "false");
    EXPECT_TRUE(child(display::SCharacter::Sprite)->aux().scale9Grid.isEmpty()) << "a negative width empties the grid";

    area->setMemberByName("width", number(30));
    call(901, 13, self, {LegacyContext::objectAtom(area)});
    EXPECT_EQ(child(display::SCharacter::Sprite)->aux().scale9Grid, (display::SRECT{100, 700, 120, 520}));
    EXPECT_EQ(shown(call(901, 12, self, {})), "undefined") << "without the content's Rectangle class";

    ScriptObject* geometry = legacy.newPlainObject();
    geometry->setMemberByName("Rectangle", LegacyContext::objectAtom(legacy.makeNativeClass(&keepArguments, 0, nullptr)));
    geometry->setMemberByName("Matrix", LegacyContext::objectAtom(legacy.makeNativeClass(&keepArguments, 0, nullptr)));
    ScriptObject* package = legacy.newPlainObject();
    package->setMemberByName("geom", LegacyContext::objectAtom(geometry));
    legacy.getGlobalObject()->setMemberByName("skellan", LegacyContext::objectAtom(package));
    ScriptObject* grid = LegacyContext::asObject(call(901, 12, self, {}));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(shown(grid->getMember("a0")) + " " + shown(grid->getMember("a1")) + " " + shown(grid->getMember("a2")) + " " +
                  shown(grid->getMember("a3")),
              "5 6 30 20");
    ScriptObject* matrix = LegacyContext::asObject(makeLegacyMatrix(legacy, display::MATRIX::translation(200, 300, false)));
    ASSERT_NE(matrix, nullptr);
    EXPECT_EQ(shown(matrix->getMember("a0")) + " " + shown(matrix->getMember("a3")) + " " + shown(matrix->getMember("a4")) + " " +
                  shown(matrix->getMember("a5")),
              "1 1 10 15");
}

TEST_F(LegacyDisplayNativesTest, FilterObjectsClampWhatTheyStore)
{
    const auto made = [&](int classNumber, int method, std::initializer_list<ScriptAtom> arguments) {
        ScriptObject* object = runtime().newPlainObject();
        call(classNumber, method, object, arguments, true);
        return object;
    };
    ScriptObject* shadow = made(1101, 0, {});
    ASSERT_EQ(shadow->kind(), ScriptObject::kDropShadowFilter);
    struct Row {
        int set;
        ScriptAtom value;
        int get;
        const char* read;
    };
    const Row rows[] = {
        {10, number(20), 9, "15"}, {10, number(-1), 9, "0"},  {20, number(300), 19, "255"},
        {4, number(405), 3, "45"}, {8, number(1.5), 7, "1"},  {6, number(0x1FF00FF), 5, "16711935"},
        {16, number(300), 15, "255"}, {22, ScriptAtom::makeBool(true), 21, "true"},
    };
    for (const Row& row : rows) {
        call(1101, row.set, shadow, {row.value});
        EXPECT_EQ(shown(call(1101, row.get, shadow, {})), row.read) << "method " << row.set;
    }
    EXPECT_EQ(static_cast<render::ShadowFamilyFilter*>(LegacyFilterObjects::filterOf(shadow))->strength, 65280);
    EXPECT_EQ(static_cast<render::ShadowFamilyFilter*>(LegacyFilterObjects::filterOf(shadow))->color >> 24, 255u);
    EXPECT_EQ(shown(call(1102, 1, shadow, {})), "undefined") << "a blur method on a drop shadow";

    ScriptObject* bevel = made(1107, 0, {});
    EXPECT_EQ(shown(call(1107, 23, bevel, {})), "inner");
    call(1107, 24, bevel, {text("OUTER")});
    EXPECT_EQ(shown(call(1107, 23, bevel, {})), "full") << "the type text is case-sensitive";
    call(1107, 24, bevel, {text("outer")});
    EXPECT_EQ(shown(call(1107, 23, bevel, {})), "outer");

    ScriptAtom five = array({1, 2, 3, 4, 5});
    ScriptObject* gradient = made(1108, 1000, {number(4), number(45), five, five, array({0, 255})});
    ASSERT_EQ(gradient->kind(), ScriptObject::kGradientBevelFilter);
    ScriptObject* ratios = LegacyContext::asObject(call(1108, 9, gradient, {}));
    ASSERT_NE(ratios, nullptr);
    EXPECT_EQ(ratios->getLength(), 2) << "two ratios for five colours";

    ScriptObject* convolution = made(1109, 0, {number(2), number(2), array({1, 2, 3, 4})});
    call(1109, 2, convolution, {number(3)});
    ScriptObject* cells = LegacyContext::asObject(call(1109, 5, convolution, {}));
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(cells->getLength(), 6);

    ScriptObject* matrix = made(1110, 0, {});
    call(1110, 2, matrix, {array({2, 0, 0, 0, 10})});
    ScriptObject* values = LegacyContext::asObject(call(1110, 1, matrix, {}));
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(values->getLength(), 20);
    EXPECT_EQ(shown(values->getIndexedMember(0)) + " " + shown(values->getIndexedMember(4)) + " " + shown(values->getIndexedMember(6)), "2 10 0");
}

// A button's filters go to script as objects of the content's filter classes and come back.
TEST_F(LegacyDisplayNativesTest, AButtonsFiltersRoundTripThroughScriptObjects)
{
    LegacyRuntime& legacy = runtime();
    ScriptObject* filters = legacy.newPlainObject();
    filters->setMemberByName("DropShadowFilter", LegacyContext::objectAtom(legacy.makeNativeClass(&LegacyDropShadowFilter::dispatch, 0, nullptr)));
    filters->setMemberByName("BlurFilter", LegacyContext::objectAtom(legacy.makeNativeClass(&LegacyBlurFilter::dispatch, 0, nullptr)));
    ScriptObject* package = legacy.newPlainObject();
    package->setMemberByName("filters", LegacyContext::objectAtom(filters));
    legacy.getGlobalObject()->setMemberByName("skellan", LegacyContext::objectAtom(package));

    ScriptObject* push = button();
    ScriptObject* empty = LegacyContext::asObject(call(105, 6, push, {}));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getLength(), 0);

    ScriptObject* shadow = legacy.newPlainObject();
    call(1101, 0, shadow, {number(8)}, true);
    call(1101, 10, shadow, {number(3)});
    ScriptObject* blur = legacy.newPlainObject();
    call(1102, 0, blur, {number(2), number(9)}, true);
    call(105, 7, push, {array({})});
    ScriptObject* given = legacy.newArray(0);
    given->push(LegacyContext::objectAtom(shadow));
    given->push(LegacyContext::objectAtom(blur));
    call(105, 7, push, {LegacyContext::objectAtom(given)});
    const auto* list = static_cast<const render::FilterList*>(child(display::SCharacter::Button)->layer()->filters.get());
    ASSERT_EQ(list->count(), 2);

    ScriptObject* read = LegacyContext::asObject(call(105, 6, push, {}));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->getLength(), 2);
    ScriptObject* first = LegacyContext::asObject(read->getIndexedMember(0));
    ScriptObject* second = LegacyContext::asObject(read->getIndexedMember(1));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->kind(), ScriptObject::kDropShadowFilter);
    EXPECT_EQ(shown(call(1101, 1, first, {})) + " " + shown(call(1101, 9, first, {})), "8 3");
    EXPECT_EQ(shown(call(1102, 3, second, {})), "9");

    call(1102, 4, second, {number(1)});
    call(105, 7, push, {LegacyContext::objectAtom(read)});
    const auto* again = static_cast<const render::FilterList*>(child(display::SCharacter::Button)->layer()->filters.get());
    ASSERT_EQ(again->count(), 2);
    EXPECT_EQ(static_cast<const render::PlayerBlurFilter*>(again->tail())->blurY, 1) << "the changed copy came back";
}

TEST_F(LegacyDisplayNativesTest, StyleSheetsParseThroughTheirNative)
{
    ScriptObject* sheet = runtime().newPlainObject();
    call(113, 0, sheet, {}, true);
    EXPECT_EQ(sheet->kind(), ScriptObject::kStyleSheet);
    ScriptObject* parsed = LegacyContext::asObject(call(113, 101, sheet, {text("h1, p { font-size: 12; color:#FF0000 }")}));
    ASSERT_NE(parsed, nullptr);
    for (const char* selector : {"h1", "p"}) {
        ScriptObject* style = LegacyContext::asObject(parsed->getMember(selector));
        ASSERT_NE(style, nullptr) << selector;
        EXPECT_EQ(shown(style->getMember("fontSize")), "12");
        EXPECT_EQ(shown(style->getMember("color")), "#FF0000 ") << "up to the closing brace";
    }
    EXPECT_EQ(shown(call(113, 101, sheet, {text("p { color 3 }")})), "null");
    EXPECT_EQ(shown(call(113, 101, sheet, {})), "null");
    EXPECT_EQ(call(113, 103, sheet, {text("#12ab9F")}), number(0x12AB9F));
    EXPECT_EQ(shown(call(113, 103, sheet, {text("#12ab9")})), "null");
    EXPECT_EQ(shown(call(113, 102, sheet, {text("\"Times New Roman\", sans-serif")})), "Times New Roman,_sans");
}

TEST_F(LegacyDisplayNativesTest, ClipsAnswerForDepthsBoundsAndProperties)
{
    display::SObject* root = player.levels->displayObject();
    display::SObject* holder = child(display::SCharacter::Sprite);
    ASSERT_NE(holder, nullptr);
    ScriptObject* rootClip = runtime().clipObject(root);
    ScriptObject* clip = runtime().clipObject(holder);
    EXPECT_EQ(shown(call(900, 22, clip, {})), "0") << "no children";
    EXPECT_EQ(shown(call(900, 22, rootClip, {})), "0") << "children below script depth 0 only";
    const int32_t placed = holder->depth;
    holder->depth = 16384;
    EXPECT_EQ(shown(call(900, 22, rootClip, {})), "1") << "one child at script depth 0";
    holder->depth = 16384 - 5;
    EXPECT_EQ(shown(call(900, 10, clip, {})), "-5");
    holder->depth = placed;

    ScriptObject* bounds = LegacyContext::asObject(call(900, 5, clip, {}));
    ASSERT_NE(bounds, nullptr);
    for (const char* edge : {"xMin", "xMax", "yMin", "yMax"})
        EXPECT_EQ(shown(bounds->getMember(edge)), "6710886.35") << edge;
    ScriptObject* button = LegacyContext::asObject(call(900, 5, runtime().clipObject(child(display::SCharacter::Button)), {}));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(shown(button->getMember("xMin")) + " " + shown(button->getMember("xMax")), "0 10") << "the box's pixels";

    EXPECT_EQ(shown(call(900, 200, clip, {})), "undefined");
    call(900, 201, clip, {number(7.9)});
    EXPECT_EQ(shown(call(900, 200, clip, {})), "7");
    call(900, 201, clip, {ScriptAtom::null()});
    EXPECT_EQ(shown(call(900, 200, clip, {})), "undefined");

    EXPECT_EQ(shown(call(900, 500, clip, {})), "normal");
    call(900, 501, clip, {text("darken")});
    EXPECT_EQ(shown(call(900, 500, clip, {})), "darken");
    call(900, 501, clip, {text("Darken")});
    EXPECT_EQ(holder->aux().blendMode, 6) << "a name of another case is no mode";
}

// A clip's filters go out through the filter list's conversion and come back through the natives.
TEST_F(LegacyDisplayNativesTest, AClipsFiltersRoundTrip)
{
    LegacyRuntime& legacy = runtime();
    ScriptObject* filters = legacy.newPlainObject();
    filters->setMemberByName("GlowFilter", LegacyContext::objectAtom(legacy.makeNativeClass(&LegacyGlowFilter::dispatch, 0, nullptr)));
    ScriptObject* package = legacy.newPlainObject();
    package->setMemberByName("filters", LegacyContext::objectAtom(filters));
    legacy.getGlobalObject()->setMemberByName("skellan", LegacyContext::objectAtom(package));

    ScriptObject* clip = legacy.clipObject(child(display::SCharacter::Sprite));
    ScriptObject* glow = legacy.newPlainObject();
    call(1103, 0, glow, {number(0x00FF00), number(0.5)}, true);
    ScriptObject* given = legacy.newArray(0);
    given->push(LegacyContext::objectAtom(glow));
    call(900, 418, clip, {LegacyContext::objectAtom(given)});
    ScriptObject* read = LegacyContext::asObject(call(900, 417, clip, {}));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->getLength(), 1);
    ScriptObject* copy = LegacyContext::asObject(read->getIndexedMember(0));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, glow) << "a copy of the node's filter";
    EXPECT_EQ(shown(call(1103, 1, copy, {})) + " " + shown(call(1103, 3, copy, {})), "65280 0.498039215686275");
}

TEST_F(LegacyDisplayNativesTest, DisplacementFiltersAndClones)
{
    ScriptObject* map = runtime().newPlainObject();
    call(1111, 0, map, {ScriptAtom::null(), ScriptAtom::null(), number(1), number(2), number(8), number(4)}, true);
    ASSERT_EQ(map->kind(), ScriptObject::kDisplacementMapFilter);
    struct Row {
        int set;
        ScriptAtom value;
        int get;
        const char* read;
    };
    const Row rows[] = {
        {18, number(1.5), 17, "1"},  {18, number(-1), 17, "0"},     {16, number(0x7F123456), 15, "1193046"},
        {18, number(0.5), 17, "0.498039215686275"}, {6, number(4), 5, "4"}, {12, number(2.5), 11, "2.5"},
        {14, text("clamp"), 13, "clamp"},
    };
    for (const Row& row : rows) {
        call(1111, row.set, map, {row.value});
        EXPECT_EQ(shown(call(1111, row.get, map, {})), row.read) << "method " << row.set;
    }
    call(1111, 18, map, {number(1)});
    call(1111, 16, map, {number(0x1FFFFFF)});
    EXPECT_EQ(shown(call(1111, 17, map, {})), "1") << "the colour keeps the alpha";
    EXPECT_EQ(shown(call(1111, 1, map, {})), "undefined") << "no map bitmap";

    ScriptObject* copy = LegacyContext::asObject(call(1112, 1, map, {}));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->kind(), ScriptObject::kDisplacementMapFilter);
    call(1111, 6, copy, {number(8)});
    EXPECT_EQ(shown(call(1111, 5, copy, {})) + " " + shown(call(1111, 5, map, {})), "8 4") << "the copy is its own";
    EXPECT_EQ(shown(call(1112, 1, runtime().newPlainObject(), {})), "undefined");
}

TEST_F(LegacyDisplayNativesTest, TextSnapshotsCountTheirArguments)
{
    ScriptObject* snapshot = runtime().newPlainObject();
    call(1067, 0, snapshot, {text("holder")}, true);
    ASSERT_EQ(snapshot->kind(), ScriptObject::kTextSnapshot);
    EXPECT_EQ(shown(call(1067, 1, snapshot, {})), "0") << "a clip without static text";
    EXPECT_EQ(shown(call(1067, 3, snapshot, {number(0), number(1)})), "false");
    EXPECT_EQ(shown(call(1067, 3, snapshot, {number(0), number(1), number(2)})), "undefined") << "three arguments";
    EXPECT_EQ(shown(call(1067, 7, snapshot, {number(0), text("a"), ScriptAtom::makeBool(true)})), "-1");
    EXPECT_EQ(shown(call(1067, 1, runtime().newPlainObject(), {})), "undefined") << "not a snapshot";
}

TEST_F(LegacyDisplayNativesTest, ClipLayersMasksAndCoordinates)
{
    display::SObject* holder = child(display::SCharacter::Sprite);
    ScriptObject* clip = runtime().clipObject(holder);
    EXPECT_EQ(shown(call(900, 401, clip, {})), "false");
    call(900, 402, clip, {ScriptAtom::makeBool(true)});
    EXPECT_EQ(shown(call(900, 401, clip, {})), "true");
    EXPECT_TRUE(player.movieContent().tree().hasLayers);
    EXPECT_EQ(shown(call(105, 8, button(), {})), "false");
    call(105, 9, button(), {ScriptAtom::makeBool(true)});
    EXPECT_EQ(shown(call(105, 8, button(), {})), "true") << "a button caches as a bitmap too";
    EXPECT_EQ(shown(call(900, 403, clip, {})), "undefined");
    call(900, 404, clip, {number(0x7F123456)});
    EXPECT_EQ(shown(call(900, 403, clip, {})), "1193046");
    call(900, 404, clip, {text("12")});
    EXPECT_EQ(shown(call(900, 403, clip, {})), "undefined") << "only a number sets the background";
    ScriptObject* area = runtime().newPlainObject();
    for (const auto& [name, value] : {std::pair{"x", 5}, std::pair{"y", 6}, std::pair{"width", 30}, std::pair{"height", 20}})
        area->setMemberByName(name, number(value));
    call(900, 406, clip, {LegacyContext::objectAtom(area)});
    const display::LayerOptions& options = holder->layer()->options;
    EXPECT_EQ(std::vector<int32_t>({options.scrollX, options.scrollY, options.scrollWidth, options.scrollHeight}),
              std::vector<int32_t>({100, 120, 600, 400}));
    call(900, 406, clip, {number(1)});
    EXPECT_FALSE(holder->layer()->scrolls());

    EXPECT_EQ(shown(call(900, 11, clip, {text("nowhere")})), "false");
    EXPECT_EQ(shown(call(900, 11, clip, {text("holder")})), "false") << "a clip cannot mask itself";
    EXPECT_EQ(shown(call(900, 11, clip, {text("push")})), "true");
    EXPECT_TRUE(child(display::SCharacter::Button)->flags & display::SObject::IsMask);
    EXPECT_EQ(shown(call(900, 11, clip, {ScriptAtom::null()})), "true");
    EXPECT_FALSE(child(display::SCharacter::Button)->flags & display::SObject::IsMask);

    holder->setMatrix(display::MATRIX::translation(200, 400, false));
    ScriptObject* point = runtime().newPlainObject();
    point->setMemberByName("x", number(1));
    point->setMemberByName("y", number(2.5));
    call(900, 2, clip, {LegacyContext::objectAtom(point)});
    EXPECT_EQ(shown(point->getMember("x")) + " " + shown(point->getMember("y")), "11 22.5");
    call(900, 3, clip, {LegacyContext::objectAtom(point)});
    EXPECT_EQ(shown(point->getMember("x")) + " " + shown(point->getMember("y")), "1 2.5");
    point->setMemberByName("x", text("1"));
    call(900, 2, clip, {LegacyContext::objectAtom(point)});
    EXPECT_EQ(shown(point->getMember("y")), "2.5") << "a text coordinate is no point";
}

// A BitmapData's pixels as a fill, repeated over a square four times its size.
TEST_F(LegacyDrawingTest, BitmapFillsDrawTheBitmapsPixels)
{
    ScriptObject* self = clip();
    ASSERT_NE(node, nullptr);
    runtime().actionContextVersion = 8;
    ScriptObject* pixels = constructed(1100, 0, runtime().newPlainObject(), {number(4), number(4), ScriptAtom::makeBool(false), number(0xFF00FF00)});
    ASSERT_NE(pixels, nullptr);
    call(1100, 3, pixels, {LegacyContext::objectAtom([&] {
                               ScriptObject* area = runtime().newPlainObject();
                               for (const char* name : {"x", "y"})
                                   area->setMemberByName(name, number(0));
                               for (const char* name : {"width", "height"})
                                   area->setMemberByName(name, number(2));
                               return area;
                           }()),
                           number(0xFFFF0000)});
    const std::size_t before = commandCount();
    call(901, 11, self, {number(5)});
    EXPECT_EQ(commandCount(), before) << "no bitmap";
    call(901, 11, self, {LegacyContext::objectAtom(pixels)});
    call(901, 3, self, {number(0), number(0)});
    for (const auto& [x, y] : {std::pair{16, 0}, std::pair{16, 16}, std::pair{0, 16}, std::pair{0, 0}})
        call(901, 4, self, {number(x), number(y)});
    call(901, 7, self, {});

    render::testing::BitmapDataFixture bitmaps;
    render::testing::FakeDrawAccess access;
    display::SecurityViolation violation;
    render::PlayerBitmapData& target = bitmaps.make(20, 20, true, 0);
    render::PlayerBitmapData::ObjectDraw draw;
    draw.clip = {0, 20, 0, 20};
    ASSERT_EQ(target.drawObject(*node, stage(), draw, access, nullptr, violation), render::PlayerBitmapData::kDrawnOrEmpty);
    EXPECT_EQ(target.pixelRow(1)[1], 0xFFFF0000u) << "the bitmap's red corner";
    EXPECT_EQ(target.pixelRow(3)[3], 0xFF00FF00u);
    EXPECT_EQ(target.pixelRow(5)[5], 0xFFFF0000u) << "repeated";
    EXPECT_EQ(target.pixelRow(18)[18], 0u) << "outside the square";
}

}  // namespace
}  // namespace legacy
