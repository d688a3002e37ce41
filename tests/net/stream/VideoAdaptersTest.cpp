#include "net/stream/PlanarFrame.h"
#include "net/stream/SampleQueues.h"
#include "net/stream/StreamVideoSink.h"
#include "net/stream/VideoAdapters.h"

#include "media/video/FlvVideoTags.h"
#include "media/video/sorenson/SorensonDecoder.h"
#include "media/vp6/VP6StreamWriter.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace net::stream {
namespace {

struct RecordedFailure : MediaComponentEvents
{
    void fail(int32_t kind, int32_t code) override
    {
        failedKind = kind;
        failedCode = code;
    }
    void inputDrained(int32_t kind) override { drained = kind; }
    int32_t failedKind = 0, failedCode = 0, drained = 0;
};

// An adapter opened for the codec over a sink of its own; released at the end.
struct OpenedAdapter
{
    explicit OpenedAdapter(int32_t codec, int32_t width = 0, int32_t height = 0)
    {
        adapter = static_cast<VideoAdapter*>(createVideoAdapter(codec));
        StreamFormat format;
        format.videoCodec = codec;
        format.width = width;
        format.height = height;
        format.videoSink = &sink;
        format.events = &events;
        FormatDetails details;
        opened = adapter->open(format, details);
    }
    ~OpenedAdapter()
    {
        adapter->release();
        EXPECT_EQ(sink.outstanding(), 0);
    }

    // Pushes a video sample of the bytes; the frame it gave, if any, goes to `frame`.
    bool push(const std::vector<uint8_t>& bytes, int32_t time, FrameRecord& frame)
    {
        StreamSample* sample = StreamSample::make(StreamSample::kVideo, time, StreamSample::kKeyframe, bytes.data(),
                                                  int32_t(bytes.size()));
        sample->headerLength = 1;
        EXPECT_TRUE(adapter->pushSample(sample));
        return adapter->getFrame(time, frame, false);
    }

