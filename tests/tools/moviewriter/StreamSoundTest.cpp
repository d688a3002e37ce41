// An MP3 file as a timeline's stream sound: ffmpeg, reading the movie with its own demuxer, hears the
// same samples as in the MP3 alone, and each frame of the timeline carries its block.
#include "ScratchDirectory.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

class StreamSoundTest : public ::testing::Test {
protected:
    // One second of a tone at 22050 Hz, mono, behind an ID3v2 tag and without a Xing frame (which
    // a decoder of the bare file would drop and one of the stream would play as silence).
    void SetUp() override
    {
        std::string errors;
        ASSERT_EQ(scratch.run("ffmpeg -v error -f lavfi -i sine=frequency=440:sample_rate=22050:duration=1 -ac 1 -c:a libmp3lame "
                              "-b:a 32k -write_xing 0 " + scratch.dir + "/music.mp3",
                              errors),
                  0)
            << errors;
    }

    int writeMovie(const std::string& description, std::string& errors)
    {
        const std::string path = scratch.write("stream.txt", description);
        return scratch.run(std::string(MOVIEWRITER_EXECUTABLE) + " " + path + " " + scratch.dir + "/movie.swf", errors);
    }
    static std::string frames(int count)
    {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += "showframe\n";
        return text;
    }
    int64_t decodedSamples(const std::string& file)
    {
        std::string errors, output;
        EXPECT_EQ(scratch.run("ffprobe -v error -select_streams a:0 -show_entries frame=nb_samples -of csv=p=0 " + scratch.dir + "/" + file,
                              errors, &output),
                  0)
            << errors;
        std::istringstream lines(output);
        int64_t total = 0, samples = 0;
        while (lines >> samples)
            total += samples;
        return total;
    }
    std::string decodedBytes(const std::string& file)
    {
        std::string errors;
        EXPECT_EQ(scratch.run("ffmpeg -v error -i " + scratch.dir + "/" + file + " -f s16le -y " + scratch.dir + "/" + file + ".raw", errors), 0)
            << errors;
        return scratch.read(file + ".raw");
    }

    ScratchDirectory scratch;
};

TEST_F(StreamSoundTest, TheMovieCarriesTheMp3AsItsFramesBlocks)
{
    std::string errors;
    ASSERT_EQ(writeMovie("version 10\nstage 20 20\nrate 12\nshowframe\nstreamsound music mp3 music.mp3\n" + frames(24), errors), 0)
        << errors;
    const int64_t samples = decodedSamples("music.mp3");
    EXPECT_GT(samples, 22050);
    EXPECT_EQ(decodedSamples("movie.swf"), samples);
    const std::string alone = decodedBytes("music.mp3");
    EXPECT_EQ(alone.size(), size_t(samples) * 2);
    EXPECT_TRUE(decodedBytes("movie.swf") == alone) << "the stream decodes to the MP3's samples";

    std::string report;
    ASSERT_EQ(scratch.run(std::string(MOVIEINSPECT_EXECUTABLE) + " " + scratch.dir + "/movie.swf", errors, &report), 0) << errors;
    // 22050 Hz at 12 frames a second: 1837.5 samples a frame, MPEG-2 frames of 576 samples.
    ASSERT_NE(report.find("  streamhead 2 2 16 1 1838 latency 0\n"), std::string::npos) << report;
    std::istringstream lines(report.substr(report.find("streamhead")));
    std::string line;
    int frame = 1;
    int64_t blockSamples = 0;
    bool blockInFrame = false;
    while (std::getline(lines, line)) {
        if (line.rfind("  streamblock ", 0) == 0) {
            EXPECT_FALSE(blockInFrame) << "one block a frame, frame " << frame;
            blockInFrame = true;
            int64_t count = 0, seek = 0;
            ASSERT_EQ(std::sscanf(line.c_str(), "  streamblock samples %ld seek %ld", &count, &seek), 2) << line;
            EXPECT_EQ(count % 576, 0) << line;
            // The seek is how far the block's first sample lies before the frame's time.
            const int64_t frameStart = (int64_t(frame - 1) * 22050 * 2 + 12) / 24;
            if (count) {
                EXPECT_EQ(seek, frameStart - blockSamples) << "frame " << frame;
            }
            blockSamples += count;
        } else if (line == "  frame " + std::to_string(frame)) {
            if (blockSamples < samples) {
                EXPECT_TRUE(blockInFrame) << "block " << frame - 1 << " starts in frame " << frame;
            }
            blockInFrame = false;
            ++frame;
        }
    }
    EXPECT_EQ(blockSamples, samples);
    EXPECT_EQ(frame, 25);
}

TEST_F(StreamSoundTest, TooFewFramesOrABadFrameStopTheWriter)
{
    std::string errors;
    EXPECT_EQ(writeMovie("rate 12\nstreamsound music mp3 music.mp3\n" + frames(3), errors), 2);
    EXPECT_NE(errors.find("stream.txt:"), std::string::npos) << errors;
    EXPECT_NE(errors.find(": stream sound \"music\" needs"), std::string::npos) << errors;
    EXPECT_FALSE(scratch.exists("movie.swf"));

    std::string mp3 = scratch.read("music.mp3");
    const size_t first = mp3.find("\xFF\xF3");
    ASSERT_NE(first, std::string::npos);
    std::string freeFormat = mp3;
    freeFormat[first + 2] = char(uint8_t(freeFormat[first + 2]) & 0x0F);
    scratch.write("music.mp3", freeFormat);
    EXPECT_EQ(writeMovie("rate 12\nstreamsound music mp3 music.mp3\n" + frames(24), errors), 2);
    EXPECT_NE(errors.find("stream.txt:2: \"music.mp3\" at byte " + std::to_string(first) + ": a free-format frame"), std::string::npos)
        << errors;
    std::string damaged = mp3;
    damaged.insert(first + 300, "junk");
    scratch.write("music.mp3", damaged);
    EXPECT_EQ(writeMovie("rate 12\nstreamsound music mp3 music.mp3\n" + frames(24), errors), 2);
    EXPECT_NE(errors.find("stream.txt:2: \"music.mp3\" at byte"), std::string::npos) << errors;
    EXPECT_FALSE(scratch.exists("movie.swf"));
}

} // namespace
