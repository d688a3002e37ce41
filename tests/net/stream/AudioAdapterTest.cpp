#include "net/stream/AudioAdapter.h"
#include "net/stream/SampleQueues.h"
#include "tests/media/sound/CodecHeapTest.h"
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
#include <string>
#include <utility>
#include <vector>

namespace net::stream {
namespace {

struct AudioTag
{
    uint32_t time = 0;
    std::vector<uint8_t> body;
};

std::vector<uint8_t> fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ffmpeg encodes its sine source with the arguments into FLV; its audio tags, and ffmpeg's own
// decode of the file as 16-bit PCM at `rate` (mono or stereo as the file).
struct EncodedAudio
{
    std::vector<AudioTag> tags;
    std::vector<int16_t> decoded;
};

EncodedAudio encode(const std::string& source, const std::string& codecArguments, int32_t rate)
{
    std::string pattern = tests::temporaryPattern("audio-adapter");
    const std::filesystem::path directory = mkdtemp(pattern.data());
    const std::string flv = (directory / "a.flv").string(), raw = (directory / "a.raw").string();
    EncodedAudio out;
    const std::string make = "ffmpeg -v error -y -f lavfi -i " + source + " " + codecArguments + " -f flv " + flv;
    const std::string decode = "ffmpeg -v error -y -i " + flv + " -f s16le -ar " + std::to_string(rate) + " " + raw;
    if (std::system(make.c_str()) == 0 && std::system(decode.c_str()) == 0) {
        const std::vector<uint8_t> bytes = fileBytes(flv);
        size_t at = 13;
        while (at + 11 <= bytes.size()) {
            const uint32_t size = bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3];
            const uint32_t time = uint32_t(bytes[at + 7]) << 24 | bytes[at + 4] << 16 | bytes[at + 5] << 8 | bytes[at + 6];
            if (at + 11 + size > bytes.size())
                break;
            if (bytes[at] == 8 && size > 0)
                out.tags.push_back({time, {bytes.begin() + at + 11, bytes.begin() + at + 11 + size}});
            at += 11 + size + 4;
        }
        const std::vector<uint8_t> pcm = fileBytes(raw);
        out.decoded.resize(pcm.size() / 2);
        std::memcpy(out.decoded.data(), pcm.data(), out.decoded.size() * 2);
    }
    std::filesystem::remove_all(directory);
    return out;
}

struct DrainRecord : MediaComponentEvents
{
    void inputDrained(int32_t kind) override { drained = kind; }
    int32_t drained = 0;
};

struct OpenedAudio
{
    OpenedAudio(int32_t soundByte, FormatDetails given = {})
    {
        StreamFormat format;
        format.audioFormat = soundByte & 0xf0;
        format.events = &events;
        given.sampleRate = (soundByte >> 2 & 3) == 0 ? 5512 : 11025 << ((soundByte >> 2 & 3) - 1);
        given.bytesPerSample = soundByte & 2 ? 2 : 1;
        given.channels = soundByte & 1 ? 2 : 1;
        details = given;
        opened = adapter->open(format, details);
    }
    ~OpenedAudio() { adapter->release(); }

    // Every tag through the adapter: the PCM it gave, and the first time of each packet.
    std::vector<int16_t> play(const std::vector<AudioTag>& tags, std::vector<int32_t>* bytesPerPacket = nullptr,
                              std::vector<int32_t>* times = nullptr)
    {
        std::vector<int16_t> pcm;
        for (const AudioTag& tag : tags) {
            StreamSample* sample = StreamSample::make(StreamSample::kAudio, int32_t(tag.time), 0, tag.body.data(),
                                                      int32_t(tag.body.size()));
            sample->headerLength = 1;
            EXPECT_TRUE(adapter->pushSample(sample));
            int32_t packetBytes = 0;
            uint8_t buffer[1000];
            PcmRequest request {buffer, sizeof buffer};
            while (adapter->packetPending()) {
                if (!adapter->readAudio(request))
                    continue;
                if (packetBytes == 0 && times)
                    times->push_back(request.time);
                noteRead(request);
                packetBytes += request.bytes;
                const auto* samples = reinterpret_cast<const int16_t*>(buffer);
                pcm.insert(pcm.end(), samples, samples + request.bytes / 2);
            }
            if (bytesPerPacket)
                bytesPerPacket->push_back(packetBytes);
        }
        return pcm;
    }

