#include "device/DeviceTextFixtures.h"
#include "display/EditTextView.h"
#include "text/device/CGTextDevice.h"
#include "text/device/ECharFormat.h"
#include "text/field/FieldView.h"
#include "text/field/RichEdit.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace text {
namespace {

// Fields measured by the real device in Liberation Sans, with the font engine on a heap of the
// test's own.
class DeviceFieldTest : public testing::EngineTest
{
protected:
    static void useLiberationSans(RichEdit& field, uint32_t color)
    {
        ECharFormat format;
        format.set("Liberation Sans", -240, 0, color, field.swfVersion());
        field.setDefaultCharFormat(format);
    }
};

TEST_F(DeviceFieldTest, AWrappedLiberationSansFieldBreaksAtSpacesWithinItsWidth)
{
    RichEdit field;
    field.setDevice(new CGTextDevice(&field, &player));
    useLiberationSans(field, 0xff000000);
    field.setBounds({0, 300 * 20, 0, 400 * 20});
    field.setFlag(RichEdit::kWordWrap, true);
    field.setText("The quick brown fox jumps over the lazy dog while seven wizards quietly hex a jovial "
                  "bricklayer, and every line of this paragraph must end at a space without reaching past "
                  "the right edge of the field.",
                  false);
    ASSERT_GT(field.lineCount(), 2);
    int32_t widest = 0;
    for (int32_t i = 0; i < field.lineCount(); ++i) {
        const RichEdit::Line& line = field.line(i);
        EXPECT_LE(line.width, 300 * 20 - 2 * RichEdit::kGutter) << i;
        if (i + 1 < field.lineCount()) {
            EXPECT_EQ(field.chars()[line.start + line.length - 1].code, u' ') << i;
        }
        if (line.width > field.line(widest).width)
            widest = i;
    }
    const RichEdit::Line& line = field.line(widest);
    std::u16string shown = field.textRange(line.start, line.start + line.length);
    while (!shown.empty() && shown.back() == u' ')
        shown.pop_back();
    const double spaces = double(std::count(shown.begin(), shown.end(), u' '));
    EXPECT_GT(field.textWidth(), 0);
    const double freeTypeWidth = testing::freeTypeWidth(shown, 12);
    EXPECT_LE(std::fabs(field.textWidth() / 20.0 - freeTypeWidth), spaces + 1) << field.textWidth();
}

// Queries after the layout measure each run in its own face: the device resolves fonts only
// inside a pass, which the field holds open for every measurement.
TEST_F(DeviceFieldTest, CharacterBoundsMeasureEachRunInItsOwnFace)
{
    RichEdit field;
    field.setDevice(new CGTextDevice(&field, &player));
    field.setBounds({0, 8000, 0, 2000});
    field.setText("<font face='Liberation Sans' size='24'>mmmm<b>mmmm</b></font>", true);
    ASSERT_EQ(field.lineCount(), 1);
    display::SRECT box;
    ASSERT_TRUE(field.charBounds(3, box));
    // Whole points of the regular run: the bold face's wider m would give 64 points, not 59.
    EXPECT_EQ(box.xmin - RichEdit::kGutter, int32_t(testing::freeTypeWidth(u"mmm", 24)) * 20);
    EXPECT_EQ(box.xmax - RichEdit::kGutter, int32_t(testing::freeTypeWidth(u"mmmm", 24)) * 20);
}

// The view gives a field that does not embed its fonts the device's, and paints its characters as
// the faces' glyphs at the pens the device measured: FreeType's advances, a space rounded up to a
// whole point; selected characters inverted.
TEST_F(DeviceFieldTest, AViewPaintsDeviceTextAsFaceGlyphsAtTheMeasuredPens)
{
    RichEdit field;
    FieldView view(field, nullptr, &globals, [] { return true; });
    ASSERT_NE(field.device(), nullptr);
    constexpr uint32_t kBlue = 0xff0000ff;
    useLiberationSans(field, kBlue);
    field.setBounds({0, 4000, 0, 800});
    const std::u16string text = u"Hello world";
    field.setText("Hello world", false);
    field.setSelection(6, 11);
    display::EditTextPicture picture;
    view.paint(picture);
    ASSERT_EQ(picture.faceGlyphs.size(), text.size());
    EXPECT_EQ(picture.highlights.size(), 1u);
    const display::TextLineGlyph& first = picture.faceGlyphs.front();
    EXPECT_EQ(first.x, RichEdit::kGutter);
    EXPECT_EQ(first.y, RichEdit::kGutter + field.line(0).ascent);
    for (size_t i = 0; i < text.size(); ++i) {
        const display::TextLineGlyph& glyph = picture.faceGlyphs[i];
        EXPECT_NE(glyph.face, nullptr);
        EXPECT_EQ(glyph.y, first.y) << i;
        EXPECT_EQ(glyph.color, i >= 6 ? RichEdit::kSelectedTextColor : kBlue) << i;
        const double pen = testing::freeTypeWidth(text.substr(0, i), 12) * 20;
        EXPECT_NEAR(glyph.x - first.x, pen, i > 5 ? 21 : 1) << i;
    }
    // Twelve points are twelve pixels an em.
    EXPECT_DOUBLE_EQ(first.outline.getA(), 12);

    // Embedding its fonts, the field takes the movie's (here none): nothing of the device's shows.
    EDevice* device = field.device();
    field.setFlag(RichEdit::kEmbedFonts, true);
    view.fitDevice();
    EXPECT_NE(field.device(), device);
    display::EditTextPicture embedded;
    view.paint(embedded);
    EXPECT_TRUE(embedded.faceGlyphs.empty());
    EXPECT_EQ(embedded.highlights.size(), 1u);
}

} // namespace
} // namespace text
