#include "net/stream/sources/ProgressiveStreamSource.h"

#include "media/mp4/Mp4Metadata.h"
#include "media/sound/StreamMessage.h"
#include "platform/host/core/Clock.h"
#include "tests/media/mp4/Mp4Boxes.h"
#include "tests/net/stream/sources/DroppingStream.h"
#include "tests/net/stream/sources/FlvFixtures.h"
#include "tests/net/stream/sources/SourceTicks.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace net {
namespace {

using flvtest::Bytes;
using flvtest::fileBytes;
using flvtest::run;
using sourcetest::DroppingStream;
using sourcetest::tickFor;
using sourcetest::tickUntil;

// A sample as ffprobe lists its packet, or as the stream's message carries it.
struct Sample {
    bool video = false;
    int32_t time = 0;
    int32_t size = 0;
    bool keyframe = false;
    int32_t composition = 0;
    bool operator==(const Sample&) const = default;
    bool operator<(const Sample& other) const { return std::tie(video, time) < std::tie(other.video, other.time); }
};

std::ostream& operator<<(std::ostream& out, const Sample& sample)
{
    return out << (sample.video ? "video " : "audio ") << sample.time << " " << sample.size << (sample.keyframe ? " K" : "") << " cts "
               << sample.composition;
}

int32_t milliseconds(int64_t ticks, int64_t timescale)
{
    return int32_t(std::lrint(double(ticks) / double(timescale) * 1000.0));
}

// ffprobe's packets of the audio and video tracks without the edit lists, which the stream does
// not apply either; sorted by track and time, as the stream's messages are.
std::vector<Sample> probedSamples(const std::string& path)
{
    std::map<int, std::pair<bool, int64_t>> streams;
    std::istringstream streamLines(run("ffprobe -v error -ignore_editlist 1 -show_entries stream=index,codec_type,time_base -of csv=p=0 " + path));
    for (std::string line; std::getline(streamLines, line);) {
        int index = 0;
        char type[16] = {};
        long long scale = 0;
        if (std::sscanf(line.c_str(), "%d,%15[a-z],1/%lld", &index, type, &scale) == 3 && (std::string(type) == "video" || std::string(type) == "audio"))
            streams[index] = {std::string(type) == "video", scale};
    }
    std::vector<Sample> samples;
    std::istringstream lines(run("ffprobe -v error -ignore_editlist 1 -show_entries packet=stream_index,pts,dts,size,flags -of csv=p=0 " + path));
    for (std::string line; std::getline(lines, line);) {
        int index = 0;
        long long pts = 0, dts = 0;
        int size = 0;
        char flags[8] = {};
        if (std::sscanf(line.c_str(), "%d,%lld,%lld,%d,%7s", &index, &pts, &dts, &size, flags) != 5 || !streams.count(index))
            continue;
        const auto [video, scale] = streams[index];
        const int32_t time = milliseconds(dts, scale);
        samples.push_back(Sample {video, time, size, video && flags[0] == 'K', video ? milliseconds(pts, scale) - time : 0});
    }
    std::sort(samples.begin(), samples.end());
    return samples;
}

struct Message {
    uint8_t type = 0;
    uint32_t time = 0;
    Bytes bytes;

    bool video() const { return type == media::StreamMessage::kVideo; }
    bool audio() const { return type == media::StreamMessage::kAudio; }
    bool data() const { return !video() && !audio(); }
    // The handler's name of a data message ("onMetaData" and the like).
    std::string handler() const
    {
        if (!data() || bytes.size() < 3 || bytes[0] != 2)
            return std::string();
        const size_t length = size_t(bytes[1]) << 8 | bytes[2];
        return bytes.size() < 3 + length ? std::string() : std::string(bytes.begin() + 3, bytes.begin() + 3 + long(length));
    }
};

// The stream side of a source: its statuses and every message it takes, in order.
class Listener final : public DroppingStream {
public:
    bool sourceStatus(const char* code, const char*, const std::string& details) override
    {
        std::lock_guard<std::mutex> hold(mutex);
        statuses.push_back(std::string(code) + (details.empty() ? "" : " " + details));
        return true;
    }
    void queueMedia(media::StreamMessage* message) override { take(message); }
    void queueData(media::StreamMessage* message) override { take(message); }

