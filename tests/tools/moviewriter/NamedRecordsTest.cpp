// Placement filters and clip actions by name, and morph line fills, miter limits and focal points:
// the named forms write the bytes of the raw forms, and the inspector prints them in the same words.
#include "tools/movieinspect/MovieInspector.h"
#include "tools/moviewriter/MovieScript.h"

#include <gtest/gtest.h>

namespace {

const char* const kSquare = "shape sq\n  fill solid #ff0000\n  use fill0 1\n  move 0 0\n  line 200 0\n  line 0 200\n  line -200 0\n"
                            "  line 0 -200\nend\n";

std::vector<uint8_t> build(const std::string& description, std::string& error)
{
    tools::MovieWriter writer;
    auto compression = tools::MovieWriter::Compression::None;
    if (!tools::MovieScript::parse(description, writer, compression, error))
        return {};
    return writer.build(compression);
}

std::string inspect(const std::vector<uint8_t>& movie)
{
    std::string report;
    EXPECT_TRUE(tools::MovieInspector::inspect(movie, report)) << report;
    return report;
}

TEST(NamedRecords, EachFilterKindWritesItsRecordAndReadsBackInItsWords)
{
    const struct {
        const char* named;
        const char* hex;
    } filters[] = {
        {"dropshadow color #00000080 blurx 4 blury 4 angle 0.5 distance 4 strength 1 inner composite passes 3",
         "00" "00000080" "00000400" "00000400" "00800000" "00000400" "0001" "a3"},
        {"blur blurx 4 blury 1.5 passes 2", "01" "00000400" "00800100" "10"},
        {"glow color #ff0000ff blurx 6 blury 6 strength 2 knockout passes 1", "02" "ff0000ff" "00000600" "00000600" "0002" "41"},
        {"bevel shadow #000000ff highlight #ffffffff blurx 4 blury 4 angle 0.5 distance 4 strength 1.5 ontop passes 1",
         "03" "000000ff" "ffffffff" "00000400" "00000400" "00800000" "00000400" "8001" "11"},
        {"gradientglow stops 0:#ff000000 255:#ff0000ff blurx 4 blury 4 angle -0.25 distance 4 strength 1 passes 1",
         "04" "02" "ff000000" "ff0000ff" "00" "ff" "00000400" "00000400" "00c0ffff" "00000400" "0001" "01"},
        {"convolution kernel 3 1 1 2 1 divisor 4 bias 0.5 default #00000000 clamp preservealpha",
         "05" "03" "01" "00008040" "0000003f" "0000803f" "00000040" "0000803f" "00000000" "03"},
        {"colormatrix values 1 0 0 0 0 0 1 0 0 0 0 0 1 0 0 0 0 0 0.25 0",
         "06" "0000803f00000000000000000000000000000000" "000000000000803f000000000000000000000000"
         "00000000000000000000803f0000000000000000" "0000000000000000000000000000803e00000000"},
        {"gradientbevel stops 0:#ffffffff 128:#00000000 255:#000000ff blurx 2 blury 2 angle 0.5 distance 2 strength 1 inner passes 2",
         "07" "03" "ffffffff" "00000000" "000000ff" "00" "80" "ff" "00000200" "00000200" "00800000" "00000200" "0001" "82"},
    };
    std::string named, hex = "08", expected;
    for (const auto& filter : filters) {
        named += std::string(" filter ") + filter.named;
        hex += filter.hex;
        SCOPED_TRACE(filter.named);
        std::string error;
        const std::vector<uint8_t> one = build(std::string(kSquare) + "place sq 1 filter " + filter.named + "\nshowframe\n", error);
        ASSERT_FALSE(one.empty()) << error;
        EXPECT_EQ(one, build(std::string(kSquare) + "place sq 1 filters 01" + filter.hex + "\nshowframe\n", error)) << error;
    }
    std::string error;
    const std::vector<uint8_t> movie = build(std::string(kSquare) + "place sq 1" + named + " blend 2\nshowframe\n", error);
    ASSERT_FALSE(movie.empty()) << error;
    EXPECT_EQ(movie, build(std::string(kSquare) + "place sq 1 filters " + hex + " blend 2\nshowframe\n", error)) << error;
    const std::string report = inspect(movie);
    EXPECT_NE(report.find("  place form 3 depth 1 character 1" + named + " blend 2\n"), std::string::npos) << report;

    // Absent fields are zero, but one pass, strength 1 and divisor 1.
    EXPECT_EQ(build(std::string(kSquare) + "place sq 1 filter glow\nshowframe\n", error),
              build(std::string(kSquare) + "place sq 1 filters 0102" "000000000000000000000000" "0001" "01\nshowframe\n", error));
    for (const char* bad : {"filter sparkle", "filters 00 filter blur", "filter blur passes 32"})
        EXPECT_TRUE(build(std::string(kSquare) + "place sq 1 " + bad + "\nshowframe\n", error).empty()) << bad;
}

TEST(NamedRecords, ClipActionsByEventNameWithTheKeyPressKey)
{
    std::string error;
    const std::string head = std::string("version 6\n") + kSquare + "sprite clip\n  showframe\nend\n";
    const std::vector<uint8_t> named =
        build(head + "place clip 1 clipaction load,enterFrame 0700 clipaction keyPress key 13 8200 clipaction 524288 00\nshowframe\n", error);
    ASSERT_FALSE(named.empty()) << error;
    EXPECT_EQ(named, build(head + "place clip 1 clipaction 3 0700 clipaction 131072 0d8200 clipaction 524288 00\nshowframe\n", error));
    const std::string report = inspect(named);
    EXPECT_NE(report.find(" clipaction load,enterFrame 0700 clipaction keyPress key 13 8200 clipaction 524288 00\n"), std::string::npos)
        << report;
    const struct {
        const char* line;
        const char* error;
    } bad[] = {
        {"place clip 1 clipaction keyPress 8200\n", "a key-press clip action names its \"key\""},
        {"place clip 1 clipaction load,jump 00\n", "unknown clip event \"jump\""},
    };
    for (const auto& row : bad) {
        EXPECT_TRUE(build(head + row.line, error).empty());
        EXPECT_NE(error.find(row.error), std::string::npos) << error;
    }
    EXPECT_TRUE(build(std::string("version 5\n") + kSquare + "place sq 1 clipaction construct 00\n", error).empty());
    EXPECT_NE(error.find("clip events past dragOut need version 6"), std::string::npos) << error;
}

TEST(NamedRecords, MorphLinesWithFillsAndMiterLimitsAndFocalGradients)
{
    std::string error;
    const std::vector<uint8_t> movie =
        build("morph grow version 2\n"
              "  fill focal 0.25 0.75 startmatrix 0.0625 0 0 0.0625 1000 1000 endmatrix 0.0625 0 0 0.0625 1000 1000 "
              "stops 0:#ff0000ff/0:#ff0000ff 255:#0000ffff/255:#0000ffff\n"
              "  stroke 40 80 miter 3 fill solid #c00040ff #4000c0ff\n"
              "  stroke 20 20 #000000ff #ffffffff bevel\n"
              "  startedges\n  use fill0 1 line 1\n  move 0 0\n  line 2000 0\n  endedges\n  move 0 0\n  line 4000 0\nend\nshowframe\n",
              error);
    ASSERT_FALSE(movie.empty()) << error;
    const std::string report = inspect(movie);
    for (const char* line : {"  fill focal 0.25 0.75 startmatrix 0.0625 0 0 0.0625 1000 1000 endmatrix 0.0625 0 0 0.0625 1000 1000 "
                             "stops 0:#ff0000ff/0:#ff0000ff 255:#0000ffff/255:#0000ffff\n",
                             "  stroke 40 80 flags 0x0028 miter 768 fill solid #c00040ff #4000c0ff\n",
                             "  stroke 20 20 flags 0x0010 #000000ff #ffffffff\n"})
        EXPECT_NE(report.find(line), std::string::npos) << line << report;
    for (const char* bad : {"morph m\n  fill focal 0 0 stops 0:#000000ff/0:#000000ff\nend\n",
                            "morph m version 2\n  stroke 20 20 #000000ff #000000ff fill solid #000000ff #000000ff\nend\n",
                            "morph m version 2\n  stroke 20 20 miter 3\nend\n"})
        EXPECT_TRUE(build(bad, error).empty()) << bad;
}

} // namespace
