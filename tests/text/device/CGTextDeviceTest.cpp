#include "DeviceTextFixtures.h"
#include "display/ColorTransform.h"
#include "fonts/core/FontFace.h"
#include "platform/host/cg/TextBitmapContext.h"
#include "platform/host/testing/InkBounds.h"
#include "platform/host/uikit/Font.h"
#include "text/device/ApplyToColor.h"
#include "text/device/CGDrawScope.h"
#include "text/device/CGTextDevice.h"
#include "text/device/DeviceBitmap.h"
#include "text/device/DeviceGlyphRun.h"
#include "text/device/EFont.h"
#include "text/natives/TextEngineGlobals.h"
#include "text/natives/TextEngineLock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace text {
namespace {

class CGTextDeviceTest : public testing::EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        device = new CGTextDevice(&field, &player);
    }
    void TearDown() override
    {
        device->release();
        EngineTest::TearDown();
    }

    // Opens a device-mode pass on the canvas and selects a 12-point format of the name.
    void select(const char* name, uint32_t flags = 0)
    {
        device->beginDraw(&canvas, nullptr);
        ECharFormat format;
        format.set(name, -240, flags, 0xff000000, 10);
        device->selectFormat(format, 10);
    }
    int32_t measure(const std::u16string& text, float* lineHeight = nullptr)
    {
        const auto chars = testing::run(text);
        return device->measureText(chars.data(), int32_t(chars.size()), 10, lineHeight);
    }
    // Columns and rows (from the top) with any ink: left, top, right, bottom (exclusive).
    std::vector<int32_t> inkBounds() const
    {
        return platform::host::testing::inkBounds(
            kSize, kSize, [&](int32_t x, int32_t y) { return pixels[size_t(y * kSize + x) * 4 + 3] != 0; });
    }

    static constexpr int32_t kSize = 64;
    testing::FakeField field;
    std::vector<uint8_t> pixels = std::vector<uint8_t>(kSize * kSize * 4);
    DeviceBitmap canvas{pixels.data(), DeviceBitmap::kAlpha, kSize, kSize, kSize * 4, false};
    CGTextDevice* device = nullptr;
};

TEST_F(CGTextDeviceTest, SelectingAFormatResolvesThePlatformAndEngineFonts)
{
    select("_sans");
    ASSERT_TRUE(device->platformFont());
    EXPECT_EQ(device->platformFont()->familyName(), "Helvetica");
    ASSERT_TRUE(device->engineFont());
    EXPECT_EQ(player.findEngineFont(device->platformFont().get(), 0, 12), device->engineFont());
    ASSERT_TRUE(player.lastFormat());
    EXPECT_STREQ(player.lastFormat()->font->name().text(), "_sans");

    int32_t ascent = -1, descent = -1, size = -1;
    device->deviceFontMetrics(&ascent, &descent, &size);
    EXPECT_EQ(ascent, int32_t(device->platformFont()->ascender()));
    EXPECT_EQ(descent, int32_t(std::fabs(device->platformFont()->descender())));
    EXPECT_EQ(size, 12);

    // The format's metrics come through the device once, then stay cached.
    ECharFormat format;
    format.set("_sans", -240, 0, 0xff000000, 10);
    format.ensureMetrics(*device, 10);
    EXPECT_EQ(format.ascent, ascent);
    EXPECT_EQ(format.thirdMetric, 12);
    EXPECT_TRUE(format.flags & ECharFormat::kMetricsCached);
    device->endDraw();
    EXPECT_EQ(device->mode(), EDevice::kIdle);
}

TEST_F(CGTextDeviceTest, AdvancesAfterASpaceEndOnAWholePoint)
{
    select("Arial");
    fonts::FontFace* face = device->engineFont();
    ASSERT_TRUE(face);
    const double scale = 12.0 / fonts::FontFace::unitsPerEm(&error, face);
    auto advance = [&](char16_t c) { return scale * face->advanceWidth(&error, face->glyphForChar(&error, c)); };
    const double a = advance(u'a');
    ASSERT_NE(a, std::floor(a));
    const double afterSpace = std::ceil(std::round(advance(u' ')) + a);
    float lineHeight = 0;
    EXPECT_EQ(measure(u"a b", &lineHeight), int32_t(afterSpace + advance(u'b')));
    EXPECT_FLOAT_EQ(lineHeight, float(device->platformFont()->ascender() - device->platformFont()->descender()));
    EXPECT_EQ(measure(u""), 0);
}

TEST_F(CGTextDeviceTest, RunsMeasureAndInkAsFreeTypesUnhintedOutlines)
{
    select("Liberation Sans");
    // Without spaces a run is as wide as the face's unhinted advances at the size.
    for (const std::u16string& text : {std::u16string(u"Wizard"), std::u16string(u"jovial"), std::u16string(u"HHHH")})
        EXPECT_EQ(measure(text), int32_t(testing::freeTypeWidth(text, 12))) << int32_t(text.size());
    // Drawn from (4, 30), the run inks the pixels FreeType's outline boxes touch at the same origins.
    const auto chars = testing::run(u"Hg");
    device->drawText(chars.data(), 2, 0xff000000, 10, 4, 30);
    EXPECT_EQ(inkBounds(), testing::freeTypeInkBox(u"Hg", 12, 4, 30));
}

