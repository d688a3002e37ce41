#include "net/stream/sources/ProgressiveStreamSource.h"

#include "media/sound/StreamMessage.h"
#include "net/stream/sources/FlvTag.h"
#include "net/stream/sources/MemoryByteStream.h"
#include "platform/host/core/Clock.h"
#include "tests/net/stream/sources/DroppingStream.h"
#include "tests/net/stream/sources/FlvFixtures.h"
#include "tests/net/stream/sources/SourceTicks.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace net {
namespace {

using flvtest::Bytes;
using flvtest::fileBytes;
using flvtest::run;
using sourcetest::DroppingStream;
using sourcetest::FirstSeekHold;
using sourcetest::tickFor;
using sourcetest::tickUntil;

// One audio or video packet as ffprobe lists it, or as the source's message gives it (every audio
// packet is a keyframe).
struct Packet {
    bool video = false;
    uint32_t time = 0;
    int32_t size = 0;
    bool keyframe = false;
    bool operator==(const Packet&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Packet& packet)
{
    return out << (packet.video ? "video " : "audio ") << packet.time << " " << packet.size << (packet.keyframe ? " K" : "");
}

std::vector<Packet> probedPackets(const std::string& path)
{
    std::vector<Packet> packets;
    std::istringstream lines(run("ffprobe -v error -show_entries packet=codec_type,dts,size,flags -of csv=p=0 " + path));
    for (std::string line; std::getline(lines, line);) {
        char type[16] = {};
        unsigned time = 0;
        int size = 0;
        char flags[8] = {};
        if (std::sscanf(line.c_str(), "%15[a-z],%u,%d,%7s", type, &time, &size, flags) == 4)
            packets.push_back(Packet {std::string(type) == "video", time, size, flags[0] == 'K'});
    }
    return packets;
}

// The stream side of a source: what the source reports and hands over, as the stream hears it.
class HeardStream final : public DroppingStream {
public:
    bool sourceStatus(const char* code, const char*, const std::string& details) override
    {
        std::lock_guard<std::mutex> hold(mutex);
        statuses.push_back(std::string(code) + (details.empty() ? "" : " " + details));
        return true;
    }
    void closeForCacheFailure() override { closed = true; }
    void queueMedia(media::StreamMessage* message) override { take(message); }
    void queueData(media::StreamMessage* message) override { take(message); }
    bool preloadData(media::StreamMessage* message) override
    {
        std::lock_guard<std::mutex> hold(mutex);
        preloaded.push_back({message->type, message->payloadSize()});
        message->release();
        return true;
    }

    void take(media::StreamMessage* message)
    {
        std::lock_guard<std::mutex> hold(mutex);
        const uint8_t* data = message->payload();
        const int32_t size = message->payloadSize();
        if (message->kind() == media::StreamMessage::Kind::kData) {
            ++dataMessages;
        } else {
            const bool video = message->kind() == media::StreamMessage::Kind::kVideo;
            const int32_t codec = size ? (video ? data[0] & 0x0F : data[0] >> 4) : -1;
            // Codec headers (and the AVC end of sequence) are no packets of ffprobe's.
            const bool avc = video && codec == 7;
            const bool aac = !video && codec == 10;
            if ((avc || aac) && size >= 2 && data[1] != 1)
                headers.push_back(Packet {video, message->timestamp, size, false});
            else
                packets.push_back(Packet {video, message->timestamp, size - (avc ? 5 : aac ? 2 : 1), !video || (data[0] >> 4) == 1});
        }
        message->release();
    }
    // The time of the first picture heard; -1 before one.
    int64_t firstVideoTime()
    {
        std::lock_guard<std::mutex> hold(mutex);
        for (const Packet& packet : packets)
            if (packet.video)
                return packet.time;
        return -1;
    }
    bool heard(const std::string& status)
    {
        std::lock_guard<std::mutex> hold(mutex);
        for (const std::string& entry : statuses)
            if (entry.rfind(status, 0) == 0)
                return true;
        return false;
    }