    // The end of the input, and what the adapter gives after it.
    std::vector<int16_t> end(std::vector<int32_t>* times = nullptr)
    {
        adapter->endOfInput();
        std::vector<int16_t> pcm;
        uint8_t buffer[1000];
        PcmRequest request {buffer, sizeof buffer};
        while (adapter->readAudio(request)) {
            if (times)
                times->push_back(request.time);
            noteRead(request);
            const auto* samples = reinterpret_cast<const int16_t*>(buffer);
            pcm.insert(pcm.end(), samples, samples + request.bytes / 2);
        }
        return pcm;
    }

    void noteRead(const PcmRequest& request)
    {
        reads.push_back({request.time, bytesRead / std::max(1, details.channels * details.bytesPerSample)});
        bytesRead += request.bytes;
    }

    DrainRecord events;
    AudioAdapter* adapter = new AudioAdapter;
    // Each read's time and the frames read before it.
    std::vector<std::pair<int32_t, int64_t>> reads;
    int64_t bytesRead = 0;
    FormatDetails details;
    bool opened = false;
};

// The best normalised correlation of a stretch of `a` (its middle unless given) against `b`
// shifted by up to `reach` samples either way: decoders and resamplers differ in their delay, not
// in what they play.
double correlation(const std::vector<int16_t>& a, const std::vector<int16_t>& b, int32_t reach = 2500, int64_t start = -1)
{
    const int64_t window = 4000;
    if (start < 0)
        start = int64_t(a.size()) / 2 - window / 2;
    if (start < reach || int64_t(b.size()) < start + window + reach)
        return 0;
    double best = -1;
    for (int64_t lag = -reach; lag <= reach; ++lag) {
        double ab = 0, aa = 0, bb = 0;
        for (int64_t i = start; i < start + window; ++i) {
            const double x = a[size_t(i)], y = b[size_t(i + lag)];
            ab += x * y;
            aa += x * x;
            bb += y * y;
        }
        if (aa > 0 && bb > 0)
            best = std::max(best, ab / std::sqrt(aa * bb));
    }
    return best;
}

// The voice decoders take codec memory from the process heap.
using AudioAdapterTest = media::voicetest::CodecHeapTest;

TEST_F(AudioAdapterTest, SpeechPacketsStretchToTheStandardRates)
{
    struct Case
    {
        const char* name;
        std::string source, arguments;
        int32_t soundByte, outputRate, samplesOut;
        double likeness;
    };
    const Case cases[] = {
        // 64 bytes of Nellymoser at 8 kHz: 256 samples, 352 at 11,025 Hz.
        {"nellymoser 8k", "sine=frequency=440:sample_rate=8000:duration=1", "-c:a nellymoser", 0x52, 11025, 352, 0.75},
        {"a-law", "sine=frequency=440:sample_rate=8000:duration=1", "-af asetnsamples=n=640 -c:a pcm_alaw", 0x72, 11025,
         882, 0.9},
        // ffmpeg's own 1024-sample packets whole; packets longer than the decoder's ring whole too,
        // though the decoder passes a packet's rest through its history, 30 samples late.
        {"a-law 1024", "sine=frequency=440:sample_rate=8000:duration=1", "-c:a pcm_alaw", 0x72, 11025, 1411, 0.9},
        {"mu-law 2000", "sine=frequency=440:sample_rate=8000:duration=2", "-af asetnsamples=n=2000 -c:a pcm_mulaw", 0x82, 11025,
         2756, 0.5},
        {"speex", "sine=frequency=440:sample_rate=16000:duration=1", "-c:a libspeex -frames_per_packet 1", 0xb2, 22050,
         441, 0.9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EncodedAudio encoded = encode(c.source, c.arguments, c.outputRate);
        ASSERT_GT(encoded.tags.size(), 4u);
        OpenedAudio audio(c.soundByte);
        ASSERT_TRUE(audio.opened);
        EXPECT_EQ(audio.details.sampleRate, c.outputRate);
        EXPECT_EQ(audio.details.channels, 1);
        StreamSample* probe = StreamSample::make(StreamSample::kAudio, 0, 0, encoded.tags[1].body.data(),
                                                 int32_t(encoded.tags[1].body.size()));
        probe->headerLength = 1;
        const int32_t expectedCount = c.soundByte >> 4 == 5 ? int32_t(encoded.tags[1].body.size() - 1) * 4
                                    : c.soundByte >> 4 == 7 || c.soundByte >> 4 == 8 ? int32_t(encoded.tags[1].body.size() - 1)
                                                            : 2560;
        EXPECT_EQ(audio.adapter->samplesPerPacket(*probe), expectedCount);
        probe->release();
        std::vector<int32_t> bytes, times;
        const std::vector<int16_t> pcm = audio.play(encoded.tags, &bytes, &times);
        EXPECT_EQ(bytes[1], c.samplesOut * 2);
        EXPECT_EQ(times[1], int32_t(encoded.tags[1].time));
        // ffmpeg's own decode, resampled to the same rate, sounds the same (Nellymoser fills bins
        // given no bits with noise of its own, so the two decodes agree less).
        EXPECT_GT(correlation(pcm, encoded.decoded), c.likeness);
    }
}

TEST_F(AudioAdapterTest, PcmAdpcmAndMp3DecodeAsFfmpegDoes)
{
    struct Case
    {
        const char* name;
        std::string arguments;
        int32_t soundByte, rate;
    };
    const Case cases[] = {
        {"adpcm", "-c:a adpcm_swf -ar 22050 -ac 1", 0x1a, 22050},
        {"pcm", "-c:a pcm_s16le -ar 11025 -ac 2", 0x37, 11025},
        {"mp3", "-c:a libmp3lame -ar 44100 -ac 2", 0x2f, 44100},
        {"mp3 mono 22 kHz", "-c:a libmp3lame -ar 22050 -ac 1 -b:a 48k", 0x2a, 22050},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EncodedAudio encoded = encode("sine=frequency=440:sample_rate=44100:duration=1", c.arguments, c.rate);
        ASSERT_GT(encoded.tags.size(), 2u);
        OpenedAudio audio(c.soundByte);
        ASSERT_TRUE(audio.opened);
        std::vector<int32_t> times;
        std::vector<int16_t> pcm = audio.play(encoded.tags, nullptr, &times);
        std::vector<int32_t> lastTimes;
        const std::vector<int16_t> last = audio.end(&lastTimes);
        EXPECT_EQ(audio.events.drained, kFailAudio);
        pcm.insert(pcm.end(), last.begin(), last.end());
        // Every packet's sound, the last one's too, at its own packet's time.
        if (c.soundByte >> 4 == 2) {
            EXPECT_EQ(pcm.size(), encoded.decoded.size());
            ASSERT_FALSE(lastTimes.empty());
            EXPECT_EQ(lastTimes.front(), int32_t(encoded.tags.back().time));
        } else {
            EXPECT_TRUE(last.empty());
            EXPECT_NEAR(double(pcm.size()), double(encoded.decoded.size()), c.rate / 10.0);
        }
        EXPECT_GT(correlation(pcm, encoded.decoded), 0.99);
        EXPECT_GT(correlation(pcm, encoded.decoded, 8, int64_t(pcm.size()) - 4008), 0.99);
        EXPECT_EQ(times.front(), int32_t(encoded.tags.front().time));
        // Every read carries the time of its first frame in ffmpeg's timeline: its place in
        // ffmpeg's decode, the packets' times counting from the first.
        for (const auto& [time, before] : audio.reads)
            ASSERT_NEAR(time, encoded.tags.front().time + double(before) * 1000 / c.rate, 2) << "after " << before;
    }
}

TEST_F(AudioAdapterTest, SeekDropsThePacketAndAFormatChangeIsTaken)
{
    const EncodedAudio encoded = encode("sine=frequency=440:sample_rate=8000:duration=0.2", "-c:a nellymoser", 11025);
    ASSERT_GT(encoded.tags.size(), 1u);
    OpenedAudio audio(0x52);
    StreamSample* sample = StreamSample::make(StreamSample::kAudio, 0, 0, encoded.tags[0].body.data(),
                                              int32_t(encoded.tags[0].body.size()));
    ASSERT_TRUE(audio.adapter->pushSample(sample));
    StreamSample* next = StreamSample::make(StreamSample::kAudio, 32, 0, encoded.tags[1].body.data(),
                                            int32_t(encoded.tags[1].body.size()));
    // One packet at a time.
    EXPECT_FALSE(audio.adapter->pushSample(next));
    audio.adapter->seek(32);
    EXPECT_FALSE(audio.adapter->packetPending());
    EXPECT_TRUE(audio.adapter->pushSample(next));
    StreamSample* marker = StreamSample::make(StreamSample::kAudioFormatChange, 64, 4, nullptr, 0);
    EXPECT_FALSE(audio.adapter->pushSample(marker));
    uint8_t buffer[4096];
    PcmRequest request {buffer, sizeof buffer};
    while (audio.adapter->packetPending())
        audio.adapter->readAudio(request);
    EXPECT_TRUE(audio.adapter->pushSample(marker));
    EXPECT_FALSE(audio.adapter->packetPending());
}

} // namespace
} // namespace net::stream
