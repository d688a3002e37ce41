#include "media/video/FlvVideoTags.h"
#include "media/video/ScreenVideoDecoder.h"
#include "video/VideoTestSupport.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <sstream>

namespace media {
namespace {

using testing::BitmapVideo;
using testing::readVideoFixture;

std::vector<uint8_t> compress(const std::vector<uint8_t>& bytes)
{
    uLongf size = compressBound(uLong(bytes.size()));
    std::vector<uint8_t> out(size);
    compress2(out.data(), &size, bytes.data(), uLong(bytes.size()), 9);
    out.resize(size);
    return out;
}

// Raw deflate of bytes whose window starts with the dictionary, as a primed block carries it.
std::vector<uint8_t> deflatePrimed(const std::vector<uint8_t>& bytes, const uint8_t* dictionary, size_t dictionarySize)
{
    z_stream z {};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    deflateSetDictionary(&z, dictionary, uInt(dictionarySize));
    std::vector<uint8_t> out(deflateBound(&z, uLong(bytes.size())) + 16);
    z.next_in = const_cast<uint8_t*>(bytes.data());
    z.avail_in = uInt(bytes.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_SYNC_FLUSH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A decoder owned by the video object, as the factory leaves it.
ScreenVideoDecoder& decoderOf(BitmapVideo& video)
{
    auto* decoder = new ScreenVideoDecoder(nullptr);
    video.bindDecoder(decoder);
    return *decoder;
}

// ffmpeg widens a 15-bit colour's channels by repeating their top bits; the format shifts them only
// (0x7C00 is red 248), so such a channel of ours is the oracle's with its three low bits clear.
bool samePixel(uint32_t ours, uint32_t oracle)
{
    if (ours == oracle)
        return true;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t a = (ours >> shift) & 255, b = (oracle >> shift) & 255;
        if (a != b && !(a == (b & 0xF8) && (b & 7) == (b >> 5)))
            return false;
    }
    return true;
}

void put16(std::vector<uint8_t>& out, int32_t value)
{
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

std::vector<uint8_t> frameHeader(uint8_t tag, int32_t width, int32_t height, int32_t blockWidth, int32_t blockHeight)
{
    std::vector<uint8_t> frame {tag};
    put16(frame, (blockWidth / 16 - 1) << 12 | width);
    put16(frame, (blockHeight / 16 - 1) << 12 | height);
    return frame;
}

void addBlock(std::vector<uint8_t>& frame, const std::vector<uint8_t>& data)
{
    put16(frame, int32_t(data.size()));
    frame.insert(frame.end(), data.begin(), data.end());
}

std::vector<uint8_t> solid(int32_t pixels, uint8_t b, uint8_t g, uint8_t r)
{
    std::vector<uint8_t> out;
    for (int32_t i = 0; i < pixels; ++i)
        out.insert(out.end(), {b, g, r});
    return out;
}

TEST(ScreenVideoTest, EveryFixtureFrameEqualsTheOracleDecode)
{
    for (const char* name : {"flashsv_g1", "flashsv_g10", "flashsv2_g1", "flashsv2_g10", "blocks_16x16", "blocks_48x32",
                             "blocks_112x64", "blocks_256x256", "v2_mixed"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> stream = readVideoFixture(std::string(name) + ".flv");
        const std::vector<uint8_t> expected = readVideoFixture(std::string(name) + ".bgr");
        const std::vector<uint8_t> sizeText = readVideoFixture(std::string(name) + ".size");
        std::istringstream size(std::string(sizeText.begin(), sizeText.end()));
        int32_t width = 0, height = 0;
        ASSERT_TRUE(size >> width >> height);
        std::vector<FlvVideoTag> tags;
        ASSERT_TRUE(readFlvVideoTags(stream.data(), int32_t(stream.size()), tags));
        const size_t frameBytes = size_t(width) * height * 3;
        ASSERT_EQ(tags.size() * frameBytes, expected.size());

        BitmapVideo video(stream[tags[0].offset] & 15);
        auto* decoder = static_cast<ScreenVideoDecoder*>(createVideoDecoder(&video, nullptr));
        ASSERT_NE(decoder, nullptr);
        for (size_t f = 0; f < tags.size(); ++f) {
            ASSERT_EQ(decoder->decodeFrame(&video, stream.data() + tags[f].offset, tags[f].length), 1) << "frame " << f;
            ASSERT_EQ(video.bitmap.width(), width);
            ASSERT_EQ(video.bitmap.height(), height);
            const uint8_t* want = expected.data() + f * frameBytes;
            for (int32_t y = 0; y < height; ++y) {
                for (int32_t x = 0; x < width; ++x) {
                    const uint8_t* p = want + (size_t(y) * width + x) * 3;
                    const uint32_t argb = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
                    ASSERT_PRED2(samePixel, video.bitmap.pixel(x, y), argb) << "frame " << f << " at " << x << "," << y;
                }
            }
        }
        EXPECT_EQ(decoder->framesDecoded(), int32_t(tags.size()));
    }
}

TEST(ScreenVideoTest, GridSizesAndBlockOrder)
{
    BitmapVideo video(3);
    ScreenVideoDecoder& decoder = decoderOf(video);
    // 0x30 0x40 0x30 0x30: 64 x 64 blocks over a 64 x 48 picture, one block.
    std::vector<uint8_t> frame {0x13, 0x30, 0x40, 0x30, 0x30, 0x00, 0x00};
    ASSERT_EQ(decoder.decodeFrame(nullptr, frame.data(), int32_t(frame.size())), 1);
    EXPECT_EQ(decoder.grid().blockWidth(), 64);
    EXPECT_EQ(decoder.grid().blockHeight(), 64);
    EXPECT_EQ(decoder.grid().imageWidth(), 64);
    EXPECT_EQ(decoder.grid().imageHeight(), 48);
    EXPECT_EQ(decoder.grid().columns() * decoder.grid().rows(), 1);
    EXPECT_EQ(decoder.grid().blockAt(0, 0)->height, 48);

    // 100 x 100 in 64 x 64 blocks: bottom-left, bottom-right, top-left, top-right.
    frame = frameHeader(0x13, 100, 100, 64, 64);
    const uint8_t colours[4][3] = {{10, 0, 0}, {20, 0, 0}, {30, 0, 0}, {40, 0, 0}};
    const int32_t sizes[4][2] = {{64, 64}, {36, 64}, {64, 36}, {36, 36}};
    for (int i = 0; i < 4; ++i)
        addBlock(frame, compress(solid(sizes[i][0] * sizes[i][1], colours[i][0], colours[i][1], colours[i][2])));
    ASSERT_EQ(decoder.decodeFrame(&video, frame.data(), int32_t(frame.size())), 1);
    const ScreenBlockGrid& grid = decoder.grid();
    ASSERT_EQ(grid.rows(), 2);
    ASSERT_EQ(grid.columns(), 2);
    EXPECT_EQ(grid.blockAt(1, 0)->height, 36);
    EXPECT_EQ(grid.blockAt(1, 1)->height, 36);
    EXPECT_EQ(grid.blockAt(0, 1)->width, 36);
    EXPECT_EQ(grid.blockAt(0, 0)->width, 64);
    EXPECT_EQ(grid.blockAt(1, 1)->offset, (64 + 64 * 100) * 3);
    EXPECT_EQ(video.bitmap.pixel(0, 99), 0xFF00000Au);  // bottom-left
    EXPECT_EQ(video.bitmap.pixel(99, 99), 0xFF000014u);
    EXPECT_EQ(video.bitmap.pixel(0, 0), 0xFF00001Eu);  // top-left
    EXPECT_EQ(video.bitmap.pixel(99, 0), 0xFF000028u);
    EXPECT_EQ(video.bitmap.pixel(63, 36), 0xFF00000Au);
    EXPECT_EQ(video.bitmap.pixel(63, 35), 0xFF00001Eu);

    int32_t remainder = 0;
    EXPECT_EQ(ceilDiv(100, 64, &remainder), 2);
    EXPECT_EQ(remainder, 36);
    EXPECT_EQ(ceilDiv(128, 64, &remainder), 2);
    EXPECT_EQ(remainder, 0);
}

TEST(ScreenVideoTest, EmptyEntriesKeepPixelsAndBlackBeforeData)
{
    BitmapVideo video(3);
    ScreenVideoDecoder& decoder = decoderOf(video);
    std::vector<uint8_t> frame = frameHeader(0x13, 32, 16, 16, 16);
    addBlock(frame, compress(solid(256, 1, 2, 3)));
    put16(frame, 0);
    ASSERT_EQ(decoder.decodeFrame(&video, frame.data(), int32_t(frame.size())), 1);
    EXPECT_EQ(video.bitmap.pixel(0, 0), 0xFF030201u);
    EXPECT_EQ(video.bitmap.pixel(16, 0), 0xFF000000u);

    frame = frameHeader(0x23, 32, 16, 16, 16);
    put16(frame, 0);
    addBlock(frame, compress(solid(256, 9, 9, 9)));
    ASSERT_EQ(decoder.decodeFrame(&video, frame.data(), int32_t(frame.size())), 1);
    EXPECT_EQ(video.bitmap.pixel(0, 0), 0xFF030201u);
    EXPECT_EQ(video.bitmap.pixel(31, 15), 0xFF090909u);
}

TEST(ScreenVideoTest, RefusedFramesLeaveTheBitmap)
{
    BitmapVideo video(3);
    ScreenVideoDecoder& decoder = decoderOf(video);
    std::vector<uint8_t> good = frameHeader(0x13, 16, 16, 16, 16);
    addBlock(good, compress(solid(256, 5, 5, 5)));
    ASSERT_EQ(decoder.decodeFrame(&video, good.data(), int32_t(good.size())), 1);
    const int changes = video.changes;

    std::vector<uint8_t> truncated = frameHeader(0x23, 16, 16, 16, 16);
    addBlock(truncated, compress(solid(256, 7, 7, 7)));
    truncated.pop_back();
    std::vector<uint8_t> badTag = good;
    badTag[0] = 0x0F;
    std::vector<uint8_t> zeroWidth = frameHeader(0x13, 0, 16, 16, 16);
    zeroWidth.insert(zeroWidth.end(), {0, 0});
    std::vector<uint8_t> corrupt = frameHeader(0x23, 16, 16, 16, 16);
    addBlock(corrupt, {0x78, 0x9c, 0xff, 0xff});
    for (const auto* frame : {&truncated, &badTag, &zeroWidth, &corrupt})
        EXPECT_EQ(decoder.decodeFrame(&video, frame->data(), int32_t(frame->size())), 0);
    EXPECT_EQ(decoder.decodeFrame(&video, good.data(), 6), 0);
    EXPECT_EQ(video.changes, changes);
    EXPECT_EQ(video.bitmap.pixel(0, 0), 0xFF050505u);
    EXPECT_EQ(decoder.framesDecoded(), 1);

    EXPECT_FALSE(decoder.isKeyFrame(nullptr, good.data(), 4));
    good[0] = 0x23;
    EXPECT_FALSE(decoder.isKeyFrame(nullptr, good.data(), int32_t(good.size())));
    good[0] = 0x13;
    EXPECT_TRUE(decoder.isKeyFrame(nullptr, good.data(), int32_t(good.size())));
    EXPECT_EQ(decoder.codecIdAt(0), 3);
    EXPECT_EQ(decoder.codecIdAt(1), 6);
    EXPECT_EQ(decoder.codecIdAt(2), -1);

    // The blocks a refused frame decoded show once a later frame is drawn, though it brings nothing for them.
    std::vector<uint8_t> wide = frameHeader(0x13, 32, 16, 16, 16);
    addBlock(wide, compress(solid(256, 1, 1, 1)));
    addBlock(wide, compress(solid(256, 2, 2, 2)));
    ASSERT_EQ(decoder.decodeFrame(&video, wide.data(), int32_t(wide.size())), 1);
    std::vector<uint8_t> half = frameHeader(0x23, 32, 16, 16, 16);
    addBlock(half, compress(solid(256, 9, 9, 9)));
    half.insert(half.end(), {0, 9});
    EXPECT_EQ(decoder.decodeFrame(&video, half.data(), int32_t(half.size())), 0);
    EXPECT_EQ(video.bitmap.pixel(0, 0), 0xFF010101u);
    std::vector<uint8_t> empty = frameHeader(0x23, 32, 16, 16, 16);
    empty.insert(empty.end(), {0, 0, 0, 0});
    ASSERT_EQ(decoder.decodeFrame(&video, empty.data(), int32_t(empty.size())), 1);
    EXPECT_EQ(video.bitmap.pixel(0, 0), 0xFF090909u);
    EXPECT_EQ(video.bitmap.pixel(16, 0), 0xFF020202u);
}

// A version 2 frame of one 16 x 1 block: palette info (when given), then palette-coded data.
std::vector<uint8_t> paletteFrame(const std::vector<uint8_t>* paletteInfo, const std::vector<uint8_t>& coded)
{
    std::vector<uint8_t> frame = frameHeader(0x16, 16, 1, 16, 16);
    frame.push_back(paletteInfo ? 1 : 0);
    if (paletteInfo)
        addBlock(frame, compress(*paletteInfo));
    std::vector<uint8_t> block {0x10};
    const std::vector<uint8_t> data = compress(coded);
    block.insert(block.end(), data.begin(), data.end());
    addBlock(frame, block);
    return frame;
}

TEST(ScreenVideoTest, PaletteCodedPixelsAndPaletteInfo)
{
    BitmapVideo video(6);
    ScreenVideoDecoder& decoder = decoderOf(video);
    // 15-bit 0x7C00 is red 248; index 5 is the default palette's white.
    std::vector<uint8_t> coded {0xFC, 0x00, 0x05, 0x80, 0x1F};
    coded.resize(coded.size() + 13, 0x0A);
    std::vector<uint8_t> frame = paletteFrame(nullptr, coded);
    ASSERT_EQ(decoder.decodeFrame(&video, frame.data(), int32_t(frame.size())), 1);
    EXPECT_EQ(video.bitmap.pixel(0, 0), 0xFFF80000u);
    EXPECT_EQ(video.bitmap.pixel(1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(video.bitmap.pixel(2, 0), 0xFF0000F8u);
    EXPECT_EQ(video.bitmap.pixel(3, 0), 0xFFFF0000u);

    // 383 bytes of palette info leave the palette; 384 replace it.
    std::vector<uint8_t> shortInfo(383, 0x40);
    frame = paletteFrame(&shortInfo, coded);
    ASSERT_EQ(decoder.decodeFrame(&video, frame.data(), int32_t(frame.size())), 1);
    EXPECT_EQ(decoder.grid().palette()[5], 0xFFFFFFu);
    EXPECT_EQ(video.bitmap.pixel(1, 0), 0xFFFFFFFFu);
    std::vector<uint8_t> info(384, 0x40);
    info[15] = 0x11, info[16] = 0x22, info[17] = 0x33;
    frame = paletteFrame(&info, coded);
    ASSERT_EQ(decoder.decodeFrame(&video, frame.data(), int32_t(frame.size())), 1);
    EXPECT_EQ(decoder.grid().palette()[5], 0x112233u);
    EXPECT_EQ(video.bitmap.pixel(1, 0), 0xFF112233u);
    EXPECT_EQ(video.bitmap.pixel(4, 0), 0xFF404040u);
}

TEST(ScreenVideoTest, PrimingLongerThanAStoredBlockUsesItsLastWindow)
{
    // One 256 x 256 block: 196608 bytes of stored pixels, more than one stored block carries.
    BitmapVideo video(6);
    ScreenVideoDecoder& decoder = decoderOf(video);
    std::vector<uint8_t> first(256 * 256 * 3);
    for (size_t i = 0; i < first.size(); ++i)
        first[i] = uint8_t((i * 7 + i / 768) & 255);
    std::vector<uint8_t> frame = frameHeader(0x16, 256, 256, 256, 256);
    frame.push_back(0);
    std::vector<uint8_t> block {0x00};
    const std::vector<uint8_t> data = compress(first);
    block.insert(block.end(), data.begin(), data.end());
    addBlock(frame, block);
    ASSERT_EQ(decoder.decodeFrame(&video, frame.data(), int32_t(frame.size())), 1);

    // The next picture repeats the last rows of the first in reverse order of thirds.
    std::vector<uint8_t> second;
    for (int part = 2; part >= 0; --part)
        second.insert(second.end(), first.end() - 32768 + part * 10000, first.end() - 32768 + part * 10000 + 10000);
    second.resize(first.size(), 0x55);
    frame = frameHeader(0x26, 256, 256, 256, 256);
    frame.push_back(0);
    block = {0x01};
    const std::vector<uint8_t> primed = deflatePrimed(second, first.data() + first.size() - 32768, 32768);
    block.insert(block.end(), primed.begin(), primed.end());
    addBlock(frame, block);
    ASSERT_EQ(decoder.decodeFrame(&video, frame.data(), int32_t(frame.size())), 1);
    for (int32_t y : {0, 128, 255}) {
        for (int32_t x : {0, 100, 255}) {
            const size_t at = (size_t(255 - y) * 256 + x) * 3;
            EXPECT_EQ(video.bitmap.pixel(x, y), 0xFF000000u | uint32_t(second[at + 2]) << 16 | second[at + 1] << 8 | second[at]);
        }
    }
}

TEST(ScreenVideoTest, SizeChangeRebuildsTheGridBlack)
{
    BitmapVideo video(3);
    ScreenVideoDecoder& decoder = decoderOf(video);
    std::vector<uint8_t> frame = frameHeader(0x13, 16, 16, 16, 16);
    addBlock(frame, compress(solid(256, 5, 5, 5)));
    ASSERT_EQ(decoder.decodeFrame(&video, frame.data(), int32_t(frame.size())), 1);
    frame = frameHeader(0x23, 20, 16, 16, 16);
    put16(frame, 0);
    put16(frame, 0);
    ASSERT_EQ(decoder.decodeFrame(&video, frame.data(), int32_t(frame.size())), 1);
    EXPECT_EQ(video.bitmap.width(), 20);
    EXPECT_EQ(video.bitmap.pixel(0, 0), 0xFF000000u);
}

} // namespace
} // namespace media
