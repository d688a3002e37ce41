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
          "tag 2 7\n"
          "character 1 shape\n"
          "tag 43 6\n"
          "label 0 start\n"
          "tag 1 0\n"
          "tag 86 13\n"
          "scene 0 Main\n"
          "label 1 mid\n"
          "tag 1 0\n"
          "tag 0 0\n";
    EXPECT_EQ(report, expected);
}

TEST(MovieTools, DescriptionErrorsNameTheLine)
{
    MovieWriter writer;
    auto compression = MovieWriter::Compression::None;
    std::string error;
    EXPECT_FALSE(tools::MovieScript::parse("version 10\ntag 9 ABC\n", writer, compression, error));
    EXPECT_NE(error.find("line 2"), std::string::npos);
    EXPECT_FALSE(tools::MovieScript::parse("compression brotli\n", writer, compression, error));
}

TEST(MovieTools, InspectorReportsBrokenMovies)
{
    std::string report;
    EXPECT_FALSE(tools::MovieInspector::inspect({'X', 'W', 'S', 1}, report));
    std::vector<uint8_t> movie = threeFrameMovie().build(MovieWriter::Compression::Zlib);
    movie.resize(movie.size() / 2);
    report.clear();
    EXPECT_FALSE(tools::MovieInspector::inspect(movie, report));
    EXPECT_NE(report.find("error"), std::string::npos);
}

} // namespace
} // namespace displaytest
