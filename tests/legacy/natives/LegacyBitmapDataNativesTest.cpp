#include "display/SCharacter.h"
#include "display/ScriptPlayer.h"
#include "legacy/LegacyContext.h"
#include "legacy/ScriptObject.h"
#include "legacy/natives/LegacyDisplayNatives.h"
#include "render/soft/bitmapdata/PlayerBitmapData.h"
#include "tests/legacy/natives/LegacyNativesFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace legacy {
namespace {

#include "LegacyBitmapDataReference.inc"

using render::PlayerBitmapData;

class LegacyBitmapDataTest : public testing::LegacyNativesFixture {
protected:
    // A BitmapData object made by the class's constructor; null when the constructor refused.
    ScriptObject* bitmap(std::initializer_list<ScriptAtom> arguments)
    {
        ScriptObject* self = runtime().newPlainObject();
        return constructed(1100, 0, self, arguments);
    }
    ScriptObject* bitmap(int width, int height, bool transparent = true, uint32_t fill = 0xFFFFFFFF)
    {
        return bitmap({number(width), number(height), ScriptAtom::makeBool(transparent), number(fill)});
    }
    static PlayerBitmapData& pixels(ScriptObject* object) { return *static_cast<PlayerBitmapData*>(object->aux().nativeData); }
    ScriptAtom rectangle(double x, double y, double width, double height)
    {
        ScriptObject* area = runtime().newPlainObject();
        area->setMemberByName("x", number(x));
        area->setMemberByName("y", number(y));
        area->setMemberByName("width", number(width));
        area->setMemberByName("height", number(height));
        return LegacyContext::objectAtom(area);
    }
    ScriptAtom point(double x, double y)
    {
        ScriptObject* at = runtime().newPlainObject();
        at->setMemberByName("x", number(x));
        at->setMemberByName("y", number(y));
        return LegacyContext::objectAtom(at);
    }
    ScriptAtom object(ScriptObject* value) { return LegacyContext::objectAtom(value); }
    double value(ScriptAtom result) { return runtime().toNumber(result, false); }
};

TEST_F(LegacyBitmapDataTest, SizesAreCheckedByTheContentVersion)
{
    EXPECT_EQ(bitmap(0, 10), nullptr);
    EXPECT_EQ(bitmap(10, -1), nullptr);
    EXPECT_EQ(bitmap({number(10)}), nullptr) << "one argument";
    struct Case {
        int version;
        int width;
        int height;
        bool made;
    };
    const Case cases[] = {{9, 2880, 2880, true}, {9, 3000, 10, false}, {10, 8191, 2048, true}, {10, 8192, 1, false}};
    for (const Case& entry : cases) {
        player.rootContentVersion = entry.version;
        ScriptObject* made = bitmap(entry.width, entry.height, false);
        EXPECT_EQ(made != nullptr, entry.made) << entry.version << ": " << entry.width << " x " << entry.height;
        if (made)
            call(1100, 22, made, {});
    }
}

TEST_F(LegacyBitmapDataTest, PixelMethodsAnswerByNumber)
{
    ScriptObject* opaque = bitmap(4, 4, false, 0xFF000000);
    ASSERT_NE(opaque, nullptr);
    EXPECT_EQ(opaque->kind(), ScriptObject::kBitmapData);
    EXPECT_EQ(shown(call(1100, 3, opaque, {rectangle(0, 0, 2, 2), number(0x00123456)})), "0");
    EXPECT_EQ(value(call(1100, 10, opaque, {number(1), number(1)})), 0xFF123456) << "an opaque fill keeps alpha 255";
    EXPECT_EQ(value(call(1100, 1, opaque, {number(1), number(1)})), 0x123456);
    EXPECT_EQ(value(call(1100, 10, opaque, {number(9), number(1)})), 0) << "outside";
    EXPECT_EQ(shown(call(1100, 3, opaque, {number(0x00123456)})), "-1") << "no rectangle";

    call(1100, 19, opaque, {number(5), number(200), number(100)});
    EXPECT_EQ(value(call(1100, 10, opaque, {number(3), number(3)})), 0xFFC8C8C8) << "high below low takes low";

    ScriptObject* clear = bitmap(4, 4, true, 0x80FF0000);
    ASSERT_NE(clear, nullptr);
    const uint32_t read = static_cast<uint32_t>(runtime().toNumber(call(1100, 10, clear, {number(0), number(0)}), false));
    EXPECT_EQ(read >> 24, 0x80u);
    EXPECT_NEAR(static_cast<int>((read >> 16) & 0xFF), 0xFF, 2) << "unpremultiplied";
    EXPECT_EQ(shown(call(1100, 106, clear, {})) + " " + shown(call(1100, 106, opaque, {})), "true false");
    EXPECT_EQ(shown(call(1100, 100, clear, {})) + " " + shown(call(1100, 102, clear, {})), "4 4");
    EXPECT_EQ(shown(call(1100, 101, clear, {number(9)})), "-1") << "no width setter";

    // threshold: an operation that is none of the six counts as "<".
    ScriptObject* reds = bitmap(4, 4, false, 0xFF000000);
    call(1100, 3, reds, {rectangle(0, 0, 2, 2), number(0xFF800000)});
    const auto changed = [&](const char* operation) {
        ScriptObject* target = bitmap(4, 4, false, 0xFF000000);
        ScriptAtom count = call(1100, 7, target, {object(reds), rectangle(0, 0, 4, 4), point(0, 0), text(operation),
                                                  number(0xFF500000), number(0xFFFFFFFF), number(0x00FF0000)});
        call(1100, 22, target, {});
        return shown(count);
    };
    EXPECT_EQ(changed("<"), "12");
    EXPECT_EQ(changed("~"), "12");
    EXPECT_EQ(changed(">="), "4");

    call(1100, 22, clear, {});
    EXPECT_EQ(shown(call(1100, 100, clear, {})), "-1") << "disposed";
    EXPECT_EQ(shown(call(1100, 10, clear, {number(0), number(0)})), "-1");
    EXPECT_EQ(shown(call(1100, 10, runtime().newPlainObject(), {number(0), number(0)})), "-1") << "no bitmap";
}

TEST_F(LegacyBitmapDataTest, CopyingWithinOneBitmapReadsThePixelsBeforeTheCopy)
{
    for (const int shift : {1, -1}) {
        ScriptObject* row = bitmap(8, 1, false);
        ASSERT_NE(row, nullptr);
        for (int x = 0; x < 8; ++x)
            call(1100, 11, row, {number(x), number(0), number(0xFF000000 | (x + 1) * 16)});
        const int from = shift > 0 ? 0 : 1;
        EXPECT_EQ(shown(call(1100, 4, row, {object(row), rectangle(from, 0, 5, 1), point(from + shift, 0)})), "0");
        for (int x = 0; x < 5; ++x) {
            const uint32_t expected = 0xFF000000 | (from + x + 1) * 16;
            EXPECT_EQ(pixels(row).getPixel32(from + shift + x, 0), expected) << "shift " << shift << " at " << x;
        }
    }
    ScriptObject* target = bitmap(2, 2);
    EXPECT_EQ(shown(call(1100, 4, target, {number(3), rectangle(0, 0, 1, 1), point(0, 0)})), "-2") << "no source";
    EXPECT_EQ(shown(call(1100, 4, target, {object(target), number(1), point(0, 0)})), "-4") << "no rectangle";
}

// A colour transform and a colour matrix over a 64 x 64 pattern against numpy's arithmetic.
TEST_F(LegacyBitmapDataTest, ColourTransformsAndMatricesMatchTheReference)
{
    const auto patterned = [&] {
        ScriptObject* made = bitmap(64, 64, false);
        PlayerBitmapData& data = pixels(made);
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x)
                data.setPixel32(x, y, 0xFF000000u | ((4 * x + y) % 256) << 16 | ((4 * y + 3 * x) % 256) << 8 | (x * y) % 256);
        }
        return made;
    };
    const auto compare = [&](ScriptObject* made, const uint32_t* expected, const char* what) {
        int worst = 0;
        for (int i = 0; i < 64 * 64; ++i) {
            const uint32_t got = pixels(made).getPixel32(i % 64, i / 64);
            for (int shift = 0; shift < 32; shift += 8)
                worst = std::max(worst, std::abs(static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((expected[i] >> shift) & 0xFF)));
        }
        EXPECT_LE(worst, 1) << what;
    };

    ScriptObject* transform = runtime().newPlainObject();
    constructed(1105, 0, transform, {number(0.5), number(1.25), number(0.75), number(1), number(10), number(-20), number(30), number(0)});
    ASSERT_EQ(transform->kind(), ScriptObject::kColorTransform);
    ScriptObject* transformed = patterned();
    EXPECT_EQ(shown(call(1100, 15, transformed, {rectangle(0, 0, 64, 64), object(transform)})), "-1");
    compare(transformed, kColorTransformed, "colour transform");
    EXPECT_EQ(shown(call(1100, 15, transformed, {rectangle(0, 0, 64, 64), number(1)})), "-3");
    EXPECT_EQ(shown(call(1100, 15, transformed, {number(1), object(transform)})), "-2");

    ScriptObject* matrix = runtime().newPlainObject();
    constructed(1110, 0, matrix, {array({0.3, 0.59, 0.11, 0, 0, 0.5, 0.5, 0, 0, 20, 0, -0.5, 1.5, 0, -10, 0, 0, 0, 1, 0})});
    ScriptObject* source = patterned();
    ScriptObject* filtered = bitmap(64, 64, false);
    EXPECT_EQ(shown(call(1100, 5, filtered, {object(source), rectangle(0, 0, 64, 64), point(0, 0), object(matrix)})), "0");
    compare(filtered, kColorMatrixed, "colour matrix");
    EXPECT_EQ(shown(call(1100, 5, filtered, {object(source), rectangle(0, 0, 64, 64), point(0, 0), object(transform)})), "-5");
}

