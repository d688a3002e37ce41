#include "tests/api/natives/system/SystemNativesFixture.h"
#include "tests/display/DeepChain.h"

#include "api/natives/display/BitmapDataObject.h"
#include "api/natives/display/BitmapObject.h"
#include "api/natives/display/DisplayObject.h"
#include "api/natives/display/ShaderDataObject.h"
#include "api/natives/system/PlayerScriptApi.h"
#include "codecs/jxr/JxrEncoder.h"

#include "PlayerApiFixtureBlock.h"

#include "display/SCharacter.h"
#include "display/ScriptPlayer.h"
#include "display/bitmap/SBitmapCore.h"
#include "player/core/script/SymbolClassTable.h"
#include "display/SObject.h"
#include "gc/GC.h"
#include "gc/GCBitmapObserver.h"
#include "player/core/CorePlayer.h"
#include "render/soft/bitmapdata/PlayerBitmapData.h"
#include "render/soft/raster/BitmapSurface.h"
#include "render/soft/raster/RasterContext.h"
#include "display/render/RColor.h"
#include "tests/support/TemporaryFolder.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/HeldAtoms.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"
#include "vm/objects/UIntVectorObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

class BitmapDataNativesTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        // The newest API: encode and copyPixelsToByteArray are marked for later versions.
        setUpCore(vm::VMCore::kApiVersionCount - 1, &services);
        enterMovieCode();
        player->rootContentVersion = 13;
    }

    vm::Atom number(double value) { return core->doubleToAtom(value); }
    vm::Atom integer(int64_t value) { return vm::integerAtom(value); }
    BitmapDataObject* bitmap(std::initializer_list<vm::Atom> arguments)
    {
        return static_cast<BitmapDataObject*>(vm::atomPointer(construct(Block::ClassId::BitmapData, arguments)));
    }
    vm::Atom rectangle(double x, double y, double width, double height)
    {
        return construct(Block::ClassId::Rectangle, {number(x), number(y), number(width), number(height)});
    }
    vm::Atom point(double x, double y) { return construct(Block::ClassId::Point, {number(x), number(y)}); }
    vm::Atom get(vm::VMObject* object, const char* name) { return toplevel->getPublicProperty(object->toAtom(), text(name)); }
    void set(vm::VMObject* object, const char* name, vm::Atom value)
    {
        toplevel->setPublicProperty(object->toAtom(), text(name), value);
    }
    vm::Atom invoke(vm::VMObject* object, const char* method, std::initializer_list<vm::Atom> arguments)
    {
        std::vector<vm::Atom> argv {object->toAtom()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return toplevel->callValue(get(object, method), int32_t(arguments.size()), argv.data());
    }
    uint32_t pixel32(BitmapDataObject* target, int32_t x, int32_t y)
    {
        return uint32_t(core->atomToNumber(invoke(target, "getPixel32", {integer(x), integer(y)})));
    }
    vm::ByteArrayObject* byteArray()
    {
        vm::ClassClosure* type = toplevel->getClass(vm::kClassByteArray);
        vm::Atom argv[1] = {type->toAtom()};
        return static_cast<vm::ByteArrayObject*>(vm::atomPointer(type->construct(0, argv)));
    }
    std::vector<uint8_t> bytesOf(vm::Atom array)
    {
        vm::ByteArray& bytes = static_cast<vm::ByteArrayObject*>(vm::atomPointer(array))->bytes();
        std::vector<uint8_t> out(bytes.length());
        const uint32_t position = bytes.position();
        bytes.setPosition(0);
        bytes.read(out.data(), uint32_t(out.size()));
        bytes.setPosition(position);
        return out;
    }
    std::string errorText(const std::function<void()>& work) { return errorOf(work); }
    BitmapObject* bitmapObject(std::initializer_list<vm::Atom> arguments)
    {
        return static_cast<BitmapObject*>(vm::atomPointer(construct(Block::ClassId::Bitmap, arguments)));
    }
};

TEST_F(BitmapDataNativesTest, SizesFollowThePlayersRuleForTheContentVersion)
{
    struct Case {
        int32_t version;
        int32_t width;
        int32_t height;
        bool taken;
    };
    for (const Case& c : {Case {9, 2880, 1, true}, Case {9, 2881, 1, false}, Case {10, 8191, 2048, true},
                          Case {10, 8192, 1, false}, Case {12, 4096, 4096, false}, Case {13, 20000, 1, true}}) {
        player->rootContentVersion = c.version;
        const std::string error = errorText([&] {
            BitmapDataObject* made = bitmap({integer(c.width), integer(c.height), vm::kFalseAtom});
            invoke(made, "dispose", {});
        });
        EXPECT_EQ(error.empty(), c.taken) << c.version << ": " << c.width << " x " << c.height << " " << error;
        if (!c.taken) {
            EXPECT_EQ(error, "ArgumentError: Error #2015");
        }
    }
    // 20000 x 20000 would take 1.6 GB here; the rule itself says yes from version 13.
    player->rootContentVersion = 13;
    EXPECT_TRUE(player->isBitmapSizeAllowed(20000, 20000));
    EXPECT_EQ(errorText([&] { bitmap({integer(0), integer(10)}); }), "ArgumentError: Error #2015");

    // The object's size counts its pixels until they go.
    BitmapDataObject* sized = bitmap({integer(10), integer(10)});
    const uint64_t withPixels = sized->bytesUsed();
    invoke(sized, "dispose", {});
    EXPECT_GE(withPixels - sized->bytesUsed(), 400u);
}

TEST_F(BitmapDataNativesTest, DefaultsPixelsAndTheirEdges)
{
    BitmapDataObject* white = bitmap({integer(3), integer(2)});
    EXPECT_EQ(get(white, "transparent"), vm::kTrueAtom);
    EXPECT_EQ(pixel32(white, 2, 1), 0xFFFFFFFFu);
    EXPECT_EQ(core->atomToNumber(invoke(white, "getPixel", {integer(-1), integer(0)})), 0);
    EXPECT_EQ(core->atomToNumber(invoke(white, "getPixel", {integer(3), integer(0)})), 0);
    invoke(white, "setPixel", {integer(3), integer(0), integer(0x123456)});

    // A colour on a pixel of alpha 0 is premultiplied by 0.
    BitmapDataObject* clear = bitmap({integer(2), integer(2), vm::kTrueAtom, integer(0)});
    invoke(clear, "setPixel", {integer(0), integer(0), integer(0xFF0000)});
    EXPECT_EQ(pixel32(clear, 0, 0), 0u);
    invoke(clear, "setPixel32", {integer(1), integer(0), integer(0x80FF0000)});
    EXPECT_EQ(pixel32(clear, 1, 0) >> 24, 0x80u);

    // rect is a new Rectangle on every read.
    const vm::Atom first = get(white, "rect");
    EXPECT_NE(first, get(white, "rect"));
    EXPECT_EQ(core->atomToNumber(toplevel->getPublicProperty(first, text("width"))), 3);

    invoke(white, "dispose", {});
    EXPECT_EQ(errorText([&] { get(white, "width"); }), "ArgumentError: Error #2015");
}