    StreamVideoSink sink;
    RecordedFailure events;
    VideoAdapter* adapter = nullptr;
    bool opened = false;
};

std::vector<uint8_t> screenBlock(const std::vector<uint8_t>& pixels)
{
    uLongf size = compressBound(uLong(pixels.size()));
    std::vector<uint8_t> packed(size);
    compress(packed.data(), &size, pixels.data(), uLong(pixels.size()));
    packed.resize(size);
    std::vector<uint8_t> block = {uint8_t(size >> 8), uint8_t(size)};
    block.insert(block.end(), packed.begin(), packed.end());
    return block;
}

TEST(VideoAdaptersTest, ScreenVideoSizesBlocksAndBottomUpRows)
{
    OpenedAdapter screen(kCodecScreenVideo);
    ASSERT_TRUE(screen.opened);
    // 64 x 48 in 16 x 16 blocks: four columns, three rows; only the first block (bottom left) has
    // data, a blue bottom row and red above it.
    std::vector<uint8_t> pixels(16 * 16 * 3, 0);
    for (int x = 0; x < 16; ++x) {
        pixels[x * 3] = 0xff;
        for (int y = 1; y < 16; ++y)
            pixels[(y * 16 + x) * 3 + 2] = 0xff;
    }
    std::vector<uint8_t> frame = {0x13, 0x00, 0x40, 0x00, 0x30};
    const std::vector<uint8_t> first = screenBlock(pixels);
    frame.insert(frame.end(), first.begin(), first.end());
    frame.resize(frame.size() + 11 * 2, 0);

    FrameRecord record;
    ASSERT_TRUE(screen.push(frame, 40, record));
    EXPECT_EQ(record.width, 64);
    EXPECT_EQ(record.height, 48);
    EXPECT_EQ(record.time, 40);
    auto* grid = &static_cast<ScreenVideoAdapter*>(screen.adapter)->grid();
    EXPECT_EQ(grid->blockWidth(), 16);
    EXPECT_EQ(grid->blockHeight(), 16);
    ASSERT_TRUE(record.bitmap);
    auto pixel = [&](int x, int y) {
        const uint8_t* p = record.bitmap->pixels + y * record.bitmap->rowBytes + x * 4;
        return uint32_t(p[0]) | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
    };
    EXPECT_EQ(pixel(3, 47), 0xff0000ffu);
    EXPECT_EQ(pixel(3, 46), 0xffff0000u);
    EXPECT_EQ(pixel(20, 47), 0xff000000u);
    EXPECT_EQ(pixel(0, 0), 0xff000000u);
    screen.adapter->releaseFrame(record);

    // The block width nibble: 32.
    std::vector<uint8_t> wide = {0x13, 0x10, 0x40, 0x00, 0x30};
    wide.resize(wide.size() + 6 * 2, 0);
    ASSERT_TRUE(screen.push(wide, 80, record));
    EXPECT_EQ(grid->blockWidth(), 32);
    screen.adapter->releaseFrame(record);

    // Frame type 0 and a zero height are taken and give nothing.
    EXPECT_FALSE(screen.push({0x06, 0x00, 0x40, 0x00, 0x30, 0, 0}, 120, record));
    EXPECT_FALSE(screen.push({0x13, 0x00, 0x40, 0x00, 0x00, 0, 0}, 160, record));
    EXPECT_EQ(screen.adapter->framesCounted(), 2);
}

std::vector<uint8_t> vp6Frame(int32_t columns, int32_t rows, uint8_t adjustment, bool alpha)
{
    media::vp6::testing::VP6StreamSettings settings;
    settings.mbCols = columns;
    settings.mbRows = rows;
    media::vp6::testing::VP6StreamWriter writer(settings, 7);
    const std::vector<uint8_t> picture = writer.writeFrame({});
    std::vector<uint8_t> tag = {uint8_t(alpha ? 0x15 : 0x14), adjustment};
    if (alpha) {
        const size_t offset = picture.size();
        tag.insert(tag.end(), {uint8_t(offset >> 16), uint8_t(offset >> 8), uint8_t(offset)});
        tag.insert(tag.end(), picture.begin(), picture.end());
    }
    tag.insert(tag.end(), picture.begin(), picture.end());
    return tag;
}

TEST(VideoAdaptersTest, VP6CropsByItsAdjustmentAndChecksTheAlphaOffset)
{
    OpenedAdapter vp6(kCodecVp6);
    ASSERT_TRUE(vp6.opened);
    FrameRecord record;
    ASSERT_TRUE(vp6.push(vp6Frame(20, 15, 0x21, false), 0, record));
    EXPECT_EQ(record.width, 318);
    EXPECT_EQ(record.height, 239);
    ASSERT_TRUE(record.planes);
    EXPECT_EQ(record.planes->layout(), PlanarFrame::kPlanar);
    EXPECT_EQ(record.planes->width(), 318);
    vp6.adapter->releaseFrame(record);

    OpenedAdapter withAlpha(kCodecVp6Alpha);
    ASSERT_TRUE(withAlpha.opened);
    ASSERT_TRUE(withAlpha.push(vp6Frame(4, 3, 0x00, true), 0, record));
    ASSERT_TRUE(record.planes);
    EXPECT_EQ(record.planes->layout(), PlanarFrame::kPlanarAlpha);
    withAlpha.adapter->releaseFrame(record);
    // An offset that leaves fewer than 3 bytes for the alpha frame.
    std::vector<uint8_t> cut = vp6Frame(4, 3, 0x00, true);
    const size_t offset = cut.size() - 5 - 2;
    cut[2] = uint8_t(offset >> 16), cut[3] = uint8_t(offset >> 8), cut[4] = uint8_t(offset);
    EXPECT_FALSE(withAlpha.push(cut, 40, record));
}

std::vector<uint8_t> readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ffmpeg's Sorenson encoding of its test picture at the size: the video tag bodies.
std::vector<std::vector<uint8_t>> sorensonTags(const std::string& size, int32_t frames)
{
    std::string pattern = tests::temporaryPattern("sorenson-adapter");
    const std::filesystem::path directory = mkdtemp(pattern.data());
    const std::filesystem::path file = directory / "v.flv";
    const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc=size=" + size + ":rate=25 -frames:v "
                              + std::to_string(frames) + " -c:v flv1 -f flv " + file.string();
    std::vector<std::vector<uint8_t>> bodies;
    if (std::system(command.c_str()) == 0) {
        const std::vector<uint8_t> flv = readFile(file);
        std::vector<media::FlvVideoTag> tags;
        media::readFlvVideoTags(flv.data(), int32_t(flv.size()), tags);
        for (const auto& tag : tags)
            bodies.emplace_back(flv.begin() + tag.offset, flv.begin() + tag.offset + tag.length);
    }
    std::filesystem::remove_all(directory);
    return bodies;
}

TEST(VideoAdaptersTest, SorensonFollowsASizeChangeAndRefusesOversizedPictures)
{
    const auto large = sorensonTags("320x240", 2);
    const auto small = sorensonTags("176x144", 1);
    ASSERT_EQ(large.size(), 2u);
    ASSERT_EQ(small.size(), 1u);
    OpenedAdapter sorenson(kCodecSorenson);
    ASSERT_TRUE(sorenson.opened);
    FrameRecord record;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(sorenson.push(large[i], i * 40, record));
        EXPECT_EQ(record.width, 320);
        EXPECT_EQ(record.height, 240);
        sorenson.adapter->releaseFrame(record);
    }
    ASSERT_TRUE(sorenson.push(small[0], 80, record));
    EXPECT_EQ(record.width, 176);
    EXPECT_EQ(record.height, 144);
    ASSERT_TRUE(record.planes);
    EXPECT_EQ(record.planes->height(), 144);
    sorenson.adapter->releaseFrame(record);
    EXPECT_EQ(sorenson.events.failedCode, 0);