    void take(media::StreamMessage* message)
    {
        std::lock_guard<std::mutex> hold(mutex);
        messages.push_back(Message {message->type, message->timestamp, Bytes(message->payload(), message->payload() + message->payloadSize())});
        message->release();
    }
    bool heard(const std::string& status)
    {
        std::lock_guard<std::mutex> hold(mutex);
        return std::any_of(statuses.begin(), statuses.end(), [&](const std::string& entry) { return entry.rfind(status, 0) == 0; });
    }

    std::mutex mutex;
    std::vector<std::string> statuses;
    std::vector<Message> messages;
};

// The audio and video samples among the messages (without the codec configurations and the AVC end).
std::vector<Sample> mediaSamples(const std::vector<Message>& messages)
{
    std::vector<Sample> samples;
    for (const Message& m : messages) {
        if (m.video() && m.bytes.size() >= 5 && m.bytes[1] == 1) {
            const int32_t cts = int32_t(m.bytes[2] << 16 | m.bytes[3] << 8 | m.bytes[4]);
            samples.push_back(Sample {true, int32_t(m.time), int32_t(m.bytes.size()) - 5, m.bytes[0] == 0x17, cts});
        } else if (m.audio() && m.bytes.size() >= 2 && m.bytes[0] == 0xAF && m.bytes[1] == 1) {
            samples.push_back(Sample {false, int32_t(m.time), int32_t(m.bytes.size()) - 2, false, 0});
        }
    }
    std::sort(samples.begin(), samples.end());
    return samples;
}

class Mp4StreamTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new std::string(std::filesystem::temp_directory_path() / ("mp4-stream-" + std::to_string(::getpid())));
        std::filesystem::create_directories(*folder);
        const std::string sources = flvtest::ffmpegSources(3);
        run("ffmpeg " + sources + "-c:v libx264 -c:a aac " + *folder + "/tail.mp4 2>&1");
        run("ffmpeg -v error -y -i " + *folder + "/tail.mp4 -c copy -movflags faststart " + *folder + "/fast.mp4 2>&1");
        run("ffmpeg " + flvtest::ffmpegSources(2) + "-c:v libx264 -c:a libmp3lame -f mov " + *folder + "/mp3.mov 2>&1");
        std::ofstream(*folder + "/cues.srt") << "1\n00:00:00,000 --> 00:00:00,500\none\n\n2\n00:00:01,200 --> 00:00:01,800\ntwo\n";
        run("ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=10 -f lavfi -i sine=frequency=440:sample_rate=22050 -i " + *folder +
            "/cues.srt -t 3 -g 10 -c:v libx264 -c:a aac -c:s mov_text " + *folder + "/text.mp4 2>&1");
    }
    static void TearDownTestSuite()
    {
        std::filesystem::remove_all(*folder);
        delete folder;
        folder = nullptr;
    }

    static std::string path(const char* name) { return *folder + "/" + name; }
    static void write(const std::string& file, const Bytes& bytes)
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    static void feed(ProgressiveStreamSource& source, const Bytes& bytes, size_t from, size_t to, size_t piece)
    {
        for (size_t at = from; at < to; at += piece)
            source.onData(bytes.data() + at, int64_t(std::min(piece, to - at)), int64_t(bytes.size()));
    }

    static inline std::string* folder = nullptr;
};

TEST_F(Mp4StreamTest, SamplesComeAsFfprobeListsThemAfterTheMetadata)
{
    struct Case {
        const char* file;
        // The download in pieces of this size, or the file read itself.
        size_t piece;
        bool fileCache;
    } const cases[] = {{"tail.mp4", 4096, false}, {"tail.mp4", 0, false}, {"fast.mp4", 1000, true}, {"fast.mp4", 0, false}};
    for (const Case& entry : cases) {
        SCOPED_TRACE(std::string(entry.file) + " in pieces of " + std::to_string(entry.piece));
        const std::vector<Sample> expected = probedSamples(path(entry.file));
        ASSERT_GT(expected.size(), 50u) << "fixture not made";
        Listener listener;
        ProgressiveStreamSource source(listener, 11, entry.fileCache ? *folder : std::string());
        if (entry.piece) {
            const Bytes bytes = fileBytes(path(entry.file));
            source.open();
            feed(source, bytes, 0, bytes.size(), entry.piece);
            source.onData(nullptr, 0, 0);
        } else {
            source.open(path(entry.file));
        }
        ASSERT_TRUE(tickUntil(source, listener, "NetStream.Play.Stop"));
        EXPECT_EQ(listener.statuses.front(), "NetStream.Play.Start");
        const std::vector<Message>& messages = listener.messages;
        ASSERT_GT(messages.size(), 3u);
        EXPECT_EQ(messages[0].handler(), "onMetaData");
        EXPECT_EQ(std::count_if(messages.begin(), messages.end(), [](const Message& m) { return m.data(); }), 1);
        EXPECT_EQ(mediaSamples(messages), expected);
        // Each track starts with its decoder configuration; the AVC track ends with its end of sequence.
        const auto firstVideo = std::find_if(messages.begin(), messages.end(), [](const Message& m) { return m.video(); });
        const auto firstAudio = std::find_if(messages.begin(), messages.end(), [](const Message& m) { return m.audio(); });
        ASSERT_NE(firstVideo, messages.end());
        ASSERT_NE(firstAudio, messages.end());
        EXPECT_EQ(Bytes(firstVideo->bytes.begin(), firstVideo->bytes.begin() + 5), (Bytes {0x17, 0, 0, 0, 0}));
        EXPECT_EQ(Bytes(firstAudio->bytes.begin(), firstAudio->bytes.begin() + 2), (Bytes {0xAF, 0}));
        const auto lastVideo = std::find_if(messages.rbegin(), messages.rend(), [](const Message& m) { return m.video(); });
        EXPECT_EQ(Bytes(lastVideo->bytes.begin(), lastVideo->bytes.begin() + 2), (Bytes {0x17, 2}));
    }
}

