#include "tests/api/natives/display/ByteCodeShaderSupport.h"
#include "tests/api/natives/system/SystemNativesFixture.h"
#include "tests/render/soft/shader/ShaderPrograms.h"

#include "api/natives/display/BitmapDataObject.h"
#include "api/natives/display/DisplayObject.h"
#include "api/natives/display/PlatformShaderSupport.h"
#include "api/natives/display/ShaderJobManager.h"
#include "api/natives/events/EventObject.h"
#include "api/natives/system/PlayerScriptApi.h"

#include "PlayerApiFixtureBlock.h"

#include "display/SObject.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/script/PlayerQvmCore.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/DoubleVectorObject.h"
#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;
using render::shadertest::ByteCode;
using render::shadertest::Program;
using Op = render::ShaderInterpreter::Opcode;

class ShaderJobNativesTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        setUpCore(vm::VMCore::kApiVersionCount - 1, &services);
        scriptApi->setShaderSupport(std::make_unique<ByteCodeShaderSupport>());
        enterMovieCode();
        player->rootContentVersion = 13;
    }

    vm::Atom number(double value) { return core->doubleToAtom(value); }
    vm::Atom integer(int32_t value) { return core->intToAtom(value); }
    vm::VMObject* object(vm::Atom atom) { return static_cast<vm::VMObject*>(vm::atomPointer(atom)); }
    vm::Atom get(vm::Atom owner, const char* name) { return toplevel->getPublicProperty(owner, text(name)); }
    void set(vm::Atom owner, const char* name, vm::Atom value) { toplevel->setPublicProperty(owner, text(name), value); }
    vm::Atom invoke(vm::Atom owner, const char* method, std::initializer_list<vm::Atom> arguments = {})
    {
        std::vector<vm::Atom> argv {owner};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return toplevel->callValue(get(owner, method), int32_t(arguments.size()), argv.data());
    }

    vm::Atom byteArrayOf(const std::vector<uint8_t>& bytes)
    {
        vm::ClassClosure* type = toplevel->getClass(vm::kClassByteArray);
        vm::Atom argv[1] = {type->toAtom()};
        const vm::Atom made = type->construct(0, argv);
        if (!bytes.empty())
            static_cast<vm::ByteArrayObject*>(object(made))->bytes().write(bytes.data(), uint32_t(bytes.size()));
        return made;
    }
    vm::Atom numbers()
    {
        vm::ClassClosure* type = toplevel->getClass(vm::kClassVectorDouble);
        vm::Atom argv[1] = {type->toAtom()};
        return type->construct(0, argv);
    }
    vm::Atom shader(const std::vector<uint8_t>& code) { return construct(Block::ClassId::Shader, {byteArrayOf(code)}); }
    vm::Atom job(vm::Atom shader, vm::Atom target, int32_t width = 0, int32_t height = 0)
    {
        return construct(Block::ClassId::ShaderJob, {shader, target, integer(width), integer(height)});
    }
    vm::Atom bitmap(int32_t width, int32_t height, uint32_t colour)
    {
        return construct(Block::ClassId::BitmapData, {integer(width), integer(height), vm::kTrueAtom, number(colour)});
    }
    uint32_t pixel(vm::Atom bitmapData, int32_t x, int32_t y)
    {
        return uint32_t(core->atomToNumber(invoke(bitmapData, "getPixel32", {integer(x), integer(y)})));
    }
    // Each channel within rounding of the expected colour, or of the second when given (alpha first).
    static bool near(uint32_t actual, uint32_t expected, uint32_t orElse = 0)
    {
        auto within = [actual](uint32_t model) {
            for (int shift = 0; shift < 32; shift += 8)
                if (std::abs(int32_t(actual >> shift & 0xFF) - int32_t(model >> shift & 0xFF)) > 2)
                    return false;
            return true;
        };
        return within(expected) || (orElse && within(orElse));
    }
    vm::Atom arrayOf(std::initializer_list<vm::Atom> values)
    {
        vm::ClassClosure* type = toplevel->getClass(vm::kClassArray);
        vm::Atom argv[1] = {type->toAtom()};
        vm::Atom made = type->construct(0, argv);
        uint32_t i = 0;
        for (vm::Atom value : values)
            object(made)->setUintProperty(i++, value);
        return made;
    }
    std::vector<double> valuesOf(vm::Atom vector)
    {
        auto* doubles = static_cast<vm::DoubleVectorObject*>(object(vector));
        std::vector<double> out;
        for (uint32_t i = 0; i < doubles->getLength(); ++i)
            out.push_back(doubles->getUnsigned(i));
        return out;
    }
    // Each "complete" heard as the target's kind.
    void listen(vm::Atom dispatcher, std::vector<std::string>& heard)
    {
        static_cast<EventDispatcherObject*>(object(dispatcher))
            ->addEventListener(text("complete"), scriptFunction([this, &heard](int32_t, vm::Atom* argv) {
                                   const vm::Atom event = argv[1];
                                   std::string kinds;
                                   for (const char* kind : {"bitmapData", "byteArray", "vector"})
                                       if (!vm::atomIsNull(get(event, kind)))
                                           kinds += kind;
                                   heard.push_back(kinds);
                               }),
                               false, 0, false);
    }
    ShaderJobManager& jobs() { return *static_cast<player::PlayerQvmCore*>(core)->api().shaderJobs(); }

    // Each pixel's own centre: (x + 0.5, y + 0.5).
    static std::vector<uint8_t> coordinateCode()
    {
        Program program(4);
        program.io(Op::LoadX, 0, 0).io(Op::LoadY, 1, 0).io(Op::Output, 0, 0b1100);
        ByteCode code;
        code.outputChannels = 2;
        return code.bytes(program.finish());
    }
    // The float4 parameter "color" as every pixel.
    static std::vector<uint8_t> colourCode()
    {
        Program program(4);
        program.io(Op::Output, 0, 15);
        ByteCode code;
        code.parameters = {{"color", 3, 0, {0, 0, 0, std::bit_cast<uint32_t>(1.0f)}}};
        return code.bytes(program.finish());
    }
    // The input "src" at the pixel, every channel times the float "scale".
    static std::vector<uint8_t> scalingCode()
    {
        Program program(9);
        program.io(Op::LoadX, 4, 0).io(Op::LoadY, 5, 0).io(Op::Sample, 0, 15, 1, 4, 5);
        for (int32_t channel = 0; channel < 4; ++channel)
            program.add(3, channel, 8, channel);
        program.io(Op::Output, 0, 15);
        ByteCode code;
        code.parameters = {{"scale", 0, 8, {std::bit_cast<uint32_t>(1.0f)}}};
        code.inputs = {{"src", 4}};
        return code.bytes(program.finish());
    }
};

