#include "device/DeviceTextFixtures.h"
#include "gc/GCHeap.h"
#include "gc/HeapSettings.h"
#include "text/device/CGTextDevice.h"
#include "text/device/ECharFormat.h"
#include "text/field/RichEdit.h"
#include "text/natives/TextEngineGlobals.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace text {
namespace {

TEST(DeviceWrapTest, AWrappedLiberationSansFieldBreaksAtSpacesWithinItsWidth)
{
    testing::usePrivateFonts();
    gc::HeapSettings settings;
    settings.hardLimit = 4096;
    gc::GCHeap::create(settings);
    fonts::EngineError error = 0;
    TextEngineGlobals globals;
    testing::FakePlayer player;
    player.engine = globals.context(&error);
    ASSERT_TRUE(player.engine) << error;
    {
        RichEdit field;
        field.setDevice(new CGTextDevice(&field, &player));
        ECharFormat format;
        format.set("Liberation Sans", -240, 0, 0xff000000, field.swfVersion());
        field.setDefaultCharFormat(format);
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
    globals.stop();
    gc::GCHeap::destroy();
}

} // namespace
} // namespace text