TEST_F(BitmapDataNativesTest, ByteArraysVectorsAndThresholdWords)
{
    BitmapDataObject* red = bitmap({integer(2), integer(1), vm::kFalseAtom, integer(0xFF0000)});
    EXPECT_EQ(bytesOf(invoke(red, "getPixels", {rectangle(0, 0, 1, 1)})), (std::vector<uint8_t> {0xFF, 0xFF, 0, 0}));
    // A rectangle from x 0.5, width 1 covers columns 0 and 1.
    EXPECT_EQ(bytesOf(invoke(red, "getPixels", {rectangle(0.5, 0, 1, 1)})).size(), 8u);

    BitmapDataObject* target = bitmap({integer(2), integer(2), vm::kFalseAtom, integer(0)});
    auto* vector = static_cast<vm::UIntVectorObject*>(vm::atomPointer(invoke(target, "getVector", {rectangle(0, 0, 2, 2)})));
    ASSERT_EQ(vector->getLength(), 4u);
    vector->set(0, 0xFF00FF00u);
    vector->resize(3);
    EXPECT_EQ(errorText([&] { invoke(target, "setVector", {rectangle(0, 0, 2, 2), vector->toAtom()}); }),
              "RangeError: Error #2006");
    EXPECT_EQ(pixel32(target, 0, 0), 0xFF000000u);
    invoke(target, "setVector", {rectangle(0, 0, 3, 1), vector->toAtom()});
    EXPECT_EQ(pixel32(target, 0, 0), 0xFF00FF00u);

    EXPECT_EQ(errorText([&] {
                  invoke(target, "threshold", {red->toAtom(), rectangle(0, 0, 1, 1), point(0, 0), text("=")->toAtom(), integer(0)});
              }),
              "ArgumentError: Error #2005");
    EXPECT_EQ(core->atomToNumber(invoke(target, "threshold", {red->toAtom(), rectangle(0, 0, 2, 1), point(0, 1),
                                                                text("==")->toAtom(), integer(0xFFFF0000),
                                                                integer(0xFF0000FF)})),
              2);
    EXPECT_EQ(pixel32(target, 1, 1), 0xFF0000FFu);

    // The colour is stored as the destination stores colours: an opaque bitmap keeps alpha 0xFF, a
    // transparent one premultiplies it by its alpha.
    for (const auto& [transparent, expected] : {std::pair {vm::kFalseAtom, 0xFF123456u}, {vm::kTrueAtom, 0u}}) {
        BitmapDataObject* marked = bitmap({integer(1), integer(1), transparent, integer(0xFF000000)});
        invoke(marked, "threshold", {red->toAtom(), rectangle(0, 0, 1, 1), point(0, 0), text("!=")->toAtom(), integer(0),
                                     integer(0x00123456)});
        EXPECT_EQ(pixel32(marked, 0, 0), expected) << (transparent == vm::kTrueAtom ? "transparent" : "opaque");
    }
}

TEST_F(BitmapDataNativesTest, AShortSetPixelsKeepsAndAnnouncesTheRowsItWrote)
{
    BitmapDataObject* target = bitmap({integer(2), integer(3), vm::kFalseAtom, integer(0)});
    BitmapObject* shown = bitmapObject({target->toAtom()});
    // Only the bitmap keeps its node announced; nothing else holds it.
    const vm::HeldAtoms held(collector, {shown->toAtom()});
    display::SObject* node = shown->node();
    ASSERT_NE(node, nullptr);
    node->flags &= ~display::SObject::ChangedSet;
    vm::ByteArrayObject* input = byteArray();
    // One row and a half of big-endian ARGB words.
    for (uint32_t word : {0xFF112233u, 0xFF445566u, 0xFF778899u})
        input->writeUnsignedInt(word);
    input->set_position(0);
    EXPECT_NE(errorText([&] { invoke(target, "setPixels", {rectangle(0, 0, 2, 3), input->toAtom()}); }).find("Error #2030"),
              std::string::npos);
    EXPECT_TRUE(lastThrownIs(vm::kClassEOFError));
    EXPECT_EQ(pixel32(target, 1, 0), 0xFF445566u);
    EXPECT_EQ(pixel32(target, 0, 1), 0xFF778899u);
    EXPECT_EQ(pixel32(target, 1, 1), 0xFF000000u);
    EXPECT_TRUE(node->flags & display::SObject::ChangedSet);
}

// Writes the bytes to a file of their own and answers the command's output.
std::string runOn(const std::vector<uint8_t>& bytes, const char* suffix, const std::string& command)
{
    std::string path = tests::temporaryPattern("bitmapdata");
    const int descriptor = mkstemp(path.data());
    if (descriptor < 0)
        return "";
    close(descriptor);
    const std::string file = path + suffix;
    std::rename(path.c_str(), file.c_str());
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    std::string output;
    if (FILE* pipe = popen((command + " '" + file + "' 2>&1").c_str(), "r")) {
        char chunk[4096];
        while (size_t got = fread(chunk, 1, sizeof chunk, pipe))
            output.append(chunk, got);
        output += "exit " + std::to_string(pclose(pipe));
    }
    std::remove(file.c_str());
    return output;
}