TEST_F(ShaderJobNativesTest, ByteCodePublishesItsParametersAndInputsOnTheData)
{
    const vm::Atom data = get(shader(scalingCode()), "data");
    const vm::Atom scale = get(data, "scale");
    EXPECT_EQ(textOf(get(scale, "type")), "float");
    EXPECT_EQ(core->atomToInt32(get(scale, "index")), 0);
    auto* defaults = toplevel->asArray(get(scale, "value"));
    ASSERT_EQ(defaults->getLength(), 1u);
    EXPECT_EQ(core->atomToNumber(defaults->getUintProperty(0)), 1.0);

    const vm::Atom source = get(data, "src");
    EXPECT_EQ(core->atomToInt32(get(source, "channels")), 4);
    EXPECT_EQ(core->atomToInt32(get(source, "index")), 0);
    EXPECT_TRUE(vm::atomIsNull(get(source, "input")));
    for (vm::Atom refused : {vm::kNullObjectAtom, number(3), construct(Block::ClassId::Sprite, {})})
        EXPECT_EQ(errorOf([&] { set(source, "input", refused); }), "ArgumentError: Error #2004");
    for (vm::Atom taken : {bitmap(1, 1, 0), byteArrayOf({}), numbers()}) {
        set(source, "input", taken);
        EXPECT_EQ(get(source, "input"), taken);
    }

    // Bytes that hold no program make data that publishes nothing.
    const vm::Atom plain = get(shader({1, 2, 3}), "data");
    EXPECT_FALSE(vm::atomIsNull(plain));
    EXPECT_EQ(get(plain, "src"), vm::kUndefinedAtom);
    EXPECT_EQ(errorOf([&] { construct(Block::ClassId::ShaderData, {vm::kNullObjectAtom}); }), "TypeError: Error #2007");

    // The hint is compared by identity with the interned words: an equal word built at run time is refused.
    const vm::Atom hinted = shader(scalingCode());
    set(hinted, "precisionHint", core->internConstantString("fast")->toAtom());
    EXPECT_EQ(textOf(get(hinted, "precisionHint")), "fast");
    for (vm::Atom refused : {vm::kNullStringAtom, text("quick")->toAtom(), text("full")->toAtom()})
        EXPECT_EQ(errorOf([&] { set(hinted, "precisionHint", refused); }), "ArgumentError: Error #2004");
    EXPECT_EQ(textOf(get(hinted, "precisionHint")), "fast");
}

