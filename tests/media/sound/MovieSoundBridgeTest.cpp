#include "SoundMixTestSupport.h"
#include "display/MovieFixtures.h"
#include "display/MpegAudioFrame.h"
#include "display/RecordingPlayer.h"
#include "media/sound/AudioQueueSoundMix.h"
#include "media/sound/MovieSoundBridge.h"
#include "platform/host/audio/AudioEngine.h"
#include "platform/host/audio/WavFileSink.h"
#include "platform/host/testing/HostTest.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace media::soundtest {
namespace {

using displaytest::MovieWriter;
using displaytest::RecordingPlayer;
using displaytest::TagBody;
using displaytest::deliver;
using display::ScriptPlayer;

// A movie on the real bridge over a mixer without a device.
struct SoundMovie {
    RecordingMix mix;
    MovieSoundBridge bridge {mix};
    RecordingPlayer player;
    ScriptPlayer movie {&player};
    SoundMovie()
    {
        player.root = &movie;
        player.soundServices = &bridge;
    }
    ~SoundMovie() { bridge.movieUnloaded(&movie); }

    int channelCount() const
    {
        int count = 0;
        for (CSoundChannel* channel = mix.channels(); channel; channel = channel->next)
            ++count;
        return count;
    }
    int streamChannel() { return movie.streamSoundState().channel; }
};

// Frames of stream blocks after a head of the given format and samples per frame; every byte of
// frame k's block is k.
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

// 44 kHz 16-bit mono little-endian PCM.
constexpr uint8_t kPcm44Mono = 0x3E;

TEST(MovieSoundBridgeTest, StartSampleScalesWithTheRate)
{
    // 22 kHz (rate code 2) with 1470 samples per frame: frame 10 starts at 10 x 2940.
    SoundMovie m;
    deliver(m.movie, streamMovie(0x3A, 1470, 12, 8).build(MovieWriter::Compression::None));
    m.movie.stop();
    EXPECT_EQ(m.bridge.streamCount(), 0u);
    m.movie.gotoFrame(10);
    m.movie.play(false);
    // The block of the next frame is met with the current frame at 10.
    m.movie.advance(1, false);
    ASSERT_EQ(m.bridge.streamCount(), 1u);
    ASSERT_EQ(m.channelCount(), 1);
    EXPECT_EQ(m.mix.channels()->framesPlayed, 10 * 2940);
    EXPECT_TRUE(m.player.logged("streaming+"));
}

TEST(MovieSoundBridgeTest, StoppedTimelinesStartNothing)
{
    SoundMovie m;
    m.movie.stop();
    deliver(m.movie, streamMovie(0x3A, 1470, 3, 8).build(MovieWriter::Compression::None));
    EXPECT_EQ(m.bridge.streamCount(), 0u);
    EXPECT_EQ(m.channelCount(), 0);
}

TEST(MovieSoundBridgeTest, BlocksFedFrameByFramePlayInOrderAfterTheMovieBufferMoved)
{
    SoundMovie m;
    const std::vector<uint8_t> file = streamMovie(kPcm44Mono, 1024, 3, 2048).build(MovieWriter::Compression::None);
    deliver(m.movie, file, 100);
    const int channel = m.streamChannel();
    ASSERT_NE(channel, 0);
    EXPECT_TRUE(m.movie.feedStreamSound());
    EXPECT_EQ(m.bridge.framesWaiting(channel), 1024);
    m.bridge.feedStreams();
    EXPECT_EQ(m.bridge.framesWaiting(channel), 3 * 1024);
    EXPECT_TRUE(m.movie.streamSoundState().ended);

    // Buffer 1 carries block 0 (all zero, faded in); blocks 1 and 2 follow as they were.
    const std::vector<int16_t> out = m.mix.run(4);
    ASSERT_EQ(out.size(), 4u * 2048);
    for (size_t i = 2048; i < 4096; ++i)
        ASSERT_EQ(out[i], 0x0101) << i;
    for (size_t i = 4096; i < 6144; ++i)
        ASSERT_EQ(out[i], 0x0202) << i;
    for (size_t i = 6144; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0) << i;
    EXPECT_EQ(m.bridge.framesWaiting(channel), 0);
    EXPECT_GE(m.bridge.channelFrame(channel), 2);

    m.movie.stop();
    EXPECT_EQ(m.bridge.streamCount(), 0u);
    EXPECT_EQ(m.channelCount(), 0);
    EXPECT_FALSE(m.movie.heldBackByStreamSound());
}

// Script sets a sprite's sound transform on its timeline; the stream takes it up at the next feed.
TEST(MovieSoundBridgeTest, ATimelinesSoundTransformReachesItsStreamFromTheNextFeed)
{
    SoundMovie m;
    deliver(m.movie, streamMovie(kPcm44Mono, 1024, 3, 2048).build(MovieWriter::Compression::None), 100);
    ASSERT_NE(m.streamChannel(), 0);
    m.movie.streamSoundState().transform.volume = 50;
    m.bridge.feedStreams();
    const std::vector<int16_t> out = m.mix.run(4);
    for (size_t i = 2048; i < 4096; ++i)
        ASSERT_NEAR(out[i], 0x0101 / 2, 1) << i;
    for (size_t i = 4096; i < 6144; ++i)
        ASSERT_NEAR(out[i], 0x0202 / 2, 1) << i;
}

TEST(MovieSoundBridgeTest, TimelineIsHeldBackUntilItsSoundCatchesUp)
{
    SoundMovie m;
    deliver(m.movie, streamMovie(kPcm44Mono, 1024, 6, 2048).build(MovieWriter::Compression::None));
    m.movie.advance(2, false);
    ASSERT_GE(m.movie.currentFrame(), 2);
    EXPECT_TRUE(m.movie.heldBackByStreamSound());
    m.bridge.feedStreams();
    m.mix.run(8);
    EXPECT_FALSE(m.movie.heldBackByStreamSound());
}

TEST(MovieSoundBridgeTest, RefusedChannelLeavesNoStream)
{
    SoundMovie m;
    TestPlayer other;
    SoundData filler = pcmSound(0x3E, std::vector<uint8_t>(4096, 0));
    std::vector<CSoundChannel*> held;
    for (int i = 0; i < SoundMix::kMaxChannels; ++i) {
        held.push_back(makeChannel(other, filler));
        ASSERT_TRUE(m.mix.addChannel(held.back(), 10));
    }
    deliver(m.movie, streamMovie(0x3A, 1470, 2, 8).build(MovieWriter::Compression::None));
    EXPECT_EQ(m.bridge.streamCount(), 0u);
    EXPECT_FALSE(m.player.logged("streaming+"));
    EXPECT_FALSE(m.movie.heldBackByStreamSound());
    m.mix.stopPlayer(&other);
    for (CSoundChannel* channel : held)
        channel->release();
}

TEST(MovieSoundBridgeTest, FeederWaitsForFramesWhileTheMovieLoads)
{
    const std::vector<uint8_t> file = streamMovie(kPcm44Mono, 256, 40, 16).build(MovieWriter::Compression::None);
    SoundMovie m;
    const size_t cut = 120;
    m.movie.pushData(file.data(), int32_t(cut), true);
    const int channel = m.streamChannel();
    ASSERT_NE(channel, 0);
    // Feed until the loaded tags run out: the feeder then waits.
    m.bridge.feedStreams();
    EXPECT_TRUE(m.movie.streamSoundState().waitForData);
    const int64_t fed = m.bridge.framesWaiting(channel);
    // Frame interval 1000/24 ms and 0.1 s of buffer: 2 frames ahead are needed.
    m.movie.pushData(file.data() + cut, 20, false);
    EXPECT_FALSE(m.movie.feedStreamSound());
    m.movie.pushData(file.data() + cut + 20, int32_t(file.size() - cut - 20), false);
    EXPECT_TRUE(m.movie.feedStreamSound());
    EXPECT_GT(m.bridge.framesWaiting(channel), fed);
}

TEST(MovieSoundBridgeTest, ZeroFrameIntervalWaitsForAHundredFrames)
{
    MovieWriter writer = streamMovie(kPcm44Mono, 256, 120, 4);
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

TEST(MovieSoundBridgeTest, Mp3BlocksDropTheirSeekSamples)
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
    // The second block keeps 1152 - 576 frames.
    EXPECT_EQ(m.bridge.framesWaiting(m.streamChannel()), 576);
}

std::vector<uint8_t> fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The best normalised correlation of `a` against `b` shifted by up to `reach` samples either
// way, over `a` from `start` for `window` samples.
double correlation(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t start, size_t window, int reach)
{
    double best = -1;
    for (int lag = -reach; lag <= reach; ++lag) {
        double ab = 0, aa = 0, bb = 0;
        for (size_t i = start; i < start + window && i < a.size(); ++i) {
            const int64_t j = int64_t(i) + lag;
            const double x = a[i], y = j >= 0 && size_t(j) < b.size() ? b[size_t(j)] : 0;
            ab += x * y;
            aa += x * x;
            bb += y * y;
        }
        if (aa > 0 && bb > 0)
            best = std::max(best, ab / std::sqrt(aa * bb));
    }
    return best;
}

// ffmpeg's MP3 of a sweep, two frames to a stream block as a timeline streams it: the mix plays
// what ffmpeg decodes of the file, every block on from the last, the last frame too.
TEST(MovieSoundBridgeTest, Mp3StreamBlocksPlayAsFfmpegDecodesTheFile)
{
    const tests::TemporaryFolder directory("bridge-mp3");
    const std::string mp3 = directory.file("tone.mp3"), raw = directory.file("tone.raw");
    const std::string make = std::string(FFMPEG) + " -v error -y -f lavfi -i 'aevalsrc=0.5*sin(2*PI*(200*t+400*t*t)):s=44100:d=1'"
                           + " -c:a libmp3lame -ac 1 -b:a 64k -write_xing 0 -id3v2_version 0 " + mp3;
    const std::string decode = std::string(FFMPEG) + " -v error -y -i " + mp3 + " -f s16le -ac 1 " + raw;
    const bool made = std::system(make.c_str()) == 0 && std::system(decode.c_str()) == 0;
    const std::vector<uint8_t> file = fileBytes(mp3), pcm = fileBytes(raw);
    ASSERT_TRUE(made);
    std::vector<int16_t> expected(pcm.size() / 2);
    std::memcpy(expected.data(), pcm.data(), expected.size() * 2);

    constexpr uint16_t kBlockFrames = 2 * 1152;
    MovieWriter writer(8);
    writer.setFrameRect(0, 2000, 0, 2000);
    writer.tag(45, TagBody().u8(0x2E).u8(0x2E).u16(kBlockFrames).u16(0));
    size_t at = 0, blocks = 0;
    while (at < file.size()) {
        size_t end = at;
        for (int frame = 0; frame < 2 && end + 4 <= file.size(); ++frame) {
            display::MpegAudioFrame header;
            ASSERT_TRUE(display::MpegAudioFrame::parse(file.data() + end, header)) << end;
            end += size_t(header.length);
        }
        ASSERT_LE(end, file.size());
        writer.tag(19, TagBody().u16(kBlockFrames).u16(0).bytes(std::vector<uint8_t>(file.begin() + ptrdiff_t(at), file.begin() + ptrdiff_t(end))));
        writer.showFrame();
        at = end;
        ++blocks;
    }
    writer.end();
    ASSERT_EQ(blocks * kBlockFrames, expected.size());

    SoundMovie m;
    deliver(m.movie, writer.build(MovieWriter::Compression::None));
    m.bridge.feedStreams(1 << 30);
    const std::vector<int16_t> mixed = m.mix.run(int(expected.size() / 1024) + 4);
    std::vector<int16_t> left;
    for (size_t i = 0; i < mixed.size(); i += 2)
        left.push_back(mixed[i]);
    // Past the fade-in, block by block up to the file's last frame.
    for (size_t start = 11025; start < expected.size(); start += kBlockFrames) {
        const size_t from = std::min(start, expected.size() - kBlockFrames);
        EXPECT_GT(correlation(left, expected, from, kBlockFrames, 8), 0.99) << "at " << from;
    }
}

TEST(MovieSoundBridgeTest, DefinedSoundsOwnTheirBytesAndStartOnlyWhenPlayed)
{
    // Sound 8: 44 kHz 16-bit stereo PCM of four frames at 1000; frame 1 starts it after an action.
    MovieWriter writer(8);
    writer.setFrameRect(0, 2000, 0, 2000);
    TagBody samples = TagBody().u16(8).u8(0x3F).u32(4);
    for (int i = 0; i < 8; ++i)
        samples.u16(1000);
    writer.tag(14, samples);
    writer.showFrame();
    writer.tag(12, TagBody().u8(0x07).u8(0));
    writer.tag(15, TagBody().u16(8).u8(0));
    writer.showFrame();
    writer.showFrame();
    writer.end();
    SoundMovie m;
    deliver(m.movie, writer.build(MovieWriter::Compression::None), 7);
    std::shared_ptr<const SoundData> sound = m.bridge.definedSound(&m.movie, 8);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->sampleCount, 4);
    ASSERT_EQ(sound->length, 16);
    EXPECT_NE(sound->data, m.movie.reader().data() + m.movie.findCharacter(8)->data.position);
    EXPECT_EQ(sound->data[0], 1000 & 0xFF);