TEST_F(CGTextDeviceTest, CharactersNoFontHasDrawGlyphZeroOfThePrimaryFont)
{
    select("Arial");
    fonts::FontFace* face = device->engineFont();
    ASSERT_TRUE(face);
    const double scale = 12.0 / fonts::FontFace::unitsPerEm(&error, face);
    EXPECT_EQ(measure(u"\uffff"), int32_t(scale * face->advanceWidth(&error, 0)));
    // Drawn, it inks what glyph 0 of the face inks at the same origin.
    const auto chars = testing::run(u"\uffff");
    device->drawText(chars.data(), 1, 0xff000000, 10, 4, 30);
    const std::vector<uint8_t> missing = pixels;
    std::fill(pixels.begin(), pixels.end(), 0);
    const DeviceGlyphRunMatrix matrix{0.05f, 0, 0, 0.05f, 4, 30, display::ColorTransform()};
    const DeviceGlyph glyphZero{0, 0, 0};
    device->drawGlyphRun(1, matrix, 0, DeviceGlyphRunFont{face, 12 * 2048, 0xff000000, 0}, 0, 1, &glyphZero, nullptr);
    EXPECT_NE(inkBounds(), (std::vector<int32_t>{kSize, kSize, 0, 0}));
    EXPECT_EQ(missing, pixels);
}

TEST_F(CGTextDeviceTest, DrawsRunsOnTheBaselineThroughTheFieldTransform)
{
    select("Arial");
    field.transform.multiplier[display::ColorTransform::Red] = 0;
    field.transform.offset[display::ColorTransform::Red] = 255;
    field.transform.updateFlags();
    const auto chars = testing::run(u"HH");
    device->drawText(chars.data(), 2, 0xff000000, 10, 4, 30);
    const auto bounds = inkBounds();
    // Cap height of about 8.6 points on the baseline at row 30, from x = 4.
    EXPECT_EQ(bounds[3], 30);
    EXPECT_GE(bounds[1], 20);
    EXPECT_LE(bounds[1], 22);
    EXPECT_GE(bounds[0], 4);
    EXPECT_LE(bounds[0], 6);
    EXPECT_LE(bounds[2], 4 + measure(u"HH") + 1);
    // Drawn in the transformed colour: red.
    const uint8_t* ink = &pixels[size_t(25 * kSize + bounds[0]) * 4];
    EXPECT_EQ(ink[0], 0);
    EXPECT_GT(ink[2], 0);

    // The GPU path draws the colour as given.
    std::fill(pixels.begin(), pixels.end(), 0);
    player.gpu = true;
    device->drawText(chars.data(), 2, 0xff0000ff, 10, 4, 30);
    const uint8_t* blue = &pixels[size_t(25 * kSize + bounds[0]) * 4];
    EXPECT_GT(blue[0], 0);
    EXPECT_EQ(blue[2], 0);
}

TEST_F(CGTextDeviceTest, RectanglesLinesAndClipsUsePlayerCoordinates)
{
    device->beginDraw(&canvas, nullptr);
    device->fillRect(2, 3, 6, 9, 0x80ff0000);
    EXPECT_EQ(inkBounds(), (std::vector<int32_t>{2, 3, 6, 9}));
    // Rectangles are opaque whatever the colour's alpha.
    EXPECT_EQ(pixels[size_t(3 * kSize + 2) * 4 + 3], 0xff);

    std::fill(pixels.begin(), pixels.end(), 0);
    device->drawLine(10, 20, 30, 20, 0xff00ff00, false);
    EXPECT_EQ(inkBounds(), (std::vector<int32_t>{10, 20, 31, 21}));

    std::fill(pixels.begin(), pixels.end(), 0);
    device->clipRect(0, 0, 5, 5);
    device->fillRect(0, 0, 20, 20, 0xffffffff);
    EXPECT_EQ(inkBounds(), (std::vector<int32_t>{0, 0, 5, 5}));
    device->endDraw();
    // The pass's state is restored at its end.
    std::fill(pixels.begin(), pixels.end(), 0);
    device->beginDraw(&canvas, nullptr);
    device->fillRect(0, 0, 20, 20, 0xffffffff);
    EXPECT_EQ(inkBounds(), (std::vector<int32_t>{0, 0, 20, 20}));
    device->endDraw();
}

TEST_F(CGTextDeviceTest, WithoutATargetNothingIsDrawn)
{
    const auto chars = testing::run(u"x");
    device->drawText(chars.data(), 1, 0xff000000, 10, 4, 30);
    device->fillRect(0, 0, 10, 10, 0xffffffff);
    EXPECT_EQ(inkBounds(), (std::vector<int32_t>{kSize, kSize, 0, 0}));
}

