// videotool over an ffmpeg screen-video stream and over a movie that carries the same frames.
#include "../moviewriter/ScratchDirectory.h"
#include "media/vp6/VP6StreamWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(VideoTool, AMoviesVideoStreamDecodesAsTheStreamItWasWrittenFrom)
{
    ScratchDirectory scratch;
    std::string errors;
    const std::string in = "cd " + scratch.dir + " && ";
    ASSERT_EQ(scratch.run(in + "ffmpeg -v error -f lavfi -i testsrc=size=80x60:rate=10 -frames:v 4 -c:v flashsv -g 2 screen.flv", errors), 0)
        << errors;
    scratch.write("video.movie", "version 10\nstage 100 70\nvideostream v 4 80 60 3\nplace v 1 at 0 0\nvideoframes v " + scratch.dir +
                                     "/screen.flv\n");
    ASSERT_EQ(scratch.run(in + MOVIEWRITER_EXECUTABLE " video.movie video.swf", errors), 0) << errors;

    ASSERT_EQ(scratch.run(in + VIDEOTOOL_EXECUTABLE " decode screen.flv --y4m stream.y4m", errors), 0) << errors;
    ASSERT_EQ(scratch.run(in + VIDEOTOOL_EXECUTABLE " decode --movie video.swf --y4m movie.y4m", errors), 0) << errors;
    const std::string stream = scratch.read("stream.y4m"), movie = scratch.read("movie.y4m");
    const std::string header = "YUV4MPEG2 W80 H60 F10:1 Ip A1:1 C444\n";
    ASSERT_EQ(stream.size(), header.size() + 4 * (6 + 80 * 60 * 3));
    EXPECT_EQ(stream.substr(0, header.size()), header);
    EXPECT_TRUE(movie == stream);

    ASSERT_EQ(scratch.run(in + VIDEOTOOL_EXECUTABLE " decode --movie video.swf --png frame-%d.png", errors), 0) << errors;
    EXPECT_TRUE(scratch.exists("frame-0.png") && scratch.exists("frame-3.png") && !scratch.exists("frame-4.png"));

    // A movie without a video stream, and a file that is no movie, are reported; a bad command line is a usage error.
    scratch.write("plain.movie", "version 10\nstage 100 70\nshowframe\n");
    ASSERT_EQ(scratch.run(in + MOVIEWRITER_EXECUTABLE " plain.movie plain.swf", errors), 0) << errors;
    EXPECT_EQ(scratch.run(in + VIDEOTOOL_EXECUTABLE " decode --movie plain.swf --y4m none.y4m", errors), 1);
    EXPECT_NE(errors.find("defines no video stream"), std::string::npos) << errors;
    EXPECT_EQ(scratch.run(in + VIDEOTOOL_EXECUTABLE " decode --movie video.movie --y4m none.y4m", errors), 1);
    EXPECT_EQ(scratch.run(in + VIDEOTOOL_EXECUTABLE " decode --movie video.swf --gif out", errors), 2);
}

// A codec-5 stream of written VP6 frames: the movie's frames leave out the FLV tags' type and crop
// bytes and show at the stream's size, so both decode to the same pictures, alpha included.
TEST(VideoTool, AMoviesVP6StreamDecodesAsTheStreamItWasWrittenFrom)
{
    using namespace media::vp6::testing;
    ScratchDirectory scratch;
    VP6StreamSettings settings;
    settings.mbCols = 5;
    settings.mbRows = 3;
    settings.filterHeader = 1;
    VP6StreamWriter colour(settings, 41), alpha(settings, 42);
    std::vector<std::vector<uint8_t>> packets;
    for (int i = 0; i < 4; ++i) {
        VP6FrameChoices choices;
        choices.key = i == 0;
        choices.huffman = i == 2;
        choices.coefficientDensity = i == 0 ? 0.2 : 0.05;
        std::vector<uint8_t> packet = colour.writeFrame(choices);
        const size_t n = packet.size();
        packet.insert(packet.begin(), {uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
        const std::vector<uint8_t> alphaFrame = alpha.writeFrame(choices);
        packet.insert(packet.end(), alphaFrame.begin(), alphaFrame.end());
        packets.push_back(std::move(packet));
    }
    ASSERT_TRUE(writeFlv(scratch.dir + "/vp6.flv", packets, 5, 0));
    scratch.write("vp6.movie", "version 10\nstage 100 70\nvideostream v 4 80 48 5\nplace v 1 at 0 0\nvideoframes v " + scratch.dir +
                                   "/vp6.flv\n");
    std::string errors;
    const std::string in = "cd " + scratch.dir + " && ";
    ASSERT_EQ(scratch.run(in + MOVIEWRITER_EXECUTABLE " vp6.movie vp6.swf", errors), 0) << errors;
    ASSERT_EQ(scratch.run(in + VIDEOTOOL_EXECUTABLE " decode vp6.flv --y4m stream.y4m", errors), 0) << errors;
    ASSERT_EQ(scratch.run(in + VIDEOTOOL_EXECUTABLE " decode --movie vp6.swf --y4m movie.y4m", errors), 0) << errors;
    const std::string stream = scratch.read("stream.y4m"), movie = scratch.read("movie.y4m");
    const std::string header = "YUV4MPEG2 W80 H48 F10:1 Ip A1:1 C444\n";
    ASSERT_EQ(stream.size(), header.size() + 4 * (6 + 80 * 48 * 3));
    EXPECT_EQ(stream.substr(0, header.size()), header);
    EXPECT_TRUE(movie == stream);
}

} // namespace