TEST_F(BitmapDataNativesTest, EncodesPngAndJpegThatOtherToolsRead)
{
    BitmapDataObject* image = bitmap({integer(16), integer(8), vm::kTrueAtom, integer(0)});
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 16; ++x)
            invoke(image, "setPixel32", {integer(x), integer(y), integer(0xFF000000u | uint32_t(x * 16) << 16 | uint32_t(y * 32) << 8 | 0x40)});
    }
    invoke(image, "setPixel32", {integer(0), integer(0), integer(0x80FF0000)});

    const vm::Atom png = invoke(image, "encode", {rectangle(0, 0, 16, 8), construct(Block::ClassId::PNGEncoderOptions, {})});
    const std::vector<uint8_t> pngBytes = bytesOf(png);
    EXPECT_NE(runOn(pngBytes, ".png", "pngcheck -q").find("exit 0"), std::string::npos);
    const std::string decoded = runOn(pngBytes, ".png",
                                      "/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGBA'); "
                                      "print(im.size, im.getpixel((0, 0)), im.getpixel((15, 7)))\"");
    EXPECT_EQ(decoded, "(16, 8) (255, 0, 0, 128) (240, 224, 64, 255)\nexit 0");

    const vm::Atom options = construct(Block::ClassId::JPEGEncoderOptions, {});
    EXPECT_EQ(core->atomToNumber(get(static_cast<vm::VMObject*>(vm::atomPointer(options)), "quality")), 80);
    const std::vector<uint8_t> jpeg = bytesOf(invoke(image, "encode", {rectangle(0, 0, 16, 8), options}));
    const std::string ppm = runOn(jpeg, ".jpg", "djpeg -pnm");
    ASSERT_EQ(ppm.compare(0, 2, "P6"), 0) << ppm.substr(0, 80);
    // P6, width, height, 255, then the RGB triples; the encoder sees premultiplied colours.
    const size_t start = ppm.find("255\n") + 4;
    double squares = 0;
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 1; x < 16; ++x) {
            const size_t at = start + size_t(y * 16 + x) * 3;
            const int expected[3] = {x * 16, y * 32, 0x40};
            for (int channel = 0; channel < 3; ++channel) {
                const double difference = double(uint8_t(ppm[at + size_t(channel)])) - expected[channel];
                squares += difference * difference;
            }
        }
    }
    const double psnr = 10 * std::log10(255.0 * 255.0 / (squares / (8 * 15 * 3)));
    EXPECT_GT(psnr, 30) << psnr;

    EXPECT_EQ(errorText([&] { invoke(image, "encode", {rectangle(20, 0, 4, 4), construct(Block::ClassId::PNGEncoderOptions, {})}); }),
              "ArgumentError: Error #2006");
    EXPECT_EQ(errorText([&] { invoke(image, "encode", {rectangle(0, 0, 4, 4), construct(Block::ClassId::JPEGEncoderOptions, {integer(101)})}); }),
              "RangeError: Error #2006");
    EXPECT_EQ(errorText([&] { invoke(image, "encode", {rectangle(0, 0, 4, 4), construct(Block::ClassId::Point, {})}); }),
              "ArgumentError: Error #2004");

    const vm::Atom xr = construct(Block::ClassId::JPEGXREncoderOptions, {});
    auto* record = static_cast<vm::VMObject*>(vm::atomPointer(xr));
    EXPECT_EQ(core->atomToNumber(get(record, "quantization")), 20);
    EXPECT_EQ(textOf(get(record, "colorSpace")), "auto");
    EXPECT_EQ(core->atomToNumber(get(record, "trimFlexBits")), 0);
}

// Keeps the settings and every macroblock of the last encode and answers a status of its choosing.
class RecordingJxrEncoder final : public codecs::JxrEncoder {
public:
    int32_t encode(const codecs::JxrEncodeSettings& given, codecs::JxrMacroblockFetch fetch, void* user,
                   codecs::JxrEncodedStream& container) override
    {
        settings = given;
        const size_t channels = given.pixelFormat == codecs::JxrEncodeSettings::kFormatWithAlpha ? 4 : 3;
        blocks.clear();
        for (int32_t row = 0; row * 16 < given.height; ++row) {
            for (int32_t column = 0; column * 16 < given.width; ++column) {
                blocks.emplace_back(256 * channels);
                fetch(user, column, row, blocks.back().data());
            }
        }
        container.stream = {0x49, 0x49, 0xBC, 0x01};
        return status;
    }

    codecs::JxrEncodeSettings settings;
    std::vector<std::vector<uint8_t>> blocks;
    int32_t status = 0;
};

// JPEG XR goes through the player's encoder: the options become its settings, the rectangle's pixels
// arrive in zero-padded macroblocks, and its stream is written at the array's position.
TEST_F(BitmapDataNativesTest, JpegXrEncodesThroughThePlayersEncoderWithTheOptionsSettings)
{
    BitmapDataObject* opaque = bitmap({integer(20), integer(3), vm::kFalseAtom, integer(0xFF102030)});
    invoke(opaque, "setPixel32", {integer(17), integer(1), integer(0xFFA0B0C0)});
    auto options = [&](std::initializer_list<vm::Atom> arguments) { return construct(Block::ClassId::JPEGXREncoderOptions, arguments); };
    const vm::Atom whole = rectangle(1, 0, 19, 3);
    EXPECT_EQ(errorText([&] { invoke(opaque, "encode", {whole, options({})}); }), "Error: Error #3699");

    RecordingJxrEncoder encoder;
    player->jxr = &encoder;
    vm::ByteArrayObject* out = byteArray();
    out->bytes().write(reinterpret_cast<const uint8_t*>("ab"), 2);
    EXPECT_EQ(invoke(opaque, "encode", {whole, options({integer(10), text("4:2:0")->toAtom(), integer(3)}), out->toAtom()}), out->toAtom());
    EXPECT_EQ(bytesOf(out->toAtom()), (std::vector<uint8_t> {'a', 'b', 0x49, 0x49, 0xBC, 0x01}));
    EXPECT_EQ(encoder.settings.width, 19);
    EXPECT_EQ(encoder.settings.height, 3);
    EXPECT_EQ(encoder.settings.pixelFormat, codecs::JxrEncodeSettings::kFormatWithoutAlpha);
    EXPECT_EQ(encoder.settings.subsampling, codecs::JxrEncodeSettings::kSubsampling420);
    EXPECT_EQ(encoder.settings.quantizer, 20);
    EXPECT_EQ(encoder.settings.trimFlexBits, 3);
    // Two macroblocks across: pixel 17 of the bitmap is pixel 0 of the second; past the rectangle is zero.
    ASSERT_EQ(encoder.blocks.size(), 2u);
    EXPECT_EQ(std::vector<uint8_t>(encoder.blocks[0].begin(), encoder.blocks[0].begin() + 3), (std::vector<uint8_t> {0x10, 0x20, 0x30}));
    const std::vector<uint8_t>& second = encoder.blocks[1];
    EXPECT_EQ(std::vector<uint8_t>(second.begin() + 16 * 3, second.begin() + 16 * 3 + 3), (std::vector<uint8_t> {0xA0, 0xB0, 0xC0}));
    EXPECT_EQ(std::vector<uint8_t>(second.begin() + 3 * 3, second.begin() + 4 * 3), (std::vector<uint8_t>(3, 0)));
    EXPECT_EQ(std::vector<uint8_t>(second.begin() + 16 * 3 * 3, second.begin() + 16 * 3 * 3 + 3), (std::vector<uint8_t>(3, 0)));

    struct Quantization {
        int32_t given;
        bool lossless;
        int32_t quantizer;
    };
    for (const Quantization& q : {Quantization {0, true, 0}, Quantization {15, false, 30}, Quantization {16, false, 34},
                                  Quantization {48, false, 66}, Quantization {49, false, 69}, Quantization {100, false, 120}}) {
        invoke(opaque, "encode", {whole, options({integer(q.given)})});
        EXPECT_EQ(encoder.settings.lossless, q.lossless) << q.given;
        EXPECT_EQ(encoder.settings.quantizer, q.quantizer) << q.given;
        EXPECT_EQ(encoder.settings.subsampling, codecs::JxrEncodeSettings::kSubsampling444) << q.given;
    }

    // The format with alpha carries the stored (premultiplied) bytes and takes no trimming.
    BitmapDataObject* clear = bitmap({integer(2), integer(2), vm::kTrueAtom, integer(0x80FF0000)});
    invoke(clear, "encode", {rectangle(0, 0, 2, 2), options({integer(20), text("4:2:2")->toAtom(), integer(7)})});
    EXPECT_EQ(encoder.settings.pixelFormat, codecs::JxrEncodeSettings::kFormatWithAlpha);
    EXPECT_EQ(encoder.settings.subsampling, codecs::JxrEncodeSettings::kSubsampling422);
    EXPECT_EQ(encoder.settings.trimFlexBits, 0);
    ASSERT_EQ(encoder.blocks.size(), 1u);
    EXPECT_EQ(std::vector<uint8_t>(encoder.blocks[0].begin(), encoder.blocks[0].begin() + 4), (std::vector<uint8_t> {0x80, 0, 0, 0x80}));

    const vm::Atom small = rectangle(0, 0, 2, 2);
    EXPECT_EQ(errorText([&] { invoke(opaque, "encode", {small, options({integer(101)})}); }), "RangeError: Error #2006");
    EXPECT_EQ(errorText([&] { invoke(opaque, "encode", {small, options({integer(20), text("4:1:1")->toAtom()})}); }), "ArgumentError: Error #2004");
    EXPECT_EQ(errorText([&] { invoke(opaque, "encode", {small, options({integer(20), vm::kNullStringAtom})}); }), "TypeError: Error #2007");
    EXPECT_EQ(errorText([&] { invoke(opaque, "encode", {small, options({integer(20), text("auto")->toAtom(), integer(256)})}); }),
              "RangeError: Error #2006");
    encoder.status = -1;
    EXPECT_EQ(errorText([&] { invoke(opaque, "encode", {small, options({})}); }), "Error: Error #3699");
    player->jxr = nullptr;
}