    // Seeking past frame 1 starts nothing; playing through it starts the sound once.
    m.movie.stop();
    m.movie.gotoFrame(2);
    EXPECT_EQ(m.channelCount(), 0);
    m.movie.gotoFrame(0);
    m.movie.play(false);
    m.movie.advance(1, false);
    ASSERT_EQ(m.channelCount(), 1);
    const std::vector<int16_t> out = m.mix.run(1);
    EXPECT_EQ(out[0], 1000);
    EXPECT_EQ(out[7], 1000);
    EXPECT_EQ(out[8], 0);
    // Played out: the frame step's sweep drops it.
    m.mix.removeStopped();
    EXPECT_EQ(m.channelCount(), 0);
}

// A movie whose first frame defines sound 8 (44 kHz 16-bit stereo PCM, frames of 1000) and starts
// it; the sound has as many frames as asked.
std::vector<uint8_t> eventSoundMovie(uint32_t frames)
{
    MovieWriter writer(8);
    writer.setFrameRect(0, 2000, 0, 2000);
    TagBody samples = TagBody().u16(8).u8(0x3F).u32(frames);
    for (uint32_t i = 0; i < 2 * frames; ++i)
        samples.u16(1000);
    writer.tag(14, samples);
    writer.tag(15, TagBody().u16(8).u8(0));
    writer.showFrame();
    writer.end();
    return writer.build(MovieWriter::Compression::None);
}