    std::mutex mutex;
    std::vector<std::string> statuses;
    std::vector<Packet> packets;
    std::vector<Packet> headers;
    int dataMessages = 0;
    std::vector<std::pair<uint8_t, int32_t>> preloaded;
    bool closed = false;
};

class ProgressiveStreamSourceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new std::string(std::filesystem::temp_directory_path() / ("progressive-" + std::to_string(::getpid())));
        std::filesystem::create_directories(*folder);
        const std::string sources = flvtest::ffmpegSources(3);
        run("ffmpeg " + sources + "-c:v flv1 -c:a libmp3lame -f flv " + *folder + "/sorenson.flv 2>&1");
        run("ffmpeg " + sources + "-c:v libx264 -c:a aac -f flv " + *folder + "/avc.flv 2>&1");
    }
    static void TearDownTestSuite()
    {
        std::filesystem::remove_all(*folder);
        delete folder;
        folder = nullptr;
    }

    void download(ProgressiveStreamSource& source, const Bytes& bytes, size_t piece)
    {
        source.open();
        for (size_t at = 0; at < bytes.size(); at += piece)
            source.onData(bytes.data() + at, int64_t(std::min(piece, bytes.size() - at)), int64_t(bytes.size()));
        source.onData(nullptr, 0, 0);
    }

    static inline std::string* folder = nullptr;
};

TEST_F(ProgressiveStreamSourceTest, EveryTagComesAsFfprobeListsItsPacket)
{
    struct Case {
        const char* file;
        // The download in pieces of this size (tags split across them), or the file read itself.
        size_t piece;
        bool fileCache;
    } const cases[] = {
        {"sorenson.flv", 1000, true}, {"sorenson.flv", 7, false}, {"sorenson.flv", 0, false}, {"avc.flv", 4096, true}, {"avc.flv", 0, false},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(std::string(entry.file) + " in pieces of " + std::to_string(entry.piece));
        const std::string path = *folder + "/" + entry.file;
        const std::vector<Packet> expected = probedPackets(path);
        ASSERT_GT(expected.size(), 20u) << "fixture not made";
        HeardStream stream;
        ProgressiveStreamSource source(stream, 11, entry.fileCache ? *folder : std::string());
        if (entry.piece)
            download(source, fileBytes(path), entry.piece);
        else
            source.open(path);
        ASSERT_TRUE(tickUntil(source, stream, "NetStream.Play.Stop"));
        EXPECT_EQ(stream.statuses.front(), "NetStream.Play.Start");
        EXPECT_EQ(stream.packets, expected);
        // onMetaData is the one data tag.
        EXPECT_EQ(stream.dataMessages, 1);
        EXPECT_EQ(source.receivedLength(), int64_t(fileBytes(path).size()));
    }
}