TEST_F(BitmapDataNativesTest, BitmapShowsItsBitmapDataAndKeepsItsSettings)
{
    BitmapObject* empty = bitmapObject({});
    EXPECT_TRUE(vm::atomIsNull(get(empty, "bitmapData")));
    ASSERT_NE(empty->node(), nullptr);
    EXPECT_EQ(empty->node()->kind, display::SCharacter::BitmapShape);
    EXPECT_EQ(textOf(get(empty, "pixelSnapping")), "auto");
    empty->node()->flags &= ~display::SObject::ChangedSet;
    set(empty, "pixelSnapping", text("auto")->toAtom());
    EXPECT_FALSE(empty->node()->flags & display::SObject::ChangedSet);
    EXPECT_EQ(errorText([&] { set(empty, "pixelSnapping", text("sometimes")->toAtom()); }), "ArgumentError: Error #2008");
    EXPECT_EQ(errorText([&] { set(empty, "pixelSnapping", vm::kNullStringAtom); }), "TypeError: Error #2007");

    BitmapDataObject* pixels = bitmap({integer(4), integer(2)});
    BitmapObject* first = bitmapObject({pixels->toAtom(), text("never")->toAtom(), vm::kTrueAtom});
    BitmapObject* second = bitmapObject({pixels->toAtom()});
    EXPECT_EQ(get(first, "bitmapData"), pixels->toAtom());
    EXPECT_EQ(textOf(get(first, "pixelSnapping")), "never");
    EXPECT_EQ(get(first, "smoothing"), vm::kTrueAtom);
    EXPECT_EQ(first->node()->getBounds(), (display::SRECT {0, 80, 0, 40}));
    for (BitmapObject* shown : {first, second})
        shown->node()->flags &= ~display::SObject::ChangedSet;
    invoke(pixels, "fillRect", {rectangle(1, 0, 1, 1), integer(0xFF00FF00)});
    EXPECT_TRUE(first->node()->flags & display::SObject::ChangedSet);
    EXPECT_TRUE(second->node()->flags & display::SObject::ChangedSet);

    // A new bitmap starts over with the default settings.
    set(first, "bitmapData", bitmap({integer(1), integer(1)})->toAtom());
    EXPECT_EQ(get(first, "smoothing"), vm::kFalseAtom);
    EXPECT_EQ(textOf(get(first, "pixelSnapping")), "auto");
    EXPECT_EQ(first->node()->getBounds(), (display::SRECT {0, 20, 0, 20}));
}

TEST_F(BitmapDataNativesTest, ShadersKeepTheirDataAndJobsAssignThroughTheirSetters)
{
    vm::VMObject* job = static_cast<vm::VMObject*>(vm::atomPointer(construct(Block::ClassId::ShaderJob, {})));
    EXPECT_TRUE(vm::atomIsNull(get(job, "shader")));
    EXPECT_TRUE(vm::atomIsNull(get(job, "target")));
    EXPECT_EQ(core->atomToNumber(get(job, "width")), 0);
    EXPECT_EQ(core->atomToNumber(get(job, "height")), 0);

    vm::VMObject* plain = static_cast<vm::VMObject*>(vm::atomPointer(construct(Block::ClassId::Shader, {})));
    EXPECT_TRUE(vm::atomIsNull(get(plain, "data")));
    EXPECT_EQ(textOf(get(plain, "precisionHint")), "full");
    EXPECT_EQ(errorText([&] { set(plain, "precisionHint", text("quick")->toAtom()); }), "ArgumentError: Error #2004");

    vm::ByteArrayObject* code = byteArray();
    vm::VMObject* shader = static_cast<vm::VMObject*>(vm::atomPointer(construct(Block::ClassId::Shader, {code->toAtom()})));
    auto* data = static_cast<ShaderDataObject*>(vm::atomPointer(get(shader, "data")));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->byteCode(), code);
    vm::VMObject* sized = static_cast<vm::VMObject*>(vm::atomPointer(
        construct(Block::ClassId::ShaderJob, {shader->toAtom(), vm::kNullObjectAtom, integer(4), integer(3)})));
    EXPECT_EQ(get(sized, "shader"), shader->toAtom());
    EXPECT_EQ(core->atomToNumber(get(sized, "height")), 3);
}