TEST(MovieSoundBridgeTest, ASoundObjectsChannelIsLetGoOfOnceTheObjectWentAndItStopped)
{
    // Sound 8 is defined and never started by the timeline; two sound objects start it.
    MovieWriter writer(8);
    writer.setFrameRect(0, 2000, 0, 2000);
    TagBody samples = TagBody().u16(8).u8(0x3F).u32(4);
    for (int i = 0; i < 8; ++i)
        samples.u16(1000);
    writer.tag(14, samples);
    writer.showFrame();
    writer.end();
    SoundMovie m;
    deliver(m.movie, writer.build(MovieWriter::Compression::None));
    auto kept = std::make_shared<const display::ObjectSoundKey>();
    auto dropped = std::make_shared<const display::ObjectSoundKey>();
    display::ObjectSoundStart start;
    start.movie = &m.movie;
    start.sound = m.movie.findCharacter(8);
    for (const auto& owner : {kept, dropped}) {
        start.owner = owner;
        ASSERT_TRUE(m.bridge.startObjectSound(start));
    }
    EXPECT_EQ(m.bridge.objectSoundCount(), 2u);

    // A sound whose object went plays on; once it stopped, the next frame lets go of it, while
    // the living object's played-out sound still gives its position.
    dropped.reset();
    m.bridge.feedStreams();
    EXPECT_EQ(m.bridge.objectSoundCount(), 2u);
    EXPECT_EQ(m.channelCount(), 2);
    m.mix.run(1);
    m.mix.removeStopped();
    EXPECT_EQ(m.channelCount(), 0);
    m.bridge.feedStreams();
    EXPECT_EQ(m.bridge.objectSoundCount(), 1u);
    EXPECT_GE(m.bridge.objectSoundPosition(kept.get()), 4);
    const display::ObjectSoundKey* gone = kept.get();
    kept.reset();
    EXPECT_EQ(m.bridge.objectSoundPosition(gone), -1);
    m.bridge.feedStreams();
    EXPECT_EQ(m.bridge.objectSoundCount(), 0u);
}

