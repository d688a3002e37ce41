#include "net/stream/FrameQueue.h"
#include "net/stream/PcmRing.h"
#include "net/stream/StreamVideoSink.h"
#include "net/stream/ThreadJoin.h"
#include "net/stream/ThreadedMediaComponent.h"

#include "media/vp6/VP6StreamWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace net::stream {
namespace {

struct PipelineEvents : MediaComponentEvents
{
    void reposition(int32_t time, const FormatDetails& details) override
    {
        std::lock_guard hold(lock);
        repositions.push_back({time, details.sampleRate});
    }
    void fail(int32_t kind, int32_t code) override
    {
        std::lock_guard hold(lock);
        failures.push_back({kind, code});
    }
    std::mutex lock;
    std::vector<std::pair<int32_t, int32_t>> repositions;
    std::vector<std::pair<int32_t, int32_t>> failures;
};

// Reads until `until` says stop or two seconds pass; the decoding threads fill the ring meanwhile.
template <typename Until>
void readPcm(MediaComponent& pipeline, Until until)
{
    for (int tries = 0; tries < 1000; ++tries) {
        uint8_t buffer[4096];
        PcmRequest request {buffer, sizeof buffer};
        if (pipeline.readAudio(request)) {
            if (until(request))
                return;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ADD_FAILURE() << "no end of reading";
}

struct Pipeline
{
    explicit Pipeline(int32_t videoCodec, int32_t audioFormat = kNoMedia)
    {
        format.videoCodec = videoCodec;
        format.audioFormat = audioFormat;
        format.events = &events;
        format.videoSink = &sink;
        opened = pipeline->open(format, details);
    }
    ~Pipeline() { pipeline->release(); }

    StreamVideoSink sink;
    PipelineEvents events;
    StreamFormat format;
    FormatDetails details;
    ThreadedMediaComponent* pipeline = new ThreadedMediaComponent;
    bool opened = false;
};

StreamSample* pcmSample(int32_t time, int32_t frames)
{
    // 44.1 kHz 16-bit stereo little-endian PCM of a constant non-zero level.
    std::vector<uint8_t> bytes(1 + size_t(frames) * 4, 0x11);
    bytes[0] = 0x3f;
    StreamSample* sample = StreamSample::make(StreamSample::kAudio, time, 0, bytes.data(), int32_t(bytes.size()));
    sample->headerLength = 1;
    return sample;
}

TEST(ThreadedMediaComponentTest, AGapPlaysAsSilenceUpToTheNextData)
{
    Pipeline audio(kNoMedia, 48);
    ASSERT_TRUE(audio.opened);
    EXPECT_TRUE(audio.pipeline->pushSample(StreamSample::make(StreamSample::kAudioMarker, 1000, 0, nullptr, 0)));
    EXPECT_TRUE(audio.pipeline->pushSample(pcmSample(1500, 441)));
    int64_t silence = 0, total = 0;
    int32_t firstTime = -1;
    bool data = false;
    readPcm(*audio.pipeline, [&](const PcmRequest& request) {
        if (firstTime < 0)
            firstTime = request.time;
        for (int32_t i = 0; i < request.bytes && !data; ++i, ++silence)
            data = request.buffer[i] != 0;
        total += request.bytes;
        return total >= 88200 + 441 * 4;
    });
    EXPECT_EQ(firstTime, 1000);
    // 0.5 s at 44.1 kHz, 16-bit stereo, then the data.
    EXPECT_EQ(silence - 1, 88200);
    EXPECT_EQ(total, 88200 + 441 * 4);
}

TEST(ThreadedMediaComponentTest, AGapIn8BitSoundIsItsMidpoint)
{
    Pipeline audio(kNoMedia, 48);
    ASSERT_TRUE(audio.opened);
    FormatDetails format;
    format.bytesPerSample = 1;
    audio.pipeline->pushSample(makeFormatChange(StreamSample::kAudioFormatChange, 0, 48, format));
    EXPECT_TRUE(audio.pipeline->pushSample(StreamSample::make(StreamSample::kAudioMarker, 0, 0, nullptr, 0)));
    EXPECT_TRUE(audio.pipeline->pushSample(pcmSample(100, 441)));
    readPcm(*audio.pipeline, [&](const PcmRequest& request) {
        if (request.bytes <= 0)
            return false;
        EXPECT_EQ(request.time, 0);
        EXPECT_EQ(std::count(request.buffer, request.buffer + request.bytes, 0x80), request.bytes);
        return true;
    });
}

TEST(ThreadedMediaComponentTest, TheVolumeScalesTheSoundRead)
{
    // 0x1111 = 4369 at each volume, 16-bit, and 0x11 = 17 in 8-bit samples about 128.
    struct Case
    {
        int32_t volume, bytesPerSample, expected;
    };
    for (const Case c : {Case {100, 2, 4369}, {50, 2, 2184}, {0, 2, 0}, {200, 2, 8738}, {255, 2, 11140}, {50, 1, 128 + (17 - 128) / 2}}) {
        SCOPED_TRACE(c.volume);
        Pipeline audio(kNoMedia, c.bytesPerSample == 2 ? 48 : 0x32);
        ASSERT_TRUE(audio.opened);
        audio.pipeline->setVolume(c.volume);
        FormatDetails format;
        format.bytesPerSample = c.bytesPerSample;
        audio.pipeline->pushSample(makeFormatChange(StreamSample::kAudioFormatChange, 0, 48, format));
        audio.pipeline->pushSample(pcmSample(0, 441));
        readPcm(*audio.pipeline, [&](const PcmRequest& request) {
            if (request.bytes <= 0)
                return false;
            const int32_t first = c.bytesPerSample == 2 ? int16_t(request.buffer[0] | request.buffer[1] << 8) : request.buffer[0];
            EXPECT_EQ(first, c.expected);
            return true;
        });
    }
}

TEST(ThreadedMediaComponentTest, AfterASeekTheRingStartsWithTheLastFormatChange)
{
    Pipeline audio(kNoMedia, 48);
    ASSERT_TRUE(audio.opened);
    FormatDetails mono;
    mono.sampleRate = 22050;
    mono.channels = 1;
    audio.pipeline->pushSample(makeFormatChange(StreamSample::kAudioFormatChange, 0, 48, mono));
    audio.pipeline->pushSample(pcmSample(0, 441));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    audio.pipeline->seek(0);
    audio.pipeline->pushSample(pcmSample(0, 100));
    int32_t bytesBeforeMarker = -1;
    readPcm(*audio.pipeline, [&](const PcmRequest& request) {
        std::lock_guard hold(audio.events.lock);
        if (bytesBeforeMarker < 0 && !audio.events.repositions.empty())
            bytesBeforeMarker = 0;
        return request.bytes > 0 && bytesBeforeMarker >= 0;
    });
    std::lock_guard hold(audio.events.lock);
    ASSERT_FALSE(audio.events.repositions.empty());
    EXPECT_EQ(audio.events.repositions.front().second, 22050);
    EXPECT_EQ(bytesBeforeMarker, 0);
}

// A read asking for a minimum gives the sound whole once that much is decoded, or all there is
// once the decoder has nothing left: never the first piece of what it is still decoding, which
// the output would follow with silence.
TEST(ThreadedMediaComponentTest, AReadWithAMinimumWaitsForThatMuchOrForAllThereIs)
{
    constexpr int32_t kSampleBytes = 441 * 4;
    for (const int32_t pushed : {8, 2}) {
        SCOPED_TRACE(pushed);
        Pipeline audio(kNoMedia, 48);
        ASSERT_TRUE(audio.opened);
        for (int32_t i = 0; i < pushed; ++i)
            audio.pipeline->pushSample(pcmSample(i * 10, 441));
        std::vector<uint8_t> buffer(8 * kSampleBytes);
        PcmRequest request {buffer.data(), int32_t(buffer.size())};
        request.minimum = 8 * kSampleBytes;
        // No pause between tries: the pieces are in the ring only for moments.
        bool read = false;
        for (int tries = 0; tries < 5000000 && !read; ++tries) {
            read = audio.pipeline->readAudio(request);
            std::this_thread::yield();
        }
        ASSERT_TRUE(read);
        EXPECT_EQ(request.bytes, pushed * kSampleBytes);
        EXPECT_EQ(request.time, 0);
    }
}

// A component that owns frames and counts the ones given back.
struct FrameOwner final : MediaComponent
{
    void releaseFrame(FrameRecord&) override { ++returned; }
    int32_t returned = 0;
};

TEST(ThreadedMediaComponentTest, AFrameShowsFromTheMidpointToThePreviousOne)
{
    auto* owner = new FrameOwner;
    FrameQueue queue(2);
    auto frameAt = [&](int32_t time) {
        FrameRecord frame;
        frame.time = time;
        frame.owner = owner;
        owner->addRef();
        return frame;
    };
    FrameRecord taken;
    ASSERT_TRUE(queue.add(frameAt(1000)));
    ASSERT_TRUE(queue.take(1000, false, taken));
    FrameQueue::giveBack(taken);
    ASSERT_TRUE(queue.add(frameAt(1040)));
    EXPECT_FALSE(queue.take(1019, false, taken));
    EXPECT_TRUE(queue.take(1020, false, taken));
    FrameQueue::giveBack(taken);
    // A later frame queued at or before an earlier one replaces it; one passed over is dropped.
    ASSERT_TRUE(queue.add(frameAt(1120)));
    ASSERT_TRUE(queue.add(frameAt(1080)));
    EXPECT_EQ(queue.size(), 1);
    ASSERT_TRUE(queue.add(frameAt(1100)));
    ASSERT_TRUE(queue.take(1100, false, taken));
    EXPECT_EQ(taken.time, 1100);
    EXPECT_EQ(queue.dropped(), 1);
    FrameQueue::giveBack(taken);
    EXPECT_EQ(owner->returned, 5);
    owner->release();
}

TEST(ThreadedMediaComponentTest, AvcAndAacAreLeftToThePlatform)
{
    ThreadedMediaComponent* pipeline = new ThreadedMediaComponent;
    CapabilityRecord capabilities;
    ASSERT_TRUE(pipeline->getCapabilities(capabilities));
    const std::vector<int32_t> video(capabilities.videoCodecs, capabilities.videoCodecs + capabilities.videoCount);
    EXPECT_EQ(video, (std::vector<int32_t> {4, 5, 2, 2048, 3, 6}));
    EXPECT_EQ(capabilities.audioCount, 13);
    pipeline->release();

    // With the capability test skipped for an accelerated object, AVC goes to the platform's
    // decoder: there is none here, so no decoder fits; software-only never tries it.
    Pipeline avc(kCodecAvc);
    EXPECT_FALSE(avc.opened);
    Pipeline audio(kNoMedia, 48);
    StreamFormat aac = audio.format;
    aac.audioFormat = kSoundAac;
    FormatDetails details;
    EXPECT_FALSE(audio.pipeline->reconfigure(aac, details));
    // Sound arriving at a pipeline opened for video alone asks for a new pipeline.
    Pipeline silent(kCodecScreenVideo);
    ASSERT_TRUE(silent.opened);
    StreamFormat adpcm = silent.format;
    adpcm.audioFormat = 16;
    EXPECT_FALSE(silent.pipeline->reconfigure(adpcm, details));
    EXPECT_TRUE(silent.pipeline->reconfigure(silent.format, details));
}

std::vector<uint8_t> vp6Tag(media::vp6::testing::VP6StreamWriter& writer, bool key)
{
    media::vp6::testing::VP6FrameChoices choices;
    choices.key = key;
    const std::vector<uint8_t> picture = writer.writeFrame(choices);
    std::vector<uint8_t> tag = {uint8_t(key ? 0x14 : 0x24), 0};
    tag.insert(tag.end(), picture.begin(), picture.end());
    return tag;
}

TEST(ThreadedMediaComponentTest, VideoFramesComeOnTimeAndStopEndsTheThreadsAtOnce)
{
    Pipeline video(kCodecVp6, 48);
    ASSERT_TRUE(video.opened);
    EXPECT_EQ(video.pipeline->videoDecoderIndex(), 1);
    std::string info;
    EXPECT_TRUE(video.pipeline->getCodecInfo(info));
    EXPECT_EQ(info, "Software,VP6,On2,,");
    media::vp6::testing::VP6StreamWriter writer({}, 5);
    std::vector<int32_t> sizes;
    for (int32_t i = 0; i < 3; ++i) {
        const std::vector<uint8_t> tag = vp6Tag(writer, i == 0);
        sizes.push_back(int32_t(tag.size()));
        EXPECT_TRUE(video.pipeline->pushSample(
            StreamSample::make(StreamSample::kVideo, i * 40, i == 0 ? 1 : 2, tag.data(), int32_t(tag.size()))));
    }
    std::vector<int32_t> shown, shownSizes;
    int32_t playhead = 0;
    for (int tries = 0; shown.size() < 3 && tries < 600; ++tries) {
        FrameRecord frame;
        if (video.pipeline->getFrame(playhead, frame, false)) {
            EXPECT_TRUE(frame.planes);
            shown.push_back(frame.time);
            shownSizes.push_back(frame.codedBytes);
            video.pipeline->releaseFrame(frame);
        }
        playhead += 5;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(shown, (std::vector<int32_t> {0, 40, 80}));
    // Each frame carries the size of the picture it was decoded from.
    EXPECT_EQ(shownSizes, sizes);
    // The video thread now idles on its longest wait; stopping wakes it instead of waiting it out.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(video.pipeline->threadsRunning());
    video.pipeline->stop(false);
    EXPECT_FALSE(video.pipeline->threadsRunning());
    EXPECT_LT(video.pipeline->lastJoinMs(), kSlowJoinMs);
    EXPECT_EQ(video.sink.outstanding(), 0);
}

} // namespace
} // namespace net::stream