TEST_F(BitmapDataNativesTest, ChannelsPalettesMergesAndComparisons)
{
    BitmapDataObject* source = bitmap({integer(2), integer(1), vm::kFalseAtom, integer(0x204060)});
    BitmapDataObject* target = bitmap({integer(2), integer(1), vm::kFalseAtom, integer(0)});
    // Red (1) of the source into blue (4) of the target.
    invoke(target, "copyChannel", {source->toAtom(), rectangle(0, 0, 1, 1), point(1, 0), integer(1), integer(4)});
    EXPECT_EQ(pixel32(target, 1, 0), 0xFF000020u);
    invoke(target, "merge", {source->toAtom(), rectangle(0, 0, 1, 1), point(0, 0), integer(256), integer(0), integer(0), integer(256)});
    EXPECT_EQ(pixel32(target, 0, 0), 0xFF200000u);

    vm::ClassClosure* arrayClass = toplevel->getClass(vm::kClassArray);
    vm::Atom argv[1] = {arrayClass->toAtom()};
    auto* blues = static_cast<vm::VMObject*>(vm::atomPointer(arrayClass->construct(0, argv)));
    blues->setUintProperty(0x60, integer(0xFF0000AB));
    invoke(target, "paletteMap", {source->toAtom(), rectangle(0, 0, 1, 1), point(0, 0), vm::kNullObjectAtom, vm::kNullObjectAtom,
                                  blues->toAtom()});
    // Without red and green tables those channels keep the source's values.
    EXPECT_EQ(pixel32(target, 0, 0), 0xFF2040ABu);

    EXPECT_EQ(core->atomToNumber(invoke(source, "compare", {bitmap({integer(3), integer(1)})->toAtom()})), -3);
    EXPECT_EQ(core->atomToNumber(invoke(source, "compare", {source->toAtom()})), 0);
    const vm::Atom difference = invoke(source, "compare", {target->toAtom()});
    ASSERT_EQ(vm::atomKind(difference), vm::kObjectTag);
    EXPECT_EQ(core->atomToNumber(get(static_cast<vm::VMObject*>(vm::atomPointer(difference)), "width")), 2);

    EXPECT_NE(errorText([&] {
                  invoke(target, "pixelDissolve", {source->toAtom(), rectangle(0, 0, 2, 1), point(0, 0), integer(1), integer(-1)});
              }).find("Error #2027"),
              std::string::npos);
}

TEST_F(BitmapDataNativesTest, DrawsBitmapsThroughMatrixColourTransformAndClip)
{
    BitmapDataObject* red = bitmap({integer(2), integer(2), vm::kFalseAtom, number(0xFFFF0000)});
    BitmapDataObject* target = bitmap({integer(6), integer(6), vm::kTrueAtom, integer(0)});
    const vm::Atom moved = construct(Block::ClassId::Matrix, {number(1), number(0), number(0), number(1), number(2), number(2)});
    invoke(target, "draw", {red->toAtom(), moved});
    EXPECT_EQ(pixel32(target, 2, 2), 0xFFFF0000u);
    EXPECT_EQ(pixel32(target, 3, 3), 0xFFFF0000u);
    EXPECT_EQ(pixel32(target, 1, 1), 0u);
    EXPECT_EQ(pixel32(target, 4, 4), 0u);

    // Red taken out and green added, inside a clip of one pixel only.
    const vm::Atom green = construct(Block::ClassId::ColorTransform, {number(0), number(1), number(1), number(1), number(0), number(255)});
    invoke(target, "draw", {red->toAtom(), vm::kNullObjectAtom, green, vm::kNullObjectAtom, rectangle(0, 0, 1, 1)});
    EXPECT_EQ(pixel32(target, 0, 0), 0xFF00FF00u);
    EXPECT_EQ(pixel32(target, 1, 1), 0u);

    // Multiplied over grey, as a display object is.
    BitmapDataObject* grey = bitmap({integer(2), integer(2), vm::kFalseAtom, number(0xFF808080)});
    invoke(grey, "draw", {red->toAtom(), vm::kNullObjectAtom, vm::kNullObjectAtom, text("multiply")->toAtom()});
    EXPECT_EQ(pixel32(grey, 1, 1), 0xFF800000u);

    invoke(target, "drawWithQuality", {red->toAtom(), vm::kNullObjectAtom, vm::kNullObjectAtom, vm::kNullObjectAtom,
                                       vm::kNullObjectAtom, vm::kFalseAtom, text("low")->toAtom()});
    EXPECT_EQ(pixel32(target, 1, 1), 0xFFFF0000u);

    struct Case {
        const char* method;
        std::vector<vm::Atom> arguments;
        const char* error;
    };
    const vm::Atom none = vm::kNullObjectAtom;
    BitmapDataObject* disposed = bitmap({integer(1), integer(1)});
    invoke(disposed, "dispose", {});
    // The cases' own vectors are not scanned: what only they would hold is held here.
    const vm::HeldAtoms held(collector, {point(1, 1), disposed->toAtom(), text("bogus")->toAtom(), text("ultra")->toAtom()});
    for (const Case& c : {Case {"draw", {held[0]}, "ArgumentError: Error #2005"},
                          Case {"draw", {held[1]}, "ArgumentError: Error #2005"},
                          Case {"draw", {none}, "ArgumentError: Error #2005"},
                          Case {"draw", {red->toAtom(), none, none, held[2]}, "ArgumentError: Error #2008"},
                          Case {"drawWithQuality", {red->toAtom(), none, none, none, none, vm::kFalseAtom, held[3]},
                                "ArgumentError: Error #2004"}}) {
        std::vector<vm::Atom> argv {target->toAtom()};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(errorText([&] { toplevel->callValue(get(target, c.method), int32_t(c.arguments.size()), argv.data()); }), c.error)
            << c.method;
    }
}