TEST_F(Mp4StreamTest, Mp3SamplesGoAsMp3AudioMessages)
{
    Listener listener;
    ProgressiveStreamSource source(listener, 11, std::string());
    source.open(path("mp3.mov"));
    ASSERT_TRUE(tickUntil(source, listener, "NetStream.Play.Stop"));
    const int audio = int(std::count_if(listener.messages.begin(), listener.messages.end(), [](const Message& m) { return m.audio(); }));
    EXPECT_GT(audio, 10);
    for (const Message& m : listener.messages) {
        if (m.audio()) {
            EXPECT_EQ(m.bytes.at(0), 0x2F);
        }
    }
}

TEST_F(Mp4StreamTest, Vp6SamplesCarryTheirFrameTypeAndThePictureSizeAdjustment)
{
    using namespace media::testing;
    // Three VP6 samples of four bytes, the first a sync sample, in a 33 x 7 track.
    const std::string ftyp = box("ftyp", "isom" + u32(0));
    const std::string samples = "AAAABBBBCCCC";
    const std::string mdat = box("mdat", samples);
    const uint32_t offset = uint32_t(ftyp.size() + 8);
    const std::string movie =
        box("moov", mvhd(1000) + track(visualEntry("VP6F", 33, 7, ""), 1000, 3, 100, 4, offset, list32("stss", {1})));
    const std::string bytes = ftyp + mdat + movie;
    const std::string file = path("vp6.mp4");
    write(file, Bytes(bytes.begin(), bytes.end()));

    Listener listener;
    ProgressiveStreamSource source(listener, 11, std::string());
    source.open(file);
    ASSERT_TRUE(tickUntil(source, listener, "NetStream.Play.Stop")) << testing::PrintToString(listener.statuses);
    std::vector<Message> pictures;
    std::copy_if(listener.messages.begin(), listener.messages.end(), std::back_inserter(pictures), [](const Message& m) { return m.video(); });
    ASSERT_EQ(pictures.size(), 3u);
    // The adjustment byte is the complement of the width's low nibble over the height's.
    const uint8_t adjustment = uint8_t(~(33 << 4 | (7 & 0x0F)));
    const Bytes expected[] = {{0x14, adjustment, 'A', 'A', 'A', 'A'}, {0x24, adjustment, 'B', 'B', 'B', 'B'}, {0x24, adjustment, 'C', 'C', 'C', 'C'}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(pictures[i].bytes, expected[i]);
        EXPECT_EQ(pictures[i].time, 100 * i);
    }
}

