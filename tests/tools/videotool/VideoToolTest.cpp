// videotool over an ffmpeg screen-video stream and over a movie that carries the same frames.
#include "../moviewriter/ScratchDirectory.h"
#include "media/vp6/VP6StreamWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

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

// The frame bytes of an FLV file's video tags.
std::vector<uint8_t> videoTagKinds(const std::string& flv)
{
    std::vector<uint8_t> kinds;
    for (size_t at = 13; at + 12 <= flv.size();) {
        const size_t size = size_t(uint8_t(flv[at + 1])) << 16 | size_t(uint8_t(flv[at + 2])) << 8 | uint8_t(flv[at + 3]);
        if (flv[at] == 9)
            kinds.push_back(uint8_t(flv[at + 11]));
        at += 11 + size + 4;
    }
    return kinds;
}

// ffmpeg's 4:2:0 testsrc frames, encoded at a quality or a bandwidth with a key-frame interval,
// decode in ffmpeg without error, close to the source; the tags carry codec 2 with key frames at the
// interval and the camera's disposable frames between.
TEST(VideoTool, EncodesY4mFramesAsCodec2VideoThatFfmpegDecodes)
{
    ScratchDirectory scratch;
    std::string errors;
    const std::string in = "cd " + scratch.dir + " && ";
    ASSERT_EQ(scratch.run(in + "ffmpeg -v error -f lavfi -i testsrc=size=176x144:rate=10 -frames:v 12 -pix_fmt yuv420p source.y4m && "
                               "ffmpeg -v error -i source.y4m -f rawvideo source.yuv",
                          errors),
              0)
        << errors;
    const std::string source = scratch.read("source.yuv");
    constexpr size_t kFrame = 176 * 144 * 3 / 2;
    ASSERT_EQ(source.size(), 12 * kFrame);
    for (const std::string options : {"--quality 60 --keyint 5", "--bandwidth 20000 --keyint 5"}) {
        SCOPED_TRACE(options);
        ASSERT_EQ(scratch.run(in + VIDEOTOOL_EXECUTABLE " encode source.y4m out.flv " + options, errors), 0) << errors;
        const std::vector<uint8_t> kinds = videoTagKinds(scratch.read("out.flv"));
        ASSERT_EQ(kinds.size(), 12u);
        for (size_t i = 0; i < kinds.size(); ++i)
            EXPECT_EQ(kinds[i], i % 5 == 0 ? 0x12 : i % 5 % 2 == 1 ? 0x32 : 0x22) << i;
        ASSERT_EQ(scratch.run(in + "ffmpeg -v error -y -xerror -i out.flv -fps_mode passthrough -f rawvideo -pix_fmt yuv420p decoded.yuv",
                              errors),
                  0)
            << errors;
        // ffmpeg holds back a disposable frame that comes before it has two pictures.
        const std::string decoded = scratch.read("decoded.yuv");
        ASSERT_GE(decoded.size(), 11 * kFrame);
        double error = 0;
        for (size_t i = 0; i < kFrame; ++i)
            error += std::pow(double(uint8_t(decoded[i])) - double(uint8_t(source[i])), 2);
        EXPECT_GT(10 * std::log10(255.0 * 255.0 * double(kFrame) / error), 30.0);
    }
    // A bad option is a usage error; a file that is no y4m is refused.
    EXPECT_EQ(scratch.run(in + VIDEOTOOL_EXECUTABLE " encode source.y4m out.flv --speed 3", errors), 2);
    EXPECT_EQ(scratch.run(in + VIDEOTOOL_EXECUTABLE " encode out.flv again.flv", errors), 1);
    EXPECT_NE(errors.find("is not y4m"), std::string::npos) << errors;
}

} // namespace