TEST_F(BitmapDataNativesTest, DrawsDisplayObjectsAtTheMatrixWithoutTheirOwnPlace)
{
    const vm::Atom shape = construct(Block::ClassId::Shape, {});
    toplevel->setPublicProperty(shape, text("x"), number(50));
    const vm::Atom graphics = toplevel->getPublicProperty(shape, text("graphics"));
    auto call = [&](vm::Atom object, const char* method, std::vector<vm::Atom> arguments) {
        std::vector<vm::Atom> argv {object};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return toplevel->callValue(toplevel->getPublicProperty(object, text(method)), int32_t(arguments.size()), argv.data());
    };
    call(graphics, "beginFill", {number(0x0000FF)});
    call(graphics, "drawRect", {number(0), number(0), number(2), number(2)});

    BitmapDataObject* target = bitmap({integer(6), integer(6), vm::kTrueAtom, integer(0)});
    const vm::Atom moved = construct(Block::ClassId::Matrix, {number(1), number(0), number(0), number(1), number(3), number(1)});
    invoke(target, "draw", {shape, moved});
    EXPECT_EQ(pixel32(target, 3, 1), 0xFF0000FFu);
    EXPECT_EQ(pixel32(target, 4, 2), 0xFF0000FFu);
    EXPECT_EQ(pixel32(target, 2, 1), 0u);
    EXPECT_EQ(pixel32(target, 5, 3), 0u);

    // Multiplied over grey: the blend mode reaches the drawing.
    BitmapDataObject* grey = bitmap({integer(2), integer(2), vm::kFalseAtom, number(0xFF808080)});
    invoke(grey, "draw", {shape, vm::kNullObjectAtom, vm::kNullObjectAtom, text("multiply")->toAtom()});
    EXPECT_EQ(pixel32(grey, 0, 0), 0xFF000080u);

    // A child whose content belongs to another security context may not be read; nothing is drawn.
    static int mine;
    static int theirs;
    services.context = reinterpret_cast<player::SecurityContext*>(&mine);
    services.refusedAccess.push_back({services.context, reinterpret_cast<player::SecurityContext*>(&theirs)});
    const vm::Atom child = construct(Block::ClassId::Shape, {});
    const vm::Atom sprite = construct(Block::ClassId::Sprite, {});
    toplevel->setPublicProperty(shape, text("x"), number(0));
    call(sprite, "addChild", {shape});
    call(sprite, "addChild", {child});
    static_cast<DisplayObject*>(vm::atomPointer(child))->setSecurityContext(reinterpret_cast<player::SecurityContext*>(&theirs));
    services.contextUrls[reinterpret_cast<player::SecurityContext*>(&theirs)] = "https://art.example/theirs.swf";
    BitmapDataObject* refused = bitmap({integer(2), integer(2), vm::kTrueAtom, integer(0)});
    EXPECT_EQ(errorText([&] { invoke(refused, "draw", {sprite}); }), "SecurityError: Error #2122");
    const vm::Atom none = vm::kNullObjectAtom;
    EXPECT_EQ(messageOf([&] { invoke(refused, "drawWithQuality", {sprite, none, none, none, none, vm::kFalseAtom, text("low")->toAtom()}); }),
              "Error #2122: Security sandbox violation: BitmapData.drawWithQuality: app:/game.swf cannot access "
              "https://art.example/theirs.swf. A policy file is required, but the checkPolicyFile flag was not set when "
              "this media was loaded.");
    EXPECT_EQ(pixel32(refused, 0, 0), 0u);
    services.refusedAccess.clear();
    invoke(refused, "draw", {sprite});
    EXPECT_EQ(pixel32(refused, 0, 0), 0xFF0000FFu) << "drawn once the contexts may read each other";
    services.context = nullptr;
}

// Code of no security context is no exception to the check: content of a context it may not access is not
// drawn, and content of no context is.
TEST_F(BitmapDataNativesTest, CodeOfNoContextDrawsOnlyWhatItMayRead)
{
    ASSERT_EQ(services.context, nullptr);
    static int theirs;
    player::SecurityContext* const other = reinterpret_cast<player::SecurityContext*>(&theirs);
    services.refusedAccess.push_back({nullptr, other});
    const vm::Atom shape = construct(Block::ClassId::Shape, {});
    const vm::Atom graphics = toplevel->getPublicProperty(shape, text("graphics"));
    for (auto [method, arguments] : {std::pair<const char*, std::vector<vm::Atom>> {"beginFill", {number(0x0000FF)}},
                                     {"drawRect", {number(0), number(0), number(2), number(2)}}}) {
        std::vector<vm::Atom> argv {graphics};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        toplevel->callValue(toplevel->getPublicProperty(graphics, text(method)), int32_t(arguments.size()), argv.data());
    }
    BitmapDataObject* target = bitmap({integer(2), integer(2), vm::kTrueAtom, integer(0)});
    invoke(target, "draw", {shape});
    EXPECT_EQ(pixel32(target, 0, 0), 0xFF0000FFu) << "content of no context";

    static_cast<DisplayObject*>(vm::atomPointer(shape))->setSecurityContext(other);
    BitmapDataObject* refused = bitmap({integer(2), integer(2), vm::kTrueAtom, integer(0)});
    EXPECT_EQ(errorText([&] { invoke(refused, "draw", {shape}); }), "SecurityError: Error #2122");
    EXPECT_EQ(pixel32(refused, 0, 0), 0u);
}

// A subtree nested deeper than the stack lets the draw walk it is refused as a stack overflow the script
// can catch, each time it tries, and nothing is drawn (the fixture's block has no StackOverflowError class).
TEST_F(BitmapDataNativesTest, DrawingASubtreeNestedTooDeepRaisesAStackOverflow)
{
    const vm::Atom sprite = construct(Block::ClassId::Sprite, {});
    displaytest::DeepChain chain(static_cast<DisplayObject*>(vm::atomPointer(sprite))->node());
    BitmapDataObject* target = bitmap({integer(2), integer(2), vm::kTrueAtom, number(0x80FF0000)});
    for (int attempt = 0; attempt < 5; ++attempt)
        EXPECT_EQ(errorText([&] { invoke(target, "draw", {sprite}); }), "Error: Error #1023") << attempt;
    EXPECT_EQ(pixel32(target, 0, 0), 0x80FF0000u);
}

TEST_F(BitmapDataNativesTest, HitTestsAgainstPointsRectanglesAndBitmaps)
{
    BitmapDataObject* dot = bitmap({integer(4), integer(4), vm::kTrueAtom, integer(0)});
    invoke(dot, "setPixel32", {integer(1), integer(1), number(0xFF000000)});
    BitmapDataObject* opaque = bitmap({integer(1), integer(1), vm::kFalseAtom});
    const vm::Atom shown = construct(Block::ClassId::Bitmap, {opaque->toAtom()});
    struct Case {
        vm::Atom second;
        vm::Atom secondPoint;
        bool hit;
    };
    const vm::Atom none = vm::kNullObjectAtom;
    for (const Case& c : {Case {point(1, 1), none, true}, Case {point(2, 2), none, false}, Case {rectangle(0, 0, 2, 2), none, true},
                          Case {rectangle(2, 2, 2, 2), none, false}, Case {opaque->toAtom(), point(1, 1), true},
                          Case {opaque->toAtom(), point(3, 3), false}, Case {shown, point(1, 1), true}}) {
        const vm::Atom hit = invoke(dot, "hitTest", {point(0, 0), integer(0x80), c.second, c.secondPoint});
        EXPECT_EQ(hit == vm::kTrueAtom, c.hit) << textOf(c.second);
    }
    EXPECT_EQ(errorText([&] { invoke(dot, "hitTest", {point(0, 0), integer(1), text("x")->toAtom()}); }), "ArgumentError: Error #2005");
    EXPECT_EQ(errorText([&] { invoke(dot, "hitTest", {point(0, 0), integer(1), opaque->toAtom()}); }), "TypeError: Error #2007");
    EXPECT_EQ(errorText([&] { invoke(dot, "hitTest", {none, integer(1), point(0, 0)}); }), "TypeError: Error #2007");
}

