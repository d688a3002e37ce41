#include "net/stream/sources/AppendedBytesReader.h"

#include "media/sound/StreamMessage.h"
#include "tests/net/stream/sources/FlvFixtures.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <tuple>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace net {
namespace appended {

using flvtest::Bytes;
using flvtest::fileBytes;
using flvtest::run;

// A message as the stream's buffer receives it.
struct Heard {
    uint8_t type = 0;
    uint32_t time = 0;
    Bytes payload;
    bool operator==(const Heard&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Heard& heard)
{
    return out << int(heard.type) << "@" << heard.time << "/" << heard.payload.size();
}

class HeardStream final : public AppendedBytesSink {
public:
    void appendedMessage(media::StreamMessage* message) override
    {
        heard.push_back(Heard {message->type, message->timestamp, Bytes(message->payload(), message->payload() + message->payloadSize())});
        message->release();
    }
    void seekPoint(double seconds, double position) override
    {
        seekPoints.push_back({seconds, position});
        if (onSeekPoint)
            onSeekPoint();
    }
    void inputResumed() override { ended = false; }
    void inputEnded() override { ended = true; }
    uint32_t streamId() const override { return 1; }

    std::vector<Heard> heard;
    std::vector<std::pair<double, double>> seekPoints;
    std::function<void()> onSeekPoint;
    bool ended = false;
};

Bytes flvHeader(bool video)
{
    return Bytes {'F', 'L', 'V', 1, uint8_t(video ? 5 : 4), 0, 0, 0, 9, 0, 0, 0, 0};
}

Bytes tag(uint8_t type, uint32_t time, const Bytes& payload)
{
    const uint32_t size = uint32_t(payload.size());
    Bytes out {type, uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size), uint8_t(time >> 16), uint8_t(time >> 8), uint8_t(time),
               uint8_t(time >> 24), 0, 0, 0};
    out.insert(out.end(), payload.begin(), payload.end());
    const uint32_t previous = size + 11;
    out.insert(out.end(), {uint8_t(previous >> 24), uint8_t(previous >> 16), uint8_t(previous >> 8), uint8_t(previous)});
    return out;
}

Bytes operator+(Bytes left, const Bytes& right)
{
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

std::vector<uint32_t> times(const std::vector<Heard>& heard)
{
    std::vector<uint32_t> out;
    for (const Heard& message : heard)
        out.push_back(message.time);
    return out;
}

class AppendedBytesReaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new std::string(std::filesystem::temp_directory_path() / ("appended-" + std::to_string(::getpid())));
        std::filesystem::create_directories(*folder);
        const std::string sources = flvtest::ffmpegSources(2);
        run("ffmpeg " + sources + "-c:v flv1 -c:a libmp3lame -f flv " + *folder + "/video.flv 2>&1");
        run("ffmpeg " + sources + "-vn -c:a libmp3lame -f flv " + *folder + "/audio.flv 2>&1");
    }
    static void TearDownTestSuite()
    {
        std::filesystem::remove_all(*folder);
        delete folder;
        folder = nullptr;
    }
    // ffprobe's packets of the file: (video, time, key) of each.
    static std::vector<std::tuple<bool, uint32_t, bool>> probed(const std::string& path)
    {
        std::vector<std::tuple<bool, uint32_t, bool>> packets;
        std::istringstream lines(run("ffprobe -v error -show_entries packet=codec_type,dts,flags -of csv=p=0 " + path));
        for (std::string line; std::getline(lines, line);) {
            char type[16] = {};
            unsigned time = 0;
            char flags[8] = {};
            if (std::sscanf(line.c_str(), "%15[a-z],%u,%7s", type, &time, flags) == 3)
                packets.emplace_back(std::string(type) == "video", time, flags[0] == 'K');
        }
        return packets;
    }

    static inline std::string* folder = nullptr;
};

TEST_F(AppendedBytesReaderTest, AFileInOneBytePiecesGivesTheMessagesOfOnePiece)
{
    const std::string path = *folder + "/video.flv";
    const Bytes file = fileBytes(path);
    ASSERT_GT(file.size(), 1000u) << "fixture not made";
    HeardStream whole;
    AppendedBytesReader(whole).append(file.data(), file.size());
    HeardStream bytewise;
    {
        AppendedBytesReader reader(bytewise);
        for (uint8_t byte : file)
            reader.append(&byte, 1);
    }
    EXPECT_EQ(bytewise.heard, whole.heard);
    EXPECT_EQ(bytewise.seekPoints, whole.seekPoints);

    // Every audio and video tag ffprobe lists, in order, with its time (the one data tag first).
    std::vector<std::tuple<bool, uint32_t, bool>> got;
    for (const Heard& message : whole.heard)
        if (message.type == 8 || message.type == 9)
            got.emplace_back(message.type == 9, message.time, message.type == 8 || (message.payload[0] >> 4) == 1);
    const auto expected = probed(path);
    EXPECT_EQ(got, expected);
    ASSERT_FALSE(whole.heard.empty());
    EXPECT_EQ(whole.heard.front().type, 18);
    // With video, the keyframes are the seek points.
    std::vector<double> keyframes;
    for (const auto& [video, time, key] : expected)
        if (video && key)
            keyframes.push_back(time / 1000.0);
    std::vector<double> points;
    for (const auto& point : whole.seekPoints)
        points.push_back(point.first);
    EXPECT_EQ(points, keyframes);
}