// A sample too large for a stream message (2.25 GB, which the movie box of a download announced
// larger still may claim) is passed over: the samples after it play and the stream ends.
TEST_F(Mp4StreamTest, ASampleTooLargeForAMessageIsPassedOver)
{
    using namespace media::testing;
    const std::string ftyp = box("ftyp", "isom" + u32(0));
    const std::string mdat = box("mdat", "AAAACCCC");
    const uint32_t offset = uint32_t(ftyp.size() + 8);
    const std::string stbl = box("stbl", stsd({visualEntry("VP6F", 33, 7, "")}) + pairs("stts", {{3, 100}}) + stsc({{1, 1, 1}}) +
                                             stsz(0, {4, 0x90000000u, 4}) + list32("stco", {offset, offset + 4, offset + 4}) +
                                             list32("stss", {1, 2, 3}));
    const std::string movie = box("moov", mvhd(1000) + box("trak", tkhd() + box("mdia", mdhd(1000, 300) + box("minf", stbl))));
    const std::string bytes = ftyp + mdat + movie;
    Listener listener;
    ProgressiveStreamSource source(listener, 11, std::string());
    source.open();
    source.onData(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()), int64_t(3) << 30);
    ASSERT_TRUE(tickUntil(source, listener, "NetStream.Play.Stop")) << testing::PrintToString(listener.statuses);
    std::vector<Message> pictures;
    std::copy_if(listener.messages.begin(), listener.messages.end(), std::back_inserter(pictures), [](const Message& m) { return m.video(); });
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[0].time, 0u);
    EXPECT_EQ(pictures[1].time, 200u);
    EXPECT_EQ(pictures[1].bytes.back(), 'C');
}

TEST_F(Mp4StreamTest, XmpDataFollowsTheMetadataBeforeTheFirstSample)
{
    // XMP in its "uuid" box after the movie box, where no sample offset moves.
    const std::string packet = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>";
    Bytes file = fileBytes(path("tail.mp4"));
    std::string uuid(reinterpret_cast<const char*>(media::XmpScanner::kXmpUuid), 16);
    const std::string box = media::testing::box("uuid", uuid + packet);
    file.insert(file.end(), box.begin(), box.end());
    const std::string xmp = path("xmp.mp4");
    write(xmp, file);

    Listener listener;
    ProgressiveStreamSource source(listener, 11, std::string());
    source.open(xmp);
    ASSERT_TRUE(tickUntil(source, listener, "NetStream.Play.Stop"));
    ASSERT_GT(listener.messages.size(), 3u);
    EXPECT_EQ(listener.messages[0].handler(), "onMetaData");
    EXPECT_EQ(listener.messages[1].handler(), "onXMPData");
    const std::string body(listener.messages[1].bytes.begin(), listener.messages[1].bytes.end());
    EXPECT_NE(body.find(packet), std::string::npos);
    EXPECT_FALSE(listener.messages[2].data());
}

TEST_F(Mp4StreamTest, HeadersDecideOnlyWhenTheMovieBoxIsWhole)
{
    using namespace media::testing;
    // A movie box at the end: silence until its last byte has arrived.
    {
        const Bytes bytes = fileBytes(path("tail.mp4"));
        ASSERT_GT(bytes.size(), 1000u);
        Listener listener;
        ProgressiveStreamSource source(listener, 11, std::string());
        source.open();
        feed(source, bytes, 0, bytes.size() - 1, 4096);
        tickFor(source, 150);
        EXPECT_TRUE(listener.statuses.empty());
        EXPECT_TRUE(listener.messages.empty());
        feed(source, bytes, bytes.size() - 1, bytes.size(), 1);
        EXPECT_TRUE(tickUntil(source, listener, "NetStream.Play.Start"));
    }
    struct Case {
        const char* name;
        std::string bytes;
        const char* status;
    } const cases[] = {
        {"a box shorter than its header", cat({box("ftyp", "isom" + u32(0)), u32(4), "free"}), "NetStream.Play.FileStructureInvalid"},
        {"a movie without tracks", cat({box("ftyp", "isom" + u32(0)), box("moov", mvhd(1000))}), "NetStream.Play.NoSupportedTrackFound"},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        Listener listener;
        ProgressiveStreamSource source(listener, 11, std::string());
        const Bytes bytes(entry.bytes.begin(), entry.bytes.end());
        source.open();
        feed(source, bytes, 0, bytes.size(), bytes.size());
        source.onData(nullptr, 0, 0);
        EXPECT_TRUE(tickUntil(source, listener, entry.status));
        EXPECT_EQ(listener.statuses.size(), 1u);
    }
}

TEST_F(Mp4StreamTest, AFileTheParserRefusesWithoutAFaultIsDecidedWhenTheDownloadEnds)
{
    // Sixty-five tracks: more than the parser takes, which no further byte changes.
    std::string maps;
    for (int i = 0; i < 65; ++i)
        maps += "-map 0:a ";
    const std::string file = path("tracks.mp4");
    run("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=8000 -t 0.2 " + maps + "-c:a aac " + file + " 2>&1");
    const Bytes bytes = fileBytes(file);
    ASSERT_GT(bytes.size(), 1000u) << "fixture not made";
    Listener listener;
    ProgressiveStreamSource source(listener, 11, std::string());
    source.open();
    feed(source, bytes, 0, bytes.size(), 8192);
    tickFor(source, 150);
    EXPECT_TRUE(listener.statuses.empty());
    source.onData(nullptr, 0, 0);
    EXPECT_TRUE(tickUntil(source, listener, "NetStream.Play.NoSupportedTrackFound"));
    EXPECT_TRUE(listener.messages.empty());
}