// The player's own platform support compiles no byte code: the data publishes nothing and nothing runs.
TEST_F(ShaderJobNativesTest, WithoutAProgramNoShaderRuns)
{
    scriptApi->setShaderSupport(std::make_unique<PlatformShaderSupport>());
    const vm::Atom scaling = shader(scalingCode());
    const vm::Atom data = get(scaling, "data");
    EXPECT_FALSE(vm::atomIsNull(data));
    for (const char* declared : {"scale", "src"})
        EXPECT_EQ(get(data, declared), vm::kUndefinedAtom) << declared;
    EXPECT_EQ(errorOf([&] { construct(Block::ClassId::ShaderData, {vm::kNullObjectAtom}); }), "TypeError: Error #2007");

    // Every target kind refuses the start, which leaves the job unstarted and the target as it was.
    const vm::Atom pixels = bitmap(2, 2, 0xFF112233);
    const vm::Atom grid = numbers();
    for (vm::Atom each : {job(scaling, pixels), job(scaling, byteArrayOf({}), 2, 2), job(scaling, grid, 2, 2)}) {
        EXPECT_EQ(errorOf([&] { invoke(each, "start", {vm::kTrueAtom}); }), "ArgumentError: Error #2171");
        EXPECT_EQ(core->atomToNumber(get(each, "progress")), 0);
    }
    EXPECT_EQ(pixel(pixels, 1, 1), 0xFF112233u);
    EXPECT_TRUE(valuesOf(grid).empty());

    // A shader filter is refused; a blend shader blends as "normal".
    const vm::Atom filter = construct(Block::ClassId::ShaderFilter, {scaling});
    const vm::Atom area = construct(Block::ClassId::Rectangle, {number(0), number(0), number(2), number(2)});
    EXPECT_EQ(errorOf([&] {
                  invoke(pixels, "applyFilter", {bitmap(2, 2, 0), area, construct(Block::ClassId::Point, {number(0), number(0)}), filter});
              }),
              "ArgumentError: Error #2004");
    EXPECT_EQ(pixel(pixels, 1, 1), 0xFF112233u);
    const vm::Atom container = construct(Block::ClassId::Sprite, {});
    const vm::Atom shape = construct(Block::ClassId::Shape, {});
    invoke(get(shape, "graphics"), "beginFill", {number(0xFF0000)});
    invoke(get(shape, "graphics"), "drawRect", {number(0), number(0), number(4), number(4)});
    invoke(container, "addChild", {shape});
    set(shape, "blendShader", scaling);
    EXPECT_EQ(textOf(get(shape, "blendMode")), "shader");
    const vm::Atom canvas = bitmap(6, 6, 0);
    invoke(canvas, "draw", {container});
    EXPECT_EQ(pixel(canvas, 1, 1), 0xFFFF0000u);
}