TEST_F(CGTextDeviceTest, DrawScopeClipsToItsRectangleWhileItLives)
{
    display::SRECT rect;
    rect.xmin = 8;
    rect.xmax = 12;
    rect.ymin = 4;
    rect.ymax = 6;
    {
        CGDrawScope scope = createCGDrawScope(canvas, &rect);
        canvas.cgContext()->fillRect(0, 0, kSize, kSize);
    }
    EXPECT_EQ(inkBounds(), (std::vector<int32_t>{8, 4, 12, 6}));
    CGDrawScope whole = createCGDrawScope(canvas, nullptr);
    EXPECT_EQ(whole.rect().xmax, kSize);
    EXPECT_EQ(whole.rect().ymin, 0);
}

TEST_F(CGTextDeviceTest, GlyphRunsTurnAboutEachGlyphPosition)
{
    select("Arial");
    fonts::FontFace* face = device->engineFont();
    ASSERT_TRUE(face);
    // Twips to pixels, origin at (10, 40); one "H" 5 pixels right of it, 20 pixels tall.
    DeviceGlyphRunMatrix matrix{0.05f, 0, 0, 0.05f, 10, 40, display::ColorTransform()};
    const DeviceGlyph glyph{5 * 2048, 0, face->glyphForChar(&error, u'H')};
    auto drawTurned = [&](uint32_t rotation) {
        std::fill(pixels.begin(), pixels.end(), 0);
        const DeviceGlyphRunFont font{face, 20 * 2048, 0xff000000, rotation};
        device->drawGlyphRun(1, matrix, 0, font, 0, 1, &glyph, nullptr);
        return inkBounds();
    };
    const auto upright = drawTurned(0);
    EXPECT_EQ(upright[3], 40);
    EXPECT_GE(upright[0], 15);
    EXPECT_LE(upright[0], 17);
    // Turned half a circle, the glyph hangs from the same point, to its left.
    const auto turned = drawTurned(2);
    EXPECT_EQ(turned[1], 40);
    EXPECT_LE(turned[2], 16);
    EXPECT_GE(turned[2], 14);
    // The line's rotation adds to the font's.
    std::fill(pixels.begin(), pixels.end(), 0);
    const DeviceGlyphRunFont font{face, 20 * 2048, 0xff000000, 1};
    device->drawGlyphRun(1, matrix, 0, font, 1, 1, &glyph, nullptr);
    EXPECT_EQ(inkBounds(), turned);
    // Above a sub-pixel factor of 20 the run's matrix maps twips to finer units; it draws alike.
    std::fill(pixels.begin(), pixels.end(), 0);
    const DeviceGlyphRunMatrix fine{0.05f * 40, 0, 0, 0.05f * 40, 10 * 40, 40 * 40, display::ColorTransform()};
    const DeviceGlyphRunFont upright0{face, 20 * 2048, 0xff000000, 0};
    device->drawGlyphRun(40, fine, 0, upright0, 0, 1, &glyph, nullptr);
    EXPECT_EQ(inkBounds(), upright);
}

TEST_F(CGTextDeviceTest, EngineCallsWaitWhileAnotherThreadIsInTheEngine)
{
    select("Arial");
    std::atomic<bool> measured{false};
    std::thread other;
    {
        TextEngineGuard guard(globals.lock());
        other = std::thread([&] {
            measure(u"abc");
            measured = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(measured);
    }
    other.join();
    EXPECT_TRUE(measured);
}

TEST(ApplyToColor, ChannelsAreScaledOffsetAndClamped)
{
    display::ColorTransform transform;
    EXPECT_EQ(applyToColor(transform, 0x80c86432), 0x80c86432u);
    transform.multiplier[display::ColorTransform::Red] = 512;
    transform.offset[display::ColorTransform::Alpha] = -300;
    transform.offset[display::ColorTransform::Blue] = 10;
    transform.updateFlags();
    EXPECT_EQ(applyToColor(transform, 0x80c86432), 0x00ff643cu);
    // Large results clamp to full intensity rather than wrap to black.
    transform.multiplier[display::ColorTransform::Green] = 32767;
    transform.offset[display::ColorTransform::Green] = 10000;
    transform.updateFlags();
    EXPECT_EQ(applyToColor(transform, 0x80c8c832) & 0x0000ff00u, 0x0000ff00u);
}

TEST(FallbackLocale, ChineseScriptTagsBecomeRegions)
{
    EXPECT_EQ(fallbackLocaleFor({"zh-Hans", "en"}), "zh-CN");
    EXPECT_EQ(fallbackLocaleFor({"ZH-HANT"}), "zh-TW");
    EXPECT_EQ(fallbackLocaleFor({"ja"}), "ja");
    EXPECT_EQ(fallbackLocaleFor({}), "");
}

TEST(DeviceFontFamilies, ListedWithoutHiddenNames)
{
    testing::usePrivateFonts();
    std::vector<std::string> families;
    EXPECT_TRUE(enumerateDeviceFonts(&families));
    EXPECT_NE(std::find(families.begin(), families.end(), "Helvetica"), families.end());
    EXPECT_TRUE(std::none_of(families.begin(), families.end(), [](const std::string& f) { return f[0] == '.'; }));
}

} // namespace
} // namespace text
