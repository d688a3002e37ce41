#include "MovieFixtures.h"

#include "tools/moviewriter/MovieScript.h"
#include "tools/movieinspect/MovieInspector.h"

#include <gtest/gtest.h>

namespace displaytest {
namespace {

TEST(MovieTools, DescriptionWritesTheMovieTheInspectorReadsBack)
{
    const std::string description = R"(# a two-frame movie
version 13
compression lzma
stage 550 400
rate 30
tag 69 08000000
tag 2 long 0100 00 00 00 00 00
label start
showframe
tag 86 01 00 4d61696e00 01 01 6d696400
showframe
)";
    MovieWriter writer;
    auto compression = MovieWriter::Compression::None;
    std::string error;
    ASSERT_TRUE(tools::MovieScript::parse(description, writer, compression, error)) << error;
    EXPECT_EQ(compression, MovieWriter::Compression::Lzma);
    std::string report;
    ASSERT_TRUE(tools::MovieInspector::inspect(writer.build(compression), report)) << report;
    const std::string expected = "header ZWS version 13 length " + std::to_string(writer.uncompressed().size())
        + " stage 0 11000 0 8000 rate 30.00 frames 2\n"
          "tag 69 4\n"
          "  attributes 0x8\n"
          "tag 2 7\n"
          "character 1 shape\n"
          "  version 1 bounds 0 0 0 0\n"
          "tag 43 6\n"
          "  label 0 start\n"
          "tag 1 0\n"
          "  frame 0\n"
          "tag 86 13\n"
          "  scene 0 Main\n"
          "  label 1 mid\n"
          "tag 1 0\n"
          "  frame 1\n"
          "tag 0 0\n";
    EXPECT_EQ(report, expected);
}

TEST(MovieTools, BadDescriptionsNameFileLineAndReason)
{
    const struct {
        const char* description;
        const char* error;
    } cases[] = {
        {"version 10\nfly away\n", "d.txt:2: unknown command \"fly\""},
        {"place nobody 1\n", "d.txt:1: undefined symbol \"nobody\""},
        {"binary 7 00\nbinary 7 01\n", "d.txt:2: duplicate character id 7"},
        {"binary a 00\nbinary a 01\n", "d.txt:2: symbol \"a\" is already defined"},
        {"binary a file missing.bin\n", "d.txt:1: cannot read \"missing.bin\""},
        {"rate 256\n", "d.txt:1: frame rate 256 is out of range"},
        {"rate -1\n", "d.txt:1: frame rate -1 is out of range"},
        {"stage 60000000 10\n", "d.txt:1: stage width 60000000 is out of range"},
        {"frames 65536\n", "d.txt:1: frame count 65536 is out of range"},
        {"tag 12ff\n", "d.txt:1: tag code \"12ff\" is not a whole number"},
        {"tag 1024 00\n", "d.txt:1: tag code 1024 is out of range"},
        {"tag 9 +1\n", "d.txt:1: \"+1\" is not a hexadecimal byte"},
        {"tag 9 -1\n", "d.txt:1: \"-1\" is not a hexadecimal byte"},
        {"tag 9 ABC\n", "d.txt:1: hexadecimal bytes need an even number of digits"},
        {"compression brotli\n", "d.txt:1: compression \"brotli\" is not none, zlib or lzma"},
        {"# nothing\n\n", "d.txt:2: the description describes nothing"},
        {"version 10\n", "d.txt:1: the description describes nothing"},
        {"shape s\n  fill solid #ff0000\n", "d.txt:2: shape is not closed with \"end\""},
        {"shape s version 1\n  fill solid #ff000080\nend\n", "d.txt:2: colours with alpha need shape version 3 or 4"},
        {"showframe extra\n", "d.txt:1: unexpected \"extra\""},
    };
    for (const auto& bad : cases) {
        MovieWriter writer;
        auto compression = MovieWriter::Compression::None;
        std::string error;
        EXPECT_FALSE(tools::MovieScript::parse(bad.description, writer, compression, error, "d.txt", "/nonexistent"));
        EXPECT_EQ(error.rfind(bad.error, 0), 0u) << error;
    }
}

TEST(MovieTools, InspectorReportsBrokenMovies)
{
    const std::vector<uint8_t> whole = threeFrameMovie().build(MovieWriter::Compression::None);
    std::vector<uint8_t> longBodyCut = whole;
    longBodyCut.resize(whole.size() - 3000);
    std::vector<uint8_t> headerCut(whole.begin(), whole.begin() + 12);
    std::vector<uint8_t> zlibShort = threeFrameMovie().build(MovieWriter::Compression::Zlib);
    zlibShort.resize(zlibShort.size() / 2);
    MovieWriter cutInsideTagHeader;
    cutInsideTagHeader.tag(87, std::vector<uint8_t>(100));
    std::vector<uint8_t> tagHeaderCut = cutInsideTagHeader.build(MovieWriter::Compression::None);
    tagHeaderCut.resize(tagHeaderCut.size() - 100 - 3);
    const struct {
        std::vector<uint8_t> movie;
        const char* error;
    } cases[] = {
        {{'X', 'W', 'S', 1}, "error: not a movie"},
        {longBodyCut, "error: tag body runs past the end of the data"},
        {tagHeaderCut, "error: truncated tag header"},
        {headerCut, "error: the header is cut short"},
        {zlibShort, "error: "},
    };
    for (const auto& broken : cases) {
        std::string report;
        EXPECT_FALSE(tools::MovieInspector::inspect(broken.movie, report));
        EXPECT_NE(report.find(broken.error), std::string::npos) << report;
    }
    // Sprites defined inside sprites, 20,000 deep: the inspector stops at its nesting bound.
    {
        constexpr uint32_t levels = 20000;
        TagBody nested;
        for (uint32_t level = 0; level < levels; ++level) {
            if (level > 0) {
                // The body of this sprite: its id and frame count, the sprites inside and its End tag.
                nested.u16((39 << 6) | 0x3F).u32((levels - level) * 12 - 6);
            }
            nested.u16(level + 1).u16(1);
        }
        for (uint32_t level = 0; level < levels; ++level)
            nested.u16(0);
        MovieWriter writer;
        writer.tag(39, nested, true);
        writer.showFrame();
        writer.end();
        std::string report;
        EXPECT_FALSE(tools::MovieInspector::inspect(writer.build(MovieWriter::Compression::None), report));
        EXPECT_NE(report.find("error: sprites nested deeper than"), std::string::npos) << report.substr(0, 2000);
    }
    // A zlib movie that inflates cleanly but to fewer bytes than its prefix declares.
    std::vector<uint8_t> lying = threeFrameMovie().build(MovieWriter::Compression::Zlib);
    const uint32_t declared = uint32_t(lying[4] | lying[5] << 8 | lying[6] << 16) + 40;
    for (int i = 0; i < 3; ++i)
        lying[size_t(4 + i)] = uint8_t(declared >> (8 * i));
    std::string report;
    EXPECT_FALSE(tools::MovieInspector::inspect(lying, report));
    EXPECT_NE(report.find("40 bytes short of the declared length"), std::string::npos) << report;
}

} // namespace
} // namespace displaytest