TEST_F(ShaderJobNativesTest, StartChecksTheJobBeforeQueueingIt)
{
    const vm::Atom colour = shader(colourCode());
    struct Case {
        const char* what;
        vm::Atom job;
        const char* error;
    };
    const Case cases[] = {
        {"no shader", job(vm::kNullObjectAtom, numbers(), 1, 1), "TypeError: Error #2007"},
        {"a shader without data", job(construct(Block::ClassId::Shader, {}), numbers(), 1, 1), "ArgumentError: Error #2171"},
        {"a shader without a program", job(shader({9, 9}), numbers(), 1, 1), "ArgumentError: Error #2171"},
        {"no target", job(colour, vm::kNullObjectAtom, 1, 1), "TypeError: Error #2007"},
        {"a Sprite target", job(colour, construct(Block::ClassId::Sprite, {}), 1, 1), "ArgumentError: Error #2004"},
        {"bytes of no width", job(colour, byteArrayOf({}), 0, 1), "ArgumentError: Error #2004"},
        {"bytes 8192 wide", job(colour, byteArrayOf({}), 8192, 1), "Error: Error #1000"},
        {"numbers 8192 high", job(colour, numbers(), 1, 8192), "Error: Error #1000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf([&] { invoke(c.job, "start", {vm::kTrueAtom}); }), c.error) << c.what;
        // A refused job was never started.
        EXPECT_EQ(core->atomToNumber(get(c.job, "progress")), 0) << c.what;
    }

    // An input without a value, or whose numbers fall short of its size.
    const vm::Atom scaling = shader(scalingCode());
    const vm::Atom source = get(get(scaling, "data"), "src");
    EXPECT_EQ(errorOf([&] { invoke(job(scaling, numbers(), 1, 1), "start"); }), "ArgumentError: Error #2004");
    set(source, "input", numbers());
    set(source, "width", integer(1));
    set(source, "height", integer(1));
    EXPECT_EQ(errorOf([&] { invoke(job(scaling, numbers(), 1, 1), "start"); }), "ArgumentError: Error #2004");

    const vm::Atom once = job(colour, numbers(), 1, 1);
    invoke(once, "cancel");
    invoke(once, "start", {vm::kTrueAtom});
    EXPECT_EQ(errorOf([&] { invoke(once, "start"); }), "ArgumentError: Error #2172") << "also after cancel";
}

TEST_F(ShaderJobNativesTest, JobsThatWaitWriteEachKindOfTargetWithoutEvents)
{
    // 7 × 10 numbers: bands of every worker, rows of four lanes then three.
    const vm::Atom grid = numbers();
    const vm::Atom coordinates = job(shader(coordinateCode()), grid, 7, 10);
    std::vector<std::string> heard;
    listen(coordinates, heard);
    EXPECT_EQ(core->atomToNumber(get(coordinates, "progress")), 0);
    invoke(coordinates, "start", {vm::kTrueAtom});
    EXPECT_EQ(core->atomToNumber(get(coordinates, "progress")), 1);
    const std::vector<double> values = valuesOf(grid);
    ASSERT_EQ(values.size(), 7u * 10 * 2);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 7; ++x) {
            EXPECT_EQ(values[std::size_t(y * 14 + x * 2)], x + 0.5) << x << "," << y;
            EXPECT_EQ(values[std::size_t(y * 14 + x * 2 + 1)], y + 0.5) << x << "," << y;
        }

    // Parameter values as set, into a big-endian byte array from its start.
    const vm::Atom colour = shader(colourCode());
    set(get(get(colour, "data"), "color"), "value", arrayOf({number(0.25), number(0.5), number(1), number(0.5)}));
    const vm::Atom bytes = byteArrayOf({1, 2, 3});
    invoke(job(colour, bytes, 2, 1), "start", {vm::kTrueAtom});
    auto& array = static_cast<vm::ByteArrayObject*>(object(bytes))->bytes();
    ASSERT_EQ(array.length(), 32u);
    EXPECT_EQ(array.position(), 0u);
    const std::vector<uint8_t> quarter = {0x3E, 0x80, 0, 0};
    EXPECT_TRUE(std::equal(quarter.begin(), quarter.end(), array.data()));
    EXPECT_TRUE(std::equal(quarter.begin(), quarter.end(), array.data() + 16)) << "the second pixel";

    // A bitmap target takes its own size and premultiplied pixels: colour held at the alpha.
    const vm::Atom pixels = bitmap(3, 2, 0xFF000000);
    invoke(job(colour, pixels), "start", {vm::kTrueAtom});
    EXPECT_TRUE(near(pixel(pixels, 2, 1), 0x8080FFFFu)) << std::hex << pixel(pixels, 2, 1);
    EXPECT_TRUE(heard.empty());
}