TEST_F(LegacyBitmapDataTest, ColourTransformObjectsHoldEightNumbers)
{
    ScriptObject* seven = runtime().newPlainObject();
    constructed(1105, 0, seven, {number(2), number(2), number(2), number(2), number(5), number(5), number(5)});
    EXPECT_EQ(shown(call(1105, 103, seven, {})) + " " + shown(call(1105, 111, seven, {})), "1 0") << "seven arguments: identity";

    ScriptObject* first = runtime().newPlainObject();
    constructed(1105, 0, first, {number(2), number(1), number(1), number(1), number(10), number(0), number(0), number(0)});
    ScriptObject* second = runtime().newPlainObject();
    constructed(1105, 0, second, {number(3), number(1), number(1), number(1), number(4), number(0), number(0), number(0)});
    call(1105, 1, first, {object(second)});
    EXPECT_EQ(shown(call(1105, 103, first, {})) + " " + shown(call(1105, 111, first, {})), "6 18");

    call(1105, 112, first, {number(300)});
    call(1105, 114, first, {number(2)});
    call(1105, 116, first, {number(1)});
    EXPECT_EQ(shown(call(1105, 117, first, {})), std::to_string(300 * 65536 + 2 * 256 + 1)) << "no masking";
    call(1105, 118, first, {number(0x336699)});
    EXPECT_EQ(shown(call(1105, 103, first, {})) + " " + shown(call(1105, 113, first, {})) + " " + shown(call(1105, 101, first, {})),
              "0 102 1");

    ScriptObject* copy = runtime().newPlainObject();
    constructed(1105, 0, copy, {object(first)});
    EXPECT_EQ(shown(call(1105, 117, copy, {})), "3368601");
    EXPECT_EQ(shown(call(1105, 103, runtime().newPlainObject(), {})), "undefined") << "not a colour transform";
}