    // A picture header asking for 5000 x 5000: the stream fails, no decoder is made again.
    std::vector<uint8_t> header(12, 0);
    int32_t bit = 0;
    auto put = [&](uint32_t value, int32_t bits) {
        for (int32_t i = bits - 1; i >= 0; --i, ++bit)
            if (value >> i & 1)
                header[bit / 8] |= uint8_t(0x80 >> bit % 8);
    };
    put(33, 22), put(0, 8), put(1, 3), put(5000, 16), put(5000, 16), put(0, 2), put(0, 1), put(4, 5), put(0, 1);
    header.insert(header.begin(), 0x12);
    EXPECT_FALSE(sorenson.push(header, 120, record));
    EXPECT_EQ(sorenson.events.failedKind, kFailVideo);
    EXPECT_EQ(sorenson.events.failedCode, kPictureTooLarge);
    EXPECT_FALSE(static_cast<SorensonAdapter*>(sorenson.adapter)->decoder());
    EXPECT_FALSE(sorenson.push(small[0], 160, record));

    // A stream announced above the limit gets no decoder at all.
    OpenedAdapter oversized(kCodecSorenson, 8192, 240);
    EXPECT_FALSE(oversized.opened);
}

TEST(VideoAdaptersTest, FramesBeforeTheShowFromTimeAreNotDelivered)
{
    const auto tags = sorensonTags("320x240", 1);
    ASSERT_EQ(tags.size(), 1u);
    OpenedAdapter sorenson(kCodecSorenson);
    OpenedAdapter vp6(kCodecVp6);
    sorenson.adapter->seek(5000);
    vp6.adapter->seek(5000);
    FrameRecord record;
    EXPECT_FALSE(sorenson.push(tags[0], 4960, record));
    EXPECT_FALSE(vp6.push(vp6Frame(4, 3, 0, false), 4960, record));
    EXPECT_EQ(sorenson.adapter->framesCounted(), 1);
    EXPECT_EQ(vp6.adapter->framesCounted(), 0);
}

TEST(VideoAdaptersTest, OneFrameWaitsAtATime)
{
    OpenedAdapter vp6(kCodecVp6);
    const std::vector<uint8_t> frame = vp6Frame(4, 3, 0, false);
    StreamSample* first = StreamSample::make(StreamSample::kVideo, 0, 1, frame.data(), int32_t(frame.size()));
    StreamSample* second = StreamSample::make(StreamSample::kVideo, 40, 1, frame.data(), int32_t(frame.size()));
    EXPECT_TRUE(vp6.adapter->pushSample(first));
    EXPECT_FALSE(vp6.adapter->pushSample(second));
    // A seek drops the waiting frame; the refused sample goes in then.
    vp6.adapter->seek(0);
    EXPECT_TRUE(vp6.adapter->pushSample(second));
    FrameRecord record;
    ASSERT_TRUE(vp6.adapter->getFrame(40, record, false));
    EXPECT_EQ(record.time, 40);
    vp6.adapter->releaseFrame(record);
    vp6.adapter->endOfInput();
    EXPECT_EQ(vp6.events.drained, kFailVideo);
}

TEST(VideoAdaptersTest, ColourMatrixRows)
{
    const ColourMatrix bt709 = baseColourMatrix(1, true);
    EXPECT_FLOAT_EQ(bt709[0][0], 1);
    EXPECT_FLOAT_EQ(bt709[0][1], 1.8556f);
    EXPECT_FLOAT_EQ(bt709[0][2], 0);
    // BT.601 in video range: the textbook 1.164, -0.392, -0.813 green row.
    const ColourMatrix bt601 = baseColourMatrix(0, false);
    EXPECT_NEAR(bt601[1][0], 1.1644, 1e-4);
    EXPECT_NEAR(bt601[1][1], -0.3917, 1e-4);
    EXPECT_NEAR(bt601[1][2], -0.8130, 1e-4);
}

TEST(VideoAdaptersTest, ContainsText)
{
    const std::string bytes = std::string("\x02\x00\x0a", 3) + "onMetaData" + "\x08";
    EXPECT_TRUE(containsText(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()), "onMetaData"));
    EXPECT_FALSE(containsText(reinterpret_cast<const uint8_t*>("onMet"), 5, "onMetaData"));
    EXPECT_FALSE(containsText(reinterpret_cast<const uint8_t*>("x"), 0, "x"));
}

} // namespace
} // namespace net::stream