TEST(MovieSoundBridgeTest, UnloadingAMovieStopsWhatPlaysForItAndHeldSamplesOutliveIt)
{
    // Another player's channels (script sounds): one playing for the movie, one for no movie.
    TestPlayer script;
    const std::vector<uint8_t> otherBytes(4096 * 4, 1);
    SoundData other = pcmSound(0x3F, otherBytes);
    SoundMovie m;
    deliver(m.movie, eventSoundMovie(4096));
    ASSERT_EQ(m.channelCount(), 1);
    std::shared_ptr<const SoundData> held = m.bridge.definedSound(&m.movie, 8);
    ASSERT_NE(held, nullptr);
    CSoundChannel* forMovie = makeChannel(script, other);
    forMovie->movie = &m.movie;
    CSoundChannel* forNone = makeChannel(script, other);
    ASSERT_TRUE(m.mix.addChannel(forMovie, 10));
    ASSERT_TRUE(m.mix.addChannel(forNone, 10));

    m.movie.clear();
    EXPECT_EQ(m.channelCount(), 1);
    EXPECT_EQ(m.mix.channels(), forNone);
    EXPECT_EQ(forMovie->mixer, nullptr);
    EXPECT_EQ(m.bridge.definedSound(&m.movie, 8), nullptr);
    ASSERT_EQ(held->length, 4096 * 4);
    EXPECT_EQ(held->data[held->length - 2], 1000 & 0xFF);
    m.mix.stopChannel(forNone);
    forMovie->release();
    forNone->release();
}

