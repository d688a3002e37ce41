#include "text/device/DeviceFontNames.h"

#include <gtest/gtest.h>
#include <string>

namespace text {
namespace {

TEST(DeviceFontNames, GenericAndJapaneseNamesMapToDeviceFonts)
{
    struct Case
    {
        const char* name;
        const char* device;
        const char* engine;
    };
    const Case cases[] = {
        {"_sans", "Helvetica", "Arial"},
        {"_SANS", "Helvetica", "Arial"},
        {"_Serif", "Times New Roman", "Times New Roman"},
        {"_typewriter", "Courier New", "Courier New"},
        {"_\x83\x53\x83\x56\x83\x62\x83\x4e", "Hiragino Kaku Gothic ProN", "Hiragino Kaku Gothic ProN"},
        {"_\x93\x99\x95\x9d", "Hiragino Kaku Gothic ProN", "Hiragino Kaku Gothic ProN"},
        {"_\x96\xbe\x92\xa9", "Heiti J", "Heiti J"},
        {"_ゴシック", "Hiragino Kaku Gothic ProN", "Hiragino Kaku Gothic ProN"},
        {"_等幅", "Hiragino Kaku Gothic ProN", "Hiragino Kaku Gothic ProN"},
        {"明朝", "Heiti J", "Heiti J"},
        {"_明朝", "_明朝", "_明朝"},
        {"Verdana", "Verdana", "Verdana"},
        {"_sans ", "_sans ", "_sans "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::string(mapDeviceFontName(c.name)), c.device) << c.name;
        EXPECT_EQ(std::string(mapEngineFontName(c.name)), c.engine) << c.name;
    }
}

} // namespace
} // namespace text