TEST_F(ProgressiveStreamSourceTest, PreloadingHandsOverTheDataAndMarksTheMediaAfterIt)
{
    const std::string path = *folder + "/sorenson.flv";
    HeardStream stream;
    ProgressiveStreamSource source(stream, 11, std::string());
    source.open(path);
    // onMetaData, then one empty data message before the first media stamped after 0.
    platform::host::Clock& clock = platform::host::Clock::current();
    const uint64_t limit = clock.monotonicNanoseconds() + 10'000'000'000ull;
    while (clock.monotonicNanoseconds() < limit && stream.preloaded.size() < 2) {
        source.preloadTick();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(stream.preloaded.size(), 2u);
    EXPECT_EQ(stream.preloaded[0].first, 18);
    EXPECT_GT(stream.preloaded[0].second, 0);
    EXPECT_EQ(stream.preloaded[1], (std::pair<uint8_t, int32_t> {18, 0}));
    EXPECT_TRUE(stream.packets.empty());
}

// The stream's script hears preloaded data at once and may close the stream or play another,
// which lets go of the source: the source touches nothing of itself after such a message.
TEST_F(ProgressiveStreamSourceTest, PreloadedDataWhoseHandlerLetsGoOfTheSourceEndsTheTick)
{
    struct Owner final : DroppingStream {
        bool preloadData(media::StreamMessage* message) override
        {
            message->release();
            source.reset();
            return false;
        }

        std::unique_ptr<ProgressiveStreamSource> source;
    } owner;
    owner.source = std::make_unique<ProgressiveStreamSource>(owner, 11, std::string());
    owner.source->open(*folder + "/sorenson.flv");
    platform::host::Clock& clock = platform::host::Clock::current();
    const uint64_t limit = clock.monotonicNanoseconds() + 10'000'000'000ull;
    while (owner.source && clock.monotonicNanoseconds() < limit) {
        EXPECT_TRUE(owner.source->preloadTick() || !owner.source);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(owner.source, nullptr);
}

TEST_F(ProgressiveStreamSourceTest, ASeekLandsOnAKeyframeWithTheCodecHeadersBeforeIt)
{
    const std::string path = *folder + "/avc.flv";
    const std::vector<Packet> probed = probedPackets(path);
    HeardStream stream;
    ProgressiveStreamSource source(stream, 11, std::string());
    download(source, fileBytes(path), 65536);
    ASSERT_TRUE(tickUntil(source, stream, "NetStream.Play.Stop"));

    // The first keyframe at or after the last tag not later than 1450 ms.
    uint32_t before = 0;
    for (const Packet& packet : probed)
        if (packet.time <= 1450)
            before = std::max(before, packet.time);
    uint32_t keyframe = UINT32_MAX;
    for (const Packet& packet : probed)
        if (packet.video && packet.keyframe && packet.time >= before)
            keyframe = std::min(keyframe, packet.time);
    ASSERT_NE(keyframe, UINT32_MAX);

    stream.packets.clear();
    stream.headers.clear();
    source.clearMessages();
    source.seek(1450);
    ASSERT_TRUE(tickUntil(source, stream, "NetStream.Seek.Notify"));
    tickFor(source, 200);
    ASSERT_FALSE(stream.packets.empty());
    const auto firstVideo = std::find_if(stream.packets.begin(), stream.packets.end(), [](const Packet& packet) { return packet.video; });
    ASSERT_NE(firstVideo, stream.packets.end());
    EXPECT_EQ(firstVideo->time, keyframe);
    EXPECT_TRUE(firstVideo->keyframe);
    // The AVC and AAC sequence headers again, stamped with the keyframe's time.
    ASSERT_GE(stream.headers.size(), 2u);
    EXPECT_TRUE(stream.headers[0].video);
    EXPECT_FALSE(stream.headers[1].video);
    EXPECT_EQ(stream.headers[0].time, keyframe);
    EXPECT_EQ(stream.headers[1].time, keyframe);

    // Past the end: the time of the last keyframe, in seconds.
    uint32_t lastKeyframe = 0;
    for (const Packet& packet : probed)
        if (packet.video && packet.keyframe)
            lastKeyframe = std::max(lastKeyframe, packet.time);
    source.seek(60000);
    ASSERT_TRUE(tickUntil(source, stream, "NetStream.Seek.InvalidTime"));
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.15g", lastKeyframe / 1000.0);
    EXPECT_TRUE(stream.heard(std::string("NetStream.Seek.InvalidTime ") + seconds)) << stream.statuses.back();
}

// What the worker read ahead before a seek (here a full ring nobody took) never comes after it:
// the first message is of the keyframe the seek lands on, so the stream's clock starts there.
TEST_F(ProgressiveStreamSourceTest, WhatWasReadBeforeASeekIsDroppedWithIt)
{
    const std::string path = *folder + "/sorenson.flv";
    const std::vector<Packet> probed = probedPackets(path);
    uint32_t keyframe = UINT32_MAX;
    for (const Packet& packet : probed)
        if (packet.video && packet.keyframe && packet.time >= 1450)
            keyframe = std::min(keyframe, packet.time);
    ASSERT_NE(keyframe, UINT32_MAX);
    HeardStream stream;
    ProgressiveStreamSource source(stream, 11, std::string());
    source.open(path);
    platform::host::Clock& clock = platform::host::Clock::current();
    const uint64_t limit = clock.monotonicNanoseconds() + 10'000'000'000ull;
    while (clock.monotonicNanoseconds() < limit && source.receivedLength() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The worker reads the whole file into its ring meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    source.seek(1450);
    ASSERT_TRUE(tickUntil(source, stream, "NetStream.Seek.Notify"));
    tickFor(source, 100);
    std::lock_guard<std::mutex> hold(stream.mutex);
    ASSERT_FALSE(stream.packets.empty());
    EXPECT_GE(stream.packets.front().time, keyframe) << stream.packets.front();
    const auto firstVideo = std::find_if(stream.packets.begin(), stream.packets.end(), [](const Packet& packet) { return packet.video; });
    ASSERT_NE(firstVideo, stream.packets.end());
    EXPECT_EQ(*firstVideo, *std::find_if(probed.begin(), probed.end(), [&](const Packet& packet) { return packet.video && packet.time == keyframe; }));
}

// A seek asked while the worker still carries out the one before (here held up by a long write
// of the download into the cache) is not lost: the stream plays from where the later seek lands.
TEST_F(ProgressiveStreamSourceTest, ASeekAskedWhileAnotherIsUnderWayIsCarriedOut)
{
    const Bytes head = fileBytes(*folder + "/avc.flv");
    // The rest of the download: data tags of 16 MB, slow to copy into the cache.
    constexpr uint32_t kDataSize = 0xFFFFFF;
    Bytes tail;
    for (int tag = 0; tag < 6; ++tag) {
        const uint8_t header[flv::kTagHeaderSize] = {18, 0xFF, 0xFF, 0xFF, 0, 0x0B, 0xB8, 0, 0, 0, 0};
        tail.insert(tail.end(), header, header + sizeof header);
        tail.resize(tail.size() + kDataSize);
        const uint32_t previous = kDataSize + flv::kTagHeaderSize;
        for (int shift : {24, 16, 8, 0})
            tail.push_back(uint8_t(previous >> shift));
    }
    HeardStream stream;
    ProgressiveStreamSource source(stream, 11, std::string());
    source.open();
    source.onData(head.data(), int64_t(head.size()), -1);
    ASSERT_TRUE(tickUntil(source, stream, "NetStream.Play.Start"));
    // Every tag is read, and so indexed.
    tickFor(source, 300);

    std::thread download([&] { source.onData(tail.data(), int64_t(tail.size()), -1); });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    source.seek(500);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    source.seek(1900);
    download.join();
    {
        std::lock_guard<std::mutex> hold(stream.mutex);
        stream.packets.clear();
    }
    ASSERT_TRUE(tickUntil(source, stream, "NetStream.Seek.Notify"));
    tickFor(source, 200);
    std::lock_guard<std::mutex> hold(stream.mutex);
    const auto firstVideo = std::find_if(stream.packets.begin(), stream.packets.end(), [](const Packet& packet) { return packet.video; });
    ASSERT_NE(firstVideo, stream.packets.end());
    EXPECT_EQ(firstVideo->time, 2000u);
}

// A seek past what was read, decided while a later seek is asked (the worker here held up by a long
// write of the download into the cache), ends only itself: the later seek is still carried out.
TEST_F(ProgressiveStreamSourceTest, ASeekPastTheEndLeavesTheSeekAskedMeanwhile)
{
    const Bytes head = fileBytes(*folder + "/avc.flv");
    const size_t packetCount = probedPackets(*folder + "/avc.flv").size();
    // The start of a data tag too large to complete: the seek past the end finds no tag there.
    constexpr uint32_t kDataSize = 0xFFFFFF;
    Bytes partial {18, 0xFF, 0xFF, 0xFF, 0, 0x0B, 0xB8, 0, 0, 0, 0};
    partial.resize(kDataSize);
    // The window is a write of the download: a few tries, so that one of them falls inside it.
    for (int attempt = 0; attempt < 6; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        HeardStream stream;
        ProgressiveStreamSource source(stream, 11, std::string());
        source.open();
        source.onData(head.data(), int64_t(head.size()), -1);
        platform::host::Clock& clock = platform::host::Clock::current();
        const uint64_t limit = clock.monotonicNanoseconds() + 10'000'000'000ull;
        const auto packetsHeard = [&] {
            std::lock_guard<std::mutex> hold(stream.mutex);
            return stream.packets.size();
        };
        while (packetsHeard() < packetCount && clock.monotonicNanoseconds() < limit) {
            source.tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_EQ(packetsHeard(), packetCount);

        std::thread download([&] { source.onData(partial.data(), int64_t(partial.size()), -1); });
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        source.seek(60000);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        source.seek(1900);
        download.join();
        {
            std::lock_guard<std::mutex> hold(stream.mutex);
            stream.packets.clear();
        }
        ASSERT_TRUE(tickUntil(source, stream, "NetStream.Seek.Notify"));
        while (stream.firstVideoTime() < 0 && clock.monotonicNanoseconds() < limit + 10'000'000'000ull) {
            source.tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(stream.firstVideoTime(), 2000);
    }
}

// The same without a race: the worker is held once it has taken the seek past the end, the later
// seek is asked, and only then does the worker decide the first.
TEST_F(ProgressiveStreamSourceTest, ASeekPastTheEndDecidedAfterALaterSeekEndsOnlyItself)
{
    const Bytes bytes = fileBytes(*folder + "/avc.flv");
    const size_t packetCount = probedPackets(*folder + "/avc.flv").size();
    HeardStream stream;
    ProgressiveStreamSource source(stream, 11, std::string());
    FirstSeekHold held(source);
    source.open();
    source.onData(bytes.data(), int64_t(bytes.size()), -1);
    const auto heardCount = [&] {
        std::lock_guard<std::mutex> hold(stream.mutex);
        return stream.packets.size();
    };
    platform::host::Clock& clock = platform::host::Clock::current();
    const uint64_t limit = clock.monotonicNanoseconds() + 20'000'000'000ull;
    // Every tag read and indexed, and the reader standing at the end of what came.
    while (heardCount() < packetCount && clock.monotonicNanoseconds() < limit) {
        source.tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(heardCount(), packetCount);
    {
        std::lock_guard<std::mutex> hold(stream.mutex);
        stream.packets.clear();
    }

    source.seek(60000);
    held.waitTaken();
    source.seek(1900);
    held.release();
    ASSERT_TRUE(tickUntil(source, stream, "NetStream.Seek.Notify"));
    EXPECT_TRUE(stream.heard("NetStream.Seek.InvalidTime"));
    while (stream.firstVideoTime() < 0 && clock.monotonicNanoseconds() < limit) {
        source.tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(stream.firstVideoTime(), 2000);
}

TEST_F(ProgressiveStreamSourceTest, HeadersDecideOnlyWhenTheirBytesAreThere)
{
    // Under 8 bytes, even with the download over: silence.
    {
        HeardStream stream;
        ProgressiveStreamSource source(stream, 11, std::string());
        const Bytes few {'F', 'L', 'V', 1, 5, 0, 0};
        download(source, few, few.size());
        tickFor(source, 150);
        EXPECT_TRUE(stream.statuses.empty());
    }
    // A header size beyond the bytes so far: undecided until the first previous-tag size arrives.
    {
        HeardStream stream;
        ProgressiveStreamSource source(stream, 11, std::string());
        Bytes header {'F', 'L', 'V', 1, 5, 0, 0, 0, 13};
        header.resize(13 + 4, 0);
        source.open();
        source.onData(header.data(), 12, 0);
        tickFor(source, 150);
        EXPECT_TRUE(stream.statuses.empty());
        source.onData(header.data() + 12, int64_t(header.size() - 12), 0);
        EXPECT_TRUE(tickUntil(source, stream, "NetStream.Play.Start"));
    }
    // Neither FLV nor anything else known; and a download that brought nothing.
    {
        HeardStream stream;
        ProgressiveStreamSource source(stream, 11, std::string());
        const Bytes page {'<', 'h', 't', 'm', 'l', '>', ' ', ' ', ' '};
        download(source, page, page.size());
        EXPECT_TRUE(tickUntil(source, stream, "NetStream.Play.StreamNotFound"));
    }
    {
        HeardStream stream;
        ProgressiveStreamSource source(stream, 11, std::string());
        source.open();
        source.onData(nullptr, 0, 0);
        EXPECT_EQ(stream.statuses, std::vector<std::string> {"NetStream.Play.StreamNotFound"});
    }
}

TEST_F(ProgressiveStreamSourceTest, TheEndIsFlushedForOlderContentAndAnAvcStreamIsClosed)
{
    // The AVC file without its end-of-sequence tag (the last 16 bytes: 5 data, 11 header).
    Bytes cut = fileBytes(*folder + "/avc.flv");
    ASSERT_GT(cut.size(), 20u);
    const Bytes tail(cut.end() - 20, cut.end());
    ASSERT_EQ(tail[0], 0x09);
    cut.resize(cut.size() - 20);
    for (int32_t version : {10, 11}) {
        SCOPED_TRACE(version);
        HeardStream stream;
        ProgressiveStreamSource source(stream, version, std::string());
        download(source, cut, 8192);
        ASSERT_TRUE(tickUntil(source, stream, "NetStream.Play.Stop"));
        tickFor(source, 50);
        const std::vector<std::string> ending(stream.statuses.end() - (version == 10 ? 2 : 1), stream.statuses.end());
        const std::vector<std::string> expected =
            version == 10 ? std::vector<std::string> {"NetStream.Buffer.Flush", "NetStream.Play.Stop"} : std::vector<std::string> {"NetStream.Play.Stop"};
        EXPECT_EQ(ending, expected);
        // Version 11 has the end of sequence made up: the last header is an AVC end (17 02).
        const bool closed = !stream.headers.empty() && stream.headers.back().video && stream.headers.back().size == 5;
        EXPECT_EQ(closed, version == 11);
    }
}

// A file cache that cannot take a chunk (here: past the process's file size limit) fails the
// download; the worker that wrote it cannot close the stream, so the stream hears of it from the
// source's next tick on its own thread, and lets go of the source there.
TEST_F(ProgressiveStreamSourceTest, AChunkTheFileCacheCannotWriteClosesTheStreamFromItsTick)
{
    const Bytes bytes = fileBytes(*folder + "/sorenson.flv");
    constexpr rlim_t kLimit = 8192;
    ASSERT_GT(bytes.size(), 4 * kLimit);
    struct Owner final : DroppingStream {
        void closeForCacheFailure() override
        {
            closedOn = std::this_thread::get_id();
            source.reset();
        }
        bool endInput() override { return false; }

        std::unique_ptr<ProgressiveStreamSource> source;
        std::thread::id closedOn;
    } owner;
    // A write past the limit then fails with EFBIG instead of raising its signal.
    struct FileSizeLimit {
        FileSizeLimit()
        {
            getrlimit(RLIMIT_FSIZE, &saved);
            previous = std::signal(SIGXFSZ, SIG_IGN);
            rlimit limited = saved;
            limited.rlim_cur = kLimit;
            setrlimit(RLIMIT_FSIZE, &limited);
        }
        ~FileSizeLimit()
        {
            setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, previous);
        }
        rlimit saved {};
        void (*previous)(int) = nullptr;
    } limit;
    owner.source = std::make_unique<ProgressiveStreamSource>(owner, 11, *folder);
    owner.source->open();
    for (size_t at = 0; at < bytes.size() && owner.source; at += 1024)
        owner.source->onData(bytes.data() + at, int64_t(std::min<size_t>(1024, bytes.size() - at)), int64_t(bytes.size()));
    platform::host::Clock& clock = platform::host::Clock::current();
    const uint64_t deadline = clock.monotonicNanoseconds() + 10'000'000'000ull;
    while (owner.source && clock.monotonicNanoseconds() < deadline) {
        EXPECT_TRUE(owner.source->tick() || !owner.source);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(owner.source, nullptr);
    EXPECT_EQ(owner.closedOn, std::this_thread::get_id());
}

// A net stream lets go of its source when the cache fails: the source touches nothing of itself
// after telling it.
TEST(ProgressiveStreamSourceOwnerTest, ADownloadTheCacheCannotHoldClosesTheStreamThatOwnsTheSource)
{
    struct Owner final : DroppingStream {
        void closeForCacheFailure() override
        {
            closed = true;
            source.reset();
        }

        std::unique_ptr<ProgressiveStreamSource> source;
        bool closed = false;
    } owner;
    owner.source = std::make_unique<ProgressiveStreamSource>(owner, 11, std::string());
    owner.source->open();
    const uint8_t first[16] = {'F', 'L', 'V', 1, 5, 0, 0, 0, 9};
    owner.source->onData(first, sizeof first, -1);
    ASSERT_FALSE(owner.closed);
    // Past what the memory cache holds: the cache refuses such a write whole, before it
    // reads any of it.
    owner.source->onData(first, MemoryByteStream::kBlockSize * MemoryByteStream::kBlockCount, -1);
    EXPECT_TRUE(owner.closed);
    EXPECT_EQ(owner.source, nullptr);
}

} // namespace
} // namespace net