TEST_F(AppendedBytesReaderTest, AnAudioOnlyFileHasASeekPointAtEveryTag)
{
    const Bytes file = fileBytes(*folder + "/audio.flv");
    HeardStream stream;
    AppendedBytesReader(stream).append(file.data(), file.size());
    ASSERT_GT(stream.heard.size(), 10u);
    ASSERT_EQ(stream.seekPoints.size(), stream.heard.size());
    // The first at byte 13, after the header and the first previous-tag size.
    EXPECT_EQ(stream.seekPoints.front().second, 13);
}

TEST_F(AppendedBytesReaderTest, ResetsRebaseTheTimelineAndOtherBytesWaitForOne)
{
    HeardStream stream;
    AppendedBytesReader reader(stream);
    const Bytes first = flvHeader(false) + tag(8, 0, {0x2F, 1}) + tag(8, 1200, {0x2F, 2});
    reader.append(first.data(), first.size());
    reader.reset(false);
    const Bytes later = tag(8, 5000, {0x2F, 3}) + tag(8, 5040, {0x2F, 4}) + tag(8, 5080, {0x2F, 5}) + tag(8, 3000, {0x2F, 6});
    reader.append(later.data(), later.size());
    // The reset's empty audio at 1200, then the timeline going on from there; below 0 is 0.
    EXPECT_EQ(times(stream.heard), (std::vector<uint32_t> {0, 1200, 1200, 1200, 1240, 1280, 0}));
    EXPECT_TRUE(stream.heard[2].payload.empty());

    // Timestamps from the far ends of 32 bits stay on the timeline instead of wrapping.
    stream.heard.clear();
    reader.reset(false);
    const Bytes wild = tag(8, 0x7FFFFFF0, {0x2F, 8}) + tag(8, 0x80000010, {0x2F, 9});
    reader.append(wild.data(), wild.size());
    EXPECT_EQ(times(stream.heard), (std::vector<uint32_t> {0, 0, 0}));

    // After resetBegin, bytes that are no FLV give nothing, now or later, until the next reset;
    // then an FLV reads again.
    stream.heard.clear();
    reader.reset(true);
    const Bytes page {'<', 'h', 't', 'm', 'l', '>', ' ', ' ', ' ', ' '};
    reader.append(page.data(), page.size());
    const Bytes flv = flvHeader(false) + tag(8, 0, {0x2F, 7});
    reader.append(flv.data(), flv.size());
    EXPECT_EQ(stream.heard.size(), 1u);
    reader.reset(true);
    reader.append(flv.data(), flv.size());
    EXPECT_EQ(stream.heard.size(), 3u);
}

TEST_F(AppendedBytesReaderTest, TheEndOfAnAvcSequenceIsToldAtTheLastTime)
{
    HeardStream stream;
    AppendedBytesReader reader(stream);
    const Bytes flv = flvHeader(true) + tag(9, 0, {0x17, 0, 0, 0, 0}) + tag(9, 40, {0x17, 1, 0, 0, 0, 0x65}) + tag(9, 80, {0x27, 1, 0, 0, 0, 0x41});
    reader.append(flv.data(), flv.size());
    reader.endSequence();
    ASSERT_EQ(stream.heard.size(), 5u);
    EXPECT_EQ(stream.heard[3], (Heard {9, 80, {0x17, 0x02, 0, 0, 0, 0}}));
    EXPECT_EQ(stream.heard[4], (Heard {8, 80, {}}));
    EXPECT_TRUE(stream.ended);
    // More bytes take the stream out of its end again.
    reader.append(flv.data(), 0);
    EXPECT_FALSE(stream.ended);
}

TEST_F(AppendedBytesReaderTest, BytesAppendedFromASeekPointAreReadNotDropped)
{
    HeardStream stream;
    AppendedBytesReader reader(stream);
    const Bytes more = tag(8, 80, {0x2F, 9});
    bool appended = false;
    stream.onSeekPoint = [&] {
        if (!appended) {
            appended = true;
            reader.append(more.data(), more.size());
        }
    };
    const Bytes flv = flvHeader(false) + tag(8, 0, {0x2F, 1}) + tag(8, 40, {0x2F, 2});
    reader.append(flv.data(), flv.size());
    EXPECT_EQ(times(stream.heard), (std::vector<uint32_t> {0, 40, 80}));
}

} // namespace appended
} // namespace net