TEST_F(ShaderJobNativesTest, JobsRunInTheBackgroundAndCompleteInOrderOnTheFrameStep)
{
    const vm::Atom source = bitmap(2, 2, 0xFF804020);
    const vm::Atom scaling = shader(scalingCode());
    const vm::Atom data = get(scaling, "data");
    set(get(data, "src"), "input", source);
    set(get(data, "scale"), "value", arrayOf({number(0.5)}));
    std::vector<std::string> heard;
    const vm::Atom pixels = bitmap(2, 2, 0);
    const vm::Atom first = job(scaling, pixels);
    const vm::Atom grid = numbers();
    const vm::Atom second = job(shader(coordinateCode()), grid, 3, 3);
    const vm::Atom dropped = numbers();
    const vm::Atom cancelled = job(shader(coordinateCode()), dropped, 3, 3);
    for (vm::Atom each : {first, second, cancelled}) {
        listen(each, heard);
        invoke(each, "start");
    }
    invoke(cancelled, "cancel");
    // The source changes after the start: the job reads it as it was.
    invoke(source, "fillRect", {construct(Block::ClassId::Rectangle, {number(0), number(0), number(2), number(2)}), number(0)});
    // Frames until the cancelled job, queued last, is finished too.
    while (core->atomToNumber(get(cancelled, "progress")) < 1) {
        player->movieContent().advanceTimelines(nullptr, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(heard, (std::vector<std::string> {"bitmapData", "vector"}));
    EXPECT_TRUE(near(pixel(pixels, 1, 1), 0x80804020u)) << std::hex << pixel(pixels, 1, 1);
    EXPECT_EQ(valuesOf(grid).size(), 18u);
    EXPECT_TRUE(valuesOf(dropped).empty()) << "a cancelled job leaves its target as it was";
}

TEST_F(ShaderJobNativesTest, WorkersShareTheRowsInBands)
{
    EXPECT_EQ(ShaderJobManager::band(10, 3, 0), std::make_pair(0, 3));
    EXPECT_EQ(ShaderJobManager::band(10, 3, 1), std::make_pair(3, 6));
    EXPECT_EQ(ShaderJobManager::band(10, 3, 2), std::make_pair(6, 10));
    EXPECT_EQ(ShaderJobManager::band(2, 4, 0), std::make_pair(0, 0)) << "an empty band";
}

TEST_F(ShaderJobNativesTest, AShaderFilterRunsTheProgramWithTheValuesSetWhenApplied)
{
    const vm::Atom scaling = shader(scalingCode());
    set(get(get(scaling, "data"), "scale"), "value", arrayOf({number(0.5)}));
    const vm::Atom filter = construct(Block::ClassId::ShaderFilter, {scaling});
    const vm::Atom source = bitmap(2, 2, 0xFFFF8000);
    const vm::Atom target = bitmap(2, 2, 0);
    const vm::Atom area = construct(Block::ClassId::Rectangle, {number(0), number(0), number(2), number(2)});
    invoke(target, "applyFilter", {source, area, construct(Block::ClassId::Point, {number(0), number(0)}), filter});
    EXPECT_TRUE(near(pixel(target, 1, 1), 0x80FF8000u)) << std::hex << pixel(target, 1, 1);

    // Shown on a display object: a program is made, so the filter is taken.
    auto* shape = static_cast<DisplayObject*>(object(construct(Block::ClassId::Shape, {})));
    set(shape->toAtom(), "filters", arrayOf({filter}));
    EXPECT_EQ(toplevel->asArray(get(shape->toAtom(), "filters"))->getLength(), 1u);
}

// Graphics shader styles do nothing, also for a shader with a program: the fill before them goes on.
TEST_F(ShaderJobNativesTest, GraphicsShaderStylesLeaveTheDrawingAsItWas)
{
    const vm::Atom colour = shader(colourCode());
    set(get(get(colour, "data"), "color"), "value", arrayOf({number(0), number(1), number(0), number(1)}));
    const vm::Atom shape = construct(Block::ClassId::Shape, {});
    const vm::Atom graphics = get(shape, "graphics");
    invoke(graphics, "beginFill", {number(0x0000FF)});
    invoke(graphics, "beginShaderFill", {colour});
    invoke(graphics, "lineShaderStyle", {colour});
    invoke(graphics, "drawRect", {number(0), number(0), number(4), number(4)});
    invoke(graphics, "endFill");
    const vm::Atom canvas = bitmap(6, 6, 0);
    invoke(canvas, "draw", {shape});
    EXPECT_EQ(pixel(canvas, 1, 1), 0xFF0000FFu);
    EXPECT_EQ(pixel(canvas, 5, 5), 0u) << "outside the rectangle";
}

TEST_F(ShaderJobNativesTest, ABlendShaderBlendsWithTheProgramAsSet)
{
    const vm::Atom colour = shader(colourCode());
    set(get(get(colour, "data"), "color"), "value", arrayOf({number(0), number(0), number(1), number(1)}));
    const vm::Atom container = construct(Block::ClassId::Sprite, {});
    const vm::Atom shape = construct(Block::ClassId::Shape, {});
    const vm::Atom graphics = get(shape, "graphics");
    invoke(graphics, "beginFill", {number(0xFF0000)});
    invoke(graphics, "drawRect", {number(0), number(0), number(4), number(4)});
    invoke(container, "addChild", {shape});
    set(shape, "blendShader", colour);
    EXPECT_EQ(textOf(get(shape, "blendMode")), "shader");
    const vm::Atom canvas = bitmap(6, 6, 0);
    invoke(canvas, "draw", {container});
    EXPECT_EQ(pixel(canvas, 1, 1), 0xFF0000FFu) << std::hex << pixel(canvas, 1, 1);
}

} // namespace
} // namespace api::testing
