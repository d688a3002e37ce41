// Shape records written from a description decode back to the same edges with minimal bit widths.
#include "tools/movieinspect/MovieInspector.h"
#include "tools/moviewriter/MovieScript.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// The inspector's lines for the one shape a description defines.
std::vector<std::string> shapeLines(const std::string& shape)
{
    tools::MovieWriter writer;
    auto compression = tools::MovieWriter::Compression::None;
    std::string error;
    EXPECT_TRUE(tools::MovieScript::parse(shape + "\nshowframe\n", writer, compression, error)) << error;
    std::string report;
    EXPECT_TRUE(tools::MovieInspector::inspect(writer.build(compression), report)) << report;
    std::istringstream lines(report);
    std::vector<std::string> result;
    std::string line;
    bool inShape = false;
    while (std::getline(lines, line)) {
        if (line.rfind("character", 0) == 0)
            inShape = true;
        else if (line.rfind("tag", 0) == 0)
            inShape = false;
        else if (inShape)
            result.push_back(line.substr(2));
    }
    return result;
}

TEST(ShapeRecords, SquareCurveAndStyleChangeDecodeToTheSameEdges)
{
    const std::vector<std::string> lines = shapeLines(R"(shape s version 2
  fill solid #ff0000
  fill solid #00ff00
  stroke 20 #000000
  use fill0 1 line 1
  move 0 0
  line 1000 0
  line 0 1000
  line -1000 0
  line 0 -1000
  use fill0 2
  move -5 3
  curve 100 -1 1 100
  line 1 1
end)");
    const std::vector<std::string> expected = {
        "version 2 bounds -15 1010 -10 1010",
        "fill solid #ff0000",
        "fill solid #00ff00",
        "stroke 20 #000000",
        "move 0 0",
        "use fill0 1 line 1",
        "line 1000 0 horizontal bits 11",
        "line 0 1000 vertical bits 11",
        "line -1000 0 horizontal bits 11",
        "line 0 -1000 vertical bits 11",
        "move -5 3",
        "use fill0 2",
        "curve 100 -1 1 100 bits 8",
        "line 1 1 general bits 2",
    };
    EXPECT_EQ(lines, expected);
}

TEST(ShapeRecords, LongLinesUseTheGeneralRecordOrAreSplit)
{
    const std::vector<std::string> lines = shapeLines(R"(shape s
  stroke 0 #000000
  use line 1
  line 42000 56000
  line 70000 0
  line 0 -131071
end)");
    const std::vector<std::string> expected = {
        "version 3 bounds 0 112000 -75071 56000",
        "stroke 0 #000000ff",
        "use line 1",
        // A 70000-twip diagonal fits one general record of 17 bits.
        "line 42000 56000 general bits 17",
        // Deltas beyond 17 signed bits are split into equal records.
        "line 35000 0 horizontal bits 17",
        "line 35000 0 horizontal bits 17",
        "line 0 -43691 vertical bits 17",
        "line 0 -43690 vertical bits 17",
        "line 0 -43690 vertical bits 17",
    };
    EXPECT_EQ(lines, expected);
}

TEST(ShapeRecords, FifteenGradientStopsRoundTrip)
{
    std::string stops;
    std::string printed;
    for (int i = 0; i < 15; ++i) {
        char stop[32];
        std::snprintf(stop, sizeof stop, " %d:#%02x%02x%02x%02x", i * 18, i, 255 - i, i * 3, 255 - i * 2);
        stops += stop;
    }
    const std::vector<std::string> lines = shapeLines("shape g version 4\n  fill radial spread repeat stops" + stops + "\nend");
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[3], "fill radial matrix 1 0 0 1 0 0 spread repeat interpolation normal stops" + stops);

    tools::MovieWriter writer;
    auto compression = tools::MovieWriter::Compression::None;
    std::string error;
    EXPECT_FALSE(tools::MovieScript::parse("shape g version 3\n  fill radial stops" + stops + "\nend\n", writer, compression,
                                           error));
    EXPECT_NE(error.find("a gradient holds 1 to 8 stops"), std::string::npos) << error;
}

} // namespace