TEST_F(BitmapDataNativesTest, HistogramCountsEachChannelOfStraightColours)
{
    BitmapDataObject* pair = bitmap({integer(2), integer(1), vm::kTrueAtom, integer(0)});
    invoke(pair, "setPixel32", {integer(0), integer(0), number(0xFF102030)});
    invoke(pair, "setPixel32", {integer(1), integer(0), number(0x80102040)});
    auto count = [&](vm::Atom histogram, uint32_t channel, uint32_t value) {
        auto* channels = static_cast<vm::VMObject*>(vm::atomPointer(histogram));
        auto* counts = static_cast<vm::VMObject*>(vm::atomPointer(channels->getUintProperty(channel)));
        return core->atomToNumber(counts->getUintProperty(value));
    };
    const vm::Atom whole = invoke(pair, "histogram", {});
    EXPECT_EQ(count(whole, 0, 0x10), 2);
    EXPECT_EQ(count(whole, 1, 0x20), 2);
    EXPECT_EQ(count(whole, 2, 0x30), 1);
    EXPECT_EQ(count(whole, 2, 0x40), 1) << "un-premultiplied first";
    EXPECT_EQ(count(whole, 3, 0x80), 1);
    EXPECT_EQ(count(whole, 3, 0xFF), 1);
    const vm::Atom right = invoke(pair, "histogram", {rectangle(1, 0, 5, 5)});
    EXPECT_EQ(count(right, 2, 0x30), 0);
    EXPECT_EQ(count(right, 0, 0x10), 1);
    EXPECT_EQ(static_cast<vm::VMObject*>(vm::atomPointer(right))->getLengthProperty(), 4u);
}

// The heap's bitmap observer hears the owner first, then the bitmap's memory.
TEST_F(BitmapDataNativesTest, TheHeapsBitmapObserverHearsWhichObjectTookABitmap)
{
    struct Recording final : gc::GCBitmapObserver {
        void bitmapMemoryChanged(const void* bitmap) override { events.push_back({nullptr, bitmap}); }
        void bitmapDestroyed(const void*) override {}
        void bitmapOwned(const void* owner, const void* bitmap) override { events.push_back({owner, bitmap}); }
        std::vector<std::pair<const void*, const void*>> events;
    } observer;
    core->collector()->setBitmapObserver(&observer);
    BitmapDataObject* made = bitmap({integer(3), integer(2)});
    core->collector()->setBitmapObserver(nullptr);
    const void* pixels = made->bitmap();
    ASSERT_GE(observer.events.size(), 2u);
    const std::vector<std::pair<const void*, const void*>> last(observer.events.end() - 2, observer.events.end());
    EXPECT_EQ(last, (std::vector<std::pair<const void*, const void*>>{{made, pixels}, {nullptr, pixels}}));
}

// Script bitmaps count their pixels against the player's collector; a later player has a record of its own.
TEST_F(BitmapDataNativesTest, ScriptBitmapsCountTheirPixelsAgainstThePlayersCollector)
{
    const uint64_t before = collector->externalBytes(1);
    BitmapDataObject* made = bitmap({integer(30), integer(20)});
    EXPECT_EQ(collector->externalBytes(1), before + 30 * 20 * 4);
    invoke(made, "dispose", {});
    EXPECT_EQ(collector->externalBytes(1), before);

    const render::BitmapDataServices& own = player->bitmapDataServices();
    EXPECT_EQ(own.rules, player.get());
    EXPECT_EQ(own.collector(), collector);
    auto later = std::make_unique<player::testing::TestPlayer>(manager, collector, playerGlobals);
    EXPECT_NE(&later->bitmapDataServices(), &own);
    EXPECT_EQ(later->bitmapDataServices().rules, later.get());
}

// A script bitmap no one holds goes with a collection, and with it its pixels' count and its hold on the record.
TEST_F(BitmapDataNativesTest, AScriptBitmapFreedByACollectionGivesBackItsBytesAndItsHoldOnTheRecord)
{
    const render::BitmapDataServices& record = player->bitmapDataServices();
    const uint64_t bytes = collector->externalBytes(1);
    const int32_t references = record.references();
    [&]() __attribute__((noinline)) { bitmap({integer(30), integer(20)}); }();
    EXPECT_EQ(collector->externalBytes(1), bytes + 30 * 20 * 4);
    EXPECT_EQ(record.references(), references + 1);
    collector->collect(false);
    EXPECT_EQ(collector->externalBytes(1), bytes);
    EXPECT_EQ(record.references(), references);
}

// A timeline's shape with a bitmap fill and a displacement map filter keeps both bitmaps past the player and
// the collector: the fixture frees its nodes after the collector, so ASan sees any use of either.
TEST_F(BitmapDataNativesTest, AFillAndAFilterOfATimelineObjectKeepTheirBitmapsPastThePlayerAndItsCollector)
{
    display::SObject* placed = node("placed");
    placed->character = movie.adoptPrivateCharacter(std::make_unique<display::SCharacter>(&movie, 9, display::SCharacter::Shape));
    auto* shape = reinterpret_cast<DisplayObject*>(scriptApi->constructDisplayObject(toplevel, placed));
    ASSERT_NE(shape, nullptr);
    BitmapDataObject* filled = bitmap({integer(4), integer(4)});
    BitmapDataObject* map = bitmap({integer(2), integer(2)});
    auto* graphics = static_cast<vm::VMObject*>(vm::atomPointer(get(shape, "graphics")));
    invoke(graphics, "beginBitmapFill", {filled->toAtom()});
    invoke(graphics, "drawRect", {number(0), number(0), number(4), number(4)});
    vm::ArrayObject* filters = static_cast<vm::ArrayClass*>(toplevel->getClass(vm::kClassArray))->newArray();
    filters->setUintProperty(0, construct(Block::ClassId::DisplacementMapFilter, {map->toAtom(), point(0, 0)}));
    set(shape, "filters", filters->toAtom());
    EXPECT_EQ(filled->bitmap()->refCount(), 2);
    EXPECT_EQ(map->bitmap()->refCount(), 3) << "the script filter and the node's copy";
}

