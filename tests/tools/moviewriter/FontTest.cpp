// Embedded fonts from a TrueType file: codes, advances and kerning against fonttools' own values.
#include "ScratchDirectory.h"

#include "tools/movieinspect/MovieInspector.h"
#include "tools/moviewriter/MovieScript.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

const char* const dejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// 30 characters in no particular order.
const char* const subset = "zYxWvAVTo.,!?1234567890LPaeKkr";

std::string inspect(const std::string& description)
{
    tools::MovieWriter writer;
    auto compression = tools::MovieWriter::Compression::None;
    std::string error;
    EXPECT_TRUE(tools::MovieScript::parse(description, writer, compression, error)) << error;
    std::string report;
    EXPECT_TRUE(tools::MovieInspector::inspect(writer.build(compression), report)) << report;
    return report;
}

// The report's "glyph CODE advance N" and "kerning" lines, without bounds.
std::string glyphsAndKerning(const std::string& report)
{
    std::istringstream lines(report);
    std::string line, result;
    while (std::getline(lines, line)) {
        if (line.rfind("  glyph ", 0) == 0)
            result += line.substr(2, line.find(" bounds") - 2) + "\n";
        else if (line.rfind("  kerning ", 0) == 0)
            result += line.substr(2) + "\n";
    }
    return result;
}

TEST(MovieWriterFonts, DejaVuSubsetMatchesFonttoolsAtBothEmSquares)
{
    ScratchDirectory scratch;
    for (int version : {2, 3}) {
        const int em = version == 3 ? 20480 : 1024;
        const std::string report = inspect("font f version " + std::to_string(version) + " name \"DejaVu Sans\"\n  outlines "
                                           + dejaVu + " \"" + subset + "\"\nend\nshowframe\n");
        EXPECT_NE(report.find("name \"DejaVu Sans\" glyphs 30\n"), std::string::npos) << report;
        EXPECT_NE(report.find("character 1 font\n  flags 132 "), std::string::npos);
        std::string errors, expected;
        ASSERT_EQ(scratch.run(std::string(MOVIEWRITER_PYTHON " " MOVIEWRITER_TEST_DIR "/font_oracle.py ") + dejaVu + " "
                                  + std::to_string(em) + " '" + subset + "'",
                              errors, &expected),
                  0)
            << errors;
        EXPECT_EQ(glyphsAndKerning(report), expected) << version;
        EXPECT_NE(expected.find("kerning"), std::string::npos);
    }
}

TEST(MovieWriterFonts, OffsetsWidenOnlyWhenSixteenBitsDoNotHoldThem)
{
    std::string small = "font s version 3\n  glyph 65 advance 100\n  move 0 0\n  line 10 0\nend\nshowframe\n";
    EXPECT_EQ(inspect(small).find("wide offsets"), std::string::npos);
    std::string large = "font l version 3\n";
    for (int glyph = 0; glyph < 3; ++glyph) {
        large += "  glyph " + std::to_string(70 - glyph) + " advance 100\n  move 0 0\n";
        for (int i = 0; i < 6000; ++i)
            large += i % 2 ? "  line 3000 3000\n" : "  line -3000 -2999\n";
    }
    large += "  layout 100 20 0\nend\nshowframe\n";
    const std::string report = inspect(large);
    EXPECT_NE(report.find("glyphs 3 wide offsets"), std::string::npos);
    EXPECT_NE(report.find("glyph 68 advance 100"), std::string::npos);
    EXPECT_EQ(report.find("malformed"), std::string::npos);
}

TEST(MovieWriterFonts, StaticTextUsesTheFontsGlyphIndicesAndAdvances)
{
    const std::string report = inspect("font f version 2\n  glyph 66 advance 500\n  glyph 65 advance 1000\n  layout 800 200 0\nend\n"
                                       "text t bounds 0 100 0 100\n  run f 512 color #ff000080 x 5 y 6 \"ABBA\"\nend\nshowframe\n");
    EXPECT_NE(report.find("  run font 1 color #ff000080 x 5 y 6 height 512 glyphs 0:500 1:250 1:250 0:500\n"), std::string::npos)
        << report;
}

} // namespace