TEST_F(Mp4StreamTest, ASeekLandsOnTheSyncSampleWithTheConfigurationsBeforeIt)
{
    const std::vector<Sample> probed = probedSamples(path("fast.mp4"));
    Listener listener;
    ProgressiveStreamSource source(listener, 11, std::string());
    source.open(path("fast.mp4"));
    ASSERT_TRUE(tickUntil(source, listener, "NetStream.Play.Stop"));

    // The newest keyframe at or before 1450 ms.
    int32_t keyframe = -1;
    for (const Sample& sample : probed)
        if (sample.video && sample.keyframe && sample.time <= 1450)
            keyframe = std::max(keyframe, sample.time);
    ASSERT_GT(keyframe, 0);

    listener.messages.clear();
    source.clearMessages();
    source.seek(1450);
    ASSERT_TRUE(tickUntil(source, listener, "NetStream.Seek.Notify"));
    tickFor(source, 200);
    const std::vector<Message>& messages = listener.messages;
    const auto picture = std::find_if(messages.begin(), messages.end(), [](const Message& m) { return m.video() && m.bytes.at(1) == 1; });
    ASSERT_NE(picture, messages.end());
    EXPECT_EQ(int32_t(picture->time), keyframe);
    EXPECT_EQ(picture->bytes[0], 0x17);
    // The AVC and AAC configurations come again just before it, stamped with its time.
    ASSERT_GE(picture - messages.begin(), 2);
    const Message& avc = *(picture - 2);
    const Message& aac = *(picture - 1);
    EXPECT_EQ(Bytes(avc.bytes.begin(), avc.bytes.begin() + 2), (Bytes {0x17, 0}));
    EXPECT_EQ(Bytes(aac.bytes.begin(), aac.bytes.begin() + 2), (Bytes {0xAF, 0}));
    EXPECT_EQ(int32_t(avc.time), keyframe);
    EXPECT_EQ(int32_t(aac.time), keyframe);

    // Past the last sample: the time of the last keyframe, in seconds.
    int32_t lastKeyframe = 0;
    for (const Sample& sample : probed)
        if (sample.video && sample.keyframe)
            lastKeyframe = std::max(lastKeyframe, sample.time);
    source.seek(60000);
    ASSERT_TRUE(tickUntil(source, listener, "NetStream.Seek.InvalidTime"));
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.15g", lastKeyframe / 1000.0);
    EXPECT_TRUE(listener.heard(std::string("NetStream.Seek.InvalidTime ") + seconds)) << testing::PrintToString(listener.statuses);
}

// A seek past the last sample, decided after a later seek was asked (the worker held between
// taking the first and deciding it), ends only itself: the later seek is carried out.
TEST_F(Mp4StreamTest, ASeekPastTheEndDecidedAfterALaterSeekEndsOnlyItself)
{
    int32_t keyframe = -1;
    for (const Sample& sample : probedSamples(path("fast.mp4")))
        if (sample.video && sample.keyframe && sample.time <= 1450)
            keyframe = std::max(keyframe, sample.time);
    ASSERT_GT(keyframe, 0);
    Listener listener;
    ProgressiveStreamSource source(listener, 11, std::string());
    sourcetest::FirstSeekHold held(source);
    source.open(path("fast.mp4"));
    ASSERT_TRUE(tickUntil(source, listener, "NetStream.Play.Stop"));
    listener.messages.clear();

    source.seek(60000);
    held.waitTaken();
    source.seek(1450);
    held.release();
    ASSERT_TRUE(tickUntil(source, listener, "NetStream.Seek.Notify"));
    EXPECT_TRUE(listener.heard("NetStream.Seek.InvalidTime"));
    tickFor(source, 200);
    std::lock_guard<std::mutex> hold(listener.mutex);
    const auto picture = std::find_if(listener.messages.begin(), listener.messages.end(), [](const Message& m) { return m.video() && m.bytes.at(1) == 1; });
    ASSERT_NE(picture, listener.messages.end());
    EXPECT_EQ(int32_t(picture->time), keyframe);
}

