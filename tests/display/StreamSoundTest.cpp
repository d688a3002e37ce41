#include "MovieFixtures.h"
#include "RecordingPlayer.h"

#include <gtest/gtest.h>

namespace displaytest {
namespace {

struct SoundMovie {
    RecordingPlayer player;
    ScriptPlayer movie {&player};
    SoundMovie() { player.root = &movie; }
};

// Frames of stream blocks after a head of the given format and samples per frame.
MovieWriter streamMovie(uint8_t format, uint16_t samplesPerFrame, int frames, int blockBytes)
{
    MovieWriter writer(8);
    writer.setFrameRect(0, 2000, 0, 2000);
    writer.tag(45, TagBody().u8(format).u8(format).u16(samplesPerFrame).u16(0));
    for (int frame = 0; frame < frames; ++frame) {
        TagBody block;
        if ((format >> 4) == 2)
            block.u16(samplesPerFrame).u16(0);
        block.bytes(std::vector<uint8_t>(size_t(blockBytes), uint8_t(frame)));
        writer.tag(19, block);
        writer.showFrame();
    }
    writer.end();
    return writer;
}

TEST(StreamSound, StartSampleScalesWithTheRate)
{
    // 22 kHz (rate code 2) with 1470 samples per frame: frame 10 starts at 10 x 2940.
    SoundMovie m;
    deliver(m.movie, streamMovie(0x3A, 1470, 12, 8).build(MovieWriter::Compression::None));
    m.movie.stop();
    m.movie.gotoFrame(10);
    m.player.streamStarts.clear();
    m.movie.play(false);
    // The block of the next frame is met with the current frame at 10.
    m.movie.advance(1, false);
    ASSERT_FALSE(m.player.streamStarts.empty());
    EXPECT_EQ(m.player.streamStarts.back(), 10 * 2940);
    EXPECT_TRUE(m.player.logged("streaming+"));
}

TEST(StreamSound, StoppedTimelinesStartNothing)
{
    SoundMovie m;
    m.movie.stop();
    deliver(m.movie, streamMovie(0x3A, 1470, 3, 8).build(MovieWriter::Compression::None));
    EXPECT_TRUE(m.player.streamStarts.empty());
}

TEST(StreamSound, FeederHandsBlocksFrameByFrame)
{
    // Nellymoser (compression 6): 4 samples per byte of block data.
    SoundMovie m;
    deliver(m.movie, streamMovie(0x6A, 256, 3, 64).build(MovieWriter::Compression::None));
    ASSERT_EQ(m.player.streamStarts.size(), 1u);
    EXPECT_TRUE(m.movie.feedStreamSound());
    ASSERT_EQ(m.player.streamBlocks.size(), 1u);
    EXPECT_EQ(m.player.streamBlocks[0].sampleCount, 256);
    EXPECT_EQ(m.player.streamBlocks[0].length, 64);
    EXPECT_TRUE(m.movie.feedStreamSound());
    EXPECT_TRUE(m.movie.feedStreamSound());
    EXPECT_EQ(m.player.streamBlocks.size(), 3u);
    EXPECT_EQ(m.player.streamBlocks[2].data[0], 2);
    EXPECT_TRUE(m.movie.feedStreamSound()); // the End tag
    EXPECT_FALSE(m.movie.feedStreamSound());

    // While the channel lags behind the timeline, the frame step holds the timeline back.
    m.player.channelFrameValue = -1;
    EXPECT_TRUE(m.movie.heldBackByStreamSound() || m.movie.streamSoundState().ended);
    m.movie.stop();
    EXPECT_TRUE(m.player.logged("stream stop"));
    EXPECT_FALSE(m.movie.heldBackByStreamSound());
}

TEST(StreamSound, RefusedChannelLeavesNoStream)
{
    SoundMovie m;
    m.player.admitChannels = false;
    deliver(m.movie, streamMovie(0x3A, 1470, 2, 8).build(MovieWriter::Compression::None));
    EXPECT_FALSE(m.player.streamStarts.empty());
    EXPECT_FALSE(m.player.logged("streaming+"));
    EXPECT_FALSE(m.movie.heldBackByStreamSound());
}

TEST(StreamSound, FeederWaitsForFramesWhileTheMovieLoads)
{
    const std::vector<uint8_t> file = streamMovie(0x6A, 256, 40, 16).build(MovieWriter::Compression::None);
    SoundMovie m;
    const size_t cut = 120;
    m.movie.pushData(file.data(), int32_t(cut), true);
    ASSERT_EQ(m.player.streamStarts.size(), 1u);
    // Feed until the loaded tags run out: the feeder then waits.
    while (m.movie.feedStreamSound()) {
    }
    EXPECT_TRUE(m.movie.streamSoundState().waitForData);
    const size_t fed = m.player.streamBlocks.size();
    // Frame interval 1000/24 ms and 0.1 s of buffer: 2 frames ahead are needed.
    m.movie.pushData(file.data() + cut, 20, false);
    EXPECT_FALSE(m.movie.feedStreamSound());
    m.movie.pushData(file.data() + cut + 20, int32_t(file.size() - cut - 20), false);
    EXPECT_TRUE(m.movie.feedStreamSound());
    EXPECT_GT(m.player.streamBlocks.size(), fed);
}

TEST(StreamSound, ZeroFrameIntervalWaitsForAHundredFrames)
{
    MovieWriter writer = streamMovie(0x6A, 256, 120, 4);
    writer.setRawFrameRate(0);
    const std::vector<uint8_t> file = writer.build(MovieWriter::Compression::None);
    SoundMovie m;
    const size_t perFrame = 2 + 4 + 2;
    const size_t header = file.size() - 120 * perFrame - 2;
    m.movie.pushData(file.data(), int32_t(header + 3 * perFrame), true);
    while (m.movie.feedStreamSound()) {
    }
    ASSERT_TRUE(m.movie.streamSoundState().waitForData);
    const int32_t fed = m.movie.streamSoundState().framesFed;
    // A frame rate of 0 gives 1 ms frames: 100 ms of buffer asks for 100 frames beyond those fed.
    const size_t enough = header + size_t(fed + 101) * perFrame;
    m.movie.pushData(file.data() + header + 3 * perFrame, int32_t(enough - perFrame - header - 3 * perFrame), false);
    EXPECT_FALSE(m.movie.feedStreamSound());
    m.movie.pushData(file.data() + enough - perFrame, int32_t(perFrame), false);
    EXPECT_TRUE(m.movie.feedStreamSound());
}

TEST(StreamSound, Mp3BlocksCarryTheirSeekSamples)
{
    MovieWriter writer(8);
    writer.setFrameRect(0, 2000, 0, 2000);
    writer.tag(45, TagBody().u8(0x2F).u8(0x2F).u16(1152).u16(0));
    writer.tag(19, TagBody().u16(0).u16(uint16_t(-576)).u8(0));
    writer.showFrame();
    writer.tag(19, TagBody().u16(1152).u16(576).u8(0xFF));
    writer.showFrame();
    writer.end();
    SoundMovie m;
    deliver(m.movie, writer.build(MovieWriter::Compression::None));
    EXPECT_TRUE(m.movie.feedStreamSound());
    EXPECT_TRUE(m.movie.feedStreamSound());
    ASSERT_EQ(m.player.streamBlocks.size(), 2u);
    EXPECT_TRUE(m.player.streamBlocks[0].restart);
    EXPECT_TRUE(m.player.streamBlocks[0].hasSeek);
    EXPECT_EQ(m.player.streamBlocks[1].discardSamples, 576);
    EXPECT_EQ(m.player.streamBlocks[1].sampleCount, 576);
}

} // namespace
} // namespace displaytest
