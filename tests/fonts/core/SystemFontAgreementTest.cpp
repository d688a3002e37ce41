#include "FontTestSupport.h"

#include "fonts/core/FontFace.h"
#include "fonts/core/FontSource.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace fonts {
namespace {

// Every DejaVu and Liberation file: glyphs, advances and bearings as fontTools reads them.
TEST(SystemFontAgreement, GlyphsAndHorizontalMetricsMatchFontTools)
{
    std::ifstream expected(testing::fixturePath("system-expected.txt"));
    ASSERT_TRUE(expected);
    testing::CountingAllocator allocator;
    EngineError error = 0;
    std::vector<uint8_t> bytes;
    FontSource* source = nullptr;
    FontFace* face = nullptr;
    std::string path;
    int fonts = 0;
    auto close = [&] {
        FontFace::destroy(face);
        if (source)
            source->destroy(source);
        face = nullptr;
        source = nullptr;
    };
    std::string line;
    while (std::getline(expected, line)) {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "font") {
            close();
            fields >> path;
            bytes = testing::readFile(path);
            source = FontSource::createFromMemory(&allocator, &error, bytes.data(), uint32_t(bytes.size()), 0,
                                                  nullptr);
            face = source ? FontFace::create(&allocator, &error, source, 0) : nullptr;
            ASSERT_TRUE(face) << path << " error " << error;
            ++fonts;
        } else if (kind == "g") {
            uint32_t code, glyph;
            fields >> code >> glyph;
            ASSERT_EQ(face->glyphForChar(&error, code), glyph) << path << " U+" << std::hex << code;
        } else if (kind == "m") {
            uint32_t glyph, advance;
            int32_t bearing;
            fields >> glyph >> advance >> bearing;
            ASSERT_EQ(face->advanceWidth(&error, glyph), advance) << path << " glyph " << glyph;
            ASSERT_EQ(face->leftSideBearing(&error, glyph), bearing) << path << " glyph " << glyph;
        }
    }
    close();
    EXPECT_EQ(error, 0u);
    EXPECT_GT(fonts, 10);
}

} // namespace
} // namespace fonts