TEST(MovieSoundBridgeTest, ThePlayersGlobalTransformReachesTimelineSounds)
{
    TestPlayer script;
    script.transform.volume = 50;
    SoundMovie m;
    m.bridge.setTransformSource(&script);
    deliver(m.movie, eventSoundMovie(4));
    const std::vector<int16_t> out = m.mix.run(1);
    EXPECT_EQ(out[0], 500);
    EXPECT_EQ(out[7], 500);
}

class MovieSoundOutputTest : public platform::host::testing::HostTest
{
protected:
    // A movie whose first frame defines a 440 Hz tone of half a second (22 kHz, 16-bit mono) and
    // starts it, played for one second of host time into a WAV file; answers the file's path.
    std::string playMovieTone(const std::string& name)
    {
        MovieWriter writer(10);
        writer.setFrameRect(0, 2000, 0, 2000);
        TagBody tone = TagBody().u16(1).u8(0x3A).u32(11025);
        for (int i = 0; i < 11025; ++i)
            tone.u16(uint16_t(int16_t(std::lrint(12000 * std::sin(2 * M_PI * 440 * i / 22050.0)))));
        writer.tag(14, tone);
        writer.tag(15, TagBody().u16(1).u8(0));
        writer.showFrame();
        writer.end();

        const std::string path = host().container().root() + "/" + name;
        platform::host::AudioEngine engine(std::make_unique<platform::host::WavFileSink>(path));
        platform::host::AudioEngine::setCurrent(&engine);
        {
            player::PlatformCriticalSection lock;
            AudioQueueSoundMix mix;
            mix.init(lock);
            {
                MovieSoundBridge bridge(mix);
                RecordingPlayer player;
                ScriptPlayer movie(&player);
                player.root = &movie;
                player.soundServices = &bridge;
                deliver(movie, writer.build(MovieWriter::Compression::None));
                advanceMs(1000);
                bridge.movieUnloaded(&movie);
            }
            mix.destroy();
        }
        platform::host::AudioEngine::setCurrent(nullptr);
        return path;
    }
};

TEST_F(MovieSoundOutputTest, DefinedToneLandsInTheWavWithItsLengthAndPitch)
{
    const std::string path = playMovieTone("tone.wav");
    const std::string command = std::string(PYTHON3) + " " + TONE_CHECK + " " + path;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    int frames = 0;
    int peak = 0;
    const int read = std::fscanf(pipe, "frames %d peak %d", &frames, &peak);
    EXPECT_EQ(pclose(pipe), 0);
    ASSERT_EQ(read, 2);
    EXPECT_NEAR(frames, 22050, 2);
    EXPECT_EQ(peak, 440);
}

TEST_F(MovieSoundOutputTest, TwoRunsOfOneMovieWriteTheSameBytes)
{
    auto bytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::vector<uint8_t> first = bytes(playMovieTone("first.wav"));
    EXPECT_EQ(first.size(), 44u + 44100u * 4);
    EXPECT_EQ(first, bytes(playMovieTone("second.wav")));
}

} // namespace
} // namespace media::soundtest