// The end a seek past the last sample finds is not the end of a seek asked meanwhile: with the
// download still under way, the later seek waits for its bytes instead of stopping the stream.
TEST_F(Mp4StreamTest, ASeekPastTheEndDoesNotEndTheSeekAskedMeanwhile)
{
    const Bytes bytes = fileBytes(path("fast.mp4"));
    Listener listener;
    ProgressiveStreamSource source(listener, 11, std::string());
    sourcetest::FirstSeekHold held(source);
    source.open();
    feed(source, bytes, 0, bytes.size() * 3 / 4, 4096);
    ASSERT_TRUE(tickUntil(source, listener, "NetStream.Play.Start"));

    source.seek(60000);
    held.waitTaken();
    source.seek(1450);
    held.release();
    ASSERT_TRUE(tickUntil(source, listener, "NetStream.Seek.Notify"));
    tickFor(source, 300);
    EXPECT_FALSE(listener.heard("NetStream.Play.Stop")) << testing::PrintToString(listener.statuses);

    // The rest of the download plays to the end.
    feed(source, bytes, bytes.size() * 3 / 4, bytes.size(), 4096);
    source.onData(nullptr, 0, int64_t(bytes.size()));
    EXPECT_TRUE(tickUntil(source, listener, "NetStream.Play.Stop"));
}

TEST_F(Mp4StreamTest, ASeekDeliversTheNewestTextSampleAgainAtTheResumeTime)
{
    Listener listener;
    ProgressiveStreamSource source(listener, 11, std::string());
    source.open(path("text.mp4"));
    ASSERT_TRUE(std::filesystem::exists(path("text.mp4"))) << "fixture not made";
    ASSERT_TRUE(tickUntil(source, listener, "NetStream.Play.Stop"));
    const auto texts = [&] {
        return std::count_if(listener.messages.begin(), listener.messages.end(), [](const Message& m) { return m.handler() == "onTextData"; });
    };
    ASSERT_GE(texts(), 3);
    listener.messages.clear();
    source.clearMessages();
    // Resumes at the keyframe of 1000 ms; the cue of 500 ms (the gap after "one") is the newest before it.
    source.seek(1150);
    ASSERT_TRUE(tickUntil(source, listener, "NetStream.Seek.Notify"));
    tickFor(source, 200);
    ASSERT_FALSE(listener.messages.empty());
    EXPECT_EQ(listener.messages[0].handler(), "onTextData");
    EXPECT_EQ(listener.messages[0].time, 1000u);
    const auto picture = std::find_if(listener.messages.begin(), listener.messages.end(), [](const Message& m) { return m.video() && m.bytes.at(1) == 1; });
    ASSERT_NE(picture, listener.messages.end());
    EXPECT_EQ(picture->time, 1000u);
}

TEST_F(Mp4StreamTest, ASeekWithNoEarlierSyncSampleRestartsAtTheFirstRecord)
{
    // The sync-sample table names only the last keyframe.
    Bytes bytes = fileBytes(path("fast.mp4"));
    const Bytes stss {'s', 't', 's', 's'};
    const auto at = std::search(bytes.begin(), bytes.end(), stss.begin(), stss.end());
    ASSERT_NE(at, bytes.end());
    uint8_t* table = &*at + 4 + 4;
    const uint32_t count = uint32_t(table[0] << 24 | table[1] << 16 | table[2] << 8 | table[3]);
    ASSERT_GE(count, 2u);
    for (uint32_t i = 0; i + 1 < count; ++i)
        std::memcpy(table + 4 + 4 * i, table + 4 + 4 * (count - 1), 4);
    const std::string patched = path("late-sync.mp4");
    write(patched, bytes);

    Listener listener;
    ProgressiveStreamSource source(listener, 11, std::string());
    source.open(patched);
    ASSERT_TRUE(tickUntil(source, listener, "NetStream.Play.Stop"));
    listener.messages.clear();
    source.clearMessages();
    source.seek(1450);
    ASSERT_TRUE(tickUntil(source, listener, "NetStream.Seek.Notify"));
    tickFor(source, 200);
    ASSERT_FALSE(listener.messages.empty());
    EXPECT_EQ(listener.messages[0].handler(), "onMetaData");
    const auto picture = std::find_if(listener.messages.begin(), listener.messages.end(), [](const Message& m) { return m.video() && m.bytes.at(1) == 1; });
    ASSERT_NE(picture, listener.messages.end());
    EXPECT_EQ(picture->time, 0u);
}

} // namespace
} // namespace net