// A getter that disposes of a bitmap while a native converts its arguments.
ScriptObject* disposedInGetter = nullptr;
int32_t disposeResult = 0;
void disposingGetter(LegacyNativeCall& call)
{
    LegacyNativeCall dispose = call;
    dispose.thisObject = disposedInGetter;
    dispose.word = 22;
    dispose.argumentCount = 0;
    dispose.result = ScriptAtom::undefined();
    LegacyBitmapData::dispatch(dispose);
    disposeResult = static_cast<int32_t>(call.host->toNumber(dispose.result, false));
    call.result = call.host->number(0);
}

TEST_F(LegacyBitmapDataTest, ScriptRunByAConversionCannotPullTheBitmapAway)
{
    ScriptAtom area = rectangle(0, 0, 2, 2);
    ScriptObject* getter = runtime().makeNativeClass(&disposingGetter, 0, nullptr);
    const ScriptAtom x = runtime().context().internUtf8Name("x");
    LegacyContext::asObject(area)->deleteMember(x);
    ASSERT_TRUE(LegacyContext::asObject(area)->addProperty(x, LegacyContext::objectAtom(getter), ScriptAtom::null()));

    ScriptObject* target = bitmap(4, 4, false, 0xFF000000);
    disposedInGetter = target;
    EXPECT_EQ(shown(call(1100, 3, target, {area, number(0xFFFF0000)})), "0");
    EXPECT_EQ(disposeResult, -1) << "the busy bitmap refused the dispose";
    EXPECT_EQ(pixels(target).getPixel32(1, 1), 0xFFFF0000u);

    ScriptObject* source = bitmap(4, 4, false, 0xFF0000FF);
    disposedInGetter = source;
    EXPECT_EQ(shown(call(1100, 4, target, {object(source), area, point(0, 0)})), "-3") << "the source lost its pixels";
    EXPECT_EQ(pixels(target).getPixel32(1, 1), 0xFFFF0000u) << "nothing copied";
    disposedInGetter = nullptr;
}