// A Bitmap of translucent pixels is drawn through a fill that samples its bitmap. At its end the player lets
// go of every node before the objects go, and a node on a list outlives them: the fill goes with the node's
// release, not after the bitmap (the fixture frees its nodes after the collector, so ASan sees any use).
TEST_F(BitmapDataNativesTest, AFillOfATranslucentBitmapGoesBeforeItsBitmap)
{
    render::RasterServices rasterServices;
    render::RasterContext rasterizer(rasterServices);
    render::BitmapSurface surface {render::FormatAlpha32, 8, 8};
    rasterizer.attachTarget(&surface, nullptr, 1);
    display::SObject* shown = node("shown");
    shown->character = movie.adoptPrivateCharacter(
        std::make_unique<display::SCharacter>(&movie, 9, display::SCharacter::BitmapShape));
    [&]() __attribute__((noinline)) {
        auto* object = reinterpret_cast<BitmapObject*>(scriptApi->constructDisplayObject(toplevel, shown));
        ASSERT_NE(object, nullptr);
        set(object, "bitmapData", bitmap({integer(4), integer(4), vm::kTrueAtom, integer(0x80FF0000)})->toAtom());
        auto* fill = new display::RColor;
        fill->kind = display::RColor::kindBitmap;
        fill->bitmap = shown->character;
        fill->fillType = 0x40;
        fill->flags |= display::RColor::flagDeviceSampling;
        shown->colors = fill;
        rasterizer.buildCache(*fill);
        ASSERT_TRUE(fill->isPrepared());
    }();
    scriptApi->forgetNode(nullptr);
    EXPECT_EQ(shown->colors, nullptr);
    collector->collect(false);
    shown->freeOwnRenderCache();
}

TEST_F(BitmapDataNativesTest, AClassLinkedToAnImageTakesItsPixelsOverTheSizeGiven)
{
    display::SCharacter image {&movie, 9, display::SCharacter::Bitmap};
    image.bitmapCore = std::make_shared<display::SBitmapCore>();
    ASSERT_TRUE(image.bitmapCore->createPixels(display::SBitmapCore::Premultiplied32, 2, 1, nullptr, false, true));
    image.bitmapCore->lockBits(true);
    const uint32_t words[2] = {0xFFFF0000, 0xFF0000FF};
    std::memcpy(image.bitmapCore->pixels(), words, sizeof words);
    image.bitmapCore->unlockBits();
    toplevel->linkSymbolClass(&movie, &image, toplevel->playerClass(Block::ClassId::BitmapData));

    BitmapDataObject* linked = bitmap({integer(5), integer(5)});
    EXPECT_EQ(core->atomToNumber(get(linked, "width")), 2);
    EXPECT_EQ(core->atomToNumber(get(linked, "height")), 1);
    EXPECT_EQ(pixel32(linked, 1, 0), 0xFF0000FFu);
    // The pixels are a copy: drawing into them leaves the movie's image alone.
    invoke(linked, "setPixel32", {integer(0), integer(0), number(0xFF00FF00)});
    image.bitmapCore->lockBits(false);
    EXPECT_EQ(*reinterpret_cast<const uint32_t*>(image.bitmapCore->pixels()), 0xFFFF0000u);
    image.bitmapCore->unlockBits();
    toplevel->symbolClassTable(&movie, false)->unlinkSymbol(&image);
}

// A Bitmap a timeline placed shows a copy of the placed image; Bitmap classes on any other kind of
// symbol are refused, placed or made by script.
TEST_F(BitmapDataNativesTest, APlacedBitmapShowsACopyOfItsImageAndOtherSymbolsAreRefused)
{
    auto adopt = [&](uint16_t id, int32_t kind) { return movie.adoptPrivateCharacter(std::make_unique<display::SCharacter>(&movie, id, kind)); };
    display::SCharacter* image = adopt(9, display::SCharacter::Bitmap);
    image->bitmapCore = std::make_shared<display::SBitmapCore>();
    ASSERT_TRUE(image->bitmapCore->createPixels(display::SBitmapCore::Premultiplied32, 2, 1, nullptr, false, true));
    image->bitmapCore->lockBits(true);
    const uint32_t words[2] = {0xFFFF0000, 0xFF0000FF};
    std::memcpy(image->bitmapCore->pixels(), words, sizeof words);
    image->bitmapCore->unlockBits();
    display::SCharacter* wrapper = adopt(display::SCharacter::bitmapShapeId, display::SCharacter::BitmapShape);
    wrapper->bitmap = image;
    display::SObject* placed = node("placed");
    placed->character = wrapper;

    auto* shown = reinterpret_cast<BitmapObject*>(scriptApi->constructDisplayObject(toplevel, placed));
    ASSERT_NE(shown, nullptr);
    auto* pixels = static_cast<BitmapDataObject*>(vm::atomPointer(get(shown, "bitmapData")));
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(core->atomToNumber(get(pixels, "width")), 2);
    EXPECT_EQ(pixel32(pixels, 1, 0), 0xFF0000FFu);
    EXPECT_EQ(textOf(get(shown, "pixelSnapping")), "auto");
    // Drawing into it leaves the movie's image alone; the node shows the pixels drawn.
    invoke(pixels, "setPixel32", {integer(0), integer(0), number(0xFF00FF00)});
    image->bitmapCore->lockBits(false);
    EXPECT_EQ(*reinterpret_cast<const uint32_t*>(image->bitmapCore->pixels()), 0xFFFF0000u);
    image->bitmapCore->unlockBits();
    EXPECT_NE(wrapper->bitmap, image);
    EXPECT_EQ(wrapper->bitmap->bitmapCore.get(), pixels->bitmap());

    display::SCharacter* sprite = adopt(12, display::SCharacter::Sprite);
    toplevel->linkSymbolClass(&movie, sprite, toplevel->playerClass(Block::ClassId::Bitmap));
    display::SObject* placedSprite = node("sprite");
    placedSprite->character = sprite;
    EXPECT_EQ(errorText([&] { scriptApi->constructDisplayObject(toplevel, placedSprite); }), "TypeError: Error #2079");
    EXPECT_EQ(placedSprite->scriptObject(), nullptr);
    EXPECT_EQ(errorText([&] { bitmapObject({}); }), "TypeError: Error #2079");
    toplevel->symbolClassTable(&movie, false)->unlinkSymbol(sprite);
}

} // namespace
} // namespace api::testing