// A clip drawn through the natives is rendered into the bitmap at the matrix; a value that is no
// bitmap and names no display object gives -2.
TEST_F(LegacyBitmapDataTest, ClipsAreDrawnIntoBitmaps)
{
    display::SObject* node = child(display::SCharacter::Sprite);
    ScriptObject* holder = runtime().clipObject(node);
    call(901, 1, holder, {number(0x00FF00), number(100)});
    call(901, 3, holder, {number(0), number(0)});
    for (const auto& [x, y] : {std::pair{4, 0}, std::pair{4, 4}, std::pair{0, 4}, std::pair{0, 0}})
        call(901, 4, holder, {number(x), number(y)});
    call(901, 7, holder, {});
    ScriptObject* target = bitmap(10, 10, true, 0);
    ScriptObject* moved = runtime().newPlainObject();
    for (const auto& [name, entry] : {std::pair{"a", 1.0}, std::pair{"b", 0.0}, std::pair{"c", 0.0}, std::pair{"d", 1.0},
                                      std::pair{"tx", 3.0}, std::pair{"ty", 2.0}})
        moved->setMemberByName(name, number(entry));
    EXPECT_EQ(value(call(1100, 8, target, {runtime().displayObjectReference(node), object(moved)})), 0);
    const auto pixel = [&](int x, int y) { return pixels(target).getPixel32(x, y); };
    EXPECT_EQ(pixel(4, 3), 0xFF00FF00u) << "inside the square, moved by the matrix";
    EXPECT_EQ(pixel(1, 1), 0u) << "outside it";
    EXPECT_EQ(value(call(1100, 8, target, {number(7)})), -2);
}

// The movie exports ImageMagick's 20 x 12 PNG (a red-to-blue gradient under a white-to-black
// opacity gradient) and a sprite.
class LegacyExportedBitmapTest : public LegacyBitmapDataTest {
protected:
    const char* movieText() const override
    {
        static const std::string text = std::string("version 8\nstage 100 80\nrate 30\nbitmap picture png ") + BITMAP_FIXTURE_DIR +
                                        "/alpha.png\nexport picture \"Pic\"\nsprite holder\n  showframe\nend\n"
                                        "export holder \"Holder\"\nshowframe\n";
        return text.c_str();
    }
    // ImageMagick's straight RGBA of the pixel as ARGB.
    static uint32_t reference(int x, int y)
    {
        std::ifstream file(std::string(BITMAP_FIXTURE_DIR) + "/alpha.rgba", std::ios::binary);
        file.seekg((y * 20 + x) * 4);
        unsigned char rgba[4] = {};
        file.read(reinterpret_cast<char*>(rgba), 4);
        return uint32_t{rgba[3]} << 24 | uint32_t{rgba[0]} << 16 | uint32_t{rgba[1]} << 8 | rgba[2];
    }
};

TEST_F(LegacyExportedBitmapTest, TheClassMakesBitmapsOfExportedImages)
{
    ScriptObject* classObject = runtime().newPlainObject();
    ScriptObject* prototype = runtime().newPlainObject();
    classObject->setMemberByName("prototype", object(prototype));
    EXPECT_EQ(call(1100, 40, classObject, {text("Nobody")}), ScriptAtom::undefined());
    EXPECT_EQ(call(1100, 40, classObject, {text("Holder")}), ScriptAtom::undefined()) << "a sprite is no image";
    EXPECT_EQ(call(1100, 40, classObject, {}), ScriptAtom::undefined());

    ScriptObject* made = LegacyContext::asObject(call(1100, 40, classObject, {text("Pic")}));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->kind(), ScriptObject::kBitmapData);
    EXPECT_EQ(made->proto(), prototype);
    EXPECT_EQ(value(call(1100, 100, made, {})), 20);
    EXPECT_EQ(value(call(1100, 102, made, {})), 12);
    EXPECT_EQ(call(1100, 106, made, {}), ScriptAtom::makeBool(true));
    // Premultiplied storage keeps each channel of an opaque pixel; fainter ones within a few levels.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{19, 0}, std::pair{7, 5}, std::pair{12, 9}}) {
        const uint32_t read = static_cast<uint32_t>(value(call(1100, 10, made, {number(x), number(y)})));
        const uint32_t expected = reference(x, y);
        for (int shift = 0; shift < 32; shift += 8)
            EXPECT_NEAR(int((read >> shift) & 0xFF), int((expected >> shift) & 0xFF), (expected >> 24) == 255 ? 0 : 3)
                << x << "," << y << " channel " << shift / 8;
    }
    call(1100, 11, made, {number(0), number(0), number(0xFF00FF00)});
    ScriptObject* again = LegacyContext::asObject(call(1100, 40, classObject, {text("Pic")}));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(static_cast<uint32_t>(value(call(1100, 10, again, {number(0), number(0)}))), reference(0, 0))
        << "each bitmap is a copy: the movie's image stays";
}

// An image loaded as a level: its root clip's loading figures are the loader's byte counts.
TEST_F(LegacyExportedBitmapTest, ALoadedImageCountsItsLoadersBytes)
{
    std::ifstream file(std::string(BITMAP_FIXTURE_DIR) + "/alpha.png", std::ios::binary);
    const std::vector<char> png((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_GT(png.size(), 8u);
    display::ScriptPlayer* image = player.movieForLevel(&player.movieContent().mainList(), 1, false, false);
    image->setBytesTotal(int32_t(png.size()) + 100);
    image->pushData(reinterpret_cast<const uint8_t*>(png.data()), int32_t(png.size()), true);
    image->streamComplete();
    image->seekFrame(0, false);
    ASSERT_EQ(image->contentKind(), display::ScriptPlayer::Png);
    ASSERT_NE(image->displayObject(), nullptr);
    ScriptObject* level = runtime().clipObject(image->displayObject());
    EXPECT_EQ(value(call(900, 6, level, {})), double(png.size() + 100));
    EXPECT_EQ(value(call(900, 7, level, {})), double(png.size()));
}

}  // namespace
}  // namespace legacy
